#include "platform/media/libav_log.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <mutex>
#include <string>

#include "platform/log.h"

namespace platform {

namespace {

thread_local LibavErrorLines* gKeeping = nullptr;

}  // namespace

void keepErrorLine(int level, const char* line, bool demuxer) {
  if (gKeeping && level <= AV_LOG_ERROR && *line) {
    gKeeping->last_ = line;
    if (demuxer) ++gKeeping->demuxerLines_;
  }
}

namespace {

// A line may come in several calls, from the library's own threads; each
// thread gathers its own.
void toDebugLog(void* object, int level, const char* format, va_list args) {
  if (level > av_log_get_level()) return;
  thread_local std::string pending;
  thread_local int printPrefix = 1;
  char part[1024];
  va_list again;
  va_copy(again, args);
  if (gKeeping && level <= AV_LOG_ERROR) {
    // The line alone, with no "[mov,mp4,...]" before it.
    int noPrefix = 0;
    char bare[1024];
    av_log_format_line2(object, level, format, again, bare, sizeof bare, &noPrefix);
    std::string line = bare;
    while (!line.empty() && (line.back() == '\n' || line.back() == '.')) line.pop_back();
    const AVClass* cls = object ? *static_cast<const AVClass* const*>(object) : nullptr;
    const AVClassCategory category =
        !cls ? AV_CLASS_CATEGORY_NA : cls->get_category ? cls->get_category(object) : cls->category;
    keepErrorLine(level, line.c_str(), category == AV_CLASS_CATEGORY_DEMUXER);
  }
  va_end(again);
  av_log_format_line2(object, level, format, args, part, sizeof part, &printPrefix);
  pending += part;
  if (pending.empty() || pending.back() != '\n') return;
  pending.pop_back();
  logDebug("ffmpeg: %s", pending.c_str());
  pending.clear();
}

}  // namespace

LibavErrorLines::LibavErrorLines() { gKeeping = this; }
LibavErrorLines::~LibavErrorLines() { gKeeping = nullptr; }

void routeLibavLogToDebugLog() {
  static std::once_flag routed;
  std::call_once(routed, [] { av_log_set_callback(toDebugLog); });
}

}  // namespace platform
