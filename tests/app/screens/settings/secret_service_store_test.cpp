// The account password in the desktop's keyring: the Secret Service client
// against a small keyring on a private session bus (store, look up,
// replace, remove; a locked, dismissing or absent keyring; two writes of
// one key answered newest first), the move of an old clear-text file into
// it at start-up, and the settings screen end to end, after which no file
// under the settings folder holds the password.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "WendroSettings/wendro_settings.h"
#include "app/screens/app_delegate.h"
#include "app/screens/settings/settings_view_controller.h"
#include "fake_secret_service.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/secret_store.h"
#include "platform/settings_store.h"
#include "platform/sound_player.h"
#include "tests/app/screens/music/test_mpris_player.h"
#include "tests/app/screens/screen_test_support.h"
#include "tests/platform/temp_folder.h"

namespace {

const char* const kPasswordKey = "AccountPassword";

// Every file under `folder` (at any depth) whose bytes hold `text`.
std::vector<std::string> filesHolding(const std::string& folder, const std::string& text) {
  std::vector<std::string> out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file() && fileText(entry.path().string()).find(text) != std::string::npos)
      out.push_back(entry.path().string());
  return out;
}

// The calls below ask without waiting, as the app does, and run the event
// loop until the answer (what they answer is kept apart from this frame, so
// an answer later than the wait finds nothing gone).

std::optional<std::string> lookedUp(platform::SecretStore& store, const std::string& key,
                                    bool* answered = nullptr) {
  auto answer = std::make_shared<std::optional<std::pair<bool, std::optional<std::string>>>>();
  store.lookupLater(key, [answer](bool ok, std::optional<std::string> secret) {
    *answer = std::make_pair(ok, std::move(secret));
  });
  EXPECT_TRUE(spinUntil([&] { return answer->has_value(); }));
  if (answered) *answered = answer->has_value() && (*answer)->first;
  return answer->has_value() ? (*answer)->second : std::nullopt;
}

// What a write answers: kept (or removed) where it outlives this run.
bool written(const std::function<void(platform::SecretStore::StoreDone)>& write) {
  auto kept = std::make_shared<std::optional<bool>>();
  write([kept](bool k) { *kept = k; });
  EXPECT_TRUE(spinUntil([&] { return kept->has_value(); }));
  return kept->value_or(false);
}

bool stored(platform::SecretStore& store, const std::string& key, const std::string& secret) {
  return written([&](platform::SecretStore::StoreDone done) { store.storeLater(key, secret, done); });
}

bool removed(platform::SecretStore& store, const std::string& key) {
  return written([&](platform::SecretStore::StoreDone done) { store.removeLater(key, done); });
}

// Runs the start-up move of an old clear file and waits for its end. True
// when the file went.
bool adopted(platform::KeyringOrThisRun& store, const std::string& path) {
  std::optional<bool> removed;
  store.adoptOldClearFile(path, [&](bool r) { removed = r; });
  EXPECT_TRUE(spinUntil([&] { return removed.has_value(); }));
  return removed.value_or(false);
}

void writeClearSecrets(const std::string& path, const std::string& password) {
  platform::SettingsStore old(path);
  old.setString(kPasswordKey, password);
  ASSERT_TRUE(old.synchronize());
}

class Keyring : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setLogSink([this](const std::string& line) { log.push_back(line); });
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-run-session (package dbus) started no bus";
    ASSERT_FALSE(dir.path().empty());
  }
  void TearDown() override { platform::setLogSink({}); }

  // The keyring on the bus; every test that wants one starts it first.
  FakeSecretService& startKeyring() {
    service = std::make_unique<FakeSecretService>(bus.address());
    EXPECT_TRUE(service->registered());
    return *service;
  }
  std::unique_ptr<platform::SecretStore> client() {
    return platform::makeSecretServiceStore(bus.address().toStdString());
  }
  int callsOf(const QString& call) const {
    const QStringList calls = service->state().calls;
    return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                          [&](const QString& c) { return c.startsWith(call); }));
  }
  std::optional<QByteArray> heldByKeyring(const QString& key) const {
    for (const FakeSecretService::Item& i : service->state().items)
      if (i.attributes.value("key") == key) return i.secret;
    return std::nullopt;
  }

  PrivateSessionBus bus;
  TempFolder dir;
  std::vector<std::string> log;
  std::unique_ptr<FakeSecretService> service;
};

