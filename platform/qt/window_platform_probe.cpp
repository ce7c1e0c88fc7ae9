#include "platform/qt/window_platform_probe.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QScreen>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/termination_signals.h"

namespace platform {

namespace {

// How often the wait looks whether a signal came, should its wake-up not
// be there to poll.
constexpr int kSignalCheckMs = 100;

// The second process's end of the pipe its messages go down.
int gProbeOut = -1;

// The second process's last line when the try opened; every other line
// holds a tab.
constexpr char kOpensLine[] = "opens";

// The category of the second process's own line: why the try failed when
// Qt itself went on.
constexpr char kOwnReason[] = "velmora";

// The widest or tallest a window can be drawn, in the screen's pixels:
// X's coordinates are 16-bit and signed, and Qt's own drawing keeps to
// them.
constexpr double kLargestSide = 32767.0;

// The second process's: the window it tries the screen for.
int gWindowWidth = 0, gWindowHeight = 0;

// What the environment holds in `name`, shown on one line, or empty when
// it is not set.
std::string shownVariable(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return {};
  std::string text = v;
  if (text.size() > 40) text = text.substr(0, 40) + "...";
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return std::string(name) + "=" + text;
}

// In the second process: each of Qt's lines goes down the pipe as
// "category<TAB>text" on one line; the fatal one ends the process before Qt
// can abort it.
void probeMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtDebugMsg || type == QtInfoMsg) return;
  QByteArray line = context.category ? QByteArray(context.category) : QByteArray();
  line += '\t';
  line += message.toLocal8Bit().replace('\n', ' ').replace('\t', ' ');
  line += '\n';
  writeAll(gProbeOut, line.constData(), static_cast<size_t>(line.size()));
  if (type == QtFatalMsg) ::_exit(1);
}

// In the second process: the try fails for `reason`, Qt having gone on.
[[noreturn]] void failTry(const std::string& reason) {
  const std::string line = std::string(kOwnReason) + "\t" + reason + "\n";
  writeAll(gProbeOut, line.data(), line.size());
  ::_exit(1);
}

// In the second process, the application made: the window needs a screen
// to open on (Qt aborts a window with none), at a scale that draws it at a
// pixel or more a side and no more than a window can be. The scale is Qt's
// own, from whatever set it (QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS, the
// desktop's pixel density), as Qt read it.
void checkScreens() {
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (screens.isEmpty())
    failTry("the \"" + QGuiApplication::platformName().toStdString() + "\" platform has no screen");
  const double lowest = 1.0 / std::min(gWindowWidth, gWindowHeight);
  const double highest = kLargestSide / std::max(gWindowWidth, gWindowHeight);
  for (const QScreen* screen : screens) {
    const double scale = screen->devicePixelRatio();
    if (scale >= lowest && scale <= highest) continue;  // false for NaN too
    std::string set;
    for (const char* name : kScaleVariables) {
      const std::string shown = shownVariable(name);
      if (!shown.empty()) set += (set.empty() ? "" : ", ") + shown;
    }
    char text[256];
    std::snprintf(text, sizeof text,
                  "a scale of %g (%s) cannot draw the %dx%d window: the scale must lie "
                  "between %g and %g",
                  scale, set.empty() ? "the desktop's" : set.c_str(), gWindowWidth, gWindowHeight,
                  lowest, highest);
    failTry(text);
  }
}

[[noreturn]] void probeInThisProcess(int out, int letGo) {
  gProbeOut = out;
  // Whatever ends the drive ends the try at once (a Ctrl-C reaches both);
  // one the drive's starter ignored (nohup's SIGHUP) ends neither.
  for (int s : kTerminationSignals)
    if (!ignoredByStarter(s)) ::signal(s, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // Nothing of the try reaches the terminal: what a library prints on its
  // own is the drive's to say, and the drive says it once.
  const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (quiet >= 0) {
    ::dup2(quiet, 1);
    ::dup2(quiet, 2);
  }
  qInstallMessageHandler(&probeMessage);
  static int argc = 1;
  static char name[] = "velmora";
  static char* argv[] = {name, nullptr};
  // Made and left: nothing of this process's clean-up runs (it is a copy
  // of the drive's, whose clean-up is the drive's own).
  new QGuiApplication(argc, argv);
  checkScreens();
  // Opened: the connection stays until the drive lets go, or its process
  // is gone (its end of the pipe closes with it).
  const std::string opens = std::string(kOpensLine) + "\n";
  writeAll(gProbeOut, opens.data(), opens.size());
  char byte;
  while (::read(letGo, &byte, 1) < 0 && errno == EINTR) {
  }
  ::_exit(0);
}

// Whether the second process's lines so far end with the one it says when
// the try opened.
bool saysItOpened(const std::string& said) {
  const std::string last = std::string(kOpensLine) + "\n";
  return said == last ||
         (said.size() > last.size() && said.compare(said.size() - last.size() - 1,
                                                    last.size() + 1, "\n" + last) == 0);
}

// Why the platform did not open: the second process's own reason when Qt
// went on, else Qt's words, the first line from its platform's own
// categories (qt.qpa.*), else the last it said (the fatal one), up to its
// first sentence's end.
std::string reasonFrom(const std::vector<std::string>& lines) {
  std::string chosen;
  for (const char* category : {kOwnReason, "qt.qpa"}) {
    for (const std::string& l : lines) {
      const size_t tab = l.find('\t');
      if (tab != std::string::npos && l.compare(0, std::strlen(category), category) == 0) {
        chosen = l.substr(tab + 1);
        break;
      }
    }
    if (!chosen.empty()) return chosen;
  }
  if (chosen.empty() && !lines.empty()) {
    const std::string& last = lines.back();
    const size_t tab = last.find('\t');
    chosen = tab == std::string::npos ? last : last.substr(tab + 1);
    const size_t stop = chosen.find(". ");
    if (stop != std::string::npos) chosen.resize(stop);
  }
  while (!chosen.empty() && (chosen.back() == ' ' || chosen.back() == '.')) chosen.pop_back();
  return chosen;
}

// The display a try waited for, as the environment names it.
std::string displayNamed() {
  std::string named;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const std::string shown = shownVariable(name);
    if (!shown.empty()) named += (named.empty() ? " (" : ", ") + shown;
  }
  return named.empty() ? named : named + ")";
}

}  // namespace

