#ifndef VELMORA_PLATFORM_LIBAV_LOG_H
#define VELMORA_PLATFORM_LIBAV_LOG_H

namespace platform {

// FFmpeg's own lines (a muxer's complaint about a full disk, an encoder's
// notes) go to the debug log (VELMORA_DEBUG), never to the terminal: what
// failed is told by the caller in one line of its own. Any thread; once is
// enough for the process.
void routeLibavLogToDebugLog();

}  // namespace platform

#endif
