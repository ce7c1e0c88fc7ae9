// The driving screen and the application's life, on a manual clock: what
// becoming active starts, what entering the background closes (the parking
// spot, the drive's record and its upload), a quick return to the
// foreground, and the orientation rule with its alert spacing.

#include <gtest/gtest.h>
#include <QTest>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <condition_variable>

#include "app/screens/car_locator/parking_spot.h"
#include "driving_screen_rig.h"
#include "platform/files.h"
#include "platform/log.h"
#include "tests/app/telemetry/posted_form.h"

namespace {

class AppState : public DrivingScreenRig {
 protected:
  // Closes the screen (what closing the window, quit and SIGTERM end in);
  // false when the close waited for the server. Should it wait after all,
  // the server lets its held requests go after a generous while, so the
  // test ends either way.
  bool closesWithoutWaitingForTheServer() {
    std::mutex m;
    std::condition_variable cv;
    bool closed = false, released = false;
    std::thread watchdog([&] {
      std::unique_lock<std::mutex> l(m);
      if (!cv.wait_for(l, std::chrono::seconds(30), [&] { return closed; })) {
        released = true;
        server.releaseHeld();
      }
    });
    screen->viewDidUnload();
    {
      std::lock_guard<std::mutex> l(m);
      closed = true;
    }
    cv.notify_all();
    watchdog.join();
    return !released;
  }
};

TEST_F(AppState, BecomingActiveStartsTheDriveAndSendsWhatEarlierDrivesLeft) {
  ServerConnection(ServerAddress{}, dir.path()).Send("Statistics", "<Run>earlier</Run>", true);
  ASSERT_EQ(cachedPayloads().size(), 1u);
  makeScreen();
  ASSERT_TRUE(Statistics::GetInstance());
  screen->framesCount = 12;
  screen->bOrientationOK = false;

  appState.becomeActive();
  EXPECT_TRUE(screen->bOrientationOK);
  EXPECT_EQ(screen->framesCount, 0);
  EXPECT_TRUE(eventSent("Active"));
  EXPECT_NE(std::find(analytics->calls.begin(), analytics->calls.end(), "page /app_active"),
            analytics->calls.end());
  screen->waitForCachedUploadFlushes();
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_TRUE(cachedPayloads().empty());
  // Becoming active again while active changes nothing.
  appState.becomeActive();
  EXPECT_EQ(std::count(screen->calls().begin(), screen->calls().end(),
                       "applicationDidBecomeActive"),
            1);
}

TEST_F(AppState, ParkingSpotIsSavedOnlyWhenTheDriveEndedParked) {
  const struct Case {
    const char* name;
    int maxSpeed, speed;
    bool testMode;
    long frames;
    double latitude, longitude;
    bool fixBeforeActivation;
    bool saved;
  } cases[] = {
      {"parked after a drive", 60, 12, false, 40, 52.520008, 13.404954, false, true},
      {"15 km/h still counts as parked", 26, 15, false, 1, 48.8566, 2.3522, false, true},
      {"never above 25 km/h", 25, 0, false, 40, 52.5, 13.4, false, false},
      {"still moving at 16 km/h", 60, 16, false, 40, 52.5, 13.4, false, false},
      {"test mode", 60, 0, true, 40, 52.5, 13.4, false, false},
      {"no frame analysed", 60, 0, false, 0, 52.5, 13.4, false, false},
      {"a fix without a place (0,0)", 60, 0, false, 40, 0.0, 0.0, false, false},
      {"the only fix came before the drive", 60, 0, false, 40, 52.5, 13.4, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.writeText("parking.dat", "9.000000,9.000000");  // from an earlier drive
    makeScreen();
    if (c.fixBeforeActivation) fix(c.latitude, c.longitude, 0);
    platform::advanceManualTimeMillis(1000);
    appState.becomeActive();
    platform::advanceManualTimeMillis(1000);
    if (!c.fixBeforeActivation) fix(c.latitude, c.longitude, c.speed);
    screen->maxSpeed = c.maxSpeed;
    screen->origSpeedKmh = c.speed;
    screen->bTestMode = c.testMode;
    screen->framesCount = c.frames;
    appState.enterBackground();
    screen->waitForBackgroundWork();
    EXPECT_EQ(fileText(dir.file("parking.dat")),
              c.saved ? formatParkingSpot(c.longitude, c.latitude) : "9.000000,9.000000");
    screen.reset();
    appState.becomeActive();  // a fresh process starts in the background
    appState.enterBackground();
  }
  EXPECT_EQ(formatParkingSpot(13.404954, 52.520008), "13.404954,52.520008");
}

TEST_F(AppState, EnteringTheBackgroundSendsTheDriveOnlyWhenSendStatisticsIsOn) {
  for (const bool send : {true, false}) {
    SCOPED_TRACE(send);
    makeScreen();
    appState.becomeActive();
    screen->waitForCachedUploadFlushes();
    const size_t before = server.requests().size();
    std::shared_ptr<Statistics> drive = Statistics::GetInstance();
    ASSERT_TRUE(drive);
    screen->bSendStatistics = send;
    platform::advanceManualTimeMillis(60000);
    appState.enterBackground();
    screen->waitForBackgroundWork();
    // The record is closed and dropped either way.
    EXPECT_FALSE(Statistics::GetInstance());
    EXPECT_GT(drive->mEndTime, drive->mStartTime);
    EXPECT_EQ(server.requests().size() - before, send ? 1u : 0u);
    EXPECT_TRUE(cachedPayloads().empty());  // sent, or never cached
    screen.reset();
  }
}

TEST_F(AppState, TheDrivesRecordIsKeptOnDiskAsItGoesAndSentOnlyOnceItIsClosed) {
  // A short interval: the screen's timer and the keeper's steady clock run
  // as they do in a drive, only faster.
  recordKeptEvery = std::chrono::milliseconds(50);
  struct Case {
    const char* what;
    bool sendAtTheEnd;  // "SendStatistics" when the drive closes
  };
  const std::vector<Case> cases = {{"sent", true}, {"turned off during the drive", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    makeScreen();
    appState.becomeActive();
    screen->waitForCachedUploadFlushes();
    const size_t before = server.requests().size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cachedPayloads().size() == 1; }, 5000));
    const std::string kept = cachedPayloads()[0];
    // Another start's pass while the drive runs sends nothing.
    ServerAddress here;
    here.scheme = "http";
    here.host = "127.0.0.1";
    here.port = server.port();
    ServerConnection(here, std::make_shared<UploadCache>(dir.path()), 5).SendCachedData();
    EXPECT_EQ(server.requests().size(), before);
    EXPECT_EQ(cachedPayloads(), std::vector<std::string>{kept});
    // A newer state replaces it under the same name.
    const std::string first = fileText(dir.file(kept));
    platform::advanceManualTimeMillis(5000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fileText(dir.file(kept)) != first; }, 5000));
    EXPECT_EQ(cachedPayloads(), std::vector<std::string>{kept});
    if (!c.sendAtTheEnd) {
      screen->bSendStatistics = false;
      EXPECT_TRUE(QTest::qWaitFor([&] { return cachedPayloads().empty(); }, 5000));
    }
    platform::advanceManualTimeMillis(60000);
    appState.enterBackground();
    screen->waitForBackgroundWork();
    // The closing state, in the kept one's place, sent once.
    EXPECT_EQ(server.requests().size() - before, c.sendAtTheEnd ? 1u : 0u);
    EXPECT_TRUE(cachedPayloads().empty());
    screen.reset();
    EXPECT_TRUE(cachedPayloads().empty());
  }
}

