#include "platform/media/picture_size.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/media/picture_bombs.h"

namespace platform {
namespace {

// Header bytes written out field by field.
struct Header {
  std::vector<uint8_t> b;
  Header& s(const std::string& t) {
    b.insert(b.end(), t.begin(), t.end());
    return *this;
  }
  Header& u8(uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Header& le16(uint32_t v) { return u8(v).u8(v >> 8); }
  Header& le32(uint32_t v) { return le16(v & 0xFFFF).le16(v >> 16); }
  Header& be16(uint32_t v) { return u8(v >> 8).u8(v); }
  Header& be32(uint32_t v) { return be16(v >> 16).be16(v & 0xFFFF); }
  Header& zeros(size_t n) {
    b.insert(b.end(), n, 0);
    return *this;
  }
};

std::vector<uint8_t> cut(std::vector<uint8_t> b, size_t n) {
  b.resize(n);
  return b;
}

TEST(PictureSize, ReadFromEachFormatsHeader) {
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    int width, height;
    int orientation = 1;
    int tileWidth = 0, tileHeight = 0;
    int jpegFrameMarker = 0;
  } cases[] = {
      // An encoder's file: the frame header follows JFIF and table segments.
      {"jpeg-after-other-segments", picture_bombs::jpegClaiming(300, 200), 300, 200, 1, 0, 0,
       0xC0},
      // A Huffman table (its marker sits among the frame headers') and fill
      // bytes before a progressive frame header.
      {"jpeg-progressive",
       Header().u8(0xFF).u8(0xD8).u8(0xFF).u8(0xC4).be16(6).be32(0x7FFF7FFF).u8(0xFF).u8(0xFF)
           .u8(0xC2).be16(11).u8(8).be16(200).be16(300).u8(3).zeros(3).b,
       300, 200, 1, 0, 0, 0xC2},
      // Markers without a length (TEM, RST0, RST7, SOI) and an empty comment
      // before the frame header.
      {"jpeg-after-markers-of-no-length-and-empty-segments",
       Header().u8(0xFF).u8(0xD8).u8(0xFF).u8(0x01).u8(0xFF).u8(0xD0).u8(0xFF).u8(0xD7).u8(0xFF)
           .u8(0xD8).u8(0xFF).u8(0xFE).be16(2).u8(0xFF).u8(0xC0)
           .be16(11).u8(8).be16(200).be16(300).u8(1).zeros(3).b,
       300, 200, 1, 0, 0, 0xC0},
      // Processes that libjpeg does not decode, sized all the same.
      {"jpeg-lossless", picture_bombs::jpegOfProcess(0xC3, 300, 200), 300, 200, 1, 0, 0, 0xC3},
      {"jpeg-ls", picture_bombs::jpegOfProcess(0xF7, 300, 200), 300, 200, 1, 0, 0, 0xF7},
      {"jpeg-hierarchical", picture_bombs::jpegOfProcess(0xDE, 300, 200), 300, 200, 1, 0, 0,
       0xDE},
      {"jpeg-last-frame-header-marker", picture_bombs::jpegOfProcess(0xCF, 300, 200), 300, 200,
       1, 0, 0, 0xCF},
      // A phone's portrait picture: stored on its side, turned by EXIF.
      {"jpeg-turned-by-exif", picture_bombs::withExifOrientation(picture_bombs::jpegClaiming(400, 300), 6),
       400, 300, 6, 0, 0, 0xC0},
      {"jpeg-turned-by-little-endian-exif",
       picture_bombs::withExifOrientation(picture_bombs::jpegClaiming(400, 300), 8,
                                          picture_bombs::ByteOrder::Little),
       400, 300, 8, 0, 0, 0xC0},
      {"png", picture_bombs::pngClaiming(70000, 3), 70000, 3},
      {"png-valid", picture_bombs::greyPng(16, 9), 16, 16},
      // A stream reader decodes a PNG joined after the first as well; the
      // size is the larger, whichever comes first.
      {"png-joined-after-another",
       picture_bombs::joined(picture_bombs::greyPng(16, 9), "",
                             picture_bombs::pngClaiming(9000, 50)),
       9000, 50},
      {"png-large-then-small",
       picture_bombs::joined(picture_bombs::pngClaiming(9000, 50), "",
                             picture_bombs::greyPng(16, 9)),
       9000, 50},
      {"gif", Header().s("GIF89a").le16(640).le16(480).zeros(3).b, 640, 480},
      {"gif-one-image", picture_bombs::gifClaiming(16000, 16000), 16000, 16000},
      // A decoder may place an image beyond its screen: each counts.
      {"gif-image-beyond-its-screen",
       Header().s("GIF87a").le16(64).le16(64).zeros(3)
           .u8(0x21).u8(0xF9).u8(4).zeros(4).u8(0)                       // an extension
           .u8(0x2C).le16(10).le16(20).le16(16000).le16(100).u8(0x80)  // an image, its
           .zeros(6).u8(2).u8(1).u8(0).u8(0).u8(0x3B).b,               // colours and codes
       16010, 120},
      // A file joined after a small one's trailer brings a screen of its own.
      {"gif-joined-after-a-trailer",
       [] {
         std::vector<uint8_t> b = picture_bombs::gifClaiming(64, 64);
         const std::vector<uint8_t> big = picture_bombs::gifClaiming(9000, 50);
         b.insert(b.end(), big.begin(), big.end());
         return b;
       }(),
       9000, 64},
      {"gif-large-then-small",
       picture_bombs::joined(picture_bombs::gifClaiming(9000, 50), "",
                             picture_bombs::gifClaiming(64, 64)),
       9000, 64},
      // The reader finds the next signature past any bytes after a trailer.
      {"gif-joined-after-junk",
       picture_bombs::joined(picture_bombs::gifClaiming(1280, 720), "xx",
                             picture_bombs::gifClaiming(16000, 16000)),
       16000, 16000},
      {"qoi", picture_bombs::qoiClaiming(1280, 720), 1280, 720},
      // What follows a QOI's end marker is decoded as the next picture, its
      // header read without a signature.
      {"qoi-followed-by-a-header-without-signature",
       picture_bombs::joined(picture_bombs::qoiClaiming(1280, 720), "",
                             Header().s("junk").be32(16000).be32(16000).u8(3).u8(0).b),
       16000, 16000},
      {"qoi-large-then-small",
       picture_bombs::joined(picture_bombs::qoiClaiming(16000, 16000), "",
                             Header().s("junk").be32(1280).be32(720).u8(3).u8(0).b),
       16000, 16000},
      // ... but not bytes too few for a header, or naming no channels it takes.
      {"qoi-followed-by-other-bytes",
       picture_bombs::joined(picture_bombs::qoiClaiming(1280, 720), "",
                             Header().s("junk").be32(16000).be32(16000).u8(9).u8(0).s("abc").b),
       1280, 720},
      {"qoi-cut-after-its-size", cut(picture_bombs::qoiClaiming(1280, 720), 12), 1280, 720},
      {"bmp-top-down", Header().s("BM").zeros(12).le32(40).le32(800).le32(-600).zeros(28).b,
       800, 600},
      {"bmp-os2", Header().s("BM").zeros(12).le32(12).le16(320).le16(240).zeros(4).b, 320, 240},
      {"webp-extended",
       Header().s("RIFF").le32(30).s("WEBPVP8X").le32(10).zeros(4).le16(4999).u8(0).le16(2999)
           .u8(0).b,
       5000, 3000},
      {"webp-lossless",
       Header().s("RIFF").le32(30).s("WEBPVP8L").le32(10).u8(0x2F)
           .le32((1279u) | (719u << 14)).b,
       1280, 720},
      {"webp-lossy",
       Header().s("RIFF").le32(30).s("WEBPVP8 ").le32(10).zeros(3).u8(0x9D).u8(0x01).u8(0x2A)
           .le16(1920).le16(1080 | 0x4000).b,  // the top bits are scaling, not size
       1920, 1080},
      // Width as a short, length as a long; an unrelated tag between.
      {"tiff-little-endian",
       Header().s("II").le16(42).le32(8).le16(3).le16(256).le16(3).le32(1).le16(4000).le16(0)
           .le16(258).le16(3).le32(1).le32(8).le16(257).le16(4).le32(1).le32(3000).b,
       4000, 3000},
      {"tiff-big-endian",
       Header().s("MM").be16(42).be32(8).be16(2).be16(257).be16(3).be32(1).be16(480).be16(0)
           .be16(256).be16(4).be32(1).be32(640).b,
       640, 480},
      // A tile larger than the picture is set aside whole.
      {"tiff-in-tiles", picture_bombs::tiffClaiming(1280, 720, 16384, 16000), 1280, 720, 1, 16384,
       16000},
      {"sun-raster", Header().u8(0x59).u8(0xA6).u8(0x6A).u8(0x95).be32(1024).be32(768).zeros(8).b,
       1024, 768},
      {"ppm-with-comment", Header().s("P6\n# by hand 99 99\n1024  768\n255\n").b, 1024, 768},
      // The header goes on as far as its comments do.
      {"ppm-with-a-long-comment",
       Header().s("P6\n#" + std::string(5000, 'c') + "\n1280 720\n255\n").zeros(16).b, 1280, 720},
      {"pam", Header().s("P7\nWIDTH 33\nHEIGHT 44\nDEPTH 3\nMAXVAL 255\nENDHDR\n").b, 33, 44},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PictureSize size;
    ASSERT_TRUE(readPictureSize(c.bytes.data(), c.bytes.size(), size));
    EXPECT_EQ(size.width, c.width);
    EXPECT_EQ(size.height, c.height);
    EXPECT_EQ(size.orientation, c.orientation);
    EXPECT_EQ(size.tileWidth, c.tileWidth);
    EXPECT_EQ(size.tileHeight, c.tileHeight);
    EXPECT_EQ(size.jpegFrameMarker, c.jpegFrameMarker);
  }
}

// Icons, cursors, AVIF, HEIF and JPEG XL are told by their first bytes, so
// that they are refused as pictures, yet given no size; a movie is none of
// them.
TEST(PictureSize, FormatsToldButNotSized) {
  const std::vector<uint8_t> png = picture_bombs::greyPng(16, 9);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    PictureFormat format;
  } cases[] = {
      {"icon", picture_bombs::iconHolding(png), PictureFormat::Ico},
      {"cursor", picture_bombs::iconHolding(png, 2), PictureFormat::Cur},
      {"avif", picture_bombs::isoMediaStart("avif", "mif1"), PictureFormat::Avif},
      {"avif-sequence-by-compatible-brand", picture_bombs::isoMediaStart("msf1", "avis"),
       PictureFormat::Avif},
      {"heic", picture_bombs::isoMediaStart("heic", "mif1"), PictureFormat::Heif},
      {"heif-by-compatible-brand", picture_bombs::isoMediaStart("MiHB", "mif1"),
       PictureFormat::Heif},
      {"jpeg-xl", picture_bombs::jpegXlCodestream(), PictureFormat::JpegXl},
      {"jpeg-xl-in-boxes", picture_bombs::jpegXlInBoxes(), PictureFormat::JpegXl},
      {"mp4-movie", picture_bombs::isoMediaStart("isom", "mp42"), PictureFormat::Unknown},
      // The directory's picture is neither a PNG nor a bitmap.
      {"not-an-icon", picture_bombs::iconHolding(std::vector<uint8_t>(40, 0)),
       PictureFormat::Unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PictureSize size;
    EXPECT_FALSE(readPictureSize(c.bytes.data(), c.bytes.size(), size));
    EXPECT_EQ(size.format, c.format);
  }
}

// No size is a size of nothing: the reader refuses what it cannot read.
TEST(PictureSize, HeadersCutShortDamagedOrUnknownGiveNoSize) {
  const std::vector<uint8_t> jpeg = picture_bombs::jpegClaiming(300, 200);
  const std::vector<uint8_t> png = picture_bombs::pngClaiming(300, 200);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"jpeg-cut-before-frame-header", cut(jpeg, 40)},
      {"jpeg-cut-inside-frame-header", cut(jpeg, 164)},
      // A frame header whose length leaves out its size fields.
      {"jpeg-frame-header-too-short-for-its-size",
       Header().u8(0xFF).u8(0xD8).u8(0xFF).u8(0xC0).be16(6).u8(8).be16(200).be16(300).zeros(8).b},
      {"jpeg-scan-before-frame-header",
       Header().u8(0xFF).u8(0xD8).u8(0xFF).u8(0xDA).be16(11).u8(8).be16(200).be16(300).zeros(6)
           .u8(0xFF).u8(0xC0).be16(11).u8(8).be16(200).be16(300).u8(1).zeros(3).b},
      {"jpeg-end-before-frame-header",
       Header().u8(0xFF).u8(0xD8).u8(0xFF).u8(0xD9).be16(4).zeros(2).u8(0xFF).u8(0xC0).be16(11)
           .u8(8).be16(200).be16(300).u8(1).zeros(3).b},
      {"png-cut-in-its-header", cut(png, 20)},
      {"png-zero-width", picture_bombs::pngClaiming(0, 200)},
      {"png-width-past-int", picture_bombs::pngClaiming(int(0x80000000u), 2)},
      {"bmp-cut", Header().s("BM").zeros(12).le32(40).le32(800).b},
      {"gif-cut-in-an-image-descriptor", cut(picture_bombs::gifClaiming(64, 64), 25)},
      {"qoi-cut", cut(picture_bombs::qoiClaiming(1280, 720), 10)},
      {"tiff-directory-past-the-end", Header().s("II").le16(42).le32(4000).zeros(8).b},
      {"tiff-without-length",
       Header().s("II").le16(42).le32(8).le16(1).le16(256).le16(3).le32(1).le32(640).b},
      {"ppm-letters", Header().s("P6\nwide 768\n255\n").b},
      {"pam-without-end", Header().s("P7\nWIDTH 33\nHEIGHT 44\n").b},
      {"unknown", Header().s("hello, world").b},
      {"empty", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PictureSize size;
    EXPECT_FALSE(readPictureSize(c.bytes.data(), c.bytes.size(), size));
  }
}

// An icon is as large as the largest picture behind its directory, whose
// own fields stop at 256.
TEST(PictureSize, AnIconIsTheSizeOfThePictureItHolds) {
  const std::vector<uint8_t> icon = picture_bombs::iconHolding(picture_bombs::pngClaiming(20000, 300));
  PictureSize size;
  ASSERT_TRUE(platform::readIconSize(icon.data(), icon.size(), size));
  EXPECT_EQ(size.width, 20000);
  EXPECT_EQ(size.height, 300);
  EXPECT_FALSE(platform::readIconSize(icon.data(), 20, size));  // its directory cut short
}

}  // namespace
}  // namespace platform
