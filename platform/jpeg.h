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
// truncated input; never aborts the process.
bool decodeJpegRgb(const uint8_t* data, size_t size, std::vector<uint8_t>& rgb,
                   int& width, int& height);

}  // namespace platform

#endif
