#include "platform/plist_shape.h"

#include <algorithm>
#include <vector>

namespace platform {
namespace {

// Depth counts values: the top dictionary is 1, a value in it 2. Nothing is
// parsed into nodes; every step below is a loop over the bytes, so no file
// can make these checks recurse.

bool startsWith(const uint8_t* p, size_t n, size_t at, const char* text) {
  for (size_t k = 0; text[k]; ++k)
    if (at + k >= n || p[at + k] != static_cast<uint8_t>(text[k])) return false;
  return true;
}

// Position of `text` at or after `from`, or n when it does not occur.
size_t findText(const uint8_t* p, size_t n, size_t from, const char* text) {
  for (size_t i = from; i < n; ++i)
    if (startsWith(p, n, i, text)) return i;
  return n;
}

// XML: the deepest element nesting, tags recognised the way libplist's
// reader does (a start tag ends at the first '>' or '<'; "/>" makes it
// empty; comments, CDATA, declarations and DOCTYPE hold no elements). The
// <plist> wrapper is one element more than the values it holds.
bool xmlShapeWithin(const uint8_t* p, size_t n, int maxDepth) {
  const int maxElements = maxDepth + 1;
  int depth = 0;
  size_t i = 0;
  while (i < n) {
    if (p[i] != '<') {
      ++i;
      continue;
    }
    if (startsWith(p, n, i, "<?")) {
      i = findText(p, n, i + 2, "?>") + 2;
    } else if (startsWith(p, n, i, "<!--")) {
      i = findText(p, n, i + 4, "-->") + 3;
    } else if (startsWith(p, n, i, "<![CDATA[")) {
      i = findText(p, n, i + 9, "]]>") + 3;
    } else if (startsWith(p, n, i, "<!")) {
      // A DOCTYPE; one with an internal subset ("[ ... ]>") ends after it.
      const size_t close = findText(p, n, i + 2, ">");
      const uint8_t* subset = std::find(p + i + 2, p + close, '[');
      i = subset != p + close ? findText(p, n, static_cast<size_t>(subset - p), "]>") + 2
                              : close + 1;
    } else if (startsWith(p, n, i, "</")) {
      if (depth > 0) --depth;
      i = findText(p, n, i + 2, ">") + 1;
    } else {
      size_t j = i + 1;
      while (j < n && p[j] != '>' && p[j] != '<') ++j;
      const bool empty = j < n && p[j] == '>' && p[j - 1] == '/';
      if (!empty && ++depth > maxElements) return false;
      i = j < n && p[j] == '>' ? j + 1 : j;
    }
  }
  return true;
}

uint64_t bigEndian(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int k = 0; k < bytes; ++k) v = (v << 8) | p[k];
  return v;
}

// Binary: walks the object graph from the top object with an explicit
// stack, each object once (a shared object's height and size are kept), and
// refuses a reference cycle, a malformed table, a graph deeper than
// `maxDepth` or one that would expand to more than `maxValues` values once
// every shared object is copied out, as the parser does.
bool binaryShapeWithin(const uint8_t* p, size_t n, int maxDepth, uint64_t maxValues) {
  constexpr size_t kHeader = 8, kTrailer = 32;
  if (n < kHeader + kTrailer) return false;
  const uint8_t* trailer = p + n - kTrailer;
  const int offsetSize = trailer[6];
  const int refSize = trailer[7];
  const uint64_t count = bigEndian(trailer + 8, 8);
  const uint64_t top = bigEndian(trailer + 16, 8);
  const uint64_t tableAt = bigEndian(trailer + 24, 8);
  const uint64_t dataEnd = n - kTrailer;
  if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8) return false;
  if (tableAt < kHeader || tableAt >= dataEnd || count == 0 || top >= count) return false;
  if (count > (dataEnd - tableAt) / static_cast<uint64_t>(offsetSize)) return false;

  struct Refs {
    uint64_t at = 0;     // first reference
    uint64_t count = 0;  // 0 for a leaf
  };
  // The references an object holds (arrays and sets: its items; dictionaries:
  // keys, then values); false when the object lies outside the data.
  auto refsOf = [&](uint64_t object, Refs& refs) {
    refs = Refs{};
    const uint64_t at = bigEndian(p + tableAt + object * static_cast<uint64_t>(offsetSize),
                                  offsetSize);
    if (at < kHeader || at >= dataEnd) return false;
    const int kind = p[at] >> 4;
    const bool list = kind == 0xA || kind == 0xB || kind == 0xC;
    if (!list && kind != 0xD) return true;
    uint64_t length = p[at] & 0x0F;
    uint64_t pos = at + 1;
    if (length == 0x0F) {  // the length follows as an integer object
      if (pos >= dataEnd || (p[pos] >> 4) != 0x1 || (p[pos] & 0x0F) > 3) return false;
      const int bytes = 1 << (p[pos] & 0x0F);
      if (pos + 1 + static_cast<uint64_t>(bytes) > dataEnd) return false;
      length = bigEndian(p + pos + 1, bytes);
      pos += 1 + static_cast<uint64_t>(bytes);
    }
    const uint64_t room = (dataEnd - pos) / static_cast<uint64_t>(refSize);
    if (length > room || (kind == 0xD && length > room / 2)) return false;
    refs.at = pos;
    refs.count = kind == 0xD ? 2 * length : length;
    return true;
  };

  enum : uint8_t { Unseen, OnPath, Done };
  std::vector<uint8_t> state(count, Unseen);
  std::vector<uint32_t> height(count, 0);  // of a finished object, itself included
  std::vector<uint64_t> size(count, 0);    // values it expands to, itself included
  struct Step {
    uint64_t object;
    Refs refs;
    uint64_t next;
    uint32_t height;
    uint64_t size;
  };
  std::vector<Step> path;
  auto enter = [&](uint64_t object) {
    Refs refs;
    if (!refsOf(object, refs)) return false;
    state[object] = OnPath;
    path.push_back(Step{object, refs, 0, 0, 1});
    return true;
  };
  // Adds a finished child to the object at the end of the path.
  auto addChild = [&](uint64_t child) {
    Step& parent = path.back();
    if (path.size() + height[child] > static_cast<size_t>(maxDepth)) return false;
    parent.height = std::max(parent.height, height[child]);
    parent.size += size[child];
    return parent.size <= maxValues;
  };
  if (!enter(top)) return false;
  while (!path.empty()) {
    Step& step = path.back();
    if (step.next < step.refs.count) {
      const uint64_t child =
          bigEndian(p + step.refs.at + step.next * static_cast<uint64_t>(refSize), refSize);
      ++step.next;
      if (child >= count || state[child] == OnPath) return false;  // dangling, or a cycle
      if (state[child] == Done) {
        if (!addChild(child)) return false;
      } else if (path.size() + 1 > static_cast<size_t>(maxDepth) || !enter(child)) {
        return false;
      }
      continue;
    }
    const Step finished = step;
    path.pop_back();
    state[finished.object] = Done;
    height[finished.object] = finished.height + 1;
    size[finished.object] = finished.size;
    if (!path.empty() && !addChild(finished.object)) return false;
  }
  return true;
}

}  // namespace

bool plistShapeWithin(const uint8_t* p, size_t n, int maxDepth, uint64_t maxValues) {
  if (startsWith(p, n, 0, "bplist")) return binaryShapeWithin(p, n, maxDepth, maxValues);
  return xmlShapeWithin(p, n, maxDepth);
}

}  // namespace platform
