// A drive's upload cut short by the process being killed: a real second
// process closes its drive and posts it; it is killed while the server
// still holds the request. Started again, the app sends the payload on its
// next activation, byte for byte: nothing is lost.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/app/telemetry/posted_form.h"
#include "tests/platform/test_child.h"
#include "driving_screen_rig.h"

namespace {

const char* const kChildDocuments = "VELMORA_KILLED_UPLOAD_DOCUMENTS";
const char* const kChildPort = "VELMORA_KILLED_UPLOAD_PORT";

// The second process: an app that drives and leaves the foreground, its
// upload held by the server until the test kills it. Run only by the test
// below (it is disabled in every ordinary run).
TEST(UploadKillChild, DISABLED_ClosesItsDriveAndPosts) {
  const char* documents = std::getenv(kChildDocuments);
  const char* port = std::getenv(kChildPort);
  ASSERT_TRUE(documents && port);
  platform::setDocumentsFolder(documents);
  platform::setLogSink([](const std::string&) {});
  platform::SettingsStore defaults(std::string(documents) + "/settings.plist");
  defaults.setBool("SendStatistics", true);  // the drive is sent
  platform::ScriptedApplicationState appState;
  DrivingServices s;
  s.defaults = &defaults;
  s.machineModel = "x86_64";
  s.appState = &appState;
  s.cachedUploadDelay = std::chrono::hours(1);  // no flush in this process
  const int serverPort = std::atoi(port);
  s.makeServerConnection = [serverPort] {
    ServerAddress a;
    a.scheme = "http";
    a.host = "127.0.0.1";
    a.port = serverPort;
    return std::make_unique<ServerConnection>(a, platform::documentsFolder(), 60);
  };
  MainViewController screen(std::move(s));
  screen.loadViewIfNeeded();
  appState.becomeActive();
  appState.enterBackground();
  screen.waitForBackgroundWork();  // killed in here
  std::_Exit(3);                   // never reached when the kill came in time
}

class UploadKill : public DrivingScreenRig {};

TEST_F(UploadKill, PayloadOfAKilledUploadIsSentOnTheNextActivation) {
  setReply(CannedReply::hung());
  const pid_t child = startTestChild(
      "UploadKillChild.DISABLED_ClosesItsDriveAndPosts",
      {std::string(kChildDocuments) + "=" + dir.path(),
       std::string(kChildPort) + "=" + std::to_string(server.port()), "QT_QPA_PLATFORM=offscreen",
       // The killed process cannot take its movie folder away: it goes with
       // the test's folder instead.
       "TMPDIR=" + dir.path()});
  ASSERT_GE(child, 0);
  // The whole request is at the server, which has not answered: kill.
  const bool posted = server.waitForRequests(1, 60);
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(posted);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the second process ended by itself";
  const std::string killedPayload = payloadOf(server.requests()[0]);
  ASSERT_FALSE(killedPayload.empty());
  ASSERT_EQ(cachedPayloads().size(), 1u);

  // Started again: the next activation sends it, and it leaves the cache.
  setReply(CannedReply{200, "stored"});
  makeScreen();
  appState.becomeActive();
  screen->waitForCachedUploadFlushes();
  ASSERT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(payloadOf(server.requests()[1]), killedPayload);
  EXPECT_TRUE(cachedPayloads().empty());
}

}  // namespace