TEST_F(Keyring, StoresLooksUpReplacesAndRemovesOneItemPerKey) {
  FakeSecretService& keyring = startKeyring();
  auto store = client();
  bool answered = false;
  EXPECT_EQ(lookedUp(*store, kPasswordKey, &answered), std::nullopt);
  EXPECT_TRUE(answered);

  ASSERT_TRUE(stored(*store, kPasswordKey, "first"));
  ASSERT_EQ(keyring.state().items.size(), 1u);
  const FakeSecretService::Item item = keyring.state().items[0];
  EXPECT_EQ(item.attributes.value("application"), "velmora");
  EXPECT_EQ(item.attributes.value("key"), kPasswordKey);
  EXPECT_EQ(item.secret, "first");
  EXPECT_EQ(lookedUp(*store, kPasswordKey), "first");

  // Storing again replaces the item; another key is an item of its own.
  ASSERT_TRUE(stored(*store, kPasswordKey, "second"));
  ASSERT_TRUE(stored(*store, "AccountToken", "t0ken"));
  EXPECT_EQ(keyring.state().items.size(), 2u);
  EXPECT_EQ(heldByKeyring(kPasswordKey), "second");
  EXPECT_EQ(lookedUp(*store, kPasswordKey), "second");
  EXPECT_EQ(lookedUp(*store, "AccountToken"), "t0ken");

  EXPECT_TRUE(removed(*store, kPasswordKey));
  EXPECT_EQ(heldByKeyring(kPasswordKey), std::nullopt);
  EXPECT_EQ(lookedUp(*store, kPasswordKey, &answered), std::nullopt);
  EXPECT_TRUE(answered);
  EXPECT_EQ(heldByKeyring("AccountToken"), "t0ken");
  EXPECT_TRUE(removed(*store, kPasswordKey));  // nothing left: still a success

  // Every session was a plain one, and each was closed again.
  EXPECT_GT(callsOf("Service.OpenSession"), 0);
  EXPECT_EQ(callsOf("Service.OpenSession plain"), callsOf("Service.OpenSession"));
  EXPECT_EQ(callsOf("Session.Close"), callsOf("Service.OpenSession"));
}

TEST_F(Keyring, ALockedKeyringIsUnlockedThroughItsPrompt) {
  FakeSecretService& keyring = startKeyring();
  auto store = client();
  ASSERT_TRUE(stored(*store, kPasswordKey, "before"));
  struct Case {
    const char* what;
    std::function<bool(platform::SecretStore&)> act;
  };
  const Case cases[] = {
      {"look up", [](platform::SecretStore& s) { return lookedUp(s, kPasswordKey) == "before"; }},
      {"store", [](platform::SecretStore& s) { return stored(s, kPasswordKey, "before"); }},
      {"remove", [](platform::SecretStore& s) { return removed(s, kPasswordKey); }},
  };
  for (const Case& c : cases) {
    keyring.setLocked(true);
    const int prompts = callsOf("Prompt.Prompt");
    EXPECT_TRUE(c.act(*store)) << c.what;
    EXPECT_EQ(callsOf("Prompt.Prompt"), prompts + 1) << c.what;
    EXPECT_FALSE(keyring.state().locked) << c.what;
  }
  EXPECT_EQ(heldByKeyring(kPasswordKey), std::nullopt);
}

