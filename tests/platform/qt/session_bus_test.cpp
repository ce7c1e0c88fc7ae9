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
#include "tests/platform/qt/private_session_bus.h"
#include "tests/platform/qt/spin_until.h"
#include "tests/platform/qt/test_child.h"
#include "tests/platform/qt/wedged_bus.h"

namespace {

const char* const kGivenUp = "The desktop does not answer on its session bus";

long linesWith(const std::vector<std::string>& log, const std::string& text) {
  return std::count_if(log.begin(), log.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// The environment's bus is the app's: the child runs with it wedged, named
// by the environment's address or found in the runtime folder. A main
// thread that waited for the bus (Qt's connect gives up after 25 s) would
// keep the child past its deadline.
TEST(SessionBus, AWedgedBusHoldsNothingUpAndIsSaidOnce) {
  if (!inTestChild()) {
    for (const bool inRuntimeFolder : {false, true}) {
      SCOPED_TRACE(inRuntimeFolder ? "the runtime folder's bus" : "the environment's address");
      // A folder name with a character the address must escape.
      WedgedBus wedged(WedgedBus::Kind::Path, "run,time");
      ASSERT_FALSE(wedged.address().empty());
      std::string escaped = wedged.folder() + "/bus";
      escaped.replace(escaped.find(','), 1, "%2C");
      const QStringList env =
          inRuntimeFolder
              ? QStringList{"DBUS_SESSION_BUS_ADDRESS=",
                            QString::fromStdString("XDG_RUNTIME_DIR=" + wedged.folder())}
              : QStringList{QString::fromStdString("DBUS_SESSION_BUS_ADDRESS=unix:path=" + escaped)};
      runThisTestInChild(env, 15000);
      // One connection for all of them.
      EXPECT_EQ(wedged.connectionsMade(), 1);
    }
    return;
  }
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
  EXPECT_EQ(linesWith(log, "no answer in time"), 1);
  platform::setLogSink({});
}

TEST(SessionBus, EachFormOfAddressIsAskedWithinItsTime) {
  PrivateSessionBus real;
  ASSERT_FALSE(real.address().isEmpty()) << "dbus-run-session (package dbus) started no bus";
  WedgedBus path(WedgedBus::Kind::Path), abstract(WedgedBus::Kind::Abstract),
      tcp(WedgedBus::Kind::Tcp), beforeTheRealOne, beforeAnUnknownOne;
  const std::string answering = real.address().toStdString();
  const std::string nowhere = "unix:path=/nonexistent/velmora-bus";
  const std::string unknown = "nosuch:path=/tmp";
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
      {"no-socket-there", nowhere, false, nowhere + ": No such file"},
      // Not a kind the probe opens: the bus's own library says no, and is
      // never handed the wedged one before it.
      {"a-transport-left-to-the-library", beforeAnUnknownOne.address() + ";" + unknown, false,
       "(" + unknown + ": "},
      {"answering", answering, true, ""},
      {"the-answering-one-of-two", beforeTheRealOne.address() + ";" + answering, true, ""},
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
  EXPECT_EQ(linesWith(log, kGivenUp), 5);
  EXPECT_EQ(log.size(), 5u);
  platform::setLogSink({});
}

}  // namespace
