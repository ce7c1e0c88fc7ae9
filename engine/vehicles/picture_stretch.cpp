// The stretched copy is written several times a day frame (red lights, the
// shadow detector's pre-search, track and re-identification), each time the
// whole frame: a table read per byte is most of the light stage's time, so
// where the processor can look a byte up in a 256-entry table held in
// registers, sixteen pixels go through at once.

#include "engine/vehicles/picture_stretch.h"

#include "engine/primitives/red_light_model.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VELMORA_STRETCH_WIDE 1
#endif

void stretchPictureScalar(const unsigned int* frame, unsigned int* work, long pixels) {
  for (long i = 0; i < pixels; ++i) {
    const unsigned int w = frame[i];
    work[i] = (work[i] & 0xff000000u) |
              (static_cast<unsigned int>(expArray[(w >> 16) & 0xff]) << 16) |
              (static_cast<unsigned int>(expArray[(w >> 8) & 0xff]) << 8) | expArray[w & 0xff];
  }
}

#ifdef VELMORA_STRETCH_WIDE
namespace {

// Each permute looks a byte up in 128 table entries (its low seven bits);
// the byte's top bit chooses between the lower and the upper half, and the
// alpha byte of every word (bytes 3, 7, ...) is the work picture's own,
// left as it was.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void stretchSixteens(
    const unsigned int* frame, unsigned int* work, long blocks) {
  const __m512i t0 = _mm512_loadu_si512(expArray);
  const __m512i t1 = _mm512_loadu_si512(expArray + 64);
  const __m512i t2 = _mm512_loadu_si512(expArray + 128);
  const __m512i t3 = _mm512_loadu_si512(expArray + 192);
  const __mmask64 alpha = 0x8888888888888888ull;
  for (long k = 0; k < blocks; ++k) {
    const __m512i v = _mm512_loadu_si512(frame + 16 * k);
    const __m512i low = _mm512_permutex2var_epi8(t0, v, t1);
    const __m512i high = _mm512_permutex2var_epi8(t2, v, t3);
    const __m512i curve = _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low, high);
    const __m512i kept = _mm512_loadu_si512(work + 16 * k);
    _mm512_storeu_si512(work + 16 * k, _mm512_mask_blend_epi8(alpha, curve, kept));
  }
}

bool wideRuns() {
  static const bool runs = __builtin_cpu_supports("avx512f") &&
                           __builtin_cpu_supports("avx512bw") &&
                           __builtin_cpu_supports("avx512vbmi");
  return runs;
}

}  // namespace

bool stretchPictureWide(const unsigned int* frame, unsigned int* work, long pixels) {
  if (!wideRuns()) return false;
  const long blocks = pixels > 0 ? pixels / 16 : 0;
  stretchSixteens(frame, work, blocks);
  stretchPictureScalar(frame + 16 * blocks, work + 16 * blocks, pixels - 16 * blocks);
  return true;
}
#else
bool stretchPictureWide(const unsigned int*, unsigned int*, long) { return false; }
#endif

void stretchPicture(const unsigned int* frame, unsigned int* work, long pixels) {
  if (!stretchPictureWide(frame, work, pixels)) stretchPictureScalar(frame, work, pixels);
}
