/*
 * Finds a picture by name in three places, in order: an SVG drawing under :/pictures rendered onto
 * a transparent pixmap, then a picture file of that name, then an overlay picture.
 */
#include "platform/ui/screen_pictures.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include "platform/ui/overlay_images.h"
#include "platform/ui/screen_layout.h"

QPixmap screenPicture(const QString& name, QSize size) {
  registerScreenResources();
  const QString path = QStringLiteral(":/pictures/%1.svg").arg(name);
  if (!QFile::exists(path)) {
    const QPixmap file = resourcePicture(name);
    return file.isNull() ? overlayImage(name) : file;
  }
  QSvgRenderer svg(path);
  if (!svg.isValid()) return QPixmap();
  // An invalid size, the default QSize(), means the drawing's own size; a given size stretches the
  // drawing to fill the pixmap.
  const QSize out = size.isValid() ? size : svg.defaultSize();
  QPixmap pm(out);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  svg.render(&p);
  return pm;
}
