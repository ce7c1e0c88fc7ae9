#ifndef VELMORA_PLATFORM_AUDIO_CATEGORY_H
#define VELMORA_PLATFORM_AUDIO_CATEGORY_H

// How the desktop's sound server is to treat the app's sounds. The app's
// sounds are ambient: short warnings and key tones that play along with
// whatever else is playing, so the driver's music goes on at its own
// loudness under them. The sound servers of Linux desktops (PulseAudio,
// and PipeWire through its PulseAudio service) group streams by their
// "media.role"; ambient sounds are the role "event", which no policy
// pauses or ducks other streams for (as it does for "phone").

#include <string>

namespace platform {

enum class AudioCategory { Ambient };

// The stream role of `category` ("event").
const char* audioRoleFor(AudioCategory category);

// `existing` client properties, as the PULSE_PROP variable holds them
// (blank-separated key=value pairs), with the role of `category` added.
// A role already named there is the user's choice and stays.
std::string withAudioRole(const std::string& existing, AudioCategory category);

// Puts every sound stream the process opens from now on into `category`:
// the sound server takes the role from the client's properties, which the
// sound library reads from PULSE_PROP when it first connects. Call it
// before the first sound is loaded (the resource sound player does); later
// it changes nothing for a connection already made.
void setAudioCategory(AudioCategory category);

}  // namespace platform

#endif
