#include "tools/text/text_values.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include <QDateTime>
#include <QString>

namespace velmora {

std::string trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool parseNumber(const std::string& text, double& out) {
  const std::string t = trim(text);
  if (t.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(t.c_str(), &end);
  // The whole text: a NUL byte ends what strtod reads, not the field.
  if (errno == ERANGE || end != t.c_str() + t.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

bool parseIsoTime(const std::string& text, double& out, bool& zoned) {
  const std::string t = trim(text);
  if (t.size() <= 10) return false;
  const QDateTime d = QDateTime::fromString(QString::fromUtf8(t.data(), static_cast<int>(t.size())),
                                            Qt::ISODateWithMs);
  if (!d.isValid()) return false;
  zoned = d.timeSpec() != Qt::LocalTime;
  const QDateTime utc = zoned ? d : QDateTime(d.date(), d.time(), Qt::UTC);
  out = static_cast<double>(utc.toMSecsSinceEpoch()) / 1000.0;
  return true;
}

}  // namespace velmora
