#include "platform/picture_size.h"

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
    const size_t len = std::strlen(text);
    return has(at, len) && std::memcmp(d_ + at, text, len) == 0;
  }
  uint32_t byte(size_t at) const { return has(at, 1) ? d_[at] : 0; }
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

// The frame header (SOF0..SOF15 but DHT, JPG and DAC, which share the
// range) holds the size; markers before it are skipped by their lengths.
bool jpegSize(const Bytes& b, PictureSize& out) {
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
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      if (length < 7 || !b.has(i + 2, length)) return false;
      return setSize(b.be16(i + 7), b.be16(i + 5), out);
    }
    i += 2 + length;
  }
  return false;
}

bool pngSize(const Bytes& b, PictureSize& out) {
  if (!b.startsWith(12, "IHDR") || !b.has(16, 8)) return false;
  return setSize(b.be32(16), b.be32(20), out);
}

bool gifSize(const Bytes& b, PictureSize& out) {
  if (!b.has(6, 4)) return false;
  return setSize(b.le16(6), b.le16(8), out);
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

// The first directory's ImageWidth and ImageLength.
bool tiffSize(const Bytes& b, bool bigEndian, PictureSize& out) {
  auto u16 = [&](size_t at) { return bigEndian ? b.be16(at) : b.le16(at); };
  auto u32 = [&](size_t at) { return bigEndian ? b.be32(at) : b.le32(at); };
  if (!b.has(4, 4)) return false;
  const size_t dir = u32(4);
  if (!b.has(dir, 2)) return false;
  const uint32_t entries = u16(dir);
  uint64_t w = 0, h = 0;
  for (uint32_t k = 0; k < entries; ++k) {
    const size_t e = dir + 2 + size_t(k) * 12;
    if (!b.has(e, 12)) return false;
    const uint32_t tag = u16(e);
    const uint32_t type = u16(e + 2);
    if (tag != 256 && tag != 257) continue;
    uint32_t value;
    if (type == 3)
      value = u16(e + 8);
    else if (type == 4)
      value = u32(e + 8);
    else
      return false;
    (tag == 256 ? w : h) = value;
  }
  return setSize(w, h, out);
}

bool sunRasterSize(const Bytes& b, PictureSize& out) {
  if (!b.has(4, 8)) return false;
  return setSize(b.be32(4), b.be32(8), out);
}

// Netpbm headers are text: blank-separated words, "#" comments to the end
// of the line. Only the first few kilobytes are looked at.
class NetpbmWords {
 public:
  NetpbmWords(const Bytes& b, const uint8_t* d) : b_(b), d_(d) {}
  bool word(std::string& w) {
    w.clear();
    const size_t end = b_.size() < kMaxHeader ? b_.size() : kMaxHeader;
    while (at_ < end) {
      const char c = static_cast<char>(d_[at_]);
      if (c == '#') {
        while (at_ < end && d_[at_] != '\n') ++at_;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++at_;
      } else {
        break;
      }
    }
    while (at_ < end && !std::isspace(d_[at_]) && d_[at_] != '#') w += static_cast<char>(d_[at_++]);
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
  static constexpr size_t kMaxHeader = 4096;
  const Bytes& b_;
  const uint8_t* d_;
  size_t at_ = 0;
};

bool netpbmSize(const Bytes& b, const uint8_t* d, PictureSize& out) {
  NetpbmWords words(b, d);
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

}  // namespace

bool readPictureSize(const uint8_t* data, size_t size, PictureSize& out) {
  out = PictureSize();
  if (!data) return false;
  const Bytes b(data, size);
  if (b.byte(0) == 0xFF && b.byte(1) == 0xD8) return jpegSize(b, out);
  if (b.startsWith(0, "\x89PNG\r\n\x1a\n")) return pngSize(b, out);
  if (b.startsWith(0, "GIF87a") || b.startsWith(0, "GIF89a")) return gifSize(b, out);
  if (b.startsWith(0, "BM")) return bmpSize(b, out);
  if (b.startsWith(0, "RIFF")) return webpSize(b, out);
  if (b.startsWith(0, "II*") && b.byte(3) == 0) return tiffSize(b, false, out);
  if (b.startsWith(0, "MM") && b.byte(2) == 0 && b.byte(3) == 42) return tiffSize(b, true, out);
  if (b.startsWith(0, "\x59\xA6\x6A\x95")) return sunRasterSize(b, out);
  if (b.byte(0) == 'P' && std::strchr("1234567Ff", static_cast<int>(b.byte(1))) && b.byte(1) != 0)
    return netpbmSize(b, data, out);
  return false;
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
    if (b.startsWith(at, "\x89PNG\r\n\x1a\n") && pngSize(Bytes(data + at, size - at), held)) {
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
