#ifndef VELMORA_APP_SCREENS_SETTINGS_SETTINGS_VIEW_CONTROLLER_H
#define VELMORA_APP_SCREENS_SETTINGS_SETTINGS_VIEW_CONTROLLER_H

// The settings screen: a "Settings" bar with Done over the table that the
// settings renderer fills from the settings schema ("Settings.bundle" in the
// app's resources). Every change goes to the settings store as it is made;
// the rest of the system reads the store, never this screen.
//
// The launch menu makes it with the plain constructor, sets its delegate and
// presents it; Done reports `settingsViewController` to the delegate once
// every change is in the store and its file, and the delegate takes the
// screen away. While it is open the driving screen does not warn about the
// device's orientation.

#include <QLocale>
#include <QString>
#include <memory>

#include "WendroSettings/wendro_settings.h"
#include "platform/ui/screen_controller.h"

class AppDelegate;
class NavigationBar;
class QPushButton;
class SettingsViewController;
class TableView;
namespace platform {
class SecretStore;
class SettingsStore;
class SoundPlayer;
class UrlOpener;
}  // namespace platform

class SettingsViewControllerDelegate {
 public:
  virtual ~SettingsViewControllerDelegate() = default;
  // Done was pressed; the screen is to be taken away.
  virtual void settingsViewController(SettingsViewController* screen) = 0;
};

// What the screen is handed instead of reaching for the phone. Every field
// may stay empty.
struct SettingsServices {
  platform::SettingsStore* defaults = nullptr;  // null: the standard store
  // Secure text fields (the account password); null: the application
  // delegate's secret store (the keyring).
  platform::SecretStore* secure = nullptr;
  platform::SoundPlayer* sounds = nullptr;      // the volume row's player
  platform::UrlOpener* urlOpener = nullptr;     // null: the application delegate's
  AppDelegate* app = nullptr;                   // null: AppDelegate::shared()
  QString resourceFolder = QStringLiteral(":/");
};

class SettingsViewController : public ScreenController, public WendroSettingsDelegate {
  Q_OBJECT

 public:
  explicit SettingsViewController(SettingsServices services = {},
                                  const VirtualScreen& screen = VirtualScreen::tall(),
                                  QWidget* parent = nullptr);
  ~SettingsViewController() override;

  void setDelegate(SettingsViewControllerDelegate* d) { mDelegate = d; }

  // The Done button's action.
  void donSettingSelected();

  void settingsChanged(WendroSettings* settings) override;
  // "Feedback" (the "Send feedback" row) opens a mail to the schema's mail
  // address in the desktop's mail program, or says on the screen that none
  // takes it; every button is logged.
  void buttonPressed(const QString& key, WendroSettings* settings) override;

  // The Language row's text for `locale`: its language and territory in
  // English ("English (United Kingdom)").
  static QString languageInUse(const QLocale& locale);
  // The address "Send feedback" opens for `mailAddress`: a mail to it whose
  // subject names this version.
  static QString feedbackAddress(const QString& mailAddress);

  WendroSettings* settings() const { return mSettings.get(); }
  TableView* tableView() const { return mTableView; }
  QPushButton* doneSettingsButton() const { return mDoneButton; }
  NavigationBar* navigationBar() const { return mBar; }

 protected:
  void viewDidLoad() override;
  void viewDidUnload() override;

 private:
  AppDelegate* app() const;

  SettingsServices mServices;
  std::unique_ptr<WendroSettings> mSettings;
  SettingsViewControllerDelegate* mDelegate = nullptr;
  NavigationBar* mBar = nullptr;
  TableView* mTableView = nullptr;
  QPushButton* mDoneButton = nullptr;
};

// Where an earlier version kept the secure text fields in clear for a
// settings file at `settingsPath`: "secure-settings.plist" in the same
// folder. Start-up moves them into the keyring.
std::string secureSettingsPathFor(const std::string& settingsPath);

#endif
