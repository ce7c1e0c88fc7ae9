/*
 * Drives the keypad screen. The layout's buttons are wired by name to the press handlers. A digit,
 * # or * press plays that key's tone and appends its character to the number label; delete drops
 * the last character, and call hands the label's text to placeTypedCall. Tones come from the
 * services' sound player when one is handed in, and otherwise from a player this controller makes
 * and owns. viewDidLoad loads the tones, and viewDidUnload, also run by the destructor, releases
 * them.
 */
#include "app/screens/phone/dialer_view_controller.h"

#include <QLabel>
#include <QPushButton>

#include "platform/ui/screen_layout.h"
#include "app/screens/phone/phone_call.h"
#include "platform/sound_player.h"

namespace {

// Each key's character and tone.
struct Key {
  // The character appended to the number label.
  char character;
  // The sound name passed to the player's load, play and unload.
  const char* tone;
};
// keyPressed looks up entries by character; '*' maps to "dtmf-s".
const Key kKeys[] = {{'0', "dtmf-0"}, {'1', "dtmf-1"}, {'2', "dtmf-2"}, {'3', "dtmf-3"},
                     {'4', "dtmf-4"}, {'5', "dtmf-5"}, {'6', "dtmf-6"}, {'7', "dtmf-7"},
                     {'8', "dtmf-8"}, {'9', "dtmf-9"}, {'#', "dtmf-#"}, {'*', "dtmf-s"}};

// On screens wider than the layout's 480 points the keys move right by this,
// and the close button twice as far.
constexpr int kTallShift = 44;

}  // namespace

DialerViewController::DialerViewController(CompanionServices services, const VirtualScreen& screen,
                                           QWidget* parent)
    : ScreenController(screen, parent), mServices(std::move(services)) {
  setObjectName("DialerViewController");
}

// Runs the unload step, so tones loaded into a handed-in player are taken back out even if the
// view was never unloaded before.
DialerViewController::~DialerViewController() { viewDidUnload(); }

void DialerViewController::viewDidLoad() {
  // The keys are the action names that loadLayout binds to these handlers.
  LayoutActions actions = {
      {"no0ButtonPressed", [this] { no0ButtonPressed(); }},
      {"no1ButtonPressed", [this] { no1ButtonPressed(); }},
      {"no2ButtonPressed", [this] { no2ButtonPressed(); }},
      {"no3ButtonPressed", [this] { no3ButtonPressed(); }},
      {"no4ButtonPressed", [this] { no4ButtonPressed(); }},
      {"no5ButtonPressed", [this] { no5ButtonPressed(); }},
      {"no6ButtonPressed", [this] { no6ButtonPressed(); }},
      {"no7ButtonPressed", [this] { no7ButtonPressed(); }},
      {"no8ButtonPressed", [this] { no8ButtonPressed(); }},
      {"no9ButtonPressed", [this] { no9ButtonPressed(); }},
      {"hashButtonPressed", [this] { hashButtonPressed(); }},
      {"asterikButtonPressed", [this] { asterikButtonPressed(); }},
      {"deleteButtonPressed", [this] { deleteButtonPressed(); }},
      {"callButtonPressed", [this] { callButtonPressed(); }},
      {"closeButtonPressed", [this] { closeButtonPressed(); }},
      {"favButtonPressed", [this] { favButtonPressed(); }},
      {"contactsButtonPressed", [this] { contactsButtonPressed(); }},
      {"historyButtonPressed", [this] { historyButtonPressed(); }},
  };
  loadLayout(this, "DialerViewController", actions);
  NumberLabel = outlet<QLabel>(this, "NumberLabel");
  QPushButton** digits[] = {&number0Button, &number1Button, &number2Button, &number3Button,
                            &number4Button, &number5Button, &number6Button, &number7Button,
                            &number8Button, &number9Button};
  // The ten digit outlets are found by the names "number0Button" to "number9Button", in the order
  // of the array above.
  for (int d = 0; d < 10; ++d)
    *digits[d] = outlet<QPushButton>(this, QString("number%1Button").arg(d).toLatin1().constData());
  hashButton = outlet<QPushButton>(this, "hashButton");
  asterikButton = outlet<QPushButton>(this, "asterikButton");
  callButton = outlet<QPushButton>(this, "callButton");
  deleteButton = outlet<QPushButton>(this, "deleteButton");
  closeButton = outlet<QPushButton>(this, "closeButton");
  favoritesButton = outlet<QPushButton>(this, "favoritesButton");
  contactsButton = outlet<QPushButton>(this, "contactsButton");
  historyButton = outlet<QPushButton>(this, "historyButton");

  // The twelve key tones, from the caller or our own player.
  if (!mServices.soundPlayer) mOwnSounds = platform::makeResourceSoundPlayer();
  // mSounds is the one player used everywhere. It points either at the handed-in player or at
  // mOwnSounds, which owns the fallback.
  mSounds = mServices.soundPlayer ? mServices.soundPlayer : mOwnSounds.get();
  for (const Key& k : kKeys) mSounds->load(k.tone);
  mServices.trackEvent("Dialer");
  // Taller screens: the keys and the close button move right.
  if (static_cast<int>(screen().boundsHeight()) > 480) {
    for (QPushButton* b : {number0Button, number1Button, number2Button, number3Button,
                           number4Button, number5Button, number6Button, number7Button,
                           number8Button, number9Button, asterikButton, callButton, hashButton,
                           deleteButton})
      b->move(b->x() + kTallShift, b->y());
    closeButton->move(closeButton->x() + 2 * kTallShift, closeButton->y());
  }
}

