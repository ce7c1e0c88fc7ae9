// The driving screen's settings: each choice is a pair of keys, an index key
// ("...G", edited by the settings screen, which stores it as an integer) and
// a text key (read by the rest of the app). The screen derives one from the
// other, writes the first-run defaults by locale, and shows the units and
// the test-mode look.

#include <QLabel>
#include <QLocale>
#include <algorithm>
#include <climits>

#include "app/screens/app_delegate.h"
#include "app/driving/main_view_controller.h"
#include "app/telemetry/statistics.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/settings_store.h"

namespace {

struct Sensitivity {
  const char* index;
  const char* text;
  float yellow, red;
};
// The last row is the one any other index gets.
const Sensitivity kSensitivities[] = {
    {"2", "LessSensetive", 2.5f, 1.5f},
    {"1", "Medium", 3.0f, 2.0f},
    {"0", "Sensetive", 4.0f, 3.0f},
};

// Navigation apps by index; any other index gets the first row's scheme.
const char* const kNavigationSchemes[] = {"maps", "waze", "sygic", "igo_myway", "comgooglemaps",
                                          "tomtom"};

const Sensitivity& sensitivityForIndex(const std::string& index) {
  for (const Sensitivity& s : kSensitivities)
    if (index == s.index) return s;
  return kSensitivities[2];
}

const Sensitivity& sensitivityForText(const std::string& text) {
  for (const Sensitivity& s : kSensitivities)
    if (text == s.text) return s;
  return kSensitivities[2];
}

std::string navigationIndexForScheme(const std::string& scheme) {
  for (int i = 1; i < 6; ++i)
    if (scheme == kNavigationSchemes[i]) return std::to_string(i);
  return "0";
}

std::string schemeForIndex(const std::string& index) {
  for (int i = 1; i < 6; ++i)
    if (index == std::to_string(i)) return kNavigationSchemes[i];
  return kNavigationSchemes[0];
}

// A key's value as text: an integer gives its decimal text, a boolean "1" or
// "0"; a missing key is empty.
std::string textOf(const platform::SettingsStore& store, const char* key) {
  return store.stringForKey(key).value_or(std::string());
}

// The widgets test mode hides, and shows again when it ends (the weather
// plate's background only comes back with a weather answer).
const char* const kTestModeHidden[] = {"labelDarkBackground", "labelAddressDarkBackground",
                                       "cameraButton",        "menuButton",
                                       "speedOverlayLabel",   "speedUnitsLabel",
                                       "weatherUnitsLabel",   "weatherOverlayLabel",
                                       "labelWeatherIcon",    "recordButton"};

}  // namespace

void MainViewController::loadFlags() {
  const platform::SettingsStore& store = *mServices.defaults;
  auto flag = [&](const char* key) { return platform::textBoolValue(textOf(store, key)); };
  bAudioFCW = store.boolForKey("CollisionAlertsAudio");
  bAudioLDW = flag("LaneDepartureAudio");
  bAudioHeadway = flag("HeadwayMonitorAudio");
  bAudioSpeeding = flag("SpeedingAlertAudio");
  bSendStatistics = flag("SendStatistics");
  bTestMode = flag("TestMode");
  const long long limit = platform::textIntegerValue(textOf(store, "SpeedAlertValue"));
  speedingValue =
      static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, limit)));
}

void MainViewController::readSettings() {
  // Without a store (screens made for other tests) the fields keep their
  // values from the view load.
  if (!mServices.defaults) return;
  platform::SettingsStore& store = *mServices.defaults;
  const std::string temperature = textOf(store, "Temprature");
  const std::string driving = textOf(store, "DrivingSpeed");
  const std::string bubble = textOf(store, "Bubble");
  store.setString("TempratureG", temperature == "Celsius" ? "1" : "0");
  store.setString("DrivingSpeedG", driving == "KmH" ? "1" : "0");
  store.setString("BubbleG", bubble == "Distance" ? "1" : "0");
  mClearHoodRow = true;
  const Sensitivity& s = sensitivityForText(textOf(store, "AlertsSensitivity"));
  store.setString("AlertsSensitivityG", s.index);
  const std::string scheme = textOf(store, "NavigationSoftware");
  store.setString("NavigationSoftwareG", navigationIndexForScheme(scheme));
  loadFlags();

  tempratureUnits = temperature == "Celsius" ? "C" : "F";
  speedUnits = driving == "KmH" ? "KmH" : "MpH";
  bubbleUnits = bubble == "Distance" ? "Distance" : "Headway";
  bShowHeadway = bubbleUnits != "Distance";
  alertsSensitivity = s.text;
  yellowAlertThreshold = s.yellow;
  redAlertThreshold = s.red;
  navigationSoftware = schemeForIndex(navigationIndexForScheme(scheme));
  store.synchronize();
}

