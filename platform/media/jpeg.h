#ifndef VELMORA_PLATFORM_JPEG_H
#define VELMORA_PLATFORM_JPEG_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// Encodes tightly packed 8-bit R, G, B pixels (width * 3 bytes a row) as a
// baseline JPEG. `quality` is 0..100. False (and `out` empty) on bad
// arguments or an encoder failure.
bool encodeJpegRgb(const uint8_t* rgb, int width, int height, int quality,
                   std::vector<uint8_t>& out);

// Decodes a JPEG into packed R, G, B pixels. False on malformed or
// truncated input, and on a header announcing more than `maxPixels` pixels
// (refused before anything of that size is allocated); never aborts the
// process.
constexpr int64_t kDefaultMaxJpegPixels = 8192LL * 8192;
bool decodeJpegRgb(const uint8_t* data, size_t size, std::vector<uint8_t>& rgb,
                   int& width, int& height, int64_t maxPixels = kDefaultMaxJpegPixels);

enum class JpegDecode {
  Done, Damaged, Unsupported, TooLarge, TooMuchMemory, TooManyScans, Stopped
};

// The coding process a JPEG's frame header marker names (see
// PictureSize::jpegFrameMarker: SOF0..SOF15, DHP, SOF55), as "a lossless
// JPEG", "a JPEG-LS picture", ..., when the decoder here does not read it;
// null for the processes it reads (baseline, extended and progressive, of
// Huffman or arithmetic codes) and for a marker that is no frame header.
const char* jpegProcessNotDecoded(int frameMarker);

// A progressive JPEG is decoded scan by scan, each over the whole picture,
// and nothing in the format bounds how many scans it has: one scan sent
// again and again decodes cleanly for hours. Real pictures have about ten
// (an encoder's own progression) and a few dozen at most; past this many a
// picture is refused.
constexpr int kMaxJpegScans = 500;

// The scans (start-of-scan markers) of the JPEG in `data`, walking its
// segments without decoding anything, counted up to `limit` + 1 at most: a
// look, for a decoder that has no limit of its own, at whether a picture
// would take far longer than a picture should.
int countJpegScans(const uint8_t* data, size_t size, int limit = kMaxJpegScans);

struct JpegLimits {
  // Pixels its frame header may announce.
  int64_t maxPixels = kDefaultMaxJpegPixels;
  // Pixels of the picture as decoded, at the scale asked for.
  int64_t maxDecodedPixels = kDefaultMaxJpegPixels;
  // Bytes of the decoder's own working memory; 0 for no limit. A baseline
  // JPEG needs a few rows of it; a progressive or multi-scan one holds every
  // coefficient of the picture (two bytes a sample, at any scale) until its
  // last scan.
  size_t maxMemory = 0;
  // Scans of a progressive (or multi-scan) JPEG; 0 for no limit.
  int maxScans = kMaxJpegScans;
  // Asked between the decoder's steps (each row of blocks): true gives the
  // decoding up at once.
  bool (*stop)() = nullptr;
};

// Decodes a JPEG into 8-bit B, G, R rows (width * 3 bytes each) at
// `eighths`/8 of its stored size (1..8, rounded up): libjpeg scales while it
// decodes, so a picture wanted smaller is never held at full size. Done, or
// Damaged on any error or warning (a stream cut short that libjpeg would pad
// with grey), Unsupported for a process it does not decode (lossless,
// hierarchical, JPEG-LS), TooLarge or TooMuchMemory past `limits` (found from
// the header, before anything of that size is allocated), TooManyScans as the
// scan past the limit begins, Stopped when `limits.stop` said so; `bgr` is
// then empty.
// Never aborts the process.
JpegDecode decodeJpegBgr(const uint8_t* data, size_t size, int eighths, const JpegLimits& limits,
                         std::vector<uint8_t>& bgr, int& width, int& height);

}  // namespace platform

#endif