TEST_F(Keyring, APromptThatUnlocksNothingKeepsAndRemovesNothing) {
  FakeSecretService& keyring = startKeyring();
  auto store = client();
  ASSERT_TRUE(stored(*store, kPasswordKey, "kept"));
  for (const bool dismissed : {true, false}) {
    SCOPED_TRACE(dismissed ? "dismissed" : "done, but still locked");
    keyring.setLocked(true);
    keyring.setDismissPrompts(dismissed);
    keyring.setPromptsUnlockNothing(!dismissed);
    bool answered = true;
    EXPECT_EQ(lookedUp(*store, kPasswordKey, &answered), std::nullopt);
    EXPECT_FALSE(answered);
    EXPECT_FALSE(stored(*store, kPasswordKey, "new"));
    EXPECT_FALSE(removed(*store, kPasswordKey));
    EXPECT_EQ(heldByKeyring(kPasswordKey), "kept");
  }
}

TEST_F(Keyring, WithoutADefaultCollectionOneIsMade) {
  FakeSecretService& keyring = startKeyring();
  keyring.setHasDefault(false);
  auto store = client();
  EXPECT_TRUE(stored(*store, kPasswordKey, "made"));
  EXPECT_EQ(callsOf("Service.CreateCollection"), 1);
  EXPECT_EQ(heldByKeyring(kPasswordKey), "made");
}

TEST_F(Keyring, WhereNoneAnswersSecretsAreKeptForThisRunAndSaidOnce) {
  // The bus is there, the keyring is not.
  platform::KeyringOrThisRun store(client());
  EXPECT_FALSE(stored(store, kPasswordKey, "hunter2"));
  EXPECT_EQ(lookedUp(store, kPasswordKey), "hunter2");
  EXPECT_FALSE(stored(store, kPasswordKey, "hunter3"));
  EXPECT_EQ(lookedUp(store, kPasswordKey), "hunter3");
  const auto notices = std::count_if(log.begin(), log.end(), [](const std::string& l) {
    return l.find("kept for this run only") != std::string::npos;
  });
  EXPECT_EQ(notices, 1);
  for (const std::string& line : log) EXPECT_EQ(line.find("hunter"), std::string::npos) << line;
  EXPECT_TRUE(filesHolding(dir.path(), "hunter").empty());

  // The raw client tells the same: nothing answered.
  auto raw = client();
  bool answered = true;
  lookedUp(*raw, kPasswordKey, &answered);
  EXPECT_FALSE(answered);
  EXPECT_FALSE(removed(*raw, kPasswordKey));
}

TEST_F(Keyring, AnswersOfOtherTypesAreNoAnswer) {
  using OtherTypes = FakeSecretService::State::OtherTypes;
  FakeSecretService& keyring = startKeyring();
  auto store = client();
  ASSERT_TRUE(stored(*store, kPasswordKey, "hunter2"));
  for (const OtherTypes types : {OtherTypes::FoundAsNumbers, OtherTypes::SecretAsNumbers}) {
    SCOPED_TRACE(static_cast<int>(types));
    keyring.setOtherTypes(types);
    bool answered = true;
    EXPECT_EQ(lookedUp(*store, kPasswordKey, &answered), std::nullopt);
    EXPECT_FALSE(answered);
  }
}

TEST_F(Keyring, AKeyringThatComesLaterTakesOverFromThisRunsMemory) {
  platform::KeyringOrThisRun store(client());
  EXPECT_FALSE(stored(store, kPasswordKey, "early"));
  startKeyring();
  EXPECT_TRUE(stored(store, kPasswordKey, "later"));
  EXPECT_EQ(heldByKeyring(kPasswordKey), "later");
  EXPECT_EQ(lookedUp(store, kPasswordKey), "later");
  EXPECT_TRUE(removed(store, kPasswordKey));
  EXPECT_EQ(heldByKeyring(kPasswordKey), std::nullopt);
  bool answered = false;
  EXPECT_EQ(lookedUp(store, kPasswordKey, &answered), std::nullopt);
  EXPECT_TRUE(answered);
}

