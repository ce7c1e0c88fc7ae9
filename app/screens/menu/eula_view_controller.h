#ifndef VELMORA_APP_SCREENS_MENU_EULA_VIEW_CONTROLLER_H
#define VELMORA_APP_SCREENS_MENU_EULA_VIEW_CONTROLLER_H

#include "app/screens/menu/car_mount_dialog_view_controller.h"
#include "app/screens/menu/introduction_dialog.h"

class EulaViewController;

class EulaViewControllerDelegate {
 public:
  virtual ~EulaViewControllerDelegate() = default;
  virtual void eulaViewController(EulaViewController* dialog) = 0;
};

// The user agreement, first dialog of the first-run introduction. Agreeing
// leaves the user-agreement marker "datafile.dat" in the documents folder,
// whose existence tells the driving screen the first run is over.
class EulaViewController : public IntroductionDialog, public CarMountDialogViewControllerDelegate {
  Q_OBJECT

 public:
  static constexpr const char* kMarkerFile = "datafile.dat";
  static constexpr const char* kMarkerText = "Agreed";

  EulaViewController(CompanionServices services, const VirtualScreen& screen);

  EulaViewControllerDelegate* delegate = nullptr;

  void iAgreeButtonPressed();
  // Creates the marker unless it exists: true when it was already there.
  // The marker is written whole or not at all; a failure is logged.
  bool updateLocalFile();
  // The agree button's record of the agreement: the marker left in the
  // documents folder unless it is there already (then nothing is written,
  // so a folder that can no longer be written still counts). True when the
  // marker is there afterwards; `existed` tells whether it was there before.
  static bool recordAgreement(bool* existed = nullptr);
  void carMountDialogViewController(CarMountDialogViewController* dialog) override;

 protected:
  LayoutActions actions() override;
  void dialogDidLoad() override;
};

#endif
