#ifndef VELMORA_PLATFORM_PLIST_SHAPE_H
#define VELMORA_PLATFORM_PLIST_SHAPE_H

// libplist recurses once per level of nesting and copies out every shared
// object, so a small hostile file can overflow the stack or expand without
// bound. Every property list read from a file passes this check, made on its
// bytes alone, before libplist sees it.

#include <cstddef>
#include <cstdint>

namespace platform {

// Whether libplist may be handed these bytes: a binary list ("bplist") whose
// object graph is well formed, free of reference cycles, at most `maxDepth`
// values deep (the top value is 1) and expanding to at most `maxValues`
// values; anything else is taken as XML, nested at most `maxDepth` deep.
bool plistShapeWithin(const uint8_t* p, size_t n, int maxDepth, uint64_t maxValues);

}  // namespace platform

#endif
