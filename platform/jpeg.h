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

// Whether a JPEG decodes without errors or warnings, read one row at a time
// so that its pixels are never held; false as decodeJpegRgb.
bool jpegDecodesCleanly(const uint8_t* data, size_t size, int64_t maxPixels);

}  // namespace platform

#endif
