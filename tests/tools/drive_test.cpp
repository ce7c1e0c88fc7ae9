// `velmora drive`: its arguments and a short headless run with pictures.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>
#include <dirent.h>
#include <sys/syscall.h>

#include "app/screens/menu/eula_view_controller.h"
#include "platform/ui/view_animation.h"
#include "platform/files.h"
#include "platform/media/frame_reader.h"
#include "platform/log.h"
#include "platform/settings_store.h"
#include "platform/termination_signals.h"
#include "tests/platform/media/capture_test_video.h"
#include "tests/platform/media/picture_bombs.h"
#include "tests/platform/media/repeated_scan_jpeg.h"
#include "tests/platform/temp_folder.h"
#include "tests/platform/test_child.h"
#include "tools/cli.h"

namespace velmora {
namespace {

struct DriveRun {
  int status;
  std::string out, err;
};

DriveRun drive(std::vector<std::string> args) {
  args.insert(args.begin(), "drive");
  std::ostringstream out, err;
  const int status = runCommandLine(args, out, err);
  return {status, out.str(), err.str()};
}

// A home's documents folder and settings file, as the command's window and
// its --agreed use them.
std::string documentsOf(const std::string& home) { return home + "/documents"; }
std::string settingsOf(const std::string& home) { return home + "/settings.plist"; }

// From now on the command's documents and settings are `home`'s, its
// window on no display and its log quiet.
void useHome(const std::string& home) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  platform::makeFolders(documentsOf(home));
  platform::setDocumentsFolder(documentsOf(home));
  platform::SettingsStore::setStandardPath(settingsOf(home));
  platform::setLogSink([](const std::string&) {});
}

bool holdsDriveRecord(const std::string& home) {
  std::vector<std::string> names;
  platform::listFolder(documentsOf(home), names);
  for (const std::string& n : names)
    if (n.rfind("Statistics-", 0) == 0) return true;
  return false;
}

// A home of its own for the test's length.
class FreshHome {
 public:
  FreshHome() { useHome(dir.path()); }
  ~FreshHome() {
    platform::setLogSink({});
    platform::SettingsStore::setStandardPath("");
    platform::setDocumentsFolder("");
  }
  bool ok() const { return !dir.path().empty(); }
  std::string documents() const { return documentsOf(dir.path()); }
  std::string settings() const { return settingsOf(dir.path()); }
  // A grey road picture of the camera's size: a one-frame input.
  std::string picture() const {
    const std::string path = dir.file("road.png");
    if (!platform::fileExists(path)) cv::imwrite(path, cv::Mat(540, 960, CV_8UC3, cv::Scalar::all(90)));
    return path;
  }
  bool holdsDriveRecord() const { return ::velmora::holdsDriveRecord(dir.path()); }

 private:
  TempFolder dir;
};

// The home a drive run in a process of its own uses (the test's folder).
const char* const kChildHome = "VELMORA_DRIVE_CHILD_HOME";

TEST(DriveCommand, BadArgumentsAreRefusedWithOneLine) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{}, "no input given"},
      {{"scene:follow", "--speed"}, "--speed needs a value"},
      {{"scene:follow", "--speed", "fast"}, "--speed must be a number"},
      {{"scene:follow", "--speed", "60", "--track", "t.csv"}, "either --speed or --track"},
      {{"scene:follow", "--snapshots", "out"}, "--snapshots needs --headless"},
      {{"scene:follow", "--frames", "30"}, "--frames needs --headless"},
      {{"scene:follow", "--headless", "--frames", "2.5"}, "--frames must be a whole number"},
      {{"scene:follow", "--wobble"}, "unknown option --wobble"},
      {{"a.mp4", "b.mp4"}, "more than one input"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const DriveRun r = drive(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);
  }
}

TEST(DriveCommand, HeadlessRunSavesPicturesOfTheScreen) {
  TempFolder dir;
  ASSERT_FALSE(dir.path().empty());
  platform::setDocumentsFolder(dir.path());
  platform::setLogSink([](const std::string&) {});
  const std::string pictures = dir.file("pictures");
  const DriveRun r = drive({"scene:follow", "--speed", "72", "--headless", "--frames", "30",
                            "--snapshots", pictures, "--snapshot-every", "10"});
  platform::setLogSink({});
  platform::setDocumentsFolder("");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("frames: 30 received, 10 considered, 10 handled, 10 analysed"),
            std::string::npos)
      << r.out;
  // Only every third frame reaches the frame step: every 10 becomes every 12.
  for (const char* name : {"drive-00000.png", "drive-00012.png", "drive-00024.png"})
    EXPECT_TRUE(platform::fileExists(pictures + "/" + name)) << name;
  EXPECT_FALSE(platform::fileExists(pictures + "/drive-00010.png"));
}

