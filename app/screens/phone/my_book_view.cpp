#include "app/screens/phone/my_book_view.h"

#include <QLabel>
#include <QPainter>

#include "platform/ui/screen_layout.h"

namespace {

constexpr int kCheckSize = 30;
constexpr int kTitleBand = 26;

}  // namespace

MyBookView::MyBookView(const QString& reuseIdentifier, QWidget* parent)
    : QPushButton(parent), _checkedImageView(new QLabel(this)), mReuseIdentifier(reuseIdentifier) {
  setFocusPolicy(Qt::NoFocus);
  _checkedImageView->setObjectName("checkedImageView");
  _checkedImageView->setPixmap(resourcePicture("BookViewChecked.png"));
  _checkedImageView->setScaledContents(true);
  _checkedImageView->setGeometry(0, 0, kCheckSize, kCheckSize);
  _checkedImageView->hide();
  // Registered here, before any action of the screen's.
  connect(this, &QPushButton::clicked, this, &MyBookView::buttonClicked);
}

void MyBookView::setSelected(bool selected) {
  _selected = selected;
  _checkedImageView->setVisible(selected);
}

void MyBookView::buttonClicked() { setSelected(!_selected); }

void MyBookView::setPicture(const QPixmap& picture) {
  mPicture = picture;
  update();
}

void MyBookView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRect r = rect();
  if (!mPicture.isNull()) p.drawPixmap(r, mPicture);
  if (isDown()) p.fillRect(r, QColor(0, 0, 0, 60));
  // The name along the book's foot, light on a dark band so it reads on
  // any picture.
  const QRect band(0, r.height() - kTitleBand, r.width(), kTitleBand);
  p.fillRect(band, QColor(0, 0, 0, 120));
  QFont f;
  f.setFamilies({"HelveticaNeue-CondensedBold", "Helvetica Neue", "Liberation Sans Narrow",
                 "DejaVu Sans Condensed"});
  f.setPixelSize(13);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  const QString title = p.fontMetrics().elidedText(text(), Qt::ElideRight, r.width() - 6);
  p.drawText(band, Qt::AlignCenter, title);
}
