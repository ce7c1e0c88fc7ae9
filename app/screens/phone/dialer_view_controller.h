#ifndef VELMORA_APP_SCREENS_PHONE_DIALER_VIEW_CONTROLLER_H
#define VELMORA_APP_SCREENS_PHONE_DIALER_VIEW_CONTROLLER_H

// The telephone keypad, the phone screen's second tab. The number is the
// text of its label, exactly the keys pressed; each key plays its tone. A
// call opens the number's "tel:" URL and, once it opened, schedules the
// return reminder; the keypad stays open with the number in place.

#include <memory>

#include "app/screens/companion_services.h"
#include "platform/ui/screen_controller.h"

class DialerViewController;
class QLabel;
class QPushButton;
namespace platform {
class SoundPlayer;
}

class DialerViewControllerDelegate {
 public:
  virtual ~DialerViewControllerDelegate() = default;
  // The keypad's close button was pressed.
  virtual void dialerViewController(DialerViewController* keypad) = 0;
};

class DialerViewController : public ScreenController {
  Q_OBJECT

 public:
  DialerViewController(CompanionServices services, const VirtualScreen& screen,
                       QWidget* parent = nullptr);
  ~DialerViewController() override;

  void setDelegate(DialerViewControllerDelegate* d) { delegate = d; }

  // ---- actions the layout wires ----
  void no1ButtonPressed();
  void no2ButtonPressed();
  void no3ButtonPressed();
  void no4ButtonPressed();
  void no5ButtonPressed();
  void no6ButtonPressed();
  void no7ButtonPressed();
  void no8ButtonPressed();
  void no9ButtonPressed();
  void no0ButtonPressed();
  void hashButtonPressed();
  void asterikButtonPressed();
  void deleteButtonPressed();
  void callButtonPressed();
  void closeButtonPressed();
  // These three buttons have no behaviour.
  void favButtonPressed() {}
  void contactsButtonPressed() {}
  void historyButtonPressed() {}

  QLabel* NumberLabel = nullptr;
  QPushButton *number0Button = nullptr, *number1Button = nullptr, *number2Button = nullptr,
              *number3Button = nullptr, *number4Button = nullptr, *number5Button = nullptr,
              *number6Button = nullptr, *number7Button = nullptr, *number8Button = nullptr,
              *number9Button = nullptr, *hashButton = nullptr, *asterikButton = nullptr,
              *callButton = nullptr, *deleteButton = nullptr, *closeButton = nullptr,
              *favoritesButton = nullptr, *contactsButton = nullptr, *historyButton = nullptr;
  DialerViewControllerDelegate* delegate = nullptr;

 protected:
  void viewDidLoad() override;
  void viewDidUnload() override;

 private:
  // Plays the key's tone and appends its character.
  void keyPressed(char key);

  CompanionServices mServices;
  std::unique_ptr<platform::SoundPlayer> mOwnSounds;  // when none was handed in
  platform::SoundPlayer* mSounds = nullptr;
};

#endif