TEST(DriveCommand, AFirstRunAgreedAndStandingStillSavesPicturesOfTheRoad) {
  TempFolder dir;
  ASSERT_FALSE(dir.path().empty());
  platform::setDocumentsFolder(dir.path());
  platform::setLogSink([](const std::string&) {});
  const std::string pictures = dir.file("pictures");
  // No agreement yet, and a speed of 0: no frame is handled, yet every
  // considered frame asked for is saved, and the agreement is not over it.
  const DriveRun r = drive({"scene:follow", "--speed", "0", "--headless", "--frames", "30",
                            "--snapshots", pictures, "--snapshot-every", "12", "--agreed"});
  platform::setLogSink({});
  platform::setDocumentsFolder("");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("10 considered, 0 handled"), std::string::npos) << r.out;
  EXPECT_TRUE(platform::fileExists(dir.file("datafile.dat")));
  for (const char* name : {"drive-00000.png", "drive-00012.png", "drive-00024.png"}) {
    SCOPED_TRACE(name);
    const cv::Mat shot = cv::imread(pictures + "/" + name);
    ASSERT_FALSE(shot.empty());
    // The sky shows above the road, light blue; the agreement's dark page
    // would cover it.
    const cv::Vec3b sky = shot.at<cv::Vec3b>(shot.rows * 3 / 10, shot.cols / 6);
    EXPECT_GT(sky[0], 180) << int(sky[0]);  // blue
    EXPECT_GT(sky[0], sky[2]) << int(sky[2]);  // bluer than red
  }
}

// Besides every Nth frame, the frame at which a warning starts to show is
// kept: following 20 m behind at 130 km/h is a headway of 0.55 s, a red
// bubble as soon as the car is seen; at 72 km/h it is 1 s, green, no warning.
TEST(DriveCommand, HeadlessPicturesAlsoShowEachWarningAsItStarts) {
  const struct {
    int kmh;
    size_t pictures;  // the first frame's, and one more when a warning starts
  } cases[] = {{72, 1}, {130, 2}};
  for (const auto& c : cases) {
    const std::string speed = std::to_string(c.kmh);
    SCOPED_TRACE(speed + " km/h");
    FreshHome home;
    ASSERT_TRUE(home.ok());
    const std::string pictures = home.documents() + "/pictures";
    const DriveRun r = drive({"scene:follow", "--speed", speed, "--headless", "--frames", "30",
                              "--snapshots", pictures});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> names;
    platform::listFolder(pictures, names);
    EXPECT_EQ(names.size(), c.pictures) << r.out;
    EXPECT_TRUE(platform::fileExists(pictures + "/drive-00000.png"));
  }
}