// The window closed on the first start's agreement: the drive leaves no
// record on disk and sends nothing, not even what earlier drives cached,
// which waits (never lost) for a start whose user accepted it. Accepted
// during a drive, the drive is kept and sent from then on.
TEST_F(AppState, ADriveWhoseUserNeverAcceptedTheAgreementKeepsAndSendsNothing) {
  recordKeptEvery = std::chrono::milliseconds(50);
  ServerConnection(ServerAddress{}, dir.path()).Send("Statistics", "<Run>earlier</Run>", true);
  const std::vector<std::string> earlier = cachedPayloads();
  ASSERT_EQ(earlier.size(), 1u);
  platform::removeFile(dir.file("datafile.dat"));

  makeScreen();
  ASSERT_TRUE(screen->eulaScreen) << "a first start shows the agreement";
  appState.becomeActive();
  screen->waitForCachedUploadFlushes();
  ASSERT_TRUE(Statistics::GetInstance());
  // Many of the keeping intervals pass: nothing is written.
  QTest::qWait(400);
  EXPECT_EQ(cachedPayloads(), earlier);
  platform::advanceManualTimeMillis(60000);
  appState.enterBackground();  // the window closed
  screen->waitForBackgroundWork();
  screen.reset();
  EXPECT_EQ(server.requests().size(), 0u);
  EXPECT_EQ(cachedPayloads(), earlier);

  // The next start shows the agreement again; this time it is accepted.
  makeScreen();
  appState.becomeActive();
  screen->waitForCachedUploadFlushes();
  EXPECT_EQ(server.requests().size(), 0u);
  ScreenController* eula = screen->eulaScreen;
  ASSERT_TRUE(eula);
  // Once it is in place: it takes no taps while it comes in.
  ASSERT_TRUE(spinUntil([&] {
    return eula->geometry() == screen->screen().fullFrame() &&
           !eula->testAttribute(Qt::WA_TransparentForMouseEvents);
  }));
  QWidget* agree = eula->findChild<QWidget*>("iAgreeButton");
  ASSERT_TRUE(agree && agree->isVisible());
  tapThroughWindow(screen.get(), agree);
  ASSERT_TRUE(platform::fileExists(dir.file("datafile.dat")));
  // Kept from the next tick on, beside the earlier drive's.
  ASSERT_TRUE(QTest::qWaitFor([&] { return cachedPayloads().size() == 2; }, 5000));
  platform::advanceManualTimeMillis(60000);
  appState.enterBackground();
  screen->waitForBackgroundWork();
  screen.reset();
  // And a start after it sends whatever is left: both drives reached the
  // server, once each.
  makeScreen();
  appState.becomeActive();
  screen->waitForCachedUploadFlushes();
  EXPECT_EQ(server.requests().size(), 2u);
  EXPECT_TRUE(cachedPayloads().empty());
}

