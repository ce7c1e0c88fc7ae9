#include "platform/qt/window_platform_probe.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QString>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/log.h"
#include "platform/termination_signals.h"

namespace platform {

namespace {

// How often the wait looks whether a signal came, should its wake-up not
// be there to poll.
constexpr int kSignalCheckMs = 100;

// The second process's end of the pipe its messages go down.
int gProbeOut = -1;

void writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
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

[[noreturn]] void probeInThisProcess(int out) {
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
  ::_exit(0);
}

// Qt's words for why its platform did not open: the first line from its
// platform's own categories (qt.qpa.*), else the last it said (the fatal
// one), up to its first sentence's end.
std::string reasonFrom(const std::vector<std::string>& lines) {
  std::string chosen;
  for (const std::string& l : lines) {
    const size_t tab = l.find('\t');
    if (tab != std::string::npos && l.compare(0, 6, "qt.qpa") == 0) {
      chosen = l.substr(tab + 1);
      break;
    }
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

}  // namespace

WindowPlatformProbe probeWindowPlatform() {
  WindowPlatformProbe result;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    logDebug("window platform not tried beforehand: no pipe (%s)", std::strerror(errno));
    return result;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    logDebug("window platform not tried beforehand: no second process (%s)",
             std::strerror(errno));
    ::close(fds[0]);
    ::close(fds[1]);
    return result;
  }
  if (child == 0) {
    ::close(fds[0]);
    probeInThisProcess(fds[1]);
  }
  ::close(fds[1]);

  std::string said;
  bool ended = false;
  while (!ended) {
    if (terminationSignal() != 0) {
      ::kill(child, SIGKILL);
      break;
    }
    pollfd waits[2] = {{fds[0], POLLIN, 0}, {terminationWakeUpDescriptor(), POLLIN, 0}};
    const int n = ::poll(waits, waits[1].fd >= 0 ? 2 : 1, kSignalCheckMs);
    if (n < 0 && errno != EINTR) break;
    if (n <= 0 || !(waits[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char buf[512];
    const ssize_t got = ::read(fds[0], buf, sizeof buf);
    if (got > 0)
      said.append(buf, static_cast<size_t>(got));
    else if (got == 0 || errno != EINTR)
      ended = true;
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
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
