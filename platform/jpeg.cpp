#include "platform/jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace platform {
namespace {

// libjpeg reports fatal errors through error_exit, which by default ends the
// process; ours jumps back to the caller instead. Nothing with a destructor
// lives between setjmp and the jump.
struct JumpError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

void jumpOnError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JumpError*>(cinfo->err);
  std::longjmp(err->jump, 1);
}

// Warnings (a truncated stream padded by the library) are counted, not
// printed: a decoder that met one reports failure.
void countWarning(j_common_ptr cinfo, int level) {
  if (level < 0) cinfo->err->num_warnings++;
}

bool encodeInto(const uint8_t* rgb, int width, int height, int quality,
                unsigned char** buf, unsigned long* size) {
  jpeg_compress_struct cinfo;
  JumpError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jumpOnError;
  err.mgr.emit_message = countWarning;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, buf, size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  const size_t stride = static_cast<size_t>(width) * 3;
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb + cinfo.next_scanline * stride);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

// Decodes into `*pixels` (malloc'd, every row) when `keep` is set, else
// through a single row that is freed again: that reads every scanline, so it
// finds the same damage without holding the picture. A header announcing
// more than `maxPixels` fails before anything is allocated for its size.
bool decodeInto(const uint8_t* data, size_t size, int64_t maxPixels, bool keep,
                uint8_t** pixels, int* width, int* height) {
  jpeg_decompress_struct cinfo;
  JumpError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jumpOnError;
  err.mgr.emit_message = countWarning;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    std::free(*pixels);
    *pixels = nullptr;
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  if (int64_t(cinfo.image_width) * cinfo.image_height > maxPixels) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  const size_t stride = static_cast<size_t>(cinfo.output_width) * 3;
  *pixels = static_cast<uint8_t*>(std::malloc(keep ? stride * cinfo.output_height : stride));
  if (!*pixels) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = *pixels + (keep ? cinfo.output_scanline * stride : 0);
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  *width = static_cast<int>(cinfo.output_width);
  *height = static_cast<int>(cinfo.output_height);
  jpeg_finish_decompress(&cinfo);
  const bool clean = err.mgr.num_warnings == 0;
  jpeg_destroy_decompress(&cinfo);
  if (!clean || !keep) {
    std::free(*pixels);
    *pixels = nullptr;
  }
  return clean;
}

}  // namespace

bool encodeJpegRgb(const uint8_t* rgb, int width, int height, int quality,
                   std::vector<uint8_t>& out) {
  out.clear();
  if (!rgb || width <= 0 || height <= 0 || width > 65500 || height > 65500) return false;
  if (quality < 0) quality = 0;
  if (quality > 100) quality = 100;
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  const bool ok = encodeInto(rgb, width, height, quality, &buf, &size);
  if (ok && buf) out.assign(buf, buf + size);
  std::free(buf);
  return ok && !out.empty();
}

bool decodeJpegRgb(const uint8_t* data, size_t size, std::vector<uint8_t>& rgb,
                   int& width, int& height, int64_t maxPixels) {
  rgb.clear();
  width = height = 0;
  if (!data || size == 0) return false;
  uint8_t* pixels = nullptr;
  int w = 0, h = 0;
  if (!decodeInto(data, size, maxPixels, true, &pixels, &w, &h)) return false;
  rgb.assign(pixels, pixels + static_cast<size_t>(w) * h * 3);
  std::free(pixels);
  width = w;
  height = h;
  return true;
}

bool jpegDecodesCleanly(const uint8_t* data, size_t size, int64_t maxPixels) {
  if (!data || size == 0) return false;
  uint8_t* row = nullptr;
  int w = 0, h = 0;
  return decodeInto(data, size, maxPixels, false, &row, &w, &h);
}

}  // namespace platform