TEST_F(AppState, TheScreenKeepsItsRecordEvery30SecondsOfItsSteadyClock) {
  // The screen's own interval (none is set here) on a steady clock the test
  // moves; the screen's timer, ticking in real time, does the keeping.
  auto steady = std::make_shared<std::atomic<int64_t>>(7000);
  recordKeptClock = [steady] { return steady->load(); };
  makeScreen();
  appState.becomeActive();
  screen->waitForCachedUploadFlushes();
  const std::shared_ptr<Statistics> drive = Statistics::GetInstance();
  ASSERT_TRUE(drive);
  const std::shared_ptr<DriveKeeper> keeper = drive->Keeper();
  ASSERT_TRUE(keeper);
  std::string kept;
  for (const int64_t at : {30000, 60000}) {
    SCOPED_TRACE(at);
    // The drive's own times go on too, so each state differs.
    platform::advanceManualTimeMillis(30000);
    *steady = 7000 + at - 1;
    EXPECT_FALSE(keeper->due());
    EXPECT_EQ(fileText(keeper->path()), kept);
    *steady = 7000 + at;
    EXPECT_TRUE(keeper->due());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !keeper->due() && fileText(keeper->path()) != kept; }, 10000));
    kept = fileText(keeper->path());
    EXPECT_EQ(cachedPayloads().size(), 1u);
  }
}

