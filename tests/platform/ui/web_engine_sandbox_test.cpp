// Whether the web engine may start: as root, or where user namespaces are
// refused, its sandbox cannot, and the engine would end the process with the
// first page; the user's own switch (Qt's) turns the sandbox off.

#include "platform/ui/web_engine_sandbox.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

using platform::WebSandboxFacts;

TEST(WebEngineSandbox, RootOrNoUserNamespacesRefuseUnlessTheUserTurnedTheSandboxOff) {
  const struct {
    const char* name;
    bool root, off, namespaces;
    const char* refusal;  // the reason's start; empty: the engine may start
  } cases[] = {
      {"an ordinary user", false, false, true, ""},
      {"root", true, false, true, "web pages are not shown: the web engine's sandbox does not run as root"},
      {"root, sandbox off", true, true, true, ""},
      {"no user namespaces", false, false, false,
       "web pages are not shown: the web engine's sandbox cannot start"},
      {"no user namespaces, sandbox off", false, true, false, ""},
      {"root, no user namespaces", true, false, false,
       "web pages are not shown: the web engine's sandbox does not run as root"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int asked = 0;
    WebSandboxFacts f;
    f.root = c.root;
    f.sandboxOff = c.off;
    f.userNamespaces = [&] {
      ++asked;
      return c.namespaces;
    };
    const std::string refusal = platform::webSandboxRefusal(f);
    EXPECT_EQ(refusal.rfind(c.refusal, 0), 0u) << refusal;
    if (!*c.refusal) EXPECT_EQ(refusal, "");
    // One line, naming the way out.
    EXPECT_EQ(refusal.find('\n'), std::string::npos);
    if (*c.refusal) EXPECT_NE(refusal.find("QTWEBENGINE_DISABLE_SANDBOX=1"), std::string::npos);
    // The namespaces are asked (a process started) only for an ordinary
    // user with the sandbox on.
    EXPECT_EQ(asked, !c.root && !c.off ? 1 : 0);
  }
}

TEST(WebEngineSandbox, TheEnginesFlagsTurnItOffOnlyWithTheSwitchItself) {
  const struct {
    const char* flags;
    bool off;
  } cases[] = {
      {"--no-sandbox", true},
      {"--disable-gpu --no-sandbox", true},
      {"  --no-sandbox  ", true},
      {"\"--no-sandbox\"", true},
      {"--no-sandbox=1", true},
      {"", false},
      {"--disable-gpu", false},
      {"--no-sandboxes", false},
      {"--no-zygote-sandbox", false},
      {"--proxy-server=\"a --no-sandbox\"", false},
      {"-- --no-sandbox", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    EXPECT_EQ(platform::chromiumFlagsTurnSandboxOff(QString::fromUtf8(c.flags)), c.off);
  }
}

TEST(WebEngineSandbox, ThisProcessIsAskedAsItRuns) {
  const WebSandboxFacts f = platform::currentWebSandboxFacts();
  EXPECT_EQ(f.root, ::getuid() == 0 || ::geteuid() == 0);
  ASSERT_TRUE(f.userNamespaces);
  // A system that allows no user namespace at all is told so; elsewhere
  // the answer is the kernel's, asked in a child that ends at once.
  std::ifstream limit("/proc/sys/user/max_user_namespaces");
  long most = -1;
  if (limit >> most && most == 0) EXPECT_FALSE(f.userNamespaces());
  else f.userNamespaces();
}

}  // namespace
