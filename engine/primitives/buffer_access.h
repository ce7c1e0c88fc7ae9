#ifndef VELMORA_ENGINE_PRIMITIVES_BUFFER_ACCESS_H
#define VELMORA_ENGINE_PRIMITIVES_BUFFER_ACCESS_H

// The engine's one rule for indices that may fall outside a buffer: a read
// takes the nearest valid entry, a write outside is dropped. Every picture,
// table and history goes through these, so the rule lives in one place.

namespace velmora {

// Nearest valid index of [0, n): 0 for negative i, n - 1 past the end.
// An empty range (n <= 0) gives 0; callers never read an empty buffer.
inline int clampIndex(int i, int n) {
  if (n <= 0 || i < 0) return 0;
  return i >= n ? n - 1 : i;
}

inline bool inRange(int i, int n) { return i >= 0 && i < n; }

// 1-D: tables, histogram bins, histories.
template <class T>
inline T entryAt(const T* a, int n, int i) {
  return a[clampIndex(i, n)];
}
template <class T, class V>
inline void entrySet(T* a, int n, int i, V v) {
  if (inRange(i, n)) a[i] = static_cast<T>(v);
}

// 2-D row-major buffers; stride counts elements per row (>= w).
template <class T>
inline T planeAt(const T* data, int stride, int w, int h, int x, int y) {
  return data[static_cast<long>(clampIndex(y, h)) * stride + clampIndex(x, w)];
}
// A read that stands for "nothing here" outside the buffer (label images:
// outside the picture there is no component).
template <class T>
inline T planeAtOr(const T* data, int stride, int w, int h, int x, int y,
                   T outside) {
  if (!inRange(x, w) || !inRange(y, h)) return outside;
  return data[static_cast<long>(y) * stride + x];
}
template <class T, class V>
inline void planeSet(T* data, int stride, int w, int h, int x, int y, V v) {
  if (inRange(x, w) && inRange(y, h))
    data[static_cast<long>(y) * stride + x] = static_cast<T>(v);
}

// A row of a fixed-height table (rows of `cols` entries), clamped to the
// table's rows.
template <class T>
inline T* tableRow(T* table, int rows, int cols, int row) {
  return table + static_cast<long>(clampIndex(row, rows)) * cols;
}
template <class T>
inline const T* tableRow(const T* table, int rows, int cols, int row) {
  return table + static_cast<long>(clampIndex(row, rows)) * cols;
}

}  // namespace velmora

#endif