double displayAnswerSeconds() {
  const char* text = std::getenv("VELMORA_DISPLAY_WAIT");
  if (text && *text) {
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    if (*end == '\0' && seconds > 0.0 && seconds <= 3600.0) return seconds;
  }
  return kDisplayAnswerSeconds;
}

DisplayHold& DisplayHold::operator=(DisplayHold&& other) noexcept {
  if (this != &other) {
    release();
    std::swap(process_, other.process_);
    std::swap(letGo_, other.letGo_);
  }
  return *this;
}

void DisplayHold::release() {
  if (letGo_ >= 0) ::close(letGo_);
  letGo_ = -1;
  if (process_ <= 0) return;
  ::kill(process_, SIGKILL);
  while (::waitpid(process_, nullptr, 0) < 0 && errno == EINTR) {
  }
  process_ = -1;
}

WindowPlatformProbe probeWindowPlatform(int width, int height) {
  WindowPlatformProbe result;
  gWindowWidth = std::max(width, 1);
  gWindowHeight = std::max(height, 1);
  int fds[2], letGo[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    logDebug("window platform not tried beforehand: no pipe (%s)", std::strerror(errno));
    return result;
  }
  if (::pipe2(letGo, O_CLOEXEC) != 0) {
    logDebug("window platform not tried beforehand: no pipe (%s)", std::strerror(errno));
    ::close(fds[0]);
    ::close(fds[1]);
    return result;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    logDebug("window platform not tried beforehand: no second process (%s)",
             std::strerror(errno));
    for (int fd : {fds[0], fds[1], letGo[0], letGo[1]}) ::close(fd);
    return result;
  }
  if (child == 0) {
    ::close(fds[0]);
    ::close(letGo[1]);
    probeInThisProcess(fds[1], letGo[0]);
  }
  ::close(fds[1]);
  ::close(letGo[0]);
  std::string said;
  bool ended = false, unanswered = false, opened = false;
  const double answerSeconds = displayAnswerSeconds();
  const auto giveUp = std::chrono::steady_clock::now() +
                      std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                          std::chrono::duration<double>(answerSeconds));
  while (!ended) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        giveUp - std::chrono::steady_clock::now());
    unanswered = left.count() <= 0;
    if (terminationSignal() != 0 || unanswered) break;
    pollfd waits[2] = {{fds[0], POLLIN, 0}, {terminationWakeUpDescriptor(), POLLIN, 0}};
    const int n = ::poll(waits, waits[1].fd >= 0 ? 2 : 1,
                         static_cast<int>(std::min<long long>(kSignalCheckMs, left.count())));
    if (n < 0 && errno != EINTR) break;
    if (n <= 0 || !(waits[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char buf[512];
    const ssize_t got = ::read(fds[0], buf, sizeof buf);
    if (got > 0) {
      said.append(buf, static_cast<size_t>(got));
      opened = saysItOpened(said);
      ended = opened;
    } else if (got == 0 || errno != EINTR) {
      ended = true;
    }
  }
  ::close(fds[0]);
  int status = 0;
  if (opened) {
    said.resize(said.size() - std::strlen(kOpensLine) - 1);
    result.hold = DisplayHold(child, letGo[1]);
  } else {
    ::kill(child, SIGKILL);  // gone already, unless it was given up on
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(letGo[1]);
  }

  std::vector<std::string> lines;
  for (size_t from = 0; from < said.size();) {
    size_t to = said.find('\n', from);
    if (to == std::string::npos) to = said.size();
    if (to > from) lines.push_back(said.substr(from, to - from));
    from = to + 1;
  }
  for (const std::string& l : lines) {
    const size_t tab = l.find('\t');
    logDebug("qt: %s", tab == std::string::npos ? l.c_str() : l.c_str() + tab + 1);
  }
  if (terminationSignal() != 0) {
    result.outcome = WindowPlatformProbe::Outcome::Stopped;
  } else if (opened) {
    // Opens, its connection held until the application has its own.
  } else if (unanswered) {
    result.outcome = WindowPlatformProbe::Outcome::Fails;
    char within[64];
    std::snprintf(within, sizeof within, " did not answer within %g s", answerSeconds);
    result.reason = "the display" + displayNamed() + within;
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    result.outcome = WindowPlatformProbe::Outcome::Fails;
    result.reason = reasonFrom(lines);
    if (result.reason.empty())
      result.reason = WIFSIGNALED(status)
                          ? std::string("its try ended by ") + ::strsignal(WTERMSIG(status))
                          : "its try failed";
  }
  return result;
}

}  // namespace platform