TEST_F(Keyring, TwoWritesOfOneKeyAnsweredNewestFirstLeaveTheNewer) {
  startKeyring();
  platform::KeyringOrThisRun store(client());
  // Both writes are with the keyring before it answers either, and it
  // answers the newer first: the older, on its way behind it, must not
  // follow it into the keyring.
  service->setHoldCalls(true);
  std::vector<std::string> answered;
  for (const std::string value : {"older", "newer"})
    store.storeLater(kPasswordKey, value, [&answered, value](bool kept) {
      answered.push_back(value + (kept ? " kept" : " not sent"));
    });
  ASSERT_TRUE(spinUntil([&] { return service->state().held == 2; }));
  service->answerHeldCalls(/*newestFirst=*/true);
  ASSERT_TRUE(spinUntil([&] { return answered.size() == 2; }));
  std::sort(answered.begin(), answered.end());
  EXPECT_EQ(answered, (std::vector<std::string>{"newer kept", "older not sent"}));
  EXPECT_EQ(heldByKeyring(kPasswordKey), "newer");
  EXPECT_EQ(callsOf("Collection.CreateItem"), 1);
  EXPECT_EQ(lookedUp(store, kPasswordKey), "newer");
  EXPECT_TRUE(log.empty());
}

// ---- the move of an old clear-text file ----

TEST_F(Keyring, AnOldClearFileMovesIntoTheKeyringAndIsThenRemoved) {
  startKeyring();
  const std::string old = dir.file("secure-settings.plist");
  writeClearSecrets(old, "hunter2");
  platform::KeyringOrThisRun store(client());
  EXPECT_TRUE(adopted(store, old));
  EXPECT_EQ(heldByKeyring(kPasswordKey), "hunter2");
  EXPECT_FALSE(platform::fileExists(old));
  // A later start finds nothing to move.
  EXPECT_TRUE(adopted(store, old));
}

TEST_F(Keyring, ADamagedOldFileIsNoLongerWhereTheSecretsWere) {
  startKeyring();
  const std::string old = dir.file("secure-settings.plist");
  dir.writeText("secure-settings.plist", "<plist><dict><key>Account");
  platform::KeyringOrThisRun store(client());
  // The store moved it aside when it could not read it: nothing to keep.
  EXPECT_TRUE(adopted(store, old));
  EXPECT_FALSE(platform::fileExists(old));
  EXPECT_TRUE(service->state().items.empty());
}

TEST_F(Keyring, AnOldClearFileStaysUntilTheKeyringHasIt) {
  const std::string old = dir.file("secure-settings.plist");
  writeClearSecrets(old, "hunter2");
  const std::string before = fileText(old);
  struct Case {
    const char* what;
    bool keyring;  // a keyring on the bus, locked and dismissing its prompt
  };
  for (const Case c : {Case{"no keyring", false}, Case{"prompt dismissed", true}}) {
    if (c.keyring) {
      startKeyring();
      service->setLocked(true);
      service->setDismissPrompts(true);
    }
    platform::KeyringOrThisRun store(client());
    EXPECT_FALSE(adopted(store, old)) << c.what;
    EXPECT_EQ(fileText(old), before) << c.what;
    // Still shown in this run.
    EXPECT_EQ(lookedUp(store, kPasswordKey), "hunter2") << c.what;
  }
}

