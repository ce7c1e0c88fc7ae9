// The keyring-or-memory store's move of an old clear-text file, over a
// keyring whose answers the test hands out when it chooses: a newer value
// stored while the move waits is never overwritten by the old one, and the
// file goes only once nothing in it is left unkept.

#include "platform/secret_store.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/settings_store.h"
#include "tests/platform/temp_folder.h"

namespace {

// Keeps secrets in memory; the waiting calls answer at once, storeLater()
// answers when the test calls answer().
class LateKeyring : public platform::MemorySecretStore {
 public:
  struct Pending {
    std::string key, secret;
    StoreDone done;
    SendGate gate;
  };
  std::vector<Pending> pending;
  bool takes = true;  // else storeLater() answers "not kept"

  void storeLater(const std::string& key, const std::string& secret, StoreDone done,
                  SendGate gate) override {
    pending.push_back({key, secret, std::move(done), std::move(gate)});
  }
  void answer() {
    std::vector<Pending> now;
    now.swap(pending);
    for (Pending& p : now) {
      bool kept = false;
      auto send = [&] { kept = takes && store(p.key, p.secret); };
      if (p.gate)
        p.gate(send);
      else
        send();
      p.done(kept);
    }
  }
  std::optional<std::string> held(const std::string& key) {
    std::optional<std::string> s;
    lookup(key, &s);
    return s;
  }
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

    if (c.meanwhile == Meanwhile::StoreNewer) {
      EXPECT_TRUE(store.store("First", "newer"));
    }
    if (c.meanwhile == Meanwhile::Remove) {
      EXPECT_TRUE(store.remove("First"));
    }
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

}  // namespace
