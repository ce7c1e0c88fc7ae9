#include "app/screens/menu/alerts_dialog_view_controller.h"

#include "platform/settings_store.h"
#include "platform/sound_player.h"

namespace {

// The driving screen's sounds of the yellow and red collision warnings and
// of the lane departure; the ding button plays the lane-departure sound too.
const char* const kYellowSound = "careful";
const char* const kRedSound = "warning";
const char* const kLdwSound = "ldw";

}  // namespace

AlertsDialogViewController::AlertsDialogViewController(CompanionServices services,
                                                       const VirtualScreen& screen)
    : IntroductionDialog(std::move(services), screen, "AlertsDialogViewController",
                         ModalVariant::Fade) {}

AlertsDialogViewController::~AlertsDialogViewController() { destroySounds(); }

LayoutActions AlertsDialogViewController::actions() {
  return {{"nextButtonPressed", [this] { nextButtonPressed(); }},
          {"testVelmoraPressed", [this] { testVelmoraPressed(); }},
          {"playYellowAlertButtonPressed", [this] { playYellowAlertButtonPressed(); }},
          {"playRedAlertButtonPressed", [this] { playRedAlertButtonPressed(); }},
          {"playLDWButtonPressed", [this] { playLDWButtonPressed(); }},
          {"playDingButtonPressed", [this] { playDingButtonPressed(); }}};
}

void AlertsDialogViewController::dialogDidLoad() {
  mModal.setHeldChild(nullptr);
  mTestModeViewController = nullptr;
  prepareSounds();
  if (mServices.fromMenuButton()) addCloseButton();
  placeForwardButton("nextButton");
}

void AlertsDialogViewController::viewDidUnload() { destroySounds(); }

bool AlertsDialogViewController::keepsChild(const ScreenController* child) const {
  return child == mTestModeViewController.data();
}

void AlertsDialogViewController::prepareSounds() {
  // The player's sounds are already ambient, mixing with other audio: the
  // category is set when the player is made, before it reaches the sound
  // server.
  mSounds = mServices.sounds();
  if (!mSounds) return;
  for (const char* s : {kYellowSound, kRedSound, kLdwSound}) mSounds->load(s);
}

void AlertsDialogViewController::destroySounds() {
  if (mSounds) mSounds->unloadAll();
  mSounds.reset();
}

void AlertsDialogViewController::play(const char* sound) {
  if (mSounds) mSounds->play(sound);
}

void AlertsDialogViewController::playYellowAlertButtonPressed() { play(kYellowSound); }
void AlertsDialogViewController::playRedAlertButtonPressed() { play(kRedSound); }
void AlertsDialogViewController::playLDWButtonPressed() { play(kLdwSound); }
void AlertsDialogViewController::playDingButtonPressed() { play(kLdwSound); }

void AlertsDialogViewController::nextButtonPressed() {
  showNext<IndicationsDilaogViewConreolller>(this);
}

void AlertsDialogViewController::testVelmoraPressed() {
  if (!mTestModeViewController) {
    mTestModeViewController = new TestModeViewController(mServices, screen());
    mTestModeViewController->delegate = this;
  }
  showHeld(mTestModeViewController);
}

void AlertsDialogViewController::testModeViewController(TestModeViewController*) {
  dismissHeld();
  const std::optional<std::string> testMode =
      mServices.defaults ? mServices.defaults->stringForKey("TestMode") : std::nullopt;
  if (testMode && platform::textBoolValue(*testMode) && delegate)
    delegate->alertsDialogViewController(this);
}

void AlertsDialogViewController::indicationsDilaogViewConreolller(
    IndicationsDilaogViewConreolller*) {
  dismissHeld();
  if (delegate) delegate->alertsDialogViewController(this);
}

void AlertsDialogViewController::closeButtonAction() {
  dismissHeld();
  if (delegate) delegate->alertsDialogViewController(this);
}