TEST_F(AppState, QuickReturnToTheForegroundKeepsTheNewDrivesRecord) {
  setReply(CannedReply::hung());  // the server holds the drive's upload
  uploadTimeoutSeconds = 1;
  makeScreen();
  appState.becomeActive();
  screen->waitForCachedUploadFlushes();
  std::shared_ptr<Statistics> first = Statistics::GetInstance();
  appState.enterBackground();
  // Back before the first drive's upload has ended.
  ASSERT_TRUE(server.waitForRequests(1));
  appState.becomeActive();
  std::shared_ptr<Statistics> second = Statistics::GetInstance();
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  screen->waitForBackgroundWork();
  screen->waitForCachedUploadFlushes();
  // The closing work never dropped the new drive, and the unanswered first
  // one waits in the cache.
  EXPECT_EQ(Statistics::GetInstance(), second);
  EXPECT_EQ(cachedPayloads().size(), 1u);
}

TEST_F(AppState, ClosingTheAppDropsAnUnansweredUploadAndKeepsItsPayload) {
  // The server takes the drive and never answers; the upload keeps its
  // whole time-out.
  setReply(CannedReply::hung());
  uploadTimeoutSeconds = ServerConnection::kTimeoutSeconds;
  quitUploadGrace = std::chrono::milliseconds(100);
  std::vector<std::string> log;
  platform::setLogSink([&log](const std::string& line) { log.push_back(line); });
  makeScreen();
  appState.becomeActive();
  screen->waitForCachedUploadFlushes();
  appState.enterBackground();
  ASSERT_TRUE(server.waitForRequests(1));
  const std::string posted = payloadOf(server.requests()[0]);

  EXPECT_TRUE(closesWithoutWaitingForTheServer()) << "the close waited for the server";
  platform::setLogSink(nullptr);
  // The payload the server took stays for the next start, byte for byte.
  const std::vector<std::string> cached = cachedPayloads();
  ASSERT_EQ(cached.size(), 1u);
  EXPECT_EQ(fileText(dir.file(cached[0])), posted);
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& l) {
    return l.find("abandoned") != std::string::npos && l.find(cached[0]) != std::string::npos;
  }));
}

TEST_F(AppState, ClosingTheAppDoesNotWaitForTheStartUpFlush) {
  // An earlier drive waits in the cache and sending is off: the close has
  // no drive of its own to send. The server takes the start-up flush's post
  // and never answers; the grace a drive's upload would get is long.
  ServerConnection(ServerAddress{}, dir.path()).Send("Statistics", "<Run>earlier</Run>", true);
  const std::vector<std::string> cached = cachedPayloads();
  ASSERT_EQ(cached.size(), 1u);
  defaults.setBool("SendStatistics", false);
  setReply(CannedReply::hung());
  uploadTimeoutSeconds = ServerConnection::kTimeoutSeconds;
  quitUploadGrace = std::chrono::minutes(10);
  makeScreen();
  appState.becomeActive();
  ASSERT_TRUE(server.waitForRequests(1));
  appState.enterBackground();
  EXPECT_TRUE(closesWithoutWaitingForTheServer()) << "the close waited for the start-up flush";
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(cachedPayloads(), cached) << "the earlier drive waits for the next start";
}

