#ifndef VELMORA_TOOLS_TEXT_TEXT_VALUES_H
#define VELMORA_TOOLS_TEXT_TEXT_VALUES_H

// Values as a person or a program writes them in a text (an option, a CSV
// field, an XML element): trimmed, in lower case, a number, a date and
// time.

#include <string>

namespace velmora {

std::string trim(const std::string& s);
std::string lower(std::string s);

// Strict number parsing: the whole text must be the number.
bool parseNumber(const std::string& text, double& out);

// An ISO 8601 date and time ("2026-05-01T10:20:30.5Z", "...+02:00", a
// space for the T) as Qt reads it, to seconds since 1970; `zoned` says
// whether it gives its zone (else it is read as UTC). A date alone is no
// time of a point.
bool parseIsoTime(const std::string& text, double& out, bool& zoned);

}  // namespace velmora

#endif
