#include "app/screens/menu/indications_dilaog_view_conreolller.h"

#include <QLabel>
#include <algorithm>
#include <limits>

#include "app/screens/app_delegate.h"
#include "platform/ui/float_slider.h"
#include "platform/ui/segmented_control.h"
#include "platform/log.h"
#include "platform/settings_store.h"
#include "platform/sound_player.h"

namespace {

// The slider's ranges: from the lowest threshold over the span.
constexpr int kKmhLowest = 80, kKmhSpan = 60;
constexpr int kMphLowest = 50, kMphSpan = 40;

const char* const kHeadwaySound = "tooclose";
const char* const kSpeedingSound = "speeding";

}  // namespace

IndicationsDilaogViewConreolller::IndicationsDilaogViewConreolller(CompanionServices services,
                                                                   const VirtualScreen& screen)
    : IntroductionDialog(std::move(services), screen, "IndicationsDilaogViewConreolller",
                         ModalVariant::FadeIndications) {}

IndicationsDilaogViewConreolller::~IndicationsDilaogViewConreolller() { destroySounds(); }

int IndicationsDilaogViewConreolller::thresholdForPosition(float x, bool kmh) {
  return kmh ? kKmhLowest + static_cast<int>(static_cast<float>(kKmhSpan) * x)
             : kMphLowest + static_cast<int>(static_cast<float>(kMphSpan) * x);
}

float IndicationsDilaogViewConreolller::positionForThreshold(int threshold, bool kmh) {
  // In float: a stored value near the int limits must not overflow.
  const float t = static_cast<float>(threshold);
  const float x = kmh ? (t - kKmhLowest) / kKmhSpan : (t - kMphLowest) / kMphSpan;
  return std::max(std::min(x, 1.0f), 0.0f);
}

LayoutActions IndicationsDilaogViewConreolller::actions() {
  return {{"unitsChanged", [this] { unitsChanged(); }},
          {"speedingValueChanged", [this] { speedingValueChanged(); }},
          {"headwayPressed", [this] { headwayPressed(); }},
          {"speedingPressed", [this] { speedingPressed(); }},
          {"nextPressed", [this] { nextPressed(); }}};
}

void IndicationsDilaogViewConreolller::dialogDidLoad() {
  prepareSounds();
  readSettings();
  updateUI();
  if (screenLength() <= 480)
    shiftViews({"speedingButton", "unitsSegment", "headwayButton", "speedingSlider",
                "speedingLabel", "introAlertsImage"},
               -44);
  if (mServices.fromMenuButton())
    addCloseButton();
  else if (mServices.app)
    mServices.app->bFromEula = false;
  placeForwardButton("nextButton");
}

void IndicationsDilaogViewConreolller::viewDidUnload() { destroySounds(); }

void IndicationsDilaogViewConreolller::prepareSounds() {
  // The player's sounds are already ambient, mixing with other audio: the
  // category is set when the player is made, before it reaches the sound
  // server.
  mSounds = mServices.sounds();
  if (!mSounds) return;
  mSounds->load(kHeadwaySound);
  mSounds->load(kSpeedingSound);
}

void IndicationsDilaogViewConreolller::destroySounds() {
  if (mSounds) mSounds->unloadAll();
  mSounds.reset();
}

void IndicationsDilaogViewConreolller::readSettings() {
  platform::SettingsStore* d = mServices.defaults;
  const std::optional<std::string> units = d ? d->stringForKey("DrivingSpeed") : std::nullopt;
  const std::optional<std::string> value = d ? d->stringForKey("SpeedAlertValue") : std::nullopt;
  bIsKmh = units && *units == "KmH";
  const long long stored = platform::textIntegerValue(value.value_or(std::string()));
  speedingAlertValue = static_cast<int>(std::clamp<long long>(
      stored, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  if (auto* slider = outlet<FloatSlider>("speedingSlider"))
    slider->setValue(positionForThreshold(speedingAlertValue, bIsKmh));
}

void IndicationsDilaogViewConreolller::updateUI() {
  if (auto* label = outlet<QLabel>("speedingLabel"))
    label->setText(QString::number(speedingAlertValue));
  if (auto* units = outlet<SegmentedControl>("unitsSegment"))
    units->setSelectedSegmentIndex(bIsKmh ? 0 : 1);
}

void IndicationsDilaogViewConreolller::storeThreshold() {
  auto* slider = outlet<FloatSlider>("speedingSlider");
  speedingAlertValue = thresholdForPosition(slider ? slider->value() : 0.0f, bIsKmh);
  if (mServices.defaults) {
    mServices.defaults->setString("SpeedAlertValue", std::to_string(speedingAlertValue));
    // Written to disk at once: the driving screen saves the store only now
    // and then, and a quit before that would lose the user's choice.
    if (!mServices.defaults->synchronize()) platform::logLine("speed units: the settings could not be saved");
  }
  updateUI();
}

void IndicationsDilaogViewConreolller::unitsChanged() {
  auto* units = outlet<SegmentedControl>("unitsSegment");
  bIsKmh = units && units->selectedSegmentIndex() == 0;
  if (mServices.defaults) {
    mServices.defaults->setString("DrivingSpeed", bIsKmh ? "KmH" : "MpH");
    mServices.defaults->setString("DrivingSpeedG", bIsKmh ? "1" : "0");
  }
  storeThreshold();
}

void IndicationsDilaogViewConreolller::speedingValueChanged() { storeThreshold(); }

void IndicationsDilaogViewConreolller::headwayPressed() {
  if (mSounds) mSounds->play(kHeadwaySound);
}

void IndicationsDilaogViewConreolller::speedingPressed() {
  if (mSounds) mSounds->play(kSpeedingSound);
}

void IndicationsDilaogViewConreolller::nextPressed() {
  showNext<ParkingLocatorIntroViewController>(this);
}

void IndicationsDilaogViewConreolller::parkingLocatorIntroViewController(
    ParkingLocatorIntroViewController*) {
  dismissHeld();
  if (delegate) delegate->indicationsDilaogViewConreolller(this);
}

void IndicationsDilaogViewConreolller::closeButtonAction() {
  dismissHeld();
  if (delegate) delegate->indicationsDilaogViewConreolller(this);
}
