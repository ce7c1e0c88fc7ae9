#ifndef VELMORA_TESTS_PLATFORM_QT_X_SERVER_H
#define VELMORA_TESTS_PLATFORM_QT_X_SERVER_H

// An X server of a test's own (Xvfb, which scripts/setup installs), and the
// processes a test starts on it: for what only a real display shows (its
// connection broken, a crash while the application connects).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace x_server {

// The X server for tests, from the PATH; empty when there is none.
inline std::string findXvfb() {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const std::string candidate = folder + "/Xvfb";
    if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::string();
}

// A process of the test's, killed and waited for when the test ends.
struct Child {
  pid_t pid = -1;
  ~Child() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  // Its wait status once it has ended within `limit`; -1 otherwise.
  int waitFor(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < until) {
      const pid_t done = ::waitpid(pid, &status, WNOHANG);
      if (done == pid) {
        pid = -1;
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }
};

// A core big enough to be one (its headers and the first of the memory),
// small enough to cost nothing.
inline constexpr rlim_t kSmallCore = 256 * 1024;

// Starts `args` with the environment `env` alone, standard output and
// error to `out` and `err` (empty: /dev/null), and `keep` left open in it.
// With a `coreFolder`, it runs there and may dump a small core there, as
// far as the hard limit allows.
inline pid_t start(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& out, const std::string& err, int keep = -1,
            const std::string& coreFolder = std::string()) {
  std::vector<std::string> a = args, e = env;
  std::vector<char*> argv, envp;
  for (std::string& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (std::string& s : e) envp.push_back(s.data());
  envp.push_back(nullptr);
  const std::string outPath = out.empty() ? "/dev/null" : out;
  const std::string errPath = err.empty() ? "/dev/null" : err;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int o = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int r = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (o < 0 || r < 0 || ::dup2(o, 1) < 0 || ::dup2(r, 2) < 0) ::_exit(127);
    if (keep >= 0) ::fcntl(keep, F_SETFD, 0);
    if (!coreFolder.empty()) {
      rlimit core{};
      if (::chdir(coreFolder.c_str()) != 0 || ::getrlimit(RLIMIT_CORE, &core) != 0) ::_exit(127);
      core.rlim_cur = std::min<rlim_t>(core.rlim_max, kSmallCore);
      ::setrlimit(RLIMIT_CORE, &core);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

// Starts an X server in `server` that picks a free display and has no
// other client; it ends when its last client leaves (-terminate), where a
// server started with no options resets. Its display's number (":N"
// without the colon), or empty when it did not start; its lines go to
// `log`.
inline std::string startXServer(const std::string& xvfb, Child& server, const std::string& log) {
  // The server names its display on the descriptor given.
  int named[2];
  if (::pipe2(named, O_CLOEXEC) != 0) return std::string();
  server.pid = start({xvfb, "-displayfd", std::to_string(named[1]), "-nolisten", "tcp",
                      "-terminate", "-screen", "0", "1024x768x24"},
                     {"PATH=/usr/bin:/bin"}, "", log, named[1]);
  ::close(named[1]);
  std::string display;
  pollfd p{named[0], POLLIN, 0};
  char c = 0;
  while (server.pid > 0 && ::poll(&p, 1, 20000) == 1 && ::read(named[0], &c, 1) == 1 && c != '\n')
    display += c;
  ::close(named[0]);
  return display;
}

}  // namespace x_server

#endif