void MainViewController::updateSettings() {
  if (!mServices.defaults) return;
  platform::SettingsStore& store = *mServices.defaults;
  const bool celsius = textOf(store, "TempratureG") == "1";
  tempratureUnits = celsius ? "C" : "F";
  store.setString("Temprature", celsius ? "Celsius" : "Fahrenheit");
  speedUnits = textOf(store, "DrivingSpeedG") == "1" ? "KmH" : "MpH";
  store.setString("DrivingSpeed", speedUnits);
  const bool distance = textOf(store, "BubbleG") == "1";
  bubbleUnits = distance ? "Distance" : "Headway";
  bShowHeadway = !distance;
  store.setString("Bubble", bubbleUnits);
  mClearHoodRow = true;
  const Sensitivity& s = sensitivityForIndex(textOf(store, "AlertsSensitivityG"));
  yellowAlertThreshold = s.yellow;
  redAlertThreshold = s.red;
  alertsSensitivity = s.text;
  store.setString("AlertsSensitivity", s.text);
  navigationSoftware = schemeForIndex(textOf(store, "NavigationSoftwareG"));
  store.setString("NavigationSoftware", navigationSoftware);
  loadFlags();
  store.synchronize();
}

void MainViewController::setupDefaultUnits() {
  if (mServices.defaults) writeFirstRunDefaults(*mServices.defaults, mServices.localeName);
}

void MainViewController::writeFirstRunDefaults(platform::SettingsStore& store,
                                               const std::string& localeName) {
  const QLocale locale =
      localeName.empty() ? QLocale::system() : QLocale(QString::fromStdString(localeName));
  // The country's English name decides, as the phone's en_US display name.
  const bool us = QLocale::territoryToString(locale.territory()) == "United States";
  platform::logDebug("%s", locale.currencySymbol(QLocale::CurrencyIsoCode).toUtf8().constData());
  store.setString("Temprature", us ? "Fahrenheit" : "Celsius");
  store.setString("TempratureG", us ? "0" : "1");
  store.setString("DrivingSpeed", us ? "MpH" : "KmH");
  store.setString("DrivingSpeedG", us ? "0" : "1");
  store.setString("SpeedAlertValue", us ? "70" : "110");
  for (const char* key : {"CollisionAlertsAudio", "LaneDepartureAudio", "HeadwayMonitorAudio",
                          "SpeedingAlertAudio", "SendStatistics"})
    store.setBool(key, true);
  store.setBool("TestMode", false);
  store.setString("AlertsSensitivityG", "1");
  store.setString("AlertsSensitivity", "Medium");
  store.synchronize();
}

void MainViewController::updateUIValues() {
  if (auto* l = qobject_cast<QLabel*>(widgetNamed("weatherUnitsLabel")))
    l->setText(QString::fromStdString(tempratureUnits));
  if (auto* l = qobject_cast<QLabel*>(widgetNamed("speedUnitsLabel")))
    l->setText(speedUnits == "MpH" ? "mph" : "km/h");
  auto alpha = [this](const char* name, double a) {
    if (QWidget* w = widgetNamed(name)) setViewAlpha(w, a);
  };
  if (bTestMode) {
    origSpeedKmh = 60;
    setSpeedPlate(speedUnits == "MpH" ? 37 : 60);
    alpha("labelWeatherDarkBackground", 0.0);
    for (const char* name : kTestModeHidden) alpha(name, 0.0);
    alpha("testModeView", 1.0);
    alpha("closeTestModeButton", 1.0);
    trackEvent("TestMode");
    if (std::shared_ptr<Statistics> stats = Statistics::GetInstance()) {
      auto l = stats->lock();
      stats->mTestMode = true;
    }
  } else {
    setSpeedPlate(0);
    origSpeedKmh = 0;
    for (const char* name : kTestModeHidden) alpha(name, 1.0);
    alpha("testModeView", 0.0);
    alpha("closeTestModeButton", 0.0);
  }
}

int MainViewController::celsius2Farenhait(int celsius) { return celsius * 9 / 5 + 32; }

bool MainViewController::checkEulaAgree() const {
  return platform::fileExists(platform::joinPath(platform::documentsFolder(), "datafile.dat"));
}
