#include "platform/media/picture_size.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

namespace platform {
namespace {

// Bounds-checked reads of the header's numbers; every read past the end
// makes the whole header unreadable.
class Bytes {
 public:
  Bytes(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  size_t size() const { return n_; }
  bool has(size_t at, size_t count) const { return at <= n_ && count <= n_ - at; }
  bool startsWith(size_t at, const char* text) const {
    return startsWith(at, text, std::strlen(text));
  }
  bool startsWith(size_t at, const char* text, size_t len) const {
    return has(at, len) && std::memcmp(d_ + at, text, len) == 0;
  }
  // The `count` bytes from `at` on, or as many as there are.
  Bytes part(size_t at, size_t count) const {
    if (at > n_) return Bytes(d_, 0);
    return Bytes(d_ + at, std::min(count, n_ - at));
  }
  uint32_t byte(size_t at) const { return has(at, 1) ? d_[at] : 0; }
  // Where `c` next comes from `at` on; size() when it does not.
  size_t find(size_t at, uint8_t c) const {
    if (at >= n_) return n_;
    const void* p = std::memchr(d_ + at, c, n_ - at);
    return p ? static_cast<size_t>(static_cast<const uint8_t*>(p) - d_) : n_;
  }
  // Where the `len` bytes of `text` next come from `at` on; size() when they
  // do not.
  size_t find(size_t at, const char* text, size_t len) const {
    for (at = find(at, static_cast<uint8_t>(text[0])); at < n_;
         at = find(at + 1, static_cast<uint8_t>(text[0]))) {
      if (startsWith(at, text, len)) return at;
    }
    return n_;
  }
  uint32_t be16(size_t at) const { return byte(at) << 8 | byte(at + 1); }
  uint32_t be32(size_t at) const { return be16(at) << 16 | be16(at + 2); }
  uint32_t le16(size_t at) const { return byte(at) | byte(at + 1) << 8; }
  uint32_t le24(size_t at) const { return le16(at) | byte(at + 2) << 16; }
  uint32_t le32(size_t at) const { return le16(at) | le16(at + 2) << 16; }

 private:
  const uint8_t* d_;
  size_t n_;
};

bool setSize(uint64_t w, uint64_t h, PictureSize& out) {
  if (w == 0 || h == 0 || w > INT_MAX || h > INT_MAX) return false;
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(h);
  return true;
}

// `out` takes the size of another picture in the same file when that one
// has more pixels.
void keepLarger(const PictureSize& other, PictureSize& out) {
  if (other.pixels() <= out.pixels()) return;
  out.width = other.width;
  out.height = other.height;
}

// The entries of the first directory of a TIFF structure (a TIFF file, or
// the EXIF block of a JPEG): `visit(tag, type, value)` for each, where value
// is the entry's own short (type 3) or long (type 4), 0 for other types.
// False when the directory is cut short or `visit` says so.
template <typename Visit>
bool readTiffDirectory(const Bytes& b, Visit visit) {
  const bool bigEndian = b.byte(0) == 'M';
  auto u16 = [&](size_t at) { return bigEndian ? b.be16(at) : b.le16(at); };
  auto u32 = [&](size_t at) { return bigEndian ? b.be32(at) : b.le32(at); };
  if (!b.has(4, 4)) return false;
  const size_t dir = u32(4);
  if (!b.has(dir, 2)) return false;
  const uint32_t entries = u16(dir);
  for (uint32_t k = 0; k < entries; ++k) {
    const size_t e = dir + 2 + size_t(k) * 12;
    if (!b.has(e, 12)) return false;
    const uint32_t type = u16(e + 2);
    const uint32_t value = type == 3 ? u16(e + 8) : type == 4 ? u32(e + 8) : 0;
    if (!visit(u16(e), type, value)) return false;
  }
  return true;
}

// The Orientation entry of an EXIF block ("Exif", two zero bytes, then a
// TIFF structure): 1..8, 1 (as stored) when there is none.
int exifOrientation(const Bytes& b) {
  if (!b.startsWith(0, "Exif\0\0", 6)) return 1;
  const Bytes tiff = b.part(6, b.size());
  if (!tiff.startsWith(0, "II") && !tiff.startsWith(0, "MM")) return 1;
  int orientation = 1;
  readTiffDirectory(tiff, [&](uint32_t tag, uint32_t type, uint32_t value) {
    if (tag == 0x0112 && type == 3 && value >= 1 && value <= 8) orientation = static_cast<int>(value);
    return true;
  });
  return orientation;
}

// The frame header (SOF0..SOF15 but DHT, JPG and DAC, which share the
// range; a hierarchical JPEG's DHP before its frames; JPEG-LS's SOF55), all
// of one layout, holds the size; markers before it are skipped by their
// lengths, but for the first EXIF block, which may ask for the picture to be
// turned.
bool isJpegFrameHeader(uint32_t marker) {
  return (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
          marker != 0xCC) ||
         marker == 0xDE || marker == 0xF7;
}

bool jpegSize(const Bytes& b, PictureSize& out) {
  bool exifSeen = false;
  size_t i = 2;
  while (b.has(i, 2)) {
    if (b.byte(i) != 0xFF) return false;
    const uint32_t marker = b.byte(i + 1);
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // no length
      i += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return false;  // data before any frame header
    if (!b.has(i + 2, 2)) return false;
    const uint32_t length = b.be16(i + 2);
    if (length < 2) return false;
    if (isJpegFrameHeader(marker)) {
      if (length < 7 || !b.has(i + 2, length)) return false;
      out.jpegFrameMarker = static_cast<int>(marker);
      return setSize(b.be16(i + 7), b.be16(i + 5), out);
    }
    if (marker == 0xE1 && !exifSeen && b.startsWith(i + 4, "Exif\0\0", 6)) {
      exifSeen = true;
      out.orientation = exifOrientation(b.part(i + 4, length - 2));
    }
    i += 2 + length;
  }
  return false;
}

const char kPngSignature[] = "\x89PNG\r\n\x1a\n";

bool pngHeaderSize(const Bytes& b, PictureSize& out) {
  if (!b.startsWith(12, "IHDR") || !b.has(16, 8)) return false;
  return setSize(b.be32(16), b.be32(20), out);
}

// The first picture's header, and that of every PNG joined after it (a
// stream reader splits the file at each signature and decodes each piece).
// A later one whose header cannot be read is not decoded either.
bool pngSize(const Bytes& b, PictureSize& out) {
  if (!pngHeaderSize(b, out)) return false;
  for (size_t at = b.find(8, kPngSignature, 8); at < b.size();
       at = b.find(at + 8, kPngSignature, 8)) {
    PictureSize joined;
    if (pngHeaderSize(b.part(at, b.size()), joined)) keepLarger(joined, out);
  }
  return true;
}

// Passes over a run of data sub-blocks (each a length byte and that many
// bytes) and the empty block that ends it. False when the data is cut short.
bool skipSubBlocks(const Bytes& b, size_t& at) {
  while (b.has(at, 1)) {
    const uint32_t length = b.byte(at++);
    if (length == 0) return true;
    if (!b.has(at, length)) return false;
    at += length;
  }
  return false;
}

// A colour table flagged in `flags` (a screen's or an image's), skipped.
size_t colourTableBytes(uint32_t flags) { return (flags & 0x80) ? 3u << ((flags & 7) + 1) : 0; }

// Where the next GIF signature ("GIF87a" or "GIF89a") starts from `at` on.
size_t nextGifSignature(const Bytes& b, size_t at) {
  for (at = b.find(at, "GIF8", 4); at < b.size(); at = b.find(at + 1, "GIF8", 4)) {
    if ((b.byte(at + 4) == '7' || b.byte(at + 4) == '9') && b.byte(at + 5) == 'a') return at;
  }
  return b.size();
}

// A GIF decoder allocates for the logical screen, and an image may claim a
// place beyond it: the size is the screen's, enlarged to hold every image
// descriptor in the file (its offset plus its size). Where the blocks stop
// (the trailer, or a byte that starts no block), the reader looks for the
// next signature, whatever lies between, and takes its screen as a new
// picture's: every screen so found counts. The file may end inside an
// image's data or end without a trailer (what is there counts), but not
// inside a screen or image descriptor, whose size would be unknown.
bool gifSize(const Bytes& b, PictureSize& out) {
  uint64_t w = 0, h = 0;
  for (size_t at = 0; at < b.size(); at = nextGifSignature(b, at)) {
    if (!b.has(at, 13)) return false;
    w = std::max<uint64_t>(w, b.le16(at + 6));
    h = std::max<uint64_t>(h, b.le16(at + 8));
    at += 13 + colourTableBytes(b.byte(at + 10));
    bool trailer = false;
    while (!trailer && b.has(at, 1)) {
      const uint32_t label = b.byte(at);
      if (label == 0x2C) {  // image descriptor
        if (!b.has(at, 10)) return false;
        w = std::max<uint64_t>(w, uint64_t(b.le16(at + 1)) + b.le16(at + 5));
        h = std::max<uint64_t>(h, uint64_t(b.le16(at + 3)) + b.le16(at + 7));
        at += 10 + colourTableBytes(b.byte(at + 9)) + 1;  // and the LZW code size
        if (!skipSubBlocks(b, at)) break;
      } else if (label == 0x21) {  // extension: its label, then sub-blocks
        at += 2;
        if (!skipSubBlocks(b, at)) break;
      } else {
        // The trailer, or a byte that starts no block.
        trailer = true;
        ++at;
      }
    }
    if (!trailer) break;
  }
  return setSize(w, h, out);
}

// A stream reader ends a QOI picture at its end marker (seven zero bytes and
// a one) and hands what follows to the decoder as the next picture, whose
// header it reads without looking at the signature: a piece long enough to
// hold a header, naming 3 or 4 channels, counts as a picture.
bool qoiSize(const Bytes& b, PictureSize& out) {
  if (!b.has(4, 8) || !setSize(b.be32(4), b.be32(8), out)) return false;
  static const char kEnd[] = "\0\0\0\0\0\0\0\1";
  for (size_t at = b.find(14, kEnd, 8); at < b.size(); at = b.find(at, kEnd, 8)) {
    at += 8;
    const Bytes next = b.part(at, b.size());
    PictureSize piece;
    if (next.has(0, 14) && (next.byte(12) == 3 || next.byte(12) == 4) &&
        setSize(next.be32(4), next.be32(8), piece))
      keepLarger(piece, out);
  }
  return true;
}

bool bmpSize(const Bytes& b, PictureSize& out) {
  if (!b.has(14, 4)) return false;
  const uint32_t header = b.le32(14);
  if (header == 12) {  // the old OS/2 header: 16-bit sizes
    if (!b.has(18, 4)) return false;
    return setSize(b.le16(18), b.le16(20), out);
  }
  if (header < 16 || !b.has(18, 8)) return false;
  const int64_t w = static_cast<int32_t>(b.le32(18));
  const int64_t h = static_cast<int32_t>(b.le32(22));  // negative: rows top-down
  if (w <= 0) return false;
  return setSize(static_cast<uint64_t>(w), static_cast<uint64_t>(h < 0 ? -h : h), out);
}

bool webpSize(const Bytes& b, PictureSize& out) {
  if (!b.startsWith(8, "WEBP")) return false;
  if (b.startsWith(12, "VP8X")) {
    if (!b.has(24, 6)) return false;
    return setSize(uint64_t(b.le24(24)) + 1, uint64_t(b.le24(27)) + 1, out);
  }
  if (b.startsWith(12, "VP8L")) {
    if (!b.has(20, 5) || b.byte(20) != 0x2F) return false;
    const uint32_t bits = b.le32(21);
    return setSize((bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1, out);
  }
  if (b.startsWith(12, "VP8 ")) {
    if (!b.has(20, 10) || b.byte(23) != 0x9D || b.byte(24) != 0x01 || b.byte(25) != 0x2A)
      return false;
    return setSize(b.le16(26) & 0x3FFF, b.le16(28) & 0x3FFF, out);
  }
  return false;
}

// The first directory's ImageWidth and ImageLength, and its TileWidth and
// TileLength when it has both. A tile may be far larger than the picture
// (one 16384x16000 tile of deflated zeros for a 1280x720 picture is 765 KB),
// and the decoder sets aside the whole tile; strips are held to the
// picture's rows.
bool tiffSize(const Bytes& b, PictureSize& out) {
  uint64_t w = 0, h = 0, tw = 0, th = 0;
  const bool read = readTiffDirectory(b, [&](uint32_t tag, uint32_t type, uint32_t value) {
    uint64_t* field = tag == 256 ? &w : tag == 257 ? &h : tag == 322 ? &tw : tag == 323 ? &th
                                                                                         : nullptr;
    if (!field) return true;
    *field = value;
    return type == 3 || type == 4;
  });
  if (!read || !setSize(w, h, out)) return false;
  PictureSize tile;
  if (tw > 0 && th > 0) {
    if (!setSize(tw, th, tile)) return false;
    out.tileWidth = tile.width;
    out.tileHeight = tile.height;
  }
  return true;
}

bool sunRasterSize(const Bytes& b, PictureSize& out) {
  if (!b.has(4, 8)) return false;
  return setSize(b.be32(4), b.be32(8), out);
}

// Netpbm headers are text: blank-separated words, "#" comments to the end
// of the line. The header is read as far as it goes, comments of any length
// included; of a word only its first few characters are kept, which is more
// than any number or keyword of the header has.
class NetpbmWords {
 public:
  explicit NetpbmWords(const Bytes& b) : b_(b) {}
  bool word(std::string& w) {
    w.clear();
    while (at_ < b_.size()) {
      const uint32_t c = b_.byte(at_);
      if (c == '#') {
        at_ = b_.find(at_, '\n');
      } else if (std::isspace(static_cast<int>(c))) {
        ++at_;
      } else {
        break;
      }
    }
    for (; at_ < b_.size(); ++at_) {
      const uint32_t c = b_.byte(at_);
      if (std::isspace(static_cast<int>(c)) || c == '#') break;
      if (w.size() < kMaxWord) w += static_cast<char>(c);
    }
    return !w.empty();
  }
  bool number(uint64_t& v) {
    std::string w;
    if (!word(w) || w.size() > 10) return false;
    v = 0;
    for (char c : w) {
      if (c < '0' || c > '9') return false;
      v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
  }
  void skip(size_t n) { at_ += n; }

 private:
  static constexpr size_t kMaxWord = 16;
  const Bytes& b_;
  size_t at_ = 0;
};

bool netpbmSize(const Bytes& b, PictureSize& out) {
  NetpbmWords words(b);
  words.skip(2);
  uint64_t w = 0, h = 0;
  if (b.byte(1) != '7') return words.number(w) && words.number(h) && setSize(w, h, out);
  std::string key;
  while (words.word(key) && key != "ENDHDR") {
    if (key == "WIDTH" && !words.number(w)) return false;
    if (key == "HEIGHT" && !words.number(h)) return false;
  }
  return key == "ENDHDR" && setSize(w, h, out);
}

// An icon (type 1) or cursor (type 2) file: a directory of pictures, each
// a PNG or a bitmap's header, at the places its entries give.
bool isIconFile(const Bytes& b) {
  const uint32_t count = b.le16(4);
  if (b.le16(0) != 0 || (b.le16(2) != 1 && b.le16(2) != 2) || count == 0 ||
      !b.has(6, size_t(count) * 16))
    return false;
  for (uint32_t k = 0; k < count; ++k) {
    const size_t at = b.le32(6 + size_t(k) * 16 + 12);
    if (!b.startsWith(at, kPngSignature, 8) && !(b.has(at, 4) && b.le32(at) >= 40)) return false;
  }
  return true;
}

// The brands an ISO media file ("ftyp" box first) names itself by, major and
// compatible: AVIF or HEIF still pictures and picture sequences.
PictureFormat isoMediaPictureFormat(const Bytes& b) {
  if (!b.startsWith(4, "ftyp")) return PictureFormat::Unknown;
  const size_t end = std::min<size_t>(b.be32(0), b.size());
  PictureFormat f = PictureFormat::Unknown;
  for (size_t at = 8; at + 4 <= end; at += at == 8 ? 8 : 4) {  // the minor version skipped
    for (const char* brand : {"avif", "avis"})
      if (b.startsWith(at, brand)) return PictureFormat::Avif;
    for (const char* brand : {"heic", "heix", "heim", "heis", "mif1", "msf1"})
      if (b.startsWith(at, brand)) f = PictureFormat::Heif;
  }
  return f;
}

PictureFormat formatOf(const Bytes& b) {
  if (b.byte(0) == 0xFF && b.byte(1) == 0xD8) return PictureFormat::Jpeg;
  // A bare JPEG XL codestream, or one in its own box format (a signature
  // box, then "ftyp").
  if ((b.byte(0) == 0xFF && b.byte(1) == 0x0A) ||
      b.startsWith(0, "\0\0\0\x0CJXL \r\n\x87\n", 12))
    return PictureFormat::JpegXl;
  if (b.startsWith(0, kPngSignature, 8)) return PictureFormat::Png;
  if (b.startsWith(0, "GIF87a") || b.startsWith(0, "GIF89a")) return PictureFormat::Gif;
  if (b.startsWith(0, "BM")) return PictureFormat::Bmp;
  if (b.startsWith(0, "RIFF") && b.startsWith(8, "WEBP")) return PictureFormat::WebP;
  if ((b.startsWith(0, "II*") && b.byte(3) == 0) ||
      (b.startsWith(0, "MM") && b.byte(2) == 0 && b.byte(3) == 42))
    return PictureFormat::Tiff;
  if (b.startsWith(0, "\x59\xA6\x6A\x95")) return PictureFormat::SunRaster;
  if (b.startsWith(0, "qoif")) return PictureFormat::Qoi;
  if (b.byte(0) == 'P' && b.byte(1) != 0 && std::strchr("1234567", static_cast<int>(b.byte(1))))
    return PictureFormat::Netpbm;
  if (b.startsWith(0, "PF") || b.startsWith(0, "Pf")) return PictureFormat::Pfm;
  if (isIconFile(b)) return b.le16(2) == 1 ? PictureFormat::Ico : PictureFormat::Cur;
  return isoMediaPictureFormat(b);
}

}  // namespace

bool readPictureSize(const uint8_t* data, size_t size, PictureSize& out) {
  out = PictureSize();
  if (!data) return false;
  const Bytes b(data, size);
  out.format = formatOf(b);
  switch (out.format) {
    case PictureFormat::Jpeg: return jpegSize(b, out);
    case PictureFormat::Png: return pngSize(b, out);
    case PictureFormat::Gif: return gifSize(b, out);
    case PictureFormat::Bmp: return bmpSize(b, out);
    case PictureFormat::WebP: return webpSize(b, out);
    case PictureFormat::Tiff: return tiffSize(b, out);
    case PictureFormat::SunRaster: return sunRasterSize(b, out);
    case PictureFormat::Netpbm:
    case PictureFormat::Pfm: return netpbmSize(b, out);
    case PictureFormat::Qoi: return qoiSize(b, out);
    case PictureFormat::Ico:
    case PictureFormat::Cur:
    case PictureFormat::Avif:
    case PictureFormat::Heif:
    case PictureFormat::JpegXl:
    case PictureFormat::Unknown: break;
  }
  return false;
}

const char* pictureFormatName(PictureFormat f) {
  switch (f) {
    case PictureFormat::Jpeg: return "JPEG";
    case PictureFormat::Png: return "PNG";
    case PictureFormat::Gif: return "GIF";
    case PictureFormat::Bmp: return "BMP";
    case PictureFormat::WebP: return "WebP";
    case PictureFormat::Tiff: return "TIFF";
    case PictureFormat::SunRaster: return "Sun raster";
    case PictureFormat::Netpbm: return "Netpbm";
    case PictureFormat::Pfm: return "PFM";
    case PictureFormat::Qoi: return "QOI";
    case PictureFormat::Ico: return "ICO (Windows icon)";
    case PictureFormat::Cur: return "CUR (Windows cursor)";
    case PictureFormat::Avif: return "AVIF";
    case PictureFormat::Heif: return "HEIF";
    case PictureFormat::JpegXl: return "JPEG XL";
    case PictureFormat::Unknown: break;
  }
  return "unknown";
}

bool readIconSize(const uint8_t* data, size_t size, PictureSize& out) {
  out = PictureSize();
  if (!data) return false;
  const Bytes b(data, size);
  const uint32_t type = b.le16(2);
  const uint32_t count = b.le16(4);
  if (b.le16(0) != 0 || (type != 1 && type != 2) || count == 0 || !b.has(6, size_t(count) * 16))
    return false;
  for (uint32_t k = 0; k < count; ++k) {
    const size_t entry = 6 + size_t(k) * 16;
    uint64_t w = b.byte(entry) ? b.byte(entry) : 256;  // 0 stands for 256
    uint64_t h = b.byte(entry + 1) ? b.byte(entry + 1) : 256;
    const size_t at = b.le32(entry + 12);
    PictureSize held;
    if (b.startsWith(at, kPngSignature, 8) && pngHeaderSize(b.part(at, size), held)) {
      w = std::max<uint64_t>(w, uint64_t(held.width));
      h = std::max<uint64_t>(h, uint64_t(held.height));
    } else if (b.has(at, 12) && b.le32(at) >= 40) {
      const int64_t bw = static_cast<int32_t>(b.le32(at + 4));
      const int64_t bh = static_cast<int32_t>(b.le32(at + 8));
      w = std::max<uint64_t>(w, uint64_t(bw < 0 ? -bw : bw));
      h = std::max<uint64_t>(h, uint64_t(bh < 0 ? -bh : bh) / 2);
    }
    PictureSize entrySize;
    if (setSize(w, h, entrySize) && entrySize.pixels() > out.pixels()) out = entrySize;
  }
  return out.pixels() > 0;
}

std::string describePictureSize(const PictureSize& s) {
  return std::to_string(s.width) + "x" + std::to_string(s.height);
}

}  // namespace platform
