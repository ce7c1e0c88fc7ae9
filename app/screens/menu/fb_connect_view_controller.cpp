#include "app/screens/menu/fb_connect_view_controller.h"

#include <QPointer>

#include "app/screens/app_delegate.h"
#include "app/telemetry/statistics.h"

namespace {

QPointer<SocialLoginView> gLoginView;

// Where a new login view goes from where it was made, on the shorter and
// the longer screens.
const QPoint kLoginOffsetShort(160, 205);
const QPoint kLoginOffsetLong(204, 205);

}  // namespace

FBConnectViewController::FBConnectViewController(CompanionServices services,
                                                 const VirtualScreen& screen)
    : IntroductionDialog(std::move(services), screen, "FBConnectViewController",
                         ModalVariant::Fade) {}

FBConnectViewController::~FBConnectViewController() {
  // The login view outlives the dialog that shows it.
  if (gLoginView && gLoginView->parentWidget() == this) {
    gLoginView->delegate = nullptr;
    gLoginView->hide();
    gLoginView->setParent(nullptr);
  }
}

SocialLoginView* FBConnectViewController::loginView() { return gLoginView; }

LayoutActions FBConnectViewController::actions() {
  return {{"nextButtonPressed", [this] { nextButtonPressed(); }}};
}

void FBConnectViewController::dialogDidLoad() {
  mModal.setHeldChild(nullptr);
  if (screenLength() <= 480) shiftViews({"introFeaturesLabel"}, -44);
  if (!gLoginView) {
    platform::SocialLogin* service =
        mServices.app ? mServices.app->services().socialLogin.get() : nullptr;
    gLoginView = new SocialLoginView(service);
    const QPoint offset = screenLength() <= 480 ? kLoginOffsetShort : kLoginOffsetLong;
    gLoginView->move(gLoginView->pos() + offset);
  }
  gLoginView->delegate = this;
  gLoginView->setParent(this);
  gLoginView->sizeToFit();
  gLoginView->show();
  if (mServices.fromMenuButton()) addCloseButton();
  placeForwardButton("nextButton");
}

void FBConnectViewController::nextButtonPressed() { showNext<WarningDialogViewController>(this); }

void FBConnectViewController::warningDialogViewController(WarningDialogViewController*) {
  dismissHeld();
  if (delegate) delegate->fbConnectViewController(this);
}

void FBConnectViewController::closeButtonAction() {
  if (delegate) delegate->fbConnectViewController(this);
}

void FBConnectViewController::loginViewFetchedUserInfo(SocialLoginView*,
                                                       const platform::SocialUser& user) {
  std::shared_ptr<Statistics> stats = Statistics::GetInstance();
  if (!stats) return;
  auto lock = stats->lock();
  stats->mAccountType = std::string("Facebook-iOS");
  stats->mAccountName = user.id;
  stats->mBirthday = user.birthday;
}
