#include "app/screens/phone/my_book_view.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPainter>

#include "platform/media/jpeg.h"
#include "platform/log.h"
#include "platform/media/picture_size.h"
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

QPixmap MyBookView::pictureFromData(const std::vector<uint8_t>& bytes, QSize shown) {
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX)) return QPixmap();
  const QByteArray raw = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<qsizetype>(bytes.size()));
  QBuffer buffer;
  buffer.setData(raw);
  if (!buffer.open(QIODevice::ReadOnly)) return QPixmap();
  QImageReader reader(&buffer);
  // The header gives the size without decoding; refuse before any pixel is read.
  const QSize full = reader.size();
  if (!full.isValid()) return QPixmap();
  // Qt's own size is not always what it decodes: an icon's is its
  // directory's, not the largest picture it holds; a GIF's may be its first
  // image's, where the whole screen is decoded. The header reader's size
  // counts as well.
  platform::PictureSize header;
  const bool sized = platform::readIconSize(bytes.data(), bytes.size(), header) ||
                     platform::readPictureSize(bytes.data(), bytes.size(), header);
  const QSize announced = sized ? full.expandedTo(QSize(header.width, header.height)) : full;
  if (int64_t(announced.width()) * announced.height() > kMaxSourcePixels) {
    platform::logLine("Favourite's picture of %dx%d pixels not shown: more than the 16.7 "
                      "million (4096x4096) a contact picture may have",
                      announced.width(), announced.height());
    return QPixmap();
  }
  // Qt's JPEG reader decodes every scan a progressive JPEG sends, however
  // many: one scan sent again and again would hold the screen for hours.
  if (platform::countJpegScans(bytes.data(), bytes.size()) > platform::kMaxJpegScans) {
    platform::logLine("Favourite's picture not shown: a progressive JPEG of more than %d scans",
                      platform::kMaxJpegScans);
    return QPixmap();
  }
  if (shown.isValid() && (full.width() > shown.width() || full.height() > shown.height()))
    reader.setScaledSize(full.scaled(shown, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
  QImage image = reader.read();
  // A picture decoded larger than Qt said is kept at the book's size all
  // the same.
  if (shown.isValid() && (image.width() > shown.width() || image.height() > shown.height()))
    image = image.scaled(shown, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

QPixmap MyBookView::contactPicture(ContactModel& contact, QSize shown) {
  if (!contact.imgData) return QPixmap();
  if (!contact.bookPicture || contact.bookPicture->shown != shown)
    contact.bookPicture =
        std::make_shared<const BookPicture>(BookPicture{shown, pictureFromData(*contact.imgData, shown)});
  return contact.bookPicture->picture;
}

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
