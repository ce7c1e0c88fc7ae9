#include "app/driving/frame_record.h"

#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/media/jpeg.h"

namespace {

constexpr int kSnapshotWidth = 320;
constexpr int kSnapshotQuality = 90;

inline uint8_t grayOf(const uint8_t* p) {
  return static_cast<uint8_t>((28u * p[0] + 151u * p[1] + 77u * p[2]) >> 8);
}

}  // namespace

VLMImage* allocVLMImage(bool b640) {
  auto* record = static_cast<VLMImage*>(std::calloc(1, sizeof(VLMImage)));
  if (!record) return nullptr;
  record->width = b640 ? kVLMSmallWidth : kVLMWideWidth;
  record->height = b640 ? kVLMSmallHeight : kVLMWideHeight;
  const size_t count = static_cast<size_t>(record->width) * record->height;
  record->pixels = static_cast<uint32_t*>(std::calloc(count, sizeof(uint32_t)));
  record->gray = static_cast<uint8_t*>(std::calloc(count, 1));
  if (!record->pixels || !record->gray) {
    destroyVLMImage(record);
    return nullptr;
  }
  return record;
}

void destroyVLMImage(VLMImage* record) {
  if (!record) return;
  std::free(record->pixels);
  std::free(record->gray);
  std::free(record);
}

void grayFromBgra(const uint8_t* bgra, uint8_t* gray, size_t count) {
  size_t i = 0;
#if defined(__SSE2__)
  // Eight pixels a step: widen to 16 bits, multiply-add the weights per
  // pixel pair, fold the two halves of each pixel and narrow after >> 8.
  const __m128i weights = _mm_setr_epi16(28, 151, 77, 0, 28, 151, 77, 0);
  const __m128i zero = _mm_setzero_si128();
  auto sums4 = [&](__m128i px) {
    __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi8(px, zero), weights);
    __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi8(px, zero), weights);
    lo = _mm_add_epi32(lo, _mm_srli_epi64(lo, 32));
    hi = _mm_add_epi32(hi, _mm_srli_epi64(hi, 32));
    lo = _mm_shuffle_epi32(lo, _MM_SHUFFLE(3, 3, 2, 0));
    hi = _mm_shuffle_epi32(hi, _MM_SHUFFLE(3, 3, 2, 0));
    return _mm_srli_epi32(_mm_unpacklo_epi64(lo, hi), 8);
  };
  for (; i + 8 <= count; i += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgra + i * 4));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgra + i * 4 + 16));
    const __m128i words = _mm_packs_epi32(sums4(a), sums4(b));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(gray + i), _mm_packus_epi16(words, words));
  }
#endif
  for (; i < count; ++i) gray[i] = grayOf(bgra + i * 4);
}

bool createVLMImage(const uint8_t* baseAddress, size_t bytesPerRow, int cameraWidth,
                    int cameraHeight, VLMImage* record, bool b640) {
  if (!baseAddress || !record || !record->pixels || !record->gray) return false;
  const int firstRow = b640 ? 0 : kVLMCropFirstRow;
  const size_t rowBytes = static_cast<size_t>(record->width) * 4;
  // The cut must lie inside the camera frame and inside each camera row.
  if (cameraWidth < record->width || cameraHeight < firstRow + record->height ||
      bytesPerRow < rowBytes)
    return false;
  auto* dst = reinterpret_cast<uint8_t*>(record->pixels);
  for (int r = 0; r < record->height; ++r)
    std::memcpy(dst + r * rowBytes, baseAddress + (firstRow + r) * bytesPerRow, rowBytes);
  grayFromBgra(dst, record->gray, static_cast<size_t>(record->width) * record->height);
  return true;
}

std::vector<uint8_t> snapshotPixels(const VLMImage* record, int& outHeight) {
  outHeight = 0;
  std::vector<uint8_t> rgb;
  if (!record || !record->pixels || record->width <= 0 || record->height <= 0) return rgb;
  const int tw = kSnapshotWidth;
  const int th = record->width == kVLMSmallWidth ? 240 : 180;
  rgb.resize(static_cast<size_t>(tw) * th * 3);
  const auto* src = reinterpret_cast<const uint8_t*>(record->pixels);
  const size_t stride = static_cast<size_t>(record->width) * 4;
  // Box filter: each target pixel averages the source pixels its area
  // covers, so a scaled-down frame keeps its colours without aliasing.
  for (int y = 0; y < th; ++y) {
    int y0 = static_cast<int>(static_cast<int64_t>(y) * record->height / th);
    int y1 = static_cast<int>(static_cast<int64_t>(y + 1) * record->height / th);
    if (y1 <= y0) y1 = y0 + 1;
    for (int x = 0; x < tw; ++x) {
      int x0 = static_cast<int>(static_cast<int64_t>(x) * record->width / tw);
      int x1 = static_cast<int>(static_cast<int64_t>(x + 1) * record->width / tw);
      if (x1 <= x0) x1 = x0 + 1;
      uint32_t b = 0, g = 0, r = 0, n = 0;
      for (int sy = y0; sy < y1 && sy < record->height; ++sy) {
        const uint8_t* p = src + sy * stride + static_cast<size_t>(x0) * 4;
        for (int sx = x0; sx < x1 && sx < record->width; ++sx, p += 4) {
          b += p[0];
          g += p[1];
          r += p[2];
          ++n;
        }
      }
      uint8_t* out = &rgb[(static_cast<size_t>(y) * tw + x) * 3];
      out[0] = static_cast<uint8_t>((r + n / 2) / n);
      out[1] = static_cast<uint8_t>((g + n / 2) / n);
      out[2] = static_cast<uint8_t>((b + n / 2) / n);
    }
  }
  outHeight = th;
  return rgb;
}

std::string createSnapshotBase64(const VLMImage* record) {
  int height = 0;
  const std::vector<uint8_t> rgb = snapshotPixels(record, height);
  if (rgb.empty()) return std::string();
  std::vector<uint8_t> jpeg;
  if (!platform::encodeJpegRgb(rgb.data(), kSnapshotWidth, height, kSnapshotQuality, jpeg))
    return std::string();
  return base64forData(jpeg);
}

std::string base64forData(const uint8_t* data, size_t size) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  if (!data || size == 0) return out;
  out.reserve(4 * ((size + 2) / 3));
  for (size_t i = 0; i < size; i += 3) {
    const uint32_t b0 = data[i];
    const uint32_t b1 = i + 1 < size ? data[i + 1] : 0;
    const uint32_t b2 = i + 2 < size ? data[i + 2] : 0;
    const uint32_t v = (b0 << 16) | (b1 << 8) | b2;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(i + 1 < size ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back(i + 2 < size ? kAlphabet[v & 63] : '=');
  }
  return out;
}

std::string base64forData(const std::vector<uint8_t>& data) {
  return base64forData(data.data(), data.size());
}