TEST_F(Keyring, AnOldClearFileThatStaysCannotBringBackAChangedSecret) {
  const std::string old = dir.file("secure-settings.plist");
  struct Case {
    const char* what;
    bool keyringLater;  // the keyring answers after the start, not at it
    bool removed;       // the secret is removed rather than changed
  };
  for (const Case c : {Case{"changed, no keyring", false, false},
                       Case{"changed, keyring unlocked later", true, false},
                       Case{"removed, no keyring", false, true}}) {
    SCOPED_TRACE(c.what);
    service.reset();
    writeClearSecrets(old, "hunter2");
    {
      platform::KeyringOrThisRun store(client());
      EXPECT_FALSE(adopted(store, old));
      EXPECT_EQ(lookedUp(store, kPasswordKey), "hunter2");
      if (c.keyringLater) startKeyring();
      if (c.removed)
        removed(store, kPasswordKey);
      else
        stored(store, kPasswordKey, "changed");
      // The file loses the stale copy and gains nothing in the clear.
      EXPECT_TRUE(filesHolding(dir.path(), "hunter2").empty());
      EXPECT_TRUE(filesHolding(dir.path(), "changed").empty());
    }
    // The next start finds nothing old to move over the newer value.
    platform::KeyringOrThisRun next(client());
    EXPECT_TRUE(adopted(next, old));
    const std::optional<std::string> expected =
        c.keyringLater ? std::optional<std::string>("changed") : std::nullopt;
    EXPECT_EQ(lookedUp(next, kPasswordKey), expected);
  }
}

TEST_F(Keyring, StartUpMovesTheFileBesideTheSettingsFile) {
  startKeyring();
  const std::string settings = dir.file("settings.plist");
  platform::SettingsStore::setStandardPath(settings);
  writeClearSecrets(secureSettingsPathFor(settings), "hunter2");
  AppServices s;
  s.secrets = std::make_unique<platform::KeyringOrThisRun>(client());
  AppDelegate app(std::move(s), ServiceKeys());
  app.didFinishLaunching();
  platform::SettingsStore::setStandardPath("");
  EXPECT_TRUE(spinUntil([&] { return filesHolding(dir.path(), "hunter2").empty(); }));
  EXPECT_EQ(heldByKeyring(kPasswordKey), "hunter2");
}

// ---- the settings screen ----

TEST_F(Keyring, TheSettingsScreenKeepsThePasswordInTheKeyringAndInNoFile) {
  startKeyring();
  auto keyring = [&]() -> FakeSecretService& { return *service; };
  platform::setDocumentsFolder(dir.path());
  dir.writeText("datafile.dat", "Agreed");
  platform::SettingsStore defaults(dir.file("settings.plist"));
  AppServices s;
  s.secrets = std::make_unique<platform::KeyringOrThisRun>(client());
  AppDelegate app(std::move(s), ServiceKeys());
  platform::RecordingSoundPlayer sounds;
  auto open = [&] {
    SettingsServices services;
    services.defaults = &defaults;
    services.sounds = &sounds;
    services.app = &app;
    auto screen = std::make_unique<SettingsViewController>(services, VirtualScreen::tall());
    screen->loadViewIfNeeded();
    // As a person would, wait for the field to show what the keyring holds.
    EXPECT_TRUE(spinUntil([&] { return !screen->settings()->isAwaitingSecrets(); }));
    return screen;
  };
  auto typePassword = [&](const QString& text) {
    auto screen = open();
    auto* password = qobject_cast<QLineEdit*>(screen->settings()->widgetForKey(kPasswordKey));
    ASSERT_NE(password, nullptr);
    password->setText(text);
    emit password->editingFinished();
    screen->donSettingSelected();
  };
  // The keyring is locked: the save has it unlocked by its prompt, after
  // Done (which does not wait for it).
  keyring().setLocked(true);
  typePassword("hunter2");
  EXPECT_TRUE(spinUntil([&] { return heldByKeyring(kPasswordKey) == "hunter2"; }));
  EXPECT_EQ(callsOf("Prompt.Prompt"), 1);
  EXPECT_TRUE(filesHolding(dir.path(), "hunter2").empty());
  {
    // Shown from the keyring when the screen opens again.
    auto screen = open();
    EXPECT_EQ(qobject_cast<QLineEdit*>(screen->settings()->widgetForKey(kPasswordKey))->text(),
              "hunter2");
  }
  // An emptied field leaves nothing in the keyring.
  typePassword(QString());
  EXPECT_TRUE(spinUntil([&] { return heldByKeyring(kPasswordKey) == std::nullopt; }));
  platform::setDocumentsFolder("");
}

