#ifndef VELMORA_TESTS_WENDROSETTINGS_SETTINGS_FIXTURE_H
#define VELMORA_TESTS_WENDROSETTINGS_SETTINGS_FIXTURE_H

// What the renderer's tests share: settings stores in a fresh folder, a
// recording sound player and opener, the console captured, a window with
// the settings table, and schemas written on the spot.

#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "WendroSettings/wendro_settings.h"
#include "platform/ui/table_view.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/secret_store.h"
#include "platform/settings_store.h"
#include "platform/sound_player.h"
#include "platform/url_opener.h"
#include "tests/platform/ui/manual_animation_clock.h"
#include "tests/platform/temp_folder.h"

// Values of a schema item as they stand in the XML.
inline std::string str(const std::string& s) { return "<string>" + s + "</string>"; }
inline std::string num(long long n) { return "<integer>" + std::to_string(n) + "</integer>"; }
inline std::string real(const char* r) { return std::string("<real>") + r + "</real>"; }
inline std::string yes() { return "<true/>"; }
inline std::string strings(std::initializer_list<const char*> items) {
  std::string out = "<array>";
  for (const char* i : items) out += str(i);
  return out + "</array>";
}

// One specifier: its type, then key and value pairs.
inline std::string spec(const char* type,
                        std::initializer_list<std::pair<const char*, std::string>> fields = {}) {
  std::string out = "<dict><key>Type</key>" + str(type);
  for (const auto& f : fields) out += std::string("<key>") + f.first + "</key>" + f.second;
  return out + "</dict>";
}

inline std::string schema(std::initializer_list<std::string> items) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>"
      "<key>PreferenceSpecifiers</key><array>";
  for (const std::string& i : items) out += i;
  return out + "</array></dict></plist>\n";
}

// A keyring that keeps its secrets in memory, answering at once, and counts
// what it is asked to change; `answers` false makes it a keyring that does
// not answer.
class RecordingSecretStore : public platform::SecretStore {
 public:
  void lookupLater(const std::string& key, LookupDone done) override {
    if (!answers) return done(false, std::nullopt);
    done(true, kept.lookup(key));
  }
  void storeLater(const std::string& key, const std::string& secret, StoreDone done,
                  SendGate gate) override {
    ++stores;
    if (!answers) return done(false);
    kept.storeLater(key, secret, std::move(done), std::move(gate));
  }
  void removeLater(const std::string& key, StoreDone done, SendGate gate) override {
    ++removes;
    if (!answers) return done(false);
    kept.removeLater(key, std::move(done), std::move(gate));
  }
  // What it held before the renderer came.
  void holds(const std::string& key, const std::string& secret) { kept.store(key, secret); }
  std::optional<std::string> held(const std::string& key) { return kept.lookup(key); }
  bool answers = true;
  int stores = 0;
  int removes = 0;

 private:
  platform::MemorySecretStore kept;
};

struct RecordingSettingsDelegate : WendroSettingsDelegate {
  int changes = 0;
  std::vector<QString> buttons;
  void settingsChanged(WendroSettings*) override { ++changes; }
  void buttonPressed(const QString& key, WendroSettings*) override { buttons.push_back(key); }
};

class SettingsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
    platform::setLogSink([this](const std::string& line) { log.push_back(line); });
    ASSERT_TRUE(platform::makeFolders(dir.file("res/Settings.bundle")));
    window.resize(568, 320);
    table = new TableView(&window);
    table->setGeometry(0, 0, 568, 320);
    window.show();
  }
  void TearDown() override {
    settings.reset();
    platform::setLogSink({});
  }

  std::string settingsPath() const { return dir.file("settings.plist"); }
  QString resFolder() const { return QString::fromStdString(dir.file("res")); }
  void writeSchema(const std::string& text, const std::string& name = "Root.plist") {
    dir.writeText("res/Settings.bundle/" + name, text);
  }

  // Opens the stores (as found on disk now) and a renderer over the
  // schema in `folder` (the shipped one by default), shown in the table.
  WendroSettings& open(const QString& folder = QStringLiteral(":/")) {
    settings.reset();
    defaults = std::make_unique<platform::SettingsStore>(settingsPath());
    WendroSettingsServices s;
    s.defaults = defaults.get();
    s.secure = &secrets;
    s.sounds = &sounds;
    s.urlOpener = &opener;
    s.resourceFolder = folder;
    settings = std::make_unique<WendroSettings>("Settings.bundle", s);
    settings->setDelegate(&delegate);
    settings->setHostView(table);
    table->setDataSource(settings.get());
    table->setDelegate(settings.get());
    table->reloadData();
    return *settings;
  }
  // The store as the next reader of the file sees it.
  platform::SettingsStore onDisk() const { return platform::SettingsStore(settingsPath()); }
  bool logged(const std::string& line) const {
    return std::find(log.begin(), log.end(), line) != log.end();
  }
  template <class W>
  W* widget(const char* key) {
    return qobject_cast<W*>(settings->widgetForKey(key));
  }
  void step(int ms) {
    QCoreApplication::processEvents();
    clock.advance(ms);
    QCoreApplication::processEvents();
  }

  TempFolder dir;
  std::vector<std::string> log;
  ManualAnimationClock clock;
  QWidget window;
  TableView* table = nullptr;
  std::unique_ptr<platform::SettingsStore> defaults;
  RecordingSecretStore secrets;  // the keyring: it outlives each renderer
  platform::RecordingSoundPlayer sounds;
  platform::RecordingUrlOpener opener;
  RecordingSettingsDelegate delegate;
  std::unique_ptr<WendroSettings> settings;
};

#endif
