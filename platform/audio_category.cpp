/*
 * Adds a sound-stream role to the PULSE_PROP environment variable. The role pair is searched for
 * among the variable's blank-separated pairs and appended only when it is missing. The variable is
 * rewritten only when that changes its text, so a role the user already set is kept.
 */
#include "platform/audio_category.h"

#include <cstdlib>
#include <sstream>

namespace platform {

namespace {

const char* const kClientProperties = "PULSE_PROP";
const char* const kRoleKey = "media.role";

// True when any whitespace-separated pair starts with "media.role="; because the '=' is part of
// the compared prefix, a pair such as "media.roles=x" does not count.
bool namesRole(const std::string& properties) {
  std::istringstream in(properties);
  std::string pair;
  while (in >> pair)
    if (pair.compare(0, std::string(kRoleKey).size() + 1, std::string(kRoleKey) + "=") == 0)
      return true;
  return false;
}

}  // namespace

const char* audioRoleFor(AudioCategory category) {
  switch (category) {
    case AudioCategory::Ambient:
      return "event";
  }
  return "event";
}

std::string withAudioRole(const std::string& existing, AudioCategory category) {
  if (namesRole(existing)) return existing;
  const std::string role = std::string(kRoleKey) + "=" + audioRoleFor(category);
  const bool blank = existing.find_first_not_of(" \t") == std::string::npos;
  return blank ? role : existing + " " + role;
}

void setAudioCategory(AudioCategory category) {
  const char* now = std::getenv(kClientProperties);
  const std::string properties = withAudioRole(now ? now : "", category);
  // Set once: later players find it there and leave the environment alone.
  if (!now || properties != now) ::setenv(kClientProperties, properties.c_str(), 1);
}

}  // namespace platform
