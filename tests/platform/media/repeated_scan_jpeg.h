#ifndef VELMORA_TESTS_PLATFORM_REPEATED_SCAN_JPEG_H
#define VELMORA_TESTS_PLATFORM_REPEATED_SCAN_JPEG_H

// A valid progressive JPEG of one colour whose last scan (the brightness's
// AC coefficients, at full precision, over every block) is sent again and
// again: each copy decodes cleanly (libjpeg warns of nothing) and costs a
// pass over the whole picture, so a few bytes a copy buy seconds of
// decoding.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace picture_bombs {

// `width` x `height` pixels of R, G, B; `extraScans` more copies of its
// last scan than the four an encoder writes (the DC of all three
// components, then the colour differences' AC and
// the brightness's).
inline std::vector<uint8_t> repeatedScanJpeg(int width, int height, long extraScans,
                                             uint8_t r = 30, uint8_t g = 90, uint8_t b = 160) {
  static const jpeg_scan_info kScans[] = {
      {3, {0, 1, 2, 0}, 0, 0, 0, 0},
      {1, {1, 0, 0, 0}, 1, 63, 0, 0},
      {1, {2, 0, 0, 0}, 1, 63, 0, 0},
      {1, {0, 0, 0, 0}, 1, 63, 0, 0},
  };
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buf, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  cinfo.scan_info = kScans;
  cinfo.num_scans = 4;
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row;
  for (int x = 0; x < width; ++x) row.insert(row.end(), {r, g, b});
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&cinfo, &p, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<uint8_t> jpeg(buf, buf + size);
  std::free(buf);
  // The last scan: from its start-of-scan marker (its Huffman table, sent
  // before it, stays in force) to the end-of-picture marker.
  size_t last = 0;
  for (size_t i = 2; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) last = i;
  const std::vector<uint8_t> scan(jpeg.begin() + static_cast<std::ptrdiff_t>(last), jpeg.end() - 2);
  jpeg.resize(jpeg.size() - 2);
  jpeg.reserve(jpeg.size() + scan.size() * static_cast<size_t>(extraScans) + 2);
  for (long i = 0; i < extraScans; ++i) jpeg.insert(jpeg.end(), scan.begin(), scan.end());
  jpeg.insert(jpeg.end(), {0xFF, 0xD9});
  return jpeg;
}

}  // namespace picture_bombs

#endif
