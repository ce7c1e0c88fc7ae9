#include "platform/media/jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <new>

#include <jpeglib.h>
#include <jerror.h>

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

// Watches the decoding between its steps: the scans begun against the limit,
// and whether the caller still wants the picture. Either ends it through the
// error handler's jump, with the reason kept here.
struct Progress {
  jpeg_progress_mgr mgr;
  int maxScans = 0;
  bool (*stop)() = nullptr;
  JpegDecode givenUp = JpegDecode::Done;
};

void watchProgress(j_common_ptr cinfo) {
  auto* progress = reinterpret_cast<Progress*>(cinfo->progress);
  const int scans = reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number;
  if (progress->maxScans > 0 && scans > progress->maxScans)
    progress->givenUp = JpegDecode::TooManyScans;
  else if (progress->stop && progress->stop())
    progress->givenUp = JpegDecode::Stopped;
  else
    return;
  std::longjmp(reinterpret_cast<JumpError*>(cinfo->err)->jump, 1);
}

struct DecodeRequest {
  JpegLimits limits;
  int eighths = 8;
  J_COLOR_SPACE space = JCS_RGB;
};

// Decodes into `out`, every row; nothing is allocated for the picture's size
// before the limits have been checked against its header. `out` lives in the
// caller, outside the jump.
JpegDecode decodeInto(const uint8_t* data, size_t size, const DecodeRequest& r,
                      std::vector<uint8_t>& out, int& width, int& height) {
  jpeg_decompress_struct cinfo;
  JumpError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jumpOnError;
  err.mgr.emit_message = countWarning;
  Progress progress;
  progress.mgr.progress_monitor = watchProgress;
  progress.maxScans = r.limits.maxScans;
  progress.stop = r.limits.stop;
  if (setjmp(err.jump)) {
    if (progress.givenUp != JpegDecode::Done) {
      jpeg_destroy_decompress(&cinfo);
      std::vector<uint8_t>().swap(out);
      return progress.givenUp;
    }
    // Buffers that would pass the memory limit need backing store, which
    // libjpeg-turbo does not have.
    const bool memory = err.mgr.msg_code == JERR_NO_BACKING_STORE;
    // A frame header of a process it does not decode; DHP and SOF55 are
    // markers it does not know at all.
    const int marker = err.mgr.msg_parm.i[0];
    const bool unsupported =
        err.mgr.msg_code == JERR_SOF_UNSUPPORTED ||
        (err.mgr.msg_code == JERR_UNKNOWN_MARKER && jpegProcessNotDecoded(marker));
    jpeg_destroy_decompress(&cinfo);
    std::vector<uint8_t>().swap(out);
    return memory        ? JpegDecode::TooMuchMemory
           : unsupported ? JpegDecode::Unsupported
                         : JpegDecode::Damaged;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.progress = &progress.mgr;
  cinfo.mem->max_memory_to_use = static_cast<long>(r.limits.maxMemory);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = r.space;
  cinfo.scale_num = static_cast<unsigned>(r.eighths);
  cinfo.scale_denom = 8;
  jpeg_calc_output_dimensions(&cinfo);
  if (int64_t(cinfo.image_width) * cinfo.image_height > r.limits.maxPixels ||
      int64_t(cinfo.output_width) * cinfo.output_height > r.limits.maxDecodedPixels) {
    jpeg_destroy_decompress(&cinfo);
    return JpegDecode::TooLarge;
  }
  jpeg_start_decompress(&cinfo);
  const size_t stride = static_cast<size_t>(cinfo.output_width) * 3;
  try {
    out.resize(stride * cinfo.output_height);
  } catch (const std::bad_alloc&) {
    jpeg_destroy_decompress(&cinfo);
    return JpegDecode::TooMuchMemory;
  }
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out.data() + cinfo.output_scanline * stride;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  width = static_cast<int>(cinfo.output_width);
  height = static_cast<int>(cinfo.output_height);
  jpeg_finish_decompress(&cinfo);
  const bool clean = err.mgr.num_warnings == 0;
  jpeg_destroy_decompress(&cinfo);
  if (!clean) {
    std::vector<uint8_t>().swap(out);
    width = height = 0;
    return JpegDecode::Damaged;
  }
  return JpegDecode::Done;
}

JpegDecode decodeChecked(const uint8_t* data, size_t size, const DecodeRequest& r,
                         std::vector<uint8_t>& out, int& width, int& height) {
  std::vector<uint8_t>().swap(out);
  width = height = 0;
  if (!data || size == 0) return JpegDecode::Damaged;
  return decodeInto(data, size, r, out, width, height);
}

}  // namespace

const char* jpegProcessNotDecoded(int frameMarker) {
  switch (frameMarker) {
    case 0xC3: return "a lossless JPEG";
    case 0xC5:
    case 0xDE: return "a hierarchical JPEG";
    case 0xC6: return "a hierarchical progressive JPEG";
    case 0xC7: return "a hierarchical lossless JPEG";
    case 0xCB: return "a lossless JPEG of arithmetic codes";
    case 0xCD: return "a hierarchical JPEG of arithmetic codes";
    case 0xCE: return "a hierarchical progressive JPEG of arithmetic codes";
    case 0xCF: return "a hierarchical lossless JPEG of arithmetic codes";
    case 0xF7: return "a JPEG-LS picture";
    default: return nullptr;
  }
}

int countJpegScans(const uint8_t* data, size_t size, int limit) {
  if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) return 0;
  int scans = 0;
  size_t i = 2;
  while (i + 1 < size && scans <= limit) {
    if (data[i] != 0xFF) {  // entropy-coded data, up to the next marker
      ++i;
      continue;
    }
    const uint8_t marker = data[i + 1];
    // A stuffed zero, a restart marker or fill bytes: still the scan's data.
    if (marker == 0x00 || marker == 0xFF || (marker >= 0xD0 && marker <= 0xD7)) {
      i += marker == 0xFF ? 1 : 2;
      continue;
    }
    if (marker == 0xD9) break;  // the end of the picture
    if (i + 3 >= size) break;
    if (marker == 0xDA) ++scans;
    i += 2 + (size_t(data[i + 2]) << 8 | data[i + 3]);
  }
  return scans;
}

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
  DecodeRequest r;
  r.limits.maxPixels = r.limits.maxDecodedPixels = maxPixels;
  return decodeChecked(data, size, r, rgb, width, height) == JpegDecode::Done;
}

JpegDecode decodeJpegBgr(const uint8_t* data, size_t size, int eighths, const JpegLimits& limits,
                         std::vector<uint8_t>& bgr, int& width, int& height) {
  DecodeRequest r;
  r.limits = limits;
  r.eighths = eighths < 1 ? 1 : eighths > 8 ? 8 : eighths;
  r.space = JCS_EXT_BGR;
  return decodeChecked(data, size, r, bgr, width, height);
}

}  // namespace platform
