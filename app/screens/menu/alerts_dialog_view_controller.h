#ifndef VELMORA_APP_SCREENS_MENU_ALERTS_DIALOG_VIEW_CONTROLLER_H
#define VELMORA_APP_SCREENS_MENU_ALERTS_DIALOG_VIEW_CONTROLLER_H

#include <QPointer>
#include <memory>

#include "app/screens/menu/indications_dilaog_view_conreolller.h"
#include "app/screens/menu/introduction_dialog.h"
#include "app/screens/menu/test_mode_view_controller.h"

class AlertsDialogViewController;
namespace platform {
class SoundPlayer;
}

class AlertsDialogViewControllerDelegate {
 public:
  virtual ~AlertsDialogViewControllerDelegate() = default;
  virtual void alertsDialogViewController(AlertsDialogViewController* dialog) = 0;
};

// The alert-sound demo: plays the driving screen's warning sounds and
// offers a test drive. The driving screen opens it again when a test drive
// begun in the introduction ends.
class AlertsDialogViewController : public IntroductionDialog,
                                   public TestModeViewControllerDelegate,
                                   public IndicationsDilaogViewConreolllerDelegate {
  Q_OBJECT

 public:
  AlertsDialogViewController(CompanionServices services, const VirtualScreen& screen);
  ~AlertsDialogViewController() override;

  AlertsDialogViewControllerDelegate* delegate = nullptr;

  void nextButtonPressed();
  void testVelmoraPressed();
  void playYellowAlertButtonPressed();
  void playRedAlertButtonPressed();
  void playLDWButtonPressed();
  void playDingButtonPressed();
  void testModeViewController(TestModeViewController* dialog) override;
  void indicationsDilaogViewConreolller(IndicationsDilaogViewConreolller* dialog) override;

  // The test-drive offer, kept once made until the view loads again.
  TestModeViewController* testModeOffer() const { return mTestModeViewController; }

 protected:
  LayoutActions actions() override;
  void dialogDidLoad() override;
  void viewDidUnload() override;
  void closeButtonAction() override;
  bool keepsChild(const ScreenController* child) const override;

 private:
  void prepareSounds();
  void destroySounds();
  void play(const char* sound);

  QPointer<TestModeViewController> mTestModeViewController;
  std::unique_ptr<platform::SoundPlayer> mSounds;
};

#endif
