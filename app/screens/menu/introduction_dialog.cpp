#include "app/screens/menu/introduction_dialog.h"

#include <QAbstractButton>
#include <QPainter>
#include <algorithm>

#include "platform/ui/image_button.h"
#include "platform/ui/screen_pictures.h"

namespace {

const char* const kCloseImage = "VLM_iphone_test.mode_close.btn_reg.png";
const char* const kCloseImageHighlighted = "VLM_iphone_test.mode_close.btn_over.png";
constexpr int kCloseSize = 34;

}  // namespace

IntroductionDialog::IntroductionDialog(CompanionServices services, const VirtualScreen& screen,
                                       const QString& layoutName, ModalVariant variant)
    : ScreenController(screen),
      mServices(std::move(services)),
      mModal(this, variant),
      mLayoutName(layoutName) {
  setObjectName(layoutName);
  mModal.onDismissed = [this](ScreenController* child) {
    if (!keepsChild(child)) child->deleteLater();
  };
}

int IntroductionDialog::screenLength() const { return static_cast<int>(screen().boundsHeight()); }

int IntroductionDialog::landscapeWidth() const { return std::max(480, screenLength()); }

void IntroductionDialog::viewDidLoad() {
  loadLayout(this, mLayoutName, actions());
  dialogDidLoad();
}

void IntroductionDialog::addCloseButton() {
  // The highlighted picture shows while a finger holds the button down.
  auto* b = new ImageButton(screenPicture(kCloseImage), screenPicture(kCloseImageHighlighted), this);
  b->setObjectName("closeButton");
  b->setGeometry(frameAround(closeButtonCentre(landscapeWidth()), QSize(kCloseSize, kCloseSize)));
  connect(b, &QAbstractButton::clicked, this, [this] { closeButtonAction(); });
  b->raise();
  mCloseButton = b;
}

void IntroductionDialog::placeForwardButton(const char* name) {
  if (QWidget* b = outlet(name))
    b->setGeometry(frameAround(forwardButtonCentre(landscapeWidth()), b->size()));
}

void IntroductionDialog::shiftViews(std::initializer_list<const char*> names, int dx) {
  for (const char* name : names)
    if (QWidget* v = outlet(name)) v->move(v->x() + dx, v->y());
}

void IntroductionDialog::showHeld(ScreenController* child) {
  mModal.setHeldChild(child);
  mModal.present(child, false, 1.0);
}

void IntroductionDialog::paintEvent(QPaintEvent*) {
  if (!mBackground.isValid()) return;
  QPainter p(this);
  p.fillRect(rect(), mBackground);
}
