#ifndef VELMORA_PLATFORM_PICTURE_SIZE_H
#define VELMORA_PLATFORM_PICTURE_SIZE_H

// The pixel size a picture file announces in its header, read without
// decoding a pixel. A decoder allocates for the announced size before it
// finds out whether the data behind it is real, so a file of a few hundred
// bytes can ask for gigabytes: every reader of a user's picture checks the
// size here first and refuses one above its limit.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// The formats whose size is read. PFM (floating-point samples) is told apart
// from the other Netpbm formats: its decoder needs several times the memory.
// Icons, cursors, AVIF, HEIF and JPEG XL are told by their first bytes but
// not sized: a decoder goes by the pictures inside them, or by a bitstream a
// header reader cannot bound.
enum class PictureFormat {
  Unknown, Jpeg, Png, Gif, Bmp, WebP, Tiff, SunRaster, Netpbm, Pfm, Qoi, Ico, Cur, Avif, Heif,
  JpegXl
};

struct PictureSize {
  int width = 0;
  int height = 0;
  PictureFormat format = PictureFormat::Unknown;
  // The EXIF orientation (1..8) a JPEG asks to be shown in, 1 as stored; 5
  // to 8 turn it a quarter, so that it is shown `height` wide.
  int orientation = 1;
  // A TIFF stored in tiles: the size of one, which its decoder holds whole
  // (as 4-byte pixels) besides the picture, however small the picture is.
  // 0 for strips, which never hold more rows than the picture has.
  int tileWidth = 0;
  int tileHeight = 0;
  // A JPEG's frame header marker, which names its coding process: 0xC0 to
  // 0xCF (SOF0 baseline, SOF2 progressive, SOF3 lossless, ...), 0xDE (the
  // DHP that starts a hierarchical JPEG), 0xF7 (JPEG-LS). 0 for others.
  int jpegFrameMarker = 0;
  int64_t pixels() const { return int64_t(width) * height; }
  int64_t tilePixels() const { return int64_t(tileWidth) * tileHeight; }
};

// The size of a JPEG, PNG, GIF, BMP, WebP, TIFF, Sun raster, Netpbm (PBM,
// PGM, PPM, PAM, PFM) or QOI picture. False for any other format, a header
// cut short or damaged, or a size of zero; `out.format` then still names a
// format recognised by its first bytes.
//
// A file may hold more than the picture its first header describes, and a
// decoder that reads a stream of pictures decodes each: the size is the
// largest of every PNG joined after the first, every GIF screen found after
// the one before (as the reader resynchronises on a signature, past any bytes
// between), and every QOI picture after an end marker (the decoder takes
// what follows one as the next picture's header, signature or not).
bool readPictureSize(const uint8_t* data, size_t size, PictureSize& out);

// "JPEG", "PNG", ... for messages; "unknown" for Unknown.
const char* pictureFormatName(PictureFormat f);

// The largest picture an icon or cursor file (ICO, CUR) holds. Its directory
// gives at most 256x256 whatever the pictures behind it are, and a decoder
// goes by their own headers: a PNG's, or a bitmap's (whose height counts its
// mask's rows too). False for any other file, or one whose directory is cut
// short.
bool readIconSize(const uint8_t* data, size_t size, PictureSize& out);

// "WxH" for messages.
std::string describePictureSize(const PictureSize& s);

}  // namespace platform

#endif
