// The keyring-or-memory store over a keyring whose answers the test hands
// out when it chooses. The move of an old clear-text file: a newer value
// stored while the move waits is never overwritten by the old one, and the
// file goes only once nothing in it is left unkept. Writes that do not wait:
// they show at once, only the newest of a key reaches the keyring, and
// quitting before the answer says so.

#include "platform/secret_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/settings_store.h"
#include "tests/platform/temp_folder.h"

namespace {

// Keeps secrets in memory; a lookup answers at once, storeLater() and
// removeLater() answer when the test calls answer().
class LateKeyring : public platform::MemorySecretStore {
 public:
  struct Pending {
    std::string key;
    std::optional<std::string> secret;  // nothing: a removal
    StoreDone done;
    SendGate gate;
  };
  std::vector<Pending> pending;
  bool takes = true;  // else a write answers "not kept"

  void storeLater(const std::string& key, const std::string& secret, StoreDone done,
                  SendGate gate) override {
    pending.push_back({key, secret, std::move(done), std::move(gate)});
  }
  void removeLater(const std::string& key, StoreDone done, SendGate gate) override {
    pending.push_back({key, std::nullopt, std::move(done), std::move(gate)});
  }
  // In the order asked, or the newest first (an older write waits longer,
  // for a prompt say).
  void answer(bool newestFirst = false) {
    std::vector<Pending> now;
    now.swap(pending);
    if (newestFirst) std::reverse(now.begin(), now.end());
    for (Pending& p : now) {
      bool kept = false;
      auto send = [&] {
        if (!takes) return;
        if (p.secret)
          store(p.key, *p.secret);
        else
          remove(p.key);
        kept = true;
      };
      if (p.gate)
        p.gate(send);
      else
        send();
      p.done(kept);
    }
  }
  std::optional<std::string> held(const std::string& key) { return lookup(key); }
};

// What happens to the first key before the keyring answers.
enum class Meanwhile { Nothing, StoreNewer, Remove };

TEST(OldClearSecrets, MoveWithoutWaitingAndNeverOverANewerValue) {
  const struct {
    const char* what;
    bool keyringTakes;
    Meanwhile meanwhile;
    std::optional<std::string> first;  // the keyring's first key after the answer
    bool fileGone;
  } cases[] = {
      {"answered", true, Meanwhile::Nothing, "old-1", true},
      {"a newer value stored meanwhile", true, Meanwhile::StoreNewer, "newer",
       true},
      {"removed meanwhile", true, Meanwhile::Remove, std::nullopt, true},
      {"not kept", false, Meanwhile::Nothing, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    const std::string path = dir.file("secure-settings.plist");
    {
      platform::SettingsStore old(path);
      old.setString("First", "old-1");
      old.setString("Second", "old-2");
      ASSERT_TRUE(old.synchronize());
    }
    auto late = std::make_unique<LateKeyring>();
    LateKeyring& keyring = *late;
    keyring.takes = c.keyringTakes;
    platform::KeyringOrThisRun store(std::move(late));
    std::optional<bool> removed;
    store.adoptOldClearFile(path, [&](bool r) { removed = r; });

    // Nothing waited for the keyring; the old values are shown meanwhile.
    EXPECT_FALSE(removed.has_value());
    EXPECT_EQ(keyring.pending.size(), 2u);
    EXPECT_TRUE(platform::fileExists(path));
    std::optional<std::string> shown;
    store.lookupLater("Second", [&](bool, std::optional<std::string> s) { shown = s; });
    EXPECT_EQ(shown, "old-2");

    // Asked of the keyring after the old value: answered in the order asked.
    if (c.meanwhile == Meanwhile::StoreNewer) store.storeLater("First", "newer", {});
    if (c.meanwhile == Meanwhile::Remove) store.removeLater("First", {});
    keyring.answer();

    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(*removed, c.fileGone);
    EXPECT_EQ(platform::fileExists(path), !c.fileGone);
    EXPECT_EQ(keyring.held("First"), c.first);
    // Whatever the keyring did not take is still shown in this run.
    store.lookupLater("Second", [&](bool, std::optional<std::string> s) { shown = s; });
    EXPECT_EQ(shown, "old-2");
  }
}

std::optional<std::string> shownNow(platform::SecretStore& store, const std::string& key) {
  std::optional<std::string> shown = "(no answer yet)";
  store.lookupLater(key, [&](bool, std::optional<std::string> s) { shown = std::move(s); });
  return shown;
}

class KeyringWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setLogSink([this](const std::string& line) { log.push_back(line); });
  }
  void TearDown() override { platform::setLogSink({}); }
  long linesWith(const std::string& text) const {
    return std::count_if(log.begin(), log.end(),
                         [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }
  std::vector<std::string> log;
};

TEST_F(KeyringWrites, ShowAtOnceAndOnlyTheNewestReachesTheKeyring) {
  using Secret = std::optional<std::string>;  // nothing: removed
  const struct {
    const char* what;
    std::vector<Secret> writes;  // in the order made
    bool keyringTakes;
    Secret held;  // by the keyring once it answered, newest first
  } cases[] = {
      {"a newer store", {"older", "newer"}, true, "newer"},
      {"a removal after a store", {"older", std::nullopt}, true, std::nullopt},
      {"a store after a removal", {std::nullopt, "newer"}, true, "newer"},
      {"not taken by the keyring", {"newer"}, false, "before"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    auto late = std::make_unique<LateKeyring>();
    LateKeyring& keyring = *late;
    keyring.store("Password", "before");
    keyring.takes = c.keyringTakes;
    platform::KeyringOrThisRun store(std::move(late));
    for (const Secret& w : c.writes) {
      if (w)
        store.storeLater("Password", *w, [](bool) {});
      else
        store.removeLater("Password", [](bool) {});
    }
    // Nothing waited for the keyring, and the last write shows meanwhile.
    EXPECT_EQ(keyring.held("Password"), "before");
    EXPECT_EQ(shownNow(store, "Password"), c.writes.back());

    keyring.answer(/*newestFirst=*/true);
    EXPECT_EQ(keyring.held("Password"), c.held);
    EXPECT_EQ(shownNow(store, "Password"), c.writes.back());
    EXPECT_EQ(linesWith("kept for this run only"), c.keyringTakes ? 0 : 1);
  }
}

TEST_F(KeyringWrites, QuittingDoesNotWaitForTheKeyringAndSaysSo) {
  {
    platform::KeyringOrThisRun store(std::make_unique<LateKeyring>());
    store.storeLater("Password", "hunter2", [](bool) {});
  }
  EXPECT_EQ(linesWith("could not be kept in the keyring"), 1);
  EXPECT_EQ(linesWith("hunter2"), 0);
}

}  // namespace