// Pictures are chosen as the frames come: a count of frames far beyond the
// input's asks for no list of them (a billion frames would not fit).
TEST(DriveCommand, AFarFrameLimitWithFrequentPicturesStartsAtOnce) {
  FreshHome home;
  ASSERT_TRUE(home.ok());
  const std::string pictures = home.documents() + "/pictures";
  const DriveRun r = drive({home.picture(), "--headless", "--snapshots", pictures, "--frames",
                            "1000000000", "--snapshot-every", "3"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(platform::fileExists(pictures + "/drive-00000.png"));
}

// What a person does in a drive's window, armed for one drive at a time:
// once the app runs its event loop (its set-up, which shows the agreement
// on a first run, is done), presses "I agree" in the agreement when it is
// shown (a tap through the window, once it has come in; unless `agree` is
// false: then the agreement is only looked at), then closes the app. Gives
// up after ten seconds of waiting.
class AgreeThenClose {
 public:
  AgreeThenClose() {
    static const bool added = (qAddPreRoutine(started), true);
    (void)added;
    sArmed = this;
  }
  ~AgreeThenClose() { sArmed = nullptr; }
  AgreeThenClose(const AgreeThenClose&) = delete;
  AgreeThenClose& operator=(const AgreeThenClose&) = delete;
  bool agree = true;
  bool pressed = false;

 private:
  // Each application's construction: the first look comes with its loop.
  static void started() {
    if (sArmed) QMetaObject::invokeMethod(QCoreApplication::instance(), look, Qt::QueuedConnection);
  }
  static void look() {
    if (!sArmed) return;
    if (QThread::currentThread()->loopLevel() == 0) {
      QTimer::singleShot(10, look);
      return;
    }
    EulaViewController* agreement = nullptr;
    for (QWidget* w : QApplication::allWidgets())
      if (auto* e = qobject_cast<EulaViewController*>(w))
        if (e->isVisibleTo(e->window())) agreement = e;
    auto* button = agreement ? agreement->findChild<QAbstractButton*>("iAgreeButton") : nullptr;
    if (button) {
      QWidget* top = agreement->window();
      const QPoint centre = button->mapTo(top, button->rect().center());
      bool still = top->rect().contains(centre);
      for (QWidget* w = button; w; w = w->parentWidget()) still = still && !isAnimating(w);
      if (!still && ++sArmed->looks < 1000) {
        QTimer::singleShot(10, look);
        return;
      }
      if (still && sArmed->agree) {
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, centre);
        sArmed->pressed = true;
      }
    }
    QCoreApplication::quit();
  }
  static inline AgreeThenClose* sArmed = nullptr;
  int looks = 0;
};

const char* const kChildAgreed = "VELMORA_DRIVE_CHILD_AGREED";
// Set: the person closes the window on the agreement without agreeing.
const char* const kChildRefuses = "VELMORA_DRIVE_CHILD_REFUSES";

// The second process: a first-run drive in a window, started with --agreed
// or not, that a person closes (pressing "I agree" first when it is shown).
// It leaves "pressed" in its home when "I agree" was pressed and exits with
// the drive's status. Run only by the test below (it is disabled in every
// ordinary run).
TEST(AgreementDriveChild, DISABLED_ClosedByAPerson) {
  const char* home = std::getenv(kChildHome);
  ASSERT_TRUE(home);
  useHome(home);
  AgreeThenClose person;
  person.agree = !std::getenv(kChildRefuses);
  std::vector<std::string> args = {"scene:empty"};
  if (std::getenv(kChildAgreed)) args.push_back("--agreed");
  const DriveRun r = drive(args);
  if (person.pressed) std::ofstream(std::string(home) + "/pressed");
  std::_Exit(r.status);
}

// A user who agreed in the dialog has the first-run settings the screen
// wrote before showing it (sounds on, drives sent, units and sensitivity by
// locale), the marker the dialog wrote, and the drive's record; starting
// with --agreed must leave the same. Each drive runs in a process of its
// own: Qt's animations, which bring the agreement in, stop for good in a
// process whose earlier application ended while one ran.
TEST(DriveCommand, AgreedOnAFirstRunLeavesWhatAgreeingInTheDialogLeaves) {
  TempFolder dialog, agreed;
  ASSERT_FALSE(dialog.path().empty() || agreed.path().empty());
  const std::string child = "AgreementDriveChild.DISABLED_ClosedByAPerson";
  const std::string offscreen = "QT_QPA_PLATFORM=offscreen";
  ASSERT_EQ(runTestChild(child, {std::string(kChildHome) + "=" + dialog.path(), offscreen}), 0);
  ASSERT_EQ(runTestChild(child, {std::string(kChildHome) + "=" + agreed.path(),
                                 std::string(kChildAgreed) + "=1", offscreen}),
            0);
  ASSERT_TRUE(platform::fileExists(dialog.file("pressed")));
  EXPECT_FALSE(platform::fileExists(agreed.file("pressed")));  // no agreement shown
  const std::string settings = fileText(settingsOf(dialog.path()));
  ASSERT_NE(settings.find("CollisionAlertsAudio"), std::string::npos) << settings;
  EXPECT_EQ(fileText(settingsOf(agreed.path())), settings);
  for (const TempFolder* home : {&dialog, &agreed}) {
    SCOPED_TRACE(home == &dialog ? "agreed in the dialog" : "--agreed");
    EXPECT_EQ(fileText(documentsOf(home->path()) + "/datafile.dat"), "Agreed");
    EXPECT_TRUE(holdsDriveRecord(home->path()));  // "SendStatistics" is on
  }
}

// The window closed on the first start's agreement: no drive record is
// kept (so none is sent at the next start), though "SendStatistics" is on;
// the next start shows the agreement again, and once it is accepted that
// drive's record is kept.
TEST(DriveCommand, AFirstStartClosedAtTheAgreementKeepsNoRecord) {
  TempFolder home;
  ASSERT_FALSE(home.path().empty());
  const std::string child = "AgreementDriveChild.DISABLED_ClosedByAPerson";
  const std::string offscreen = "QT_QPA_PLATFORM=offscreen";
  ASSERT_EQ(runTestChild(child, {std::string(kChildHome) + "=" + home.path(),
                                 std::string(kChildRefuses) + "=1", offscreen}),
            0);
  EXPECT_FALSE(platform::fileExists(home.file("pressed")));
  EXPECT_FALSE(platform::fileExists(documentsOf(home.path()) + "/datafile.dat"));
  EXPECT_TRUE(platform::SettingsStore(settingsOf(home.path())).boolForKey("SendStatistics"));
  EXPECT_FALSE(holdsDriveRecord(home.path()));
  ASSERT_EQ(runTestChild(child, {std::string(kChildHome) + "=" + home.path(), offscreen}), 0);
  EXPECT_TRUE(platform::fileExists(home.file("pressed")));
  EXPECT_TRUE(holdsDriveRecord(home.path()));
}

// A user who agreed before, whose settings file cannot be read (a folder
// in its place; damaged, and moved aside): the drive runs with the first-run
// settings, so its record is kept ("SendStatistics" on) as on a first run.
// A folder is left as it is; in place of a damaged file comes one of those
// settings.
TEST(DriveCommand, SettingsThatCannotBeReadKeepTheDriveRecordAsAFirstRunDoes) {
  for (const bool folder : {true, false}) {
    SCOPED_TRACE(folder ? "a folder" : "damaged");
    TempFolder home;
    ASSERT_FALSE(home.path().empty());
    platform::makeFolders(documentsOf(home.path()));
    std::ofstream(documentsOf(home.path()) + "/datafile.dat") << "Agreed";
    if (folder)
      platform::makeFolders(settingsOf(home.path()));
    else
      std::ofstream(settingsOf(home.path())) << "<?xml version=\"1.0\"?><plist><dict><key>Se";
    const int status = runTestChild("AgreementDriveChild.DISABLED_ClosedByAPerson",
                                    {std::string(kChildHome) + "=" + home.path(),
                                     "QT_QPA_PLATFORM=offscreen"});
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(platform::fileExists(home.file("pressed")));  // no agreement shown
    EXPECT_TRUE(holdsDriveRecord(home.path()));
    if (folder)
      EXPECT_TRUE(std::filesystem::is_directory(settingsOf(home.path())));
    else
      EXPECT_TRUE(platform::SettingsStore(settingsOf(home.path())).boolForKey("SendStatistics"));
  }
}

// The marker is there and the documents folder can no longer be written:
// the agreement stands, and the user's settings are left as they are. An
// earlier run killed while it wrote them left their temporary beside them:
// a headless drive sweeps it at its start, as a window drive's screen does,
// and leaves what is not one of its own.
TEST(DriveCommand, AgreedAgainNeedsNothingWrittenAndSweepsWhatAKilledRunLeft) {
  FreshHome home;
  ASSERT_TRUE(home.ok());
  const std::string picture = home.picture();
  const pid_t gone = fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) _exit(0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  const std::string tmp = ".tmp-" + std::to_string(gone) + "-0";
  const std::string killed = home.settings() + tmp, users = home.settings() + ".bak" + tmp;
  for (const std::string& path : {killed, users}) std::ofstream(path) << "half written";
  ASSERT_TRUE(platform::writeFileAtomically(home.documents() + "/datafile.dat",
                                            reinterpret_cast<const uint8_t*>("Agreed"), 6));
  // (A user with the right to write anywhere, such as root, writes into it
  // all the same: then only the settings are checked.)
  ASSERT_EQ(::chmod(home.documents().c_str(), 0555), 0);
  const DriveRun r = drive({picture, "--headless", "--frames", "3", "--agreed"});
  ::chmod(home.documents().c_str(), 0755);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(platform::fileExists(home.settings()));
  EXPECT_FALSE(platform::fileExists(killed));
  EXPECT_TRUE(platform::fileExists(users));
}

// A track whose speeds nothing can tell the unit of is read as km/h, and
// the replay and the drive say so in one line, once, and go on.
TEST(DriveCommand, ATrackReadAsKmhUntoldIsSaidOnceByDriveAndReplay) {
  FreshHome home;
  ASSERT_TRUE(home.ok());
  TempFolder dir;
  dir.writeText("logger.csv", "time,speed\n0,3\n1,3\n");
  const std::string said = "track " + dir.file("logger.csv") +
                           ": the column speed names no unit, and the track has no positions "
                           "to tell it by: its speeds were read as km/h";
  for (const char* command : {"drive", "replay"}) {
    SCOPED_TRACE(command);
    std::vector<std::string> args = {command, home.picture(), "--track", dir.file("logger.csv")};
    if (std::string(command) == "drive") args.push_back("--headless");
    else args.push_back("--quiet");
    std::ostringstream out, err;
    EXPECT_EQ(runCommandLine(args, out, err), 0) << err.str();
    const std::string line = "velmora " + std::string(command) + ": " + said;
    EXPECT_EQ(err.str().rfind(line, 0), 0u) << err.str();
    EXPECT_EQ(err.str().find(said, line.size()), std::string::npos) << err.str();
  }
}

TEST(DriveCommand, PicturesThatWouldLandOnTheInputAreRefusedWithOneLine) {
  TempFolder dir;
  ASSERT_FALSE(dir.path().empty());
  cv::Mat road(540, 960, CV_8UC3);
  cv::randu(road, 0, 255);
  const std::string input = dir.file("drive-00000.png");
  ASSERT_TRUE(cv::imwrite(input, road));
  std::filesystem::create_symlink("drive-00000.png", dir.file("road.png"));
  // Hard links into the pictures' folder, under a picture's name: to a
  // picture given as the input, and to one of a folder of pictures.
  for (const char* folder : {"linked", "frames", "linked-frame"})
    platform::makeFolders(dir.file(folder));
  std::filesystem::create_hard_link(input, dir.file("linked/drive-00000.png"));
  std::filesystem::create_hard_link(input, dir.file("frames/a.png"));
  std::filesystem::create_hard_link(input, dir.file("linked-frame/drive-00000.png"));
  const std::string before = fileText(input);
  // Live-paced, a frame dropped as late lets the screen consider frame 1.
  platform::makeFolders(dir.file("linked-live"));
  std::filesystem::create_hard_link(input, dir.file("linked-live/drive-00001.png"));
  const struct {
    std::string input, pictures;
    bool realtime;
  } cases[] = {
      {input, dir.path() + "/.", false},
      {dir.file("road.png"), dir.path() + "/.", false},
      {dir.path(), dir.path() + "/.", false},
      {dir.file("frames/a.png"), dir.file("linked"), false},
      {dir.file("frames"), dir.file("linked-frame"), false},
      {dir.file("frames"), dir.file("linked-live"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input + " into " + c.pictures);
    std::vector<std::string> args = {c.input, "--speed", "72", "--headless", "--snapshots",
                                     c.pictures, "--frames", "3", "--snapshot-every", "1"};
    if (c.realtime) args.push_back("--realtime");
    const DriveRun r = drive(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("is the same file as the input"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);
    EXPECT_EQ(fileText(input), before);
  }
}

// A video cut short ends the drive early without an error: the summary
// says how many of the frames its container announced could not be read.
TEST(DriveCommand, VideoCutShortSaysHowManyFramesCouldNotBeRead) {
  TempFolder dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string whole = dir.file("whole.avi");
  ASSERT_TRUE(writeGreyVideo(whole, 12));
  const std::string bytes = fileText(whole);
  std::ofstream(dir.file("cut.avi"), std::ios::binary) << bytes.substr(0, bytes.size() * 2 / 3);
  const DriveRun r = drive({dir.file("cut.avi"), "--speed", "72", "--headless"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("frames that could not be read: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" s: the file is cut short or still being written\n"), std::string::npos)
      << r.out;
}

// A picture that cannot be written (here a folder holds its name) ends the
// drive with one line, not a success short of the pictures asked for.
TEST(DriveCommand, APictureThatCannotBeSavedEndsTheDrive) {
  TempFolder dir;
  ASSERT_FALSE(dir.path().empty());
  platform::setDocumentsFolder(dir.path());
  platform::setLogSink([](const std::string&) {});
  platform::makeFolders(dir.file("pictures/drive-00003.png"));
  const DriveRun r = drive({"scene:follow", "--speed", "72", "--headless", "--frames", "9",
                            "--snapshots", dir.file("pictures"), "--snapshot-every", "3"});
  platform::setLogSink({});
  platform::setDocumentsFolder("");
  EXPECT_EQ(r.status, 2);
  // The line says why, in Qt's words for a folder.
  const std::string line =
      "velmora drive: cannot save picture " + dir.file("pictures/drive-00003.png") + ": ";
  EXPECT_EQ(r.err.rfind(line, 0), 0u) << r.err;
  EXPECT_GT(r.err.size(), line.size() + 1) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_FALSE(platform::fileExists(dir.file("pictures/drive-00006.png")));
}

const char* const kSignalledForm = "VELMORA_SIGNALLED_FORM";
const char* const kSignalledNumber = "VELMORA_SIGNALLED_SIGNAL";
const char* const kSecondNumber = "VELMORA_SECOND_SIGNAL";
const char* const kSecondAfter = "VELMORA_SECOND_SIGNAL_AFTER_MS";
// The longest a drive may take to end once its signal came.
constexpr int kEndingSeconds = 5;

// The input of a window drive that never ends by itself while a test runs:
// a minute of one road picture at two frames a second (a window drive is
// paced at its input's rate). Made once in `folder`.
std::string endlessRoad(const std::string& folder) {
  const std::string road = folder + "/road";
  platform::makeFolders(road);
  const std::string first = road + "/0000.png";
  cv::imwrite(first, cv::Mat(540, 960, CV_8UC3, cv::Scalar::all(90)));
  for (int i = 1; i < 120; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/%04d.png", i);
    std::filesystem::create_hard_link(first, road + name);
  }
  return road;
}

// A picture whose decoding, bounded by the scan limit, would take seconds:
// as large a progressive JPEG as a picture may be, its scan over every block
// sent again and again.
std::string endlessScans(const std::string& folder) {
  const std::string path = folder + "/endless.jpg";
  std::ofstream(path, std::ios::binary)
      << picture_bombs::text(picture_bombs::repeatedScanJpeg(4600, 4600, 20000));
  return path;
}

// Whether this process has `path` open (a reader of it is at work). Asked
// from a thread while the drive runs, and the drive forks to try its
// display: it takes no lock a forked process could find held (the
// allocator's among them), only system calls on this stack.
bool holdsOpen(const char* path) {
  const int fds = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fds < 0) return false;
  bool open = false;
  char entries[4096];
  for (long n; !open && (n = ::syscall(SYS_getdents64, fds, entries, sizeof entries)) > 0;) {
    for (long at = 0; !open && at < n;) {
      const auto* e = reinterpret_cast<const struct dirent64*>(entries + at);
      char target[4096];
      const ssize_t size = ::readlinkat(fds, e->d_name, target, sizeof target - 1);
      if (size > 0) {
        target[size] = '\0';
        open = std::strcmp(target, path) == 0;
      }
      at += e->d_reclen;
    }
  }
  ::close(fds);
  return open;
}

// The video a drive or replay that is stopped while its input opens reads
// (made by the test in the child's home): slow to open, as its one frame of
// JPEG 2000 noise takes a good part of a second to decode, and finding the
// stream's parameters decodes it.
std::string slowToOpen(const std::string& home) { return home + "/slow.mkv"; }

// JPEG 2000 frames of grey noise, by FFmpeg's own encoder. False when it is
// missing.
bool encodeNoiseJpeg2000(int width, int height, int frames, CodedVideo& out) {
  cv::RNG rng(7);
  return encodeFrames(avcodec_find_encoder(AV_CODEC_ID_JPEG2000), AV_PIX_FMT_GRAY8, width, height,
                      frames, out, [](AVCodecContext*) {}, [&](AVFrame* f, int) {
                        for (int y = 0; y < height; ++y)
                          for (int x = 0; x < width; ++x)
                            f->data[0][size_t(y) * f->linesize[0] + x] = uint8_t(rng.uniform(0, 256));
                      });
}

// The second process: a drive in a window, a headless drive with a picture
// of every considered frame, or a replay of a scene with its results, that
// gets its signal once it runs (headless, once it saved its first picture;
// a replay once it wrote three rows; the "opening" forms, a drive in a
// window or headless and a replay of slowToOpen, while their input opens,
// once the process has it open) and, when asked, a second signal some
// milliseconds later, or once the command has returned (-1) while the
// process still has its output to write. It exits with the command's
// status, or 3 when the command did not end within kEndingSeconds of the
// signal. Run only by the tests below (it is disabled in every ordinary run).
TEST(SignalledDriveChild, DISABLED_EndsOnItsSignal) {
  const char* home = std::getenv(kChildHome);
  const char* form = std::getenv(kSignalledForm);
  const char* number = std::getenv(kSignalledNumber);
  ASSERT_TRUE(home && form && number);
  const std::string how = form;
  const int signal = std::atoi(number);
  const int second = std::getenv(kSecondNumber) ? std::atoi(std::getenv(kSecondNumber)) : 0;
  const int secondAfter = std::getenv(kSecondAfter) ? std::atoi(std::getenv(kSecondAfter)) : -1;
  useHome(home);
  const std::string firstPicture = std::string(home) + "/pictures/drive-00000.png";
  const std::string results = std::string(home) + "/results.csv";
  const bool opening = how.rfind("opening", 0) == 0;
  const std::string slow = slowToOpen(home);
  auto running = [&] {
    struct sigaction now {};
    if (::sigaction(signal, nullptr, &now) != 0 || now.sa_handler == SIG_DFL) return false;
    if (how == "headless") return platform::fileExists(firstPicture);
    if (how.rfind("opening", 0) == 0) return holdsOpen(slow.c_str());
    if (how == "replay") {
      // Rows are written as they come, under the results' temporary name.
      std::vector<std::string> names;
      platform::listFolder(home, names);
      for (const std::string& name : names) {
        if (name.rfind("results.csv.tmp-", 0) != 0) continue;
        const std::string text = fileText(std::string(home) + "/" + name);
        return std::count(text.begin(), text.end(), '\n') >= 3;
      }
      return false;
    }
    return true;
  };
  std::atomic<bool> returned{false};
  std::chrono::steady_clock::time_point sent;
  std::thread sender([&] {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < giveUp && !running())
      std::this_thread::sleep_for(std::chrono::milliseconds(opening ? 1 : 2));
    // A window is left a moment to show the road.
    if (how == "window") std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // A picture of endless scans is left a moment to begin its decoding,
    // which then has a second or more to go.
    if (how == "jpeg") std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::kill(::getpid(), signal);
    sent = std::chrono::steady_clock::now();
    if (second && secondAfter >= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(secondAfter));
      ::kill(::getpid(), second);
    }
    // A picture being decoded is given up at once.
    const auto allowed = std::chrono::seconds(how == "jpeg" ? 2 : kEndingSeconds);
    while (!returned) {
      if (std::chrono::steady_clock::now() - sent > allowed)
        std::_Exit(3);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  std::vector<std::string> args;
  if (how == "replay")
    args = {"replay", "scene:follow", "--speed", "72", "--every", "1", "--results", results,
            "--quiet"};
  else if (how == "jpeg")
    args = {"replay", endlessScans(home), "--speed", "72", "--quiet", "--out",
            std::string(home) + "/annotated.mp4", "--results", results};
  else if (how == "headless")
    args = {"drive", "scene:empty", "--agreed", "--headless", "--snapshots",
            std::string(home) + "/pictures", "--snapshot-every", "3"};
  else if (how == "opening-window")
    args = {"drive", slowToOpen(home), "--agreed", "--speed", "72"};
  else if (how == "opening-headless")
    args = {"drive", slowToOpen(home), "--agreed", "--speed", "72", "--headless", "--snapshots",
            std::string(home) + "/pictures"};
  else if (how == "opening-replay")
    args = {"replay", slowToOpen(home), "--speed", "72", "--quiet", "--results", results,
            "--out", std::string(home) + "/annotated.mp4"};
  else
    args = {"drive", endlessRoad(home), "--fps", "2", "--agreed"};
  std::ostringstream out, err;
  const int status = runCommandLine(args, out, err);
  const auto returnedAt = std::chrono::steady_clock::now();
  returned = true;
  sender.join();
  std::ofstream(std::string(home) + "/took.txt")
      << std::chrono::duration_cast<std::chrono::milliseconds>(returnedAt - sent).count();
  if (second && secondAfter < 0) ::kill(::getpid(), second);
  std::ofstream(std::string(home) + "/out.txt") << out.str();
  std::ofstream(std::string(home) + "/err.txt") << err.str();
  std::ofstream(std::string(home) + "/letgo.txt") << readersLetGo();
  std::_Exit(status);
}

// A child's run: the form, its signal, and a second signal with its delay.
struct SignalledRun {
  const char* form;
  int signal;
  int second = 0;
  int secondAfterMs = -1;
};

std::string describe(const SignalledRun& c) {
  std::string s = std::string(c.form) + ", " + ::strsignal(c.signal);
  if (c.second)
    s += std::string(" then ") + ::strsignal(c.second) +
         (c.secondAfterMs < 0 ? " once it returned" : " " + std::to_string(c.secondAfterMs) + " ms later");
  return s;
}

// Runs `c` in a child with a home of its own and checks that it ended once,
// whole, as its first signal asked: exit 0 within the time allowed; a
// window drive keeps its record (cached, as no server is set); a headless
// drive keeps every picture whole and tells what it did, as a replay does,
// both naming the first signal.
void expectOneWholeEnding(const SignalledRun& c) {
  SCOPED_TRACE(describe(c));
  TempFolder home;
  ASSERT_FALSE(home.path().empty());
  const std::string form = c.form;
  const bool opening = form.rfind("opening", 0) == 0;
  if (opening) {
    static CodedVideo noise;
    if (noise.packets.empty()) {
      ASSERT_TRUE(encodeNoiseJpeg2000(960, 540, 1, noise)) << "no JPEG 2000 encoder";
    }
    ASSERT_TRUE(muxVideo(slowToOpen(home.path()), "matroska", noise, 960, 540));
  }
  std::vector<std::string> env = {std::string(kChildHome) + "=" + home.path(),
                                  std::string(kSignalledForm) + "=" + c.form,
                                  std::string(kSignalledNumber) + "=" + std::to_string(c.signal),
                                  "QT_QPA_PLATFORM=offscreen"};
  if (c.second) {
    env.push_back(std::string(kSecondNumber) + "=" + std::to_string(c.second));
    env.push_back(std::string(kSecondAfter) + "=" + std::to_string(c.secondAfterMs));
  }
  const int status = runTestChild("SignalledDriveChild.DISABLED_EndsOnItsSignal", env);
  ASSERT_NE(status, -1);
  if (!WIFEXITED(status)) {
    ADD_FAILURE() << "ended by " << ::strsignal(WTERMSIG(status));
    return;
  }
  const std::string out = fileText(home.file("out.txt")), err = fileText(home.file("err.txt"));
  ASSERT_NE(WEXITSTATUS(status), 3) << "not ended within " << kEndingSeconds << " s of its signal";
  EXPECT_EQ(WEXITSTATUS(status), 0) << err;
  if (opening) {
    // Stopped before it began: its one line, and nothing written.
    EXPECT_EQ(out, platform::stoppedBySignal(c.signal, form == "opening-replay"
                                                           ? "before the replay began"
                                                           : "before the drive began"));
    EXPECT_EQ(err, "");
    std::vector<std::string> written;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(home.path(), ec), end; !ec && it != end;
         it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (!it->is_directory() && it->path() != slowToOpen(home.path()) &&
          !(it.depth() == 0 && (name == "out.txt" || name == "err.txt" || name == "took.txt" ||
                                name == "letgo.txt")))
        written.push_back(it->path().string());
    }
    EXPECT_EQ(written, std::vector<std::string>{});
    return;
  }
  if (form == "window") {
    std::vector<std::string> documents;
    platform::listFolder(documentsOf(home.path()), documents);
    // The agreement's marker and one drive record: nothing half-written.
    ASSERT_EQ(documents.size(), 2u) << testing::PrintToString(documents);
    std::sort(documents.begin(), documents.end());
    EXPECT_EQ(documents[0].rfind("Statistics-", 0), 0u) << documents[0];
    EXPECT_EQ(documents[1], "datafile.dat");
    return;
  }
  EXPECT_EQ(out.rfind("frames: ", 0), 0u) << out;
  EXPECT_NE(out.find(std::string("\nstopped by a signal (") + ::strsignal(c.signal) +
                     ") before the end of the input\n"),
            std::string::npos)
      << out;
  if (form == "jpeg") {
    // Ended in the middle of its only picture: nothing read, nothing wrong.
    // The picture's decoding gave up as the signal came, its read returned
    // at once: no reading thread had to be let go, nor waited for as long
    // as a let-go waits.
    EXPECT_EQ(out.rfind("frames: 0 read", 0), 0u) << out;
    EXPECT_EQ(fileText(home.file("letgo.txt")), "0");
    EXPECT_LT(std::atol(fileText(home.file("took.txt")).c_str()), 800);
    // Stopped before its first frame: no video of no frames, no results of
    // none.
    EXPECT_FALSE(platform::fileExists(home.file("annotated.mp4")));
    EXPECT_FALSE(platform::fileExists(home.file("results.csv")));
    return;
  }
  if (form == "replay") {
    const std::string text = fileText(home.file("results.csv"));
    EXPECT_EQ(text.back(), '\n');
    const long rows = std::count(text.begin(), text.end(), '\n') - 1;
    EXPECT_NE(out.find(std::to_string(rows) + " analysed"), std::string::npos) << out;
    // Named whole: nothing is left under a temporary name.
    std::vector<std::string> names;
    platform::listFolder(home.path(), names);
    for (const std::string& name : names) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
    return;
  }
  std::vector<std::string> pictures;
  platform::listFolder(home.file("pictures"), pictures);
  EXPECT_FALSE(pictures.empty());
  for (const std::string& name : pictures) {
    SCOPED_TRACE(name);
    EXPECT_EQ(name.rfind("drive-", 0), 0u);
    EXPECT_FALSE(cv::imread(home.file("pictures/" + name)).empty());
  }
}

// Closing the terminal a drive was started from (SIGHUP), Ctrl-\ (SIGQUIT),
// Ctrl-C (SIGINT) and SIGTERM each end a drive as closing its window does,
// never the process at once, and soon: a window drive on an input that
// would run for a minute more ends within seconds. The drive exits 0.
TEST(DriveCommand, EachTerminationSignalEndsTheDriveKeepingWhatItMade) {
  for (const char* form : {"window", "headless"})
    for (int signal : {SIGHUP, SIGQUIT, SIGTERM, SIGINT}) expectOneWholeEnding({form, signal});
}

// A signal that comes while the input of a drive (in a window or headless)
// or a replay opens (a video's streams being probed, here a frame that is
// slow to decode) ends it before it began, as one that came earlier does:
// one line, exit 0, nothing written (no agreement, settings, drive record,
// pictures, results or video). Each signal the commands catch, in a window.
TEST(DriveCommand, ASignalWhileTheInputOpensEndsItInOneLineWritingNothing) {
  const SignalledRun cases[] = {
      {"opening-window", SIGTERM},   {"opening-window", SIGINT}, {"opening-window", SIGHUP},
      {"opening-window", SIGQUIT},   {"opening-headless", SIGINT}, {"opening-replay", SIGHUP},
  };
  for (const SignalledRun& c : cases) expectOneWholeEnding(c);
}

// Once an ending has begun, no further signal cuts it short, whether it
// comes while the drive or replay ends or once it has ended, with its
// summary and exit still to come, and whether it is another signal or the
// same again (a second Ctrl-C): it ends once, whole, with the exit of the
// first signal's ending.
TEST(DriveCommand, ASecondSignalNeverCutsTheEndingShort) {
  const SignalledRun cases[] = {
      {"headless", SIGTERM, SIGHUP, 50}, {"headless", SIGTERM, SIGHUP, -1},
      {"headless", SIGINT, SIGINT, 0},   {"window", SIGTERM, SIGHUP, 50},
      {"window", SIGINT, SIGQUIT, -1},   {"replay", SIGTERM, SIGHUP, 50},
      {"replay", SIGHUP, SIGTERM, -1},  {"jpeg", SIGTERM, SIGHUP, 50},
      {"headless", SIGINT, SIGINT, 200}, {"replay", SIGINT, SIGINT, 200},
  };
  for (const SignalledRun& c : cases) expectOneWholeEnding(c);
}

TEST(DriveCommand, QtsOwnLinesGoToTheDebugLogNotTheTerminal) {
  FreshHome home;
  ASSERT_TRUE(home.ok());
  // Without a runtime folder Qt guesses one and says so: a library's line.
  ::unsetenv("XDG_RUNTIME_DIR");
  std::vector<std::string> logged;
  platform::setDebugLogging(true);
  platform::setLogSink([&logged](const std::string& line) { logged.push_back(line); });
  TempFolder dir;
  const std::string terminal = dir.file("stderr.txt");
  std::fflush(stderr);
  const int saved = ::dup(2);
  const int file = ::open(terminal.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  ::dup2(file, 2);
  ::close(file);
  const DriveRun r = drive({home.picture(), "--speed", "60", "--headless"});
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  platform::setDebugLogging(false);
  platform::setLogSink([](const std::string&) {});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(fileText(terminal).find("XDG_RUNTIME_DIR"), std::string::npos) << fileText(terminal);
  bool inOurLog = false;
  for (const std::string& line : logged)
    inOurLog = inOurLog || (line.rfind("qt: ", 0) == 0 && line.find("XDG_RUNTIME_DIR") != std::string::npos);
  EXPECT_TRUE(inOurLog);
}

TEST(DriveCommand, UnreadableInputFails) {
  const DriveRun r = drive({"/nonexistent/drive.mp4", "--headless"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("velmora drive: "), std::string::npos);
}

}  // namespace
}  // namespace velmora
