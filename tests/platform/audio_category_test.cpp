// The app's sounds go to the sound server as ambient ("event") streams:
// the role added to the client properties the sound library reads, and a
// role the user set kept.

#include "platform/audio_category.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(AudioCategory, AmbientIsTheEventRoleAddedToTheClientProperties) {
  EXPECT_STREQ(platform::audioRoleFor(platform::AudioCategory::Ambient), "event");
  const struct {
    const char* existing;
    const char* result;
  } cases[] = {
      {"", "media.role=event"},
      {"   ", "media.role=event"},
      {"application.name=Velmora", "application.name=Velmora media.role=event"},
      {"media.role=music", "media.role=music"},  // the user's own choice stays
      {"application.name=Velmora media.role=phone", "application.name=Velmora media.role=phone"},
      // Only the key itself names a role.
      {"media.roles=x", "media.roles=x media.role=event"},
      {"my.media.role=x", "my.media.role=x media.role=event"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.existing);
    EXPECT_EQ(platform::withAudioRole(c.existing, platform::AudioCategory::Ambient), c.result);
  }
}

TEST(AudioCategory, SettingItPutsTheRoleWhereTheSoundLibraryReadsIt) {
  ::setenv("PULSE_PROP", "application.name=Velmora", 1);
  platform::setAudioCategory(platform::AudioCategory::Ambient);
  ASSERT_NE(std::getenv("PULSE_PROP"), nullptr);
  EXPECT_STREQ(std::getenv("PULSE_PROP"), "application.name=Velmora media.role=event");
  platform::setAudioCategory(platform::AudioCategory::Ambient);  // a second player
  EXPECT_STREQ(std::getenv("PULSE_PROP"), "application.name=Velmora media.role=event");
  ::unsetenv("PULSE_PROP");
  platform::setAudioCategory(platform::AudioCategory::Ambient);
  EXPECT_STREQ(std::getenv("PULSE_PROP"), "media.role=event");
  ::unsetenv("PULSE_PROP");
}

}  // namespace
