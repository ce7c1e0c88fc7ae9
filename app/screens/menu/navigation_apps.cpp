#include "app/screens/menu/navigation_apps.h"

namespace {

// By index; "maps" also stands for every index outside the table.
const char* const kSchemes[] = {"maps", "waze", "sygic", "igo_myway", "comgooglemaps", "tomtom"};

}  // namespace

std::string navigationSchemeForIndex(const std::optional<std::string>& index) {
  if (index && index->size() == 1 && (*index)[0] >= '1' && (*index)[0] <= '5')
    return kSchemes[(*index)[0] - '0'];
  return kSchemes[0];
}

bool isNavigationScheme(const std::string& scheme) {
  for (const char* s : kSchemes)
    if (scheme == s) return true;
  return false;
}
