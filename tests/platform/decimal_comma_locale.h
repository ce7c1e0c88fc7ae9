#ifndef VELMORA_TESTS_PLATFORM_DECIMAL_COMMA_LOCALE_H
#define VELMORA_TESTS_PLATFORM_DECIMAL_COMMA_LOCALE_H

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Switches the process's numbers to a decimal-comma locale: an installed
// one, or one compiled into `dir` from the system's locale sources. False
// when neither is possible (the caller skips). Only for tests that run in a
// process of their own.
inline bool useDecimalCommaLocale(const std::string& dir) {
  auto comma = [] {
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 2.5);
    return std::strcmp(probe, "2,5") == 0;
  };
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
    if (std::setlocale(LC_ALL, name) && comma()) return true;
  const std::string cmd = "localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.UTF-8' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return false;
  setenv("LOCPATH", dir.c_str(), 1);
  return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr && comma();
}

#endif