// ---- a keyring that answers late, or never ----

// A settings screen over a keyring that holds "hunter2" and, from the
// moment the screen opens, takes calls without answering them.
class SlowKeyring : public Keyring {
 protected:
  void SetUp() override {
    Keyring::SetUp();
    startKeyring();
    ASSERT_TRUE(stored(*client(), kPasswordKey, "hunter2"));
    AppServices s;
    s.secrets = std::make_unique<platform::KeyringOrThisRun>(client());
    app = std::make_unique<AppDelegate>(std::move(s), ServiceKeys());
    defaults = std::make_unique<platform::SettingsStore>(dir.file("settings.plist"));
    service->setHoldCalls(true);
  }
  void TearDown() override {
    app.reset();
    Keyring::TearDown();
  }
  std::unique_ptr<SettingsViewController> open() {
    SettingsServices services;
    services.defaults = defaults.get();
    services.sounds = &sounds;
    services.app = app.get();
    auto screen = std::make_unique<SettingsViewController>(services, VirtualScreen::tall());
    screen->loadViewIfNeeded();
    return screen;
  }
  static QLineEdit* password(SettingsViewController* screen) {
    return qobject_cast<QLineEdit*>(screen->settings()->widgetForKey(kPasswordKey));
  }
  // The screen is open and its question is with the keyring, unanswered;
  // the screen's thread goes on running its event loop meanwhile.
  void expectOpenWhileTheKeyringIsAsked(SettingsViewController* screen) {
    EXPECT_TRUE(spinUntil([&] { return service->state().held > 0; }));
    EXPECT_TRUE(screen->settings()->isAwaitingSecrets());
    EXPECT_EQ(password(screen)->text(), "");
    bool ticked = false;
    QTimer::singleShot(0, [&] { ticked = true; });
    EXPECT_TRUE(spinUntil([&] { return ticked; }));
    EXPECT_TRUE(screen->settings()->isAwaitingSecrets());
  }

  std::unique_ptr<AppDelegate> app;
  std::unique_ptr<platform::SettingsStore> defaults;
  platform::RecordingSoundPlayer sounds;
};

TEST_F(SlowKeyring, TheScreenOpensAtOnceAndShowsThePasswordWhenTheKeyringAnswers) {
  {
    // Closed before any answer: the late answer finds nobody to tell.
    auto screen = open();
    expectOpenWhileTheKeyringIsAsked(screen.get());
    screen->donSettingSelected();
  }
  auto screen = open();
  expectOpenWhileTheKeyringIsAsked(screen.get());
  service->answerHeldCalls();
  EXPECT_TRUE(spinUntil([&] { return password(screen.get())->text() == "hunter2"; }));
  EXPECT_FALSE(screen->settings()->isAwaitingSecrets());
}

