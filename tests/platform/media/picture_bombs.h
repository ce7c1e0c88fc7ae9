#ifndef VELMORA_TESTS_PLATFORM_PICTURE_BOMBS_H
#define VELMORA_TESTS_PLATFORM_PICTURE_BOMBS_H

// Tiny picture files whose headers announce a huge size: a small valid
// picture with its size fields rewritten (and, for PNG, the header's
// checksum made right again), so every reader takes the header at its word.
// Beside them, a JPEG given an EXIF orientation.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "platform/media/jpeg.h"

namespace picture_bombs {

inline void putBe16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}

inline void putBe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  putBe16(b, at, v >> 16);
  putBe16(b, at + 2, v & 0xFFFF);
}

inline void appendLe16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

inline void appendLe32(std::vector<uint8_t>& b, uint32_t v) {
  appendLe16(b, v & 0xFFFF);
  appendLe16(b, v >> 16);
}

inline uint32_t crc32(const uint8_t* d, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= d[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return c ^ 0xFFFFFFFFu;
}

inline void appendChunk(std::vector<uint8_t>& png, const char* type,
                        const std::vector<uint8_t>& data) {
  const size_t at = png.size();
  png.resize(at + 4);
  putBe32(png, at, static_cast<uint32_t>(data.size()));
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  const uint32_t crc = crc32(png.data() + at + 4, data.size() + 4);
  png.resize(png.size() + 4);
  putBe32(png, png.size() - 4, crc);
}

// A valid grey PNG of `side` x `side` (side <= 100) of one shade, its
// pixels in a stored (uncompressed) deflate block.
inline std::vector<uint8_t> greyPng(int side, uint8_t shade) {
  std::vector<uint8_t> raw;
  for (int y = 0; y < side; ++y) {
    raw.push_back(0);  // no filter
    raw.insert(raw.end(), static_cast<size_t>(side), shade);
  }
  std::vector<uint8_t> z = {0x78, 0x01, 0x01};  // zlib header, final stored block
  const uint16_t len = static_cast<uint16_t>(raw.size());
  z.push_back(len & 0xFF);
  z.push_back(len >> 8);
  z.push_back(~len & 0xFF);
  z.push_back((~len >> 8) & 0xFF);
  z.insert(z.end(), raw.begin(), raw.end());
  uint32_t a = 1, b = 0;
  for (uint8_t v : raw) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  z.resize(z.size() + 4);
  putBe32(z, z.size() - 4, b << 16 | a);
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr(13, 0);
  putBe32(ihdr, 0, static_cast<uint32_t>(side));
  putBe32(ihdr, 4, static_cast<uint32_t>(side));
  ihdr[8] = 8;  // bits; colour type 0 (grey)
  appendChunk(png, "IHDR", ihdr);
  appendChunk(png, "IDAT", z);
  appendChunk(png, "IEND", {});
  return png;
}

// That PNG claiming `width` x `height`, its header checksum right.
inline std::vector<uint8_t> pngClaiming(int width, int height) {
  std::vector<uint8_t> png = greyPng(16, 128);
  putBe32(png, 16, static_cast<uint32_t>(width));
  putBe32(png, 20, static_cast<uint32_t>(height));
  putBe32(png, 29, crc32(png.data() + 12, 17));
  return png;
}

// A valid 16 x 16 JPEG, then its frame header claiming `width` x `height`.
inline std::vector<uint8_t> jpegClaiming(int width, int height) {
  const std::vector<uint8_t> rgb(16 * 16 * 3, 128);
  std::vector<uint8_t> jpeg;
  if (!platform::encodeJpegRgb(rgb.data(), 16, 16, 75, jpeg)) return {};
  for (size_t i = 2; i + 9 < jpeg.size();) {
    if (jpeg[i + 1] == 0xC0) {
      putBe16(jpeg, i + 5, static_cast<uint32_t>(height));
      putBe16(jpeg, i + 7, static_cast<uint32_t>(width));
      return jpeg;
    }
    i += 2 + (size_t(jpeg[i + 2]) << 8 | jpeg[i + 3]);
  }
  return {};
}

// A valid GIF of a `width` x `height` screen (a two-colour table) holding one
// 1 x 1 image: 35 bytes that a decoder expands to the whole screen.
inline std::vector<uint8_t> gifClaiming(int width, int height) {
  std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a'};
  appendLe16(gif, static_cast<uint32_t>(width));
  appendLe16(gif, static_cast<uint32_t>(height));
  const uint8_t rest[] = {0x80, 0, 0, 0, 0, 0, 255, 255, 255,  // flags, colours black and white
                          ',', 0, 0, 0, 0, 1, 0, 1, 0, 0,        // the image at 0,0: 1 x 1
                          2, 2, 0x4C, 0x01, 0,                   // its LZW codes: clear, 1, end
                          ';'};
  gif.insert(gif.end(), std::begin(rest), std::end(rest));
  return gif;
}

// A QOI header claiming `width` x `height`, then one run of pixels and the
// end marker: 38 bytes.
inline std::vector<uint8_t> qoiClaiming(int width, int height) {
  std::vector<uint8_t> qoi = {'q', 'o', 'i', 'f', 0, 0, 0, 0, 0, 0, 0, 0, 3, 0};
  putBe32(qoi, 4, static_cast<uint32_t>(width));
  putBe32(qoi, 8, static_cast<uint32_t>(height));
  qoi.insert(qoi.end(), 16, 0xFD);  // runs of 62 pixels
  qoi.insert(qoi.end(), {0, 0, 0, 0, 0, 0, 0, 1});
  return qoi;
}

// A little-endian TIFF header and first directory claiming `width` x
// `height` 8-bit RGB pixels, with no pixels behind them; stored in tiles of
// `tileWidth` x `tileHeight` when those are given.
inline std::vector<uint8_t> tiffClaiming(int width, int height, int tileWidth = 0,
                                         int tileHeight = 0) {
  std::vector<uint8_t> tiff = {'I', 'I', 42, 0};
  appendLe32(tiff, 8);
  std::vector<std::vector<uint32_t>> entries = {{256, 4, static_cast<uint32_t>(width)},
                                                {257, 4, static_cast<uint32_t>(height)},
                                                {277, 3, 3}};
  if (tileWidth > 0) {
    entries.push_back({322, 4, static_cast<uint32_t>(tileWidth)});
    entries.push_back({323, 4, static_cast<uint32_t>(tileHeight)});
  }
  appendLe16(tiff, static_cast<uint32_t>(entries.size()));
  for (const auto& e : entries) {
    appendLe16(tiff, e[0]);
    appendLe16(tiff, e[1]);
    appendLe32(tiff, 1);
    appendLe32(tiff, e[2]);
  }
  appendLe32(tiff, 0);
  return tiff;
}

// A BMP header claiming `width` x `height` 24-bit pixels, with none behind.
inline std::vector<uint8_t> bmpClaiming(int width, int height) {
  std::vector<uint8_t> bmp = {'B', 'M'};
  appendLe32(bmp, 54);
  appendLe32(bmp, 0);
  appendLe32(bmp, 54);
  appendLe32(bmp, 40);
  appendLe32(bmp, static_cast<uint32_t>(width));
  appendLe32(bmp, static_cast<uint32_t>(height));
  appendLe16(bmp, 1);
  appendLe16(bmp, 24);
  bmp.insert(bmp.end(), 24, 0);
  return bmp;
}

// jpegClaiming's picture, its frame header turned progressive: a decoder
// sets aside every coefficient of the size claimed before it reads a scan.
inline std::vector<uint8_t> progressiveJpegClaiming(int width, int height) {
  std::vector<uint8_t> jpeg = jpegClaiming(width, height);
  for (size_t i = 2; i + 3 < jpeg.size();) {
    if (jpeg[i + 1] == 0xC0) {
      jpeg[i + 1] = 0xC2;
      return jpeg;
    }
    i += 2 + (size_t(jpeg[i + 2]) << 8 | jpeg[i + 3]);
  }
  return {};
}

// jpegClaiming's picture, its frame header marked for another coding
// process: SOF3 (lossless), SOF55 (0xF7, JPEG-LS), ...; 0xDE makes it a
// hierarchical JPEG: a DHP segment (the frame header's fields), then the
// frame header marked SOF5. Only the headers are of that process.
inline std::vector<uint8_t> jpegOfProcess(uint8_t marker, int width = 16, int height = 16) {
  std::vector<uint8_t> jpeg = jpegClaiming(width, height);
  for (size_t i = 2; i + 3 < jpeg.size();) {
    const size_t length = size_t(jpeg[i + 2]) << 8 | jpeg[i + 3];
    if (jpeg[i + 1] == 0xC0) {
      if (marker != 0xDE) {
        jpeg[i + 1] = marker;
        return jpeg;
      }
      std::vector<uint8_t> dhp(jpeg.begin() + static_cast<long>(i),
                               jpeg.begin() + static_cast<long>(i + 2 + length));
      dhp[1] = 0xDE;
      jpeg[i + 1] = 0xC5;
      jpeg.insert(jpeg.begin() + static_cast<long>(i), dhp.begin(), dhp.end());
      return jpeg;
    }
    i += 2 + length;
  }
  return {};
}

// The first bytes of a JPEG XL picture: a bare codestream (as an encoder
// writes it by default) or in its box format (a signature box, "ftyp", then
// the codestream's box).
inline std::vector<uint8_t> jpegXlCodestream() {
  return {0xFF, 0x0A, 0x7A, 0x16, 0x1D, 0x00, 0x12, 0x88, 0x02, 0x00, 0x34, 0x58, 0xF6, 0x13};
}
inline std::vector<uint8_t> jpegXlInBoxes() {
  std::vector<uint8_t> b = {0, 0, 0, 12, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A,
                            0, 0, 0, 20, 'f', 't', 'y', 'p', 'j', 'x', 'l', ' ',
                            0, 0, 0, 0,  'j', 'x', 'l', ' ', 0, 0, 0, 22, 'j', 'x', 'l', 'c'};
  const std::vector<uint8_t> codestream = jpegXlCodestream();
  b.insert(b.end(), codestream.begin(), codestream.end());
  return b;
}

// The byte order of an EXIF block: "MM" (big-endian, as many cameras write
// it) or "II" (little-endian, as many phones do).
enum class ByteOrder { Big, Little };

// `jpeg` with an EXIF block right after its start asking for `orientation`
// (1..8), as a camera writes it.
inline std::vector<uint8_t> withExifOrientation(std::vector<uint8_t> jpeg, int orientation,
                                                ByteOrder order = ByteOrder::Big) {
  const bool big = order == ByteOrder::Big;
  std::vector<uint8_t> tiff = {uint8_t(big ? 'M' : 'I'), uint8_t(big ? 'M' : 'I')};
  auto u16 = [&](uint32_t v) {
    tiff.push_back(static_cast<uint8_t>(big ? v >> 8 : v));
    tiff.push_back(static_cast<uint8_t>(big ? v : v >> 8));
  };
  auto u32 = [&](uint32_t v) {
    u16(big ? v >> 16 : v & 0xFFFF);
    u16(big ? v & 0xFFFF : v >> 16);
  };
  auto shortEntry = [&](uint32_t tag, uint32_t value) {
    u16(tag);
    u16(3);  // a short
    u32(1);
    u16(value);  // first in its four bytes
    u16(0);
  };
  u16(42);
  u32(8);  // the first directory right after
  u16(2);
  shortEntry(0x0112, static_cast<uint32_t>(orientation));
  shortEntry(0x0128, 2);  // resolution in inches
  u32(0);                 // no next directory
  std::vector<uint8_t> exif = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  exif.insert(exif.end(), tiff.begin(), tiff.end());
  putBe16(exif, 2, static_cast<uint32_t>(exif.size() - 2));
  jpeg.insert(jpeg.begin() + 2, exif.begin(), exif.end());
  return jpeg;
}

// An icon file (or, of `type` 2, a cursor file) of one picture, `png`, that
// its directory calls 256 x 256.
inline std::vector<uint8_t> iconHolding(const std::vector<uint8_t>& png, uint8_t type = 1) {
  std::vector<uint8_t> ico = {0, 0, type, 0, 1, 0,          // an icon file of one picture:
                              0, 0, 0, 0, 1, 0, 32, 0,      // 256 x 256, 32 bits a pixel,
                              0, 0, 0, 0, 22, 0, 0, 0};     // its bytes right after
  for (int i = 0; i < 4; ++i) ico[14 + i] = static_cast<uint8_t>(png.size() >> (8 * i));
  ico.insert(ico.end(), png.begin(), png.end());
  return ico;
}

// The start of an ISO media file: its "ftyp" box naming `major` and
// `compatible` brands (four letters each), then an empty media box.
inline std::vector<uint8_t> isoMediaStart(const char* major, const char* compatible) {
  std::vector<uint8_t> b(4, 0);
  for (const char* part : {"ftyp", major, "\0\0\0\0", compatible})
    b.insert(b.end(), part, part + 4);
  putBe32(b, 0, static_cast<uint32_t>(b.size()));
  b.insert(b.end(), {0, 0, 0, 8, 'm', 'd', 'a', 't'});
  return b;
}

// `first` and `then` one after the other, `between` in the middle.
inline std::vector<uint8_t> joined(std::vector<uint8_t> first, const std::string& between,
                                   const std::vector<uint8_t>& then) {
  first.insert(first.end(), between.begin(), between.end());
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

inline std::string text(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// Base64 as a vCard's PHOTO holds it.
inline std::string base64(const std::vector<uint8_t>& b) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < b.size(); i += 3) {
    const uint32_t n = uint32_t(b[i]) << 16 | (i + 1 < b.size() ? uint32_t(b[i + 1]) << 8 : 0) |
                       (i + 2 < b.size() ? b[i + 2] : 0);
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    out += i + 1 < b.size() ? kAlphabet[n >> 6 & 63] : '=';
    out += i + 2 < b.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

}  // namespace picture_bombs

#endif