TEST_F(AppState, ADriveThatCouldNotBeKeptIsToldLostOnceAtQuitting) {
  // Every folder a payload could go to is a plain file: the drive is held
  // in memory only. The view's unload and the screen's end both run the
  // quitting wait; the loss is told once. From the failed keep to the
  // quit, the drive is the news of two lines: why it is not on disk, and
  // that it is lost.
  dir.writeText("blocked-documents", "not a folder");
  dir.writeText("blocked-state", "not a folder");
  dir.writeText("blocked-tmp", "not a folder");
  uploadCache = std::make_shared<UploadCache>(
      dir.file("blocked-documents"),
      std::vector<std::string>{dir.file("blocked-state"), dir.file("blocked-tmp")});
  makeScreen();
  std::vector<std::string> log;
  platform::setLogSink([&log](const std::string& line) { log.push_back(line); });
  {
    ServerConnection offline(ServerAddress{}, uploadCache);
    EXPECT_FALSE(offline.Send("Statistics", "<Run>unkept</Run>", false));
  }
  ASSERT_EQ(uploadCache->payloadsOnlyInMemory(), 1u);
  screen->viewDidUnload();
  screen.reset();
  platform::setLogSink(nullptr);
  std::vector<std::string> said;
  for (const std::string& line : log)
    if (line.find("payload") != std::string::npos || line.find("lost") != std::string::npos)
      said.push_back(line);
  const std::string notDir = std::strerror(ENOTDIR);
  EXPECT_EQ(said, (std::vector<std::string>{
                      "Statistics payload of the drive could not be kept on disk (" +
                          dir.file("blocked-documents") + ": " + notDir + "; " +
                          dir.file("blocked-state") + ": " + notDir + "; " +
                          dir.file("blocked-tmp") + ": " + notDir +
                          "); held in memory for a later send or start-up flush of this run",
                      "Quitting: 1 drive(s) could not be kept on disk and are lost"}));
}

TEST_F(AppState, AtStartOnlyWhatCutShortWritesOfTheAppsOwnFilesLeftIsRemoved) {
  // Here the documents folder also holds the settings file.
  const pid_t gone = fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) _exit(0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  const std::string dead = std::to_string(gone), tmp = ".tmp-" + dead + "-0";
  struct Case {
    std::string name;
    bool removed;
  };
  const Case cases[] = {
      {"datafile.dat" + tmp, true},
      {"parking.dat" + tmp, true},
      {"favorites.plist" + tmp, true},
      {"settings.plist" + tmp, true},
      {"Statistics-1700000000000.vlm" + tmp, true},
      {"Statistics-1700000000000.vlm.refusals" + tmp, true},
      {"delivered-uploads.txt" + tmp, true},
      // The user's files, and other programs'.
      {"trip.tmp-" + dead + "-06", false},
      {"trip.tmp-2024-06", false},
      {"photo.jpg" + tmp, false},
      {"photo.jpg.tmp-99999-0", false},
      {"Statistics-1700000000000 (1).vlm" + tmp, false},
      {"notes.plist" + tmp, false},
  };
  for (const Case& c : cases) dir.writeText(c.name, "half written");
  std::vector<std::string> log;
  platform::setLogSink([&log](const std::string& line) { log.push_back(line); });
  makeScreen();
  platform::setLogSink([](const std::string&) {});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::fileExists(dir.file(c.name)), !c.removed);
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [&](const std::string& l) {
                              return l.rfind("Removed " + dir.file(c.name) + ":", 0) == 0;
                            }),
              c.removed ? 1 : 0);
  }
}

TEST_F(AppState, ActivationStampsEveryTimeStamp) {
  makeScreen();
  screen->bOrientationOK = true;
  platform::advanceManualTimeMillis(90000);
  const platform::TimeOfDay now = platform::timeOfDay();
  appState.becomeActive();
  for (const platform::TimeOfDay* t :
       {&screen->gWeatherTime, &screen->gLastGpsTime, &screen->gLastGpsStatisticsTime,
        &screen->gLastBatteryCheck, &screen->gYellowTime, &screen->gRedTime,
        &screen->gLdwLeftTime, &screen->gLdwRightTime, &screen->gDingTime,
        &screen->gAppStartTime, &screen->gLastOrientationAlert}) {
    EXPECT_EQ(t->seconds, now.seconds);
    EXPECT_EQ(t->micros, now.micros);
  }
  // The frame times too: the first frame after the activation, taken 250 ms
  // after it, is timed from it, not from the view's load 90 s earlier.
  screen->origSpeedKmh = 50;
  deliver(0, now.seconds * 1000000 + now.micros + 250000);
  ASSERT_EQ(screen->frameSteps().size(), 1u);
  EXPECT_DOUBLE_EQ(screen->frameSteps()[0].timeDiff, 250.0);
}

