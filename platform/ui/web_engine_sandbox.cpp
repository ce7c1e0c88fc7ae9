#include "platform/ui/web_engine_sandbox.h"

#include <QtGlobal>
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {
namespace {

// How long the namespace check's child may take; it makes a few system
// calls and ends.
constexpr int kProbeLimitMs = 2000;

// Only system calls from here on: the child of a process with threads.
bool writeAll(const char* path, const char* text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const size_t size = std::strlen(text);
  const bool ok = ::write(fd, text, size) == static_cast<ssize_t>(size);
  ::close(fd);
  return ok;
}

[[noreturn]] void probeInChild(const char* uidMap, const char* gidMap) {
  if (::unshare(CLONE_NEWUSER) != 0) ::_exit(1);
  // Older kernels have no setgroups file; the maps decide then.
  writeAll("/proc/self/setgroups", "deny");
  if (!writeAll("/proc/self/uid_map", uidMap) || !writeAll("/proc/self/gid_map", gidMap))
    ::_exit(1);
  __user_cap_header_struct header{};
  header.version = _LINUX_CAPABILITY_VERSION_3;
  __user_cap_data_struct none[2]{};
  if (::syscall(SYS_capset, &header, none) != 0) ::_exit(1);
  // Without any capability: what a page's process does as it starts.
  ::_exit(::unshare(CLONE_NEWUSER) == 0 ? 0 : 1);
}

}  // namespace

bool chromiumFlagsTurnSandboxOff(const QString& flags) {
  // Words split at blanks; a quoted part keeps its blanks and loses its
  // quotes, as Qt reads the variable.
  QStringList words;
  QString word;
  bool quoted = false, inWord = false;
  for (const QChar c : flags) {
    if (c == QLatin1Char('"')) {
      quoted = !quoted;
      inWord = true;
    } else if (c == QLatin1Char(' ') && !quoted) {
      if (inWord) words << word;
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words << word;
  for (const QString& w : words) {
    if (w == QLatin1String("--")) return false;
    if (w == QLatin1String("--no-sandbox") || w.startsWith(QLatin1String("--no-sandbox=")))
      return true;
  }
  return false;
}

bool canMakeSandboxNamespaces() {
  // Made before the fork: the child only makes system calls.
  char uidMap[64], gidMap[64];
  std::snprintf(uidMap, sizeof uidMap, "%u %u 1\n", ::getuid(), ::getuid());
  std::snprintf(gidMap, sizeof gidMap, "%u %u 1\n", ::getgid(), ::getgid());
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) probeInChild(uidMap, gidMap);
  int status = 0;
  for (int waited = 0;; waited += 10) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR) return false;
    if (waited >= kProbeLimitMs) {
      ::kill(child, SIGKILL);
      while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      return false;
    }
    const timespec tick{0, 10 * 1000 * 1000};
    ::nanosleep(&tick, nullptr);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

WebSandboxFacts currentWebSandboxFacts() {
  WebSandboxFacts f;
  f.root = ::getuid() == 0 || ::geteuid() == 0;
  // Qt's own test: the variable set, to anything.
  f.sandboxOff = qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX") ||
                 chromiumFlagsTurnSandboxOff(qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS"));
  f.userNamespaces = canMakeSandboxNamespaces;
  return f;
}

std::string webSandboxRefusal(const WebSandboxFacts& facts) {
  if (facts.sandboxOff) return {};
  if (facts.root)
    return "web pages are not shown: the web engine's sandbox does not run as root (run "
           "Velmora as an ordinary user, or set QTWEBENGINE_DISABLE_SANDBOX=1 to show them "
           "without the sandbox)";
  if (facts.userNamespaces && !facts.userNamespaces())
    return "web pages are not shown: the web engine's sandbox cannot start, as this system does "
           "not let programs make user namespaces (allow them, or set "
           "QTWEBENGINE_DISABLE_SANDBOX=1 to show pages without the sandbox)";
  return {};
}

}  // namespace platform
