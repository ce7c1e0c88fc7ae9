#include "app/screens/settings/settings_view_controller.h"

#include <QLabel>
#include <QLocale>
#include <algorithm>
#include <QPushButton>
#include <QUrl>
#include <QUrlQuery>

#include "WendroSettings/Helpers/link_policy.h"
#include "WendroSettings/Helpers/outside_link.h"
#include "WendroSettings/Helpers/schema_values.h"
#include "app/screens/app_delegate.h"
#include "app/telemetry/constants.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/screen_layout.h"
#include "platform/ui/table_view.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/settings_store.h"

namespace {

const char* const kSchemaFolder = "Settings.bundle";
const char* const kSecureFileName = "secure-settings.plist";
const char* const kFeedbackKey = "Feedback";
const char* const kFeedbackTitle = "Send feedback";

// The first mail address among the schema's link rows (the one the
// "Write to us" row opens); empty when it has none.
QString schemaMailAddress(const std::optional<QVariantMap>& schema) {
  if (!schema) return QString();
  for (const QVariant& v : schema->value(QStringLiteral("PreferenceSpecifiers")).toList()) {
    const QString key = valueText(v.toMap().value(QStringLiteral("Key")));
    if (hasScheme(key, "mailto")) return QUrl(key).path();
  }
  return QString();
}

// A row's label showing `text` whole: wider where the text needs it (its
// cell keeps it to the right).
void showInRow(QWidget* row, const QString& text) {
  auto* label = qobject_cast<QLabel*>(row);
  if (!label) return;
  label->setText(text);
  label->resize(std::max(label->width(), label->sizeHint().width()), label->height());
}

}  // namespace

QString SettingsViewController::languageInUse(const QLocale& locale) {
  if (locale.language() == QLocale::C) return QStringLiteral("C (no language set)");
  QString text = QLocale::languageToString(locale.language());
  if (locale.territory() != QLocale::AnyTerritory)
    text += QStringLiteral(" (%1)").arg(QLocale::territoryToString(locale.territory()));
  return text;
}

QString SettingsViewController::feedbackAddress(const QString& mailAddress) {
  QUrl url;
  url.setScheme(QStringLiteral("mailto"));
  url.setPath(mailAddress);
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("subject"),
                     QStringLiteral("Feedback on Velmora %1").arg(kAppShortVersion));
  url.setQuery(query);
  return url.toString(QUrl::FullyEncoded);
}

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
  // What the rows about the app show: this program's version and the
  // language of the locale it runs in.
  showInRow(mSettings->widgetForKey("AppVersion"), QString::fromLatin1(kAppShortVersion));
  showInRow(mSettings->widgetForKey("AppLanguage"), languageInUse(QLocale::system()));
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

void SettingsViewController::buttonPressed(const QString& key, WendroSettings* settings) {
  platform::logDebug("Button Pressed: %s", qPrintable(key));
  if (key != QLatin1String(kFeedbackKey)) return;
  // Feedback is a mail to the app's own address, written in the desktop's
  // mail program.
  const QString to = schemaMailAddress(settings ? settings->dictionary() : std::nullopt);
  if (to.isEmpty()) {
    AlertView::show(this, kFeedbackTitle, "There is no address to send feedback to.", "OK");
    return;
  }
  AppDelegate* delegate = app();
  platform::UrlOpener* opener = mServices.urlOpener;
  if (!opener && delegate) opener = delegate->services().urlOpener.get();
  openOutside(opener, feedbackAddress(to), this, kFeedbackTitle);
}