TEST_F(AppState, TheScreenSaverIsHeldOffOnlyWhileTheScreenIsInTheForeground) {
  makeScreen();
  EXPECT_TRUE(screenSaver.held);  // from the view's load
  appState.becomeActive();
  EXPECT_TRUE(screenSaver.held);
  appState.enterBackground();
  screen->waitForBackgroundWork();
  EXPECT_FALSE(screenSaver.held);
  EXPECT_EQ(screenSaver.releases, 1);
  appState.becomeActive();
  EXPECT_TRUE(screenSaver.held);
  EXPECT_EQ(screenSaver.holds, 2);
  screen->viewDidUnload();
  EXPECT_FALSE(screenSaver.held);

  // A desktop without a screen saver to hold off: the screen says so.
  std::vector<std::string> logged;
  platform::setLogSink([&](const std::string& line) { logged.push_back(line); });
  screen.reset();
  screenSaver = platform::RecordingScreenSaverInhibitor();
  screenSaver.available = false;
  makeScreen();
  appState.becomeActive();
  appState.enterBackground();
  screen->waitForBackgroundWork();
  appState.becomeActive();
  EXPECT_FALSE(screenSaver.held);
  // Said once, however often the screen comes back to the foreground.
  EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                          [](const std::string& l) {
                            return l.find("no screen saver to hold off") != std::string::npos;
                          }),
            1);
  platform::setLogSink([](const std::string&) {});
}

TEST_F(AppState, WrongOrientationStopsTheAnalysisAndAlertsAtMostEveryFiveSeconds) {
  makeScreen();
  appState.becomeActive();
  using O = platform::DeviceOrientation;

  // At 15 km/h or less any orientation is accepted.
  screen->origSpeedKmh = 15;
  orientation.turn(O::Portrait);
  EXPECT_TRUE(screen->bOrientationOK);
  EXPECT_TRUE(alerts().empty());

  // Above it the analysis stops; the alert waits for 5 s after activation.
  screen->origSpeedKmh = 16;
  platform::advanceManualTimeMillis(4000);
  orientation.turn(O::FaceUp);
  EXPECT_FALSE(screen->bOrientationOK);
  EXPECT_TRUE(alerts().empty());
  platform::advanceManualTimeMillis(1001);
  orientation.turn(O::LandscapeHomeRight);
  EXPECT_TRUE(screen->bOrientationOK);
  orientation.turn(O::FaceDown);
  EXPECT_FALSE(screen->bOrientationOK);
  ASSERT_EQ(alerts().size(), 1u);
  EXPECT_EQ(alerts()[0]->title(), "Wrong Device Orientation");
  EXPECT_EQ(alerts()[0]->message(),
            "Please place your iPhone in landscape orientation such that the home button is on "
            "the right");
  EXPECT_EQ(alerts()[0]->button()->text(), "Close");

  // Turned right, then wrong again within 5 s: no second alert.
  platform::advanceManualTimeMillis(2000);
  orientation.turn(O::LandscapeHomeRight);
  EXPECT_TRUE(screen->bOrientationOK);
  platform::advanceManualTimeMillis(2999);
  orientation.turn(O::LandscapeHomeLeft);
  EXPECT_FALSE(screen->bOrientationOK);
  EXPECT_EQ(alerts().size(), 1u);

  // Closing the alert changes nothing else; 5 s after it, the next one.
  alerts()[0]->button()->click();
  EXPECT_TRUE(spinUntil([&] { return alerts().empty(); }));
  platform::advanceManualTimeMillis(2);
  orientation.turn(O::Portrait);
  EXPECT_EQ(alerts().size(), 1u);

  // A screen that may turn is open: any orientation is accepted.
  app->bDontShowOrientationAlert = true;
  orientation.turn(O::PortraitUpsideDown);
  EXPECT_TRUE(screen->bOrientationOK);
}

}  // namespace