TEST_F(SlowKeyring, AChangeMadeBeforeTheAnswerIsNotUndoneByIt) {
  const struct {
    const char* what;
    const char* typed;     // typed into the password field, or nothing
    const char* expected;  // shown, and held by the keyring after Done
  } cases[] = {
      {"the password typed", "typed", "typed"},
      // A save of the other rows leaves the password, not yet shown, alone.
      {"another row changed", nullptr, "hunter2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    service->answerHeldCalls();
    ASSERT_TRUE(stored(*client(), kPasswordKey, "hunter2"));
    service->setHoldCalls(true);
    auto screen = open();
    expectOpenWhileTheKeyringIsAsked(screen.get());
    QLineEdit* field = password(screen.get());
    if (c.typed)
      QTest::keyClicks(field, c.typed);  // still being typed when the answer comes
    else
      screen->settings()->switchAction();
    service->answerHeldCalls();
    EXPECT_TRUE(spinUntil([&] { return !screen->settings()->isAwaitingSecrets(); }));
    EXPECT_EQ(field->text(), c.expected);
    if (c.typed) emit field->editingFinished();
    screen->donSettingSelected();
    EXPECT_TRUE(spinUntil([&] { return heldByKeyring(kPasswordKey) == c.expected; }));
    // What the app's store shows now: a save that had written the field
    // still unshown would have emptied it at once.
    std::optional<std::string> shown;
    app->services().secrets->lookupLater(
        kPasswordKey, [&](bool, std::optional<std::string> s) { shown = s.value_or("(none)"); });
    EXPECT_TRUE(spinUntil([&] { return shown.has_value(); }));
    EXPECT_EQ(shown, c.expected);
  }
}

TEST_F(SlowKeyring, DoneDoesNotWaitForTheKeyringToKeepAChangedPassword) {
  auto screen = open();
  expectOpenWhileTheKeyringIsAsked(screen.get());
  QLineEdit* field = password(screen.get());
  QTest::keyClicks(field, "newer");
  emit field->editingFinished();
  screen->donSettingSelected();
  // Done is back while the keyring holds every call: it neither waited for
  // the answer nor gave up on it.
  EXPECT_GT(service->state().held, 0);
  EXPECT_EQ(heldByKeyring(kPasswordKey), "hunter2");
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) {
              return l.find("kept for this run only") != std::string::npos;
            }), 0);
  screen.reset();
  // Opened again meanwhile, the screen shows what was typed.
  auto again = open();
  EXPECT_FALSE(again->settings()->isAwaitingSecrets());
  EXPECT_EQ(password(again.get())->text(), "newer");

  service->answerHeldCalls();
  EXPECT_TRUE(spinUntil([&] { return heldByKeyring(kPasswordKey) == "newer"; }));
  for (const std::string& line : log) EXPECT_EQ(line.find("newer"), std::string::npos) << line;
}

TEST_F(SlowKeyring, StartUpDoesNotWaitToMoveAnOldClearFile) {
  const std::string settings = dir.file("settings.plist");
  const std::string old = secureSettingsPathFor(settings);
  const struct {
    const char* what;
    bool promptNeverEnds;  // else the keyring answers, late
  } cases[] = {{"the keyring answers late", false}, {"the keyring's prompt is never answered", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    service->answerHeldCalls();
    ASSERT_TRUE(removed(*client(), kPasswordKey));
    service->setLocked(c.promptNeverEnds);
    service->setPromptsNeverEnd(c.promptNeverEnds);
    service->setHoldCalls(!c.promptNeverEnds);
    writeClearSecrets(old, "hunter3");
    platform::SettingsStore::setStandardPath(settings);
    AppServices s;
    s.secrets = std::make_unique<platform::KeyringOrThisRun>(client());
    AppDelegate starting(std::move(s), ServiceKeys());
    starting.didFinishLaunching();
    platform::SettingsStore::setStandardPath("");
    // Launching is over while the keyring has not taken the value: the
    // file is still there, and the value is shown in this run meanwhile.
    EXPECT_TRUE(spinUntil([&] {
      return service->state().held > 0 || callsOf("Prompt.Prompt") > 0;
    }));
    EXPECT_TRUE(platform::fileExists(old));
    std::optional<std::string> shown;
    starting.services().secrets->lookupLater(
        kPasswordKey, [&](bool, std::optional<std::string> s) { shown = s; });
    EXPECT_EQ(shown, "hunter3");
    if (c.promptNeverEnds) {
      EXPECT_EQ(heldByKeyring(kPasswordKey), std::nullopt);
      EXPECT_TRUE(platform::fileExists(old));
    } else {
      service->answerHeldCalls();
      EXPECT_TRUE(spinUntil([&] { return !platform::fileExists(old); }));
      EXPECT_EQ(heldByKeyring(kPasswordKey), "hunter3");
    }
    platform::removeFile(old);
  }
}

}  // namespace
