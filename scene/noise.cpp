// Seeded noise made once and read many times: the tiles whose windows give
// a picture row's grain or sensor noise, and the lines of cell values of
// the road's texture.

#include <cmath>
#include <cstdint>
#include <vector>

#include "scene/parts.h"

namespace velmora {
namespace scene {

bool NoiseTile::prepare(uint32_t seed, uint32_t layer, int span, Shape shape) {
  if (known_ && seed_ == seed && layer_ == layer && span_ == span && shape_ == shape) return false;
  const size_t rowLength = static_cast<size_t>(kPlaces) + static_cast<size_t>(span);
  values_.resize(rowLength * kRows);
  const uint32_t base = mix32(mix32(seed ^ 0x2545f491U) ^ layer);
  for (size_t k = 0; k < values_.size(); ++k) {
    const uint32_t h = mix32(base ^ static_cast<uint32_t>(k));
    int v;
    if (shape == Shape::Uniform) {
      v = static_cast<int>(h % 255U) - 127;
    } else {
      // Two uniform draws in [0, 1), summed, less 1.
      const double sum = ((h & 0xffffU) + (h >> 16)) / 65536.0 - 1.0;
      v = static_cast<int>(std::lround(sum * 127.0));
    }
    values_[k] = static_cast<int8_t>(v);
  }
  known_ = true;
  seed_ = seed;
  layer_ = layer;
  span_ = span;
  shape_ = shape;
  return true;
}

size_t NoiseTile::offset(uint32_t frame, uint32_t row) const {
  const uint32_t h = mix32(mix32(mix32(seed_ ^ layer_ ^ 0x6a09e667U) ^ frame) ^ row);
  const size_t tileRow = h % kRows;
  const size_t place = (h / kRows) % kPlaces;
  return tileRow * (static_cast<size_t>(kPlaces) + span_) + place;
}

void CellLine::prepare(uint32_t seed, uint32_t layer) {
  if (known_ && seed_ == seed && layer_ == layer) return;
  values_.resize(kCells);
  const uint32_t base = mix32(mix32(seed ^ 0x3c6ef372U) ^ layer);
  for (int k = 0; k < kCells; ++k)
    values_[k] = static_cast<float>(static_cast<int>(mix32(base ^ k) & 0xffffU) / 32767.5 - 1.0);
  known_ = true;
  seed_ = seed;
  layer_ = layer;
}

uint32_t CellLine::place(int64_t b) const {
  const uint32_t h = mix32(mix32(seed_ ^ layer_ ^ 0xbb67ae85U) ^ static_cast<uint32_t>(b));
  return mix32(h ^ static_cast<uint32_t>(b >> 32)) % kCells;
}

}  // namespace scene
}  // namespace velmora
