#ifndef VELMORA_APP_SCREENS_MENU_NAVIGATION_APPS_H
#define VELMORA_APP_SCREENS_MENU_NAVIGATION_APPS_H

// The navigation apps the driver can choose, by their URL schemes: the
// settings keep the choice as an index ("NavigationSoftwareG") and as the
// scheme ("NavigationSoftware").

#include <optional>
#include <string>

// The scheme for an index text: "1" waze, "2" sygic, "3" igo_myway,
// "4" comgooglemaps, "5" tomtom; anything else, or none, "maps".
std::string navigationSchemeForIndex(const std::optional<std::string>& index);

// True only for the six schemes above.
bool isNavigationScheme(const std::string& scheme);

#endif
