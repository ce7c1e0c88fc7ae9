#ifndef VELMORA_APP_SCREENS_MENU_INDICATIONS_DILAOG_VIEW_CONREOLLLER_H
#define VELMORA_APP_SCREENS_MENU_INDICATIONS_DILAOG_VIEW_CONREOLLLER_H

#include <memory>

#include "app/screens/menu/introduction_dialog.h"
#include "app/screens/menu/parking_locator_intro_view_controller.h"

class IndicationsDilaogViewConreolller;
namespace platform {
class SoundPlayer;
}

class IndicationsDilaogViewConreolllerDelegate {
 public:
  virtual ~IndicationsDilaogViewConreolllerDelegate() = default;
  virtual void indicationsDilaogViewConreolller(IndicationsDilaogViewConreolller* dialog) = 0;
};

// The speed-units dialog: km/h or mph and the speed above which the
// driving screen warns, written straight into the user-defaults store; it
// also plays the headway ding and the speeding sound.
class IndicationsDilaogViewConreolller : public IntroductionDialog,
                                         public ParkingLocatorIntroViewControllerDelegate {
  Q_OBJECT

 public:
  IndicationsDilaogViewConreolller(CompanionServices services, const VirtualScreen& screen);
  ~IndicationsDilaogViewConreolller() override;

  // The threshold for slider position x (0 to 1): 80 to 140 km/h or 50 to
  // 90 mph, the single-precision product cut toward zero.
  static int thresholdForPosition(float x, bool kmh);
  // The slider position that shows `threshold`, held to 0 to 1.
  static float positionForThreshold(int threshold, bool kmh);

  IndicationsDilaogViewConreolllerDelegate* delegate = nullptr;
  bool bIsKmh = false;
  int speedingAlertValue = 0;

  void unitsChanged();
  void speedingValueChanged();
  void headwayPressed();
  void speedingPressed();
  void nextPressed();
  void parkingLocatorIntroViewController(ParkingLocatorIntroViewController* dialog) override;

 protected:
  LayoutActions actions() override;
  void dialogDidLoad() override;
  void viewDidUnload() override;
  void closeButtonAction() override;

 private:
  void readSettings();
  void updateUI();
  void prepareSounds();
  void destroySounds();
  void storeThreshold();

  std::unique_ptr<platform::SoundPlayer> mSounds;
};

#endif
