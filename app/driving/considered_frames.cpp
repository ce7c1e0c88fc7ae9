/*
 * Formats and parses saved screen-picture names; parsing accepts a name only when formatting its
 * number again gives back exactly the same text.
 */
#include "app/driving/considered_frames.h"

#include <charconv>
#include <cstdio>

namespace {

const char kPrefix[] = "drive-";
const char kSuffix[] = ".png";

}  // namespace

std::string screenPictureName(long frame) {
  char name[64];
  // %05ld pads to at least five digits: frame 90 gives drive-00090.png, while frame 123456 keeps
  // all six digits.
  std::snprintf(name, sizeof name, "%s%05ld%s", kPrefix, frame, kSuffix);
  return name;
}

long screenPictureFrame(const std::string& name) {
  const size_t prefix = sizeof kPrefix - 1, suffix = sizeof kSuffix - 1;
  // The number needs at least one character between prefix and suffix; otherwise the name gives
  // -1.
  if (name.size() <= prefix + suffix || name.compare(0, prefix, kPrefix) != 0 ||
      name.compare(name.size() - suffix, suffix, kSuffix) != 0)
    return -1;
  const char* first = name.data() + prefix;
  const char* last = name.data() + name.size() - suffix;
  long frame = -1;
  const std::from_chars_result r = std::from_chars(first, last, frame);
  // Only the one spelling the drive writes: no sign, no other zeros.
  if (r.ec != std::errc() || r.ptr != last || frame < 0 || screenPictureName(frame) != name)
    return -1;
  return frame;
}