void DialerViewController::viewDidUnload() {
  // The keypad's tones go with the view. A player handed in may hold the
  // driving screen's sounds too, so only the tones are taken from it.
  if (mSounds && mSounds != mOwnSounds.get())
    for (const Key& k : kKeys) mSounds->unload(k.tone);
  mOwnSounds.reset();
  // Cleared, so a key press arriving after unload appends its character but plays nothing.
  mSounds = nullptr;
}

void DialerViewController::keyPressed(char key) {
  // A character missing from kKeys plays no tone but is still appended.
  for (const Key& k : kKeys)
    if (k.character == key && mSounds) mSounds->play(k.tone);
  NumberLabel->setText(NumberLabel->text() + QChar(key));
}

void DialerViewController::no1ButtonPressed() { keyPressed('1'); }
void DialerViewController::no2ButtonPressed() { keyPressed('2'); }
void DialerViewController::no3ButtonPressed() { keyPressed('3'); }
void DialerViewController::no4ButtonPressed() { keyPressed('4'); }
void DialerViewController::no5ButtonPressed() { keyPressed('5'); }
void DialerViewController::no6ButtonPressed() { keyPressed('6'); }
void DialerViewController::no7ButtonPressed() { keyPressed('7'); }
void DialerViewController::no8ButtonPressed() { keyPressed('8'); }
void DialerViewController::no9ButtonPressed() { keyPressed('9'); }
void DialerViewController::no0ButtonPressed() { keyPressed('0'); }
void DialerViewController::hashButtonPressed() { keyPressed('#'); }
void DialerViewController::asterikButtonPressed() { keyPressed('*'); }

void DialerViewController::deleteButtonPressed() {
  const QString text = NumberLabel->text();
  // An empty label is left as it is.
  if (!text.isEmpty()) NumberLabel->setText(text.left(text.size() - 1));
}

void DialerViewController::callButtonPressed() {
  // An empty number places no call.
  if (NumberLabel->text().isEmpty()) return;
  placeTypedCall(mServices, NumberLabel->text().toStdString(), this);
}

void DialerViewController::closeButtonPressed() {
  // With no delegate set, pressing close does nothing.
  if (delegate) delegate->dialerViewController(this);
}
