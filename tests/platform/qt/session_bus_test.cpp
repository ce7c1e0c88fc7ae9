// The desktop's session bus, connected once per process off the main
// thread: a bus that takes connections and never answers is given up on
// within its time and said once, and the screen-saver hold, the
// notifications, the keyring and the music player go on without it while
// the main thread keeps running. The bus's address in its several forms.

#include "platform/qt/session_bus.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop_notifier.h"
#include "platform/log.h"
#include "platform/music_player.h"
#include "platform/screen_saver.h"
#include "platform/secret_store.h"
#include "tests/platform/qt/half_bus.h"
#include "tests/platform/qt/private_session_bus.h"
#include "tests/platform/qt/spin_until.h"
#include "tests/platform/qt/test_child.h"
#include "tests/platform/qt/wedged_bus.h"
#include "tests/platform/temp_folder.h"

namespace {

const char* const kGivenUp = "The desktop does not answer on its session bus";

long linesWith(const std::vector<std::string>& log, const std::string& text) {
  return std::count_if(log.begin(), log.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// The environment's bus is the app's: the child runs with a bus that does
// not answer, in each way such a bus is named or fails. A main thread
// that waited for the bus (Qt's connect gives up after 25 s), or a probe
// that took its time per entry, would keep the child past its deadline; a
// half-made connection let go of carelessly aborts the child as it ends,
// its temporary folders left behind.
TEST(SessionBus, ABusThatDoesNotAnswerHoldsNothingUpAndIsSaidOnce) {
  if (!inTestChild()) {
    // A folder name with a character the address must escape.
    WedgedBus wedged(WedgedBus::Kind::Path, "run,time"), first, second, third;
    HalfBus noHello(HalfBus::Kind::NeverAnswersHello);
    ASSERT_FALSE(wedged.address().empty());
    ASSERT_FALSE(noHello.address().empty());
    std::string escaped = "unix:path=" + wedged.folder() + "/bus";
    escaped.replace(escaped.find(','), 1, "%2C");
    // As the app writes it when it finds the socket itself.
    std::string found = escaped;
    found.replace(found.find("%2C"), 3, "%2c");
    const std::string inRuntimeFolder = "XDG_RUNTIME_DIR=" + wedged.folder();
    const std::string sleeper = "unixexec:path=/bin/sleep,argv0=sleep,argv1=100";
    const std::string three = first.address() + ";" + second.address() + ";" + third.address();
    const struct {
      const char* name;
      std::vector<std::string> env;
      std::string said;  // why, in the line that says the bus was given up on
      bool onTheWedgedOne;
    } cases[] = {
        {"named-by-the-environment", {"DBUS_SESSION_BUS_ADDRESS=" + escaped},
         escaped + ": no answer in time", true},
        {"the-runtime-folders", {"DBUS_SESSION_BUS_ADDRESS=", inRuntimeFolder},
         found + ": no answer in time", true},
        {"the-runtime-folders-by-name",
         {"DBUS_SESSION_BUS_ADDRESS=unix:runtime=yes", inRuntimeFolder},
         "unix:runtime=yes: no answer in time", true},
        {"autolaunch-finds-the-runtime-folders",
         {"DBUS_SESSION_BUS_ADDRESS=autolaunch:", inRuntimeFolder},
         "autolaunch:: no answer in time", true},
        {"never-answers-hello", {"DBUS_SESSION_BUS_ADDRESS=" + noHello.address()},
         noHello.address() + ": let in, but no answer to Hello in time", false},
        {"a-program-that-never-answers", {"DBUS_SESSION_BUS_ADDRESS=" + sleeper},
         sleeper + ": no answer in time", false},
        {"three-wedged-entries", {"DBUS_SESSION_BUS_ADDRESS=" + three},
         first.address() + ": no answer in time; " + second.address() + ": no answer in time; " +
             third.address() + ": no answer in time",
         false},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      TempFolder temporary;  // the child's own temporary folder
      QStringList env{QString::fromStdString("VELMORA_TEST_BUS_SAID=(" + c.said + ")"),
                      QString::fromStdString("TMPDIR=" + temporary.path())};
      for (const std::string& e : c.env) env << QString::fromStdString(e);
      const int before = wedged.connectionsMade();
      runThisTestInChild(env, 8000);
      // One connection for all of them.
      EXPECT_EQ(wedged.connectionsMade() - before, c.onTheWedgedOne ? 1 : 0);
      // Removed as the child ended (Qt's own runtime folder may stay).
      for (const std::string& left : temporary.names())
        EXPECT_NE(left.rfind("velmora-test-", 0), 0u) << left;
    }
    return;
  }
  // Kept to the end of the process, removed only when it ends normally.
  static TempFolder kept;
  ASSERT_FALSE(kept.path().empty());
  std::vector<std::string> log;
  platform::setLogSink([&](const std::string& line) { log.push_back(line); });

  std::optional<bool> keyringAnswered, shown;
  // Set before anything is asked: it fires while the bus is still being
  // waited for, so the main thread went on meanwhile.
  bool ranMeanwhile = false;
  QTimer::singleShot(0, [&] { ranMeanwhile = !keyringAnswered && !shown; });

  std::unique_ptr<platform::ScreenSaverInhibitor> saver = platform::makeDBusScreenSaverInhibitor();
  EXPECT_TRUE(saver->inhibit("driving screen"));  // asked for
  std::unique_ptr<platform::SecretStore> keyring = platform::makeSecretServiceStore();
  keyring->lookupLater("AccountPassword",
                       [&](bool answered, std::optional<std::string>) { keyringAnswered = answered; });
  std::unique_ptr<platform::DesktopNotifier> notifier = platform::makeDBusNotifier();
  notifier->notify("Velmora", "protection is off", {}, [&](bool s) { shown = s; });
  std::unique_ptr<platform::MusicPlayer> music = platform::makeMprisMusicPlayer("");

  ASSERT_TRUE(spinUntil([&] { return keyringAnswered && shown && !saver->inhibited(); }));
  EXPECT_TRUE(ranMeanwhile);
  EXPECT_FALSE(*keyringAnswered);
  EXPECT_FALSE(*shown);
  EXPECT_FALSE(music->available());
  // Asked again, the screen saver says at once that it holds nothing.
  EXPECT_FALSE(saver->inhibit("driving screen"));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(linesWith(log, kGivenUp), 1);
  EXPECT_EQ(linesWith(log, std::getenv("VELMORA_TEST_BUS_SAID")), 1) << log[0];
  platform::setLogSink({});
}

// Every entry of an address is asked at once, and the whole address within
// the probe's time; only an entry that answered Hello is handed to the
// bus's library. Each round makes its buses afresh: the app asks each
// address once per process.
TEST(SessionBus, EachFormOfAddressIsAskedWithinItsTime) {
  PrivateSessionBus real;
  ASSERT_FALSE(real.address().isEmpty()) << "dbus-run-session (package dbus) started no bus";
  WedgedBus path(WedgedBus::Kind::Path), abstract(WedgedBus::Kind::Abstract),
      tcp(WedgedBus::Kind::Tcp), nonceTcp(WedgedBus::Kind::Tcp), beforeTheRealOne,
      beforeAnUnknownOne, first, second, third;
  HalfBus noHello(HalfBus::Kind::NeverAnswersHello),
      garbage(HalfBus::Kind::AnswersHelloWithGarbage),
      refuses(HalfBus::Kind::AnswersHelloWithAnError),
      closes(HalfBus::Kind::ClosesBeforeLettingIn),
      anonymous(HalfBus::Kind::LetsInOnlyAnonymouslyAndNeverAnswersHello),
      noOne(HalfBus::Kind::LetsNoOneIn);
  TempFolder folder;
  folder.writeText("nonce", std::string(16, 'n'));
  const std::string answering = real.address().toStdString();
  const std::string nowhere = "unix:path=" + folder.file("nothing-here");
  const std::string unknown = "nosuch:path=/tmp";
  // Named after the round's folder, so that each round asks it afresh.
  const std::string sleeper = "unixexec:path=sleep,argv0=" + folder.path() + ",argv1=100";
  const std::string noProgram = "unixexec:path=" + folder.file("no-such-program");
  // A program that carries the bus over its input and output, as one
  // reaching a bus on another machine does.
  std::string bridge = "unixexec:path=systemd-stdio-bridge,argv1=";
  for (const char c : "--bus-path=" + answering) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%%%02x", static_cast<unsigned char>(c));
    bridge += std::isalnum(static_cast<unsigned char>(c)) || c == '/' ? std::string(1, c) : hex;
  }
  const std::string withNonce =
      "nonce-" + nonceTcp.address() + ",noncefile=" + folder.file("nonce");
  const std::string withoutNonce =
      "nonce-" + nonceTcp.address() + ",noncefile=" + folder.file("no-nonce");
  const struct {
    const char* name;
    std::string address;
    bool connected;
    std::string said;  // in the line that says the bus was given up on
  } cases[] = {
      {"wedged-socket-file", path.address(), false, path.address() + ": no answer in time"},
      {"wedged-abstract-name", abstract.address(), false,
       abstract.address() + ": no answer in time"},
      {"wedged-tcp-port", tcp.address(), false, tcp.address() + ": no answer in time"},
      {"wedged-tcp-port-with-a-nonce", withNonce, false, withNonce + ": no answer in time"},
      {"a-nonce-that-is-not-there", withoutNonce, false, withoutNonce + ": no nonce to read"},
      {"no-socket-there", nowhere, false, nowhere + ": No such file"},
      {"never-answers-hello", noHello.address(), false,
       noHello.address() + ": let in, but no answer to Hello in time"},
      {"answers-hello-with-garbage", garbage.address(), false,
       garbage.address() + ": answered Hello with something that is no bus message"},
      {"answers-hello-with-an-error", refuses.address(), false,
       refuses.address() + ": refused Hello"},
      {"closes-before-letting-in", closes.address(), false,
       closes.address() + ": closed the connection unanswered"},
      {"lets-in-only-anonymously-and-never-answers-hello", anonymous.address(), false,
       anonymous.address() + ": let in, but no answer to Hello in time"},
      {"lets-no-one-in", noOne.address(), false, noOne.address() + ": does not let this user in"},
      {"a-program-that-never-answers", sleeper, false, sleeper + ": no answer in time"},
      {"a-program-that-is-not-there", noProgram, false, noProgram + ": No such file"},
      {"three-wedged-entries", first.address() + ";" + second.address() + ";" + third.address(),
       false,
       "(" + first.address() + ": no answer in time; " + second.address() +
           ": no answer in time; " + third.address() + ": no answer in time)"},
      // Not a kind the probe opens: the bus's own library says no, and is
      // never handed the wedged one before it.
      {"a-transport-left-to-the-library", beforeAnUnknownOne.address() + ";" + unknown, false,
       "(" + beforeAnUnknownOne.address() + ": no answer in time; " + unknown + ": "},
      {"answering", answering, true, ""},
      {"the-answering-one-of-two", beforeTheRealOne.address() + ";" + answering, true, ""},
      {"a-program-carrying-the-bus", bridge, true, ""},
  };
  std::vector<std::string> log;
  platform::setLogSink([&](const std::string& line) { log.push_back(line); });
  // All asked at once: their waits overlap.
  QObject context;
  std::vector<std::optional<bool>> connected(std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_FALSE(cases[i].address.empty()) << cases[i].name;
    platform::SessionBus::at(cases[i].address)
        .whenReady(&context, [&, i](const QDBusConnection& b) { connected[i] = b.isConnected(); });
  }
  ASSERT_TRUE(spinUntil([&] {
    return std::all_of(connected.begin(), connected.end(), [](auto c) { return c.has_value(); });
  }));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    platform::SessionBus& bus = platform::SessionBus::at(c.address);  // the same one
    EXPECT_EQ(*connected[i], c.connected);
    EXPECT_EQ(bus.state(), c.connected ? platform::SessionBus::State::Connected
                                       : platform::SessionBus::State::GivenUp);
    if (c.connected) {
      EXPECT_FALSE(bus.connection().baseService().isEmpty());  // the bus named it
    } else {
      // Said once, with why.
      EXPECT_EQ(linesWith(log, c.said), 1);
    }
    // Known now: told at once.
    bool told = false;
    bus.whenReady(&context, [&](const QDBusConnection&) { told = true; });
    EXPECT_TRUE(told);
  }
  const long givenUp = std::count_if(std::begin(cases), std::end(cases),
                                     [](const auto& c) { return !c.connected; });
  EXPECT_EQ(linesWith(log, kGivenUp), givenUp);
  EXPECT_EQ(static_cast<long>(log.size()), givenUp);
  platform::setLogSink({});
}

}  // namespace
