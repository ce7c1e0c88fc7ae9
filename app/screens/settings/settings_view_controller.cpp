#include "app/screens/settings/settings_view_controller.h"

#include <QPushButton>

#include "app/screens/app_delegate.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/screen_layout.h"
#include "platform/ui/table_view.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/settings_store.h"

namespace {

const char* const kSchemaFolder = "Settings.bundle";
const char* const kSecureFileName = "secure-settings.plist";

}  // namespace

std::string secureSettingsPathFor(const std::string& settingsPath) {
  const size_t slash = settingsPath.rfind('/');
  if (slash == std::string::npos) return kSecureFileName;
  return platform::joinPath(settingsPath.substr(0, slash + 1), kSecureFileName);
}

SettingsViewController::SettingsViewController(SettingsServices services,
                                               const VirtualScreen& screen, QWidget* parent)
    : ScreenController(screen, parent), mServices(std::move(services)) {
  if (!mServices.defaults) mServices.defaults = &platform::SettingsStore::standard();
  resize(screen.width, screen.height);
}

// The renderer goes first: its writer finishes while the stores live.
SettingsViewController::~SettingsViewController() { mSettings.reset(); }

AppDelegate* SettingsViewController::app() const {
  return mServices.app ? mServices.app : AppDelegate::shared();
}

void SettingsViewController::viewDidLoad() {
  setAutoFillBackground(true);
  loadLayout(this, "SettingsViewController", {{"donSettingSelected", [this] { donSettingSelected(); }}});
  mBar = outlet<NavigationBar>(this, "navigationBar");
  mDoneButton = mBar->rightButton();
  mTableView = outlet<TableView>(this, "tableView");

  AppDelegate* delegate = app();
  if (delegate) delegate->bDontShowOrientationAlert = true;

  WendroSettingsServices s;
  s.defaults = mServices.defaults;
  s.secure = mServices.secure;
  if (!s.secure && delegate) s.secure = delegate->services().secrets.get();
  s.sounds = mServices.sounds;
  s.urlOpener = mServices.urlOpener;
  if (!s.urlOpener && delegate) s.urlOpener = delegate->services().urlOpener.get();
  s.resourceFolder = mServices.resourceFolder;
  mSettings.reset();
  mSettings = std::make_unique<WendroSettings>(kSchemaFolder, s);
  mSettings->setDelegate(this);
  mSettings->setHostView(this);
  mTableView->setDataSource(mSettings.get());
  mTableView->setDelegate(mSettings.get());
  mTableView->reloadData();

  if (delegate) delegate->trackEvent("Settings");
}

void SettingsViewController::viewDidUnload() {
  mTableView = nullptr;
  mDoneButton = nullptr;
  mBar = nullptr;
}

void SettingsViewController::donSettingSelected() {
  if (AppDelegate* delegate = app()) delegate->bDontShowOrientationAlert = false;
  // Whoever reads the store next (the menu, at once) sees every change.
  if (mSettings) mSettings->flush();
  if (mDelegate) mDelegate->settingsViewController(this);
}

void SettingsViewController::settingsChanged(WendroSettings*) {
  platform::logDebug("Delegate received 'settingsChanged' message");
}

void SettingsViewController::buttonPressed(const QString& key, WendroSettings*) {
  platform::logDebug("Button Pressed: %s", qPrintable(key));
}
