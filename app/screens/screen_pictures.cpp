#include "app/screens/screen_pictures.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include "app/screens/overlay_images.h"

// The pictures are compiled into the screens library; a static library's
// resources are registered only when asked for by name.
static void registerScreenResources() { Q_INIT_RESOURCE(resources); }

QPixmap screenPicture(const QString& name, QSize size) {
  static const bool registered = (registerScreenResources(), true);
  (void)registered;
  const QString path = QStringLiteral(":/pictures/%1.svg").arg(name);
  if (!QFile::exists(path)) return overlayImage(name);
  QSvgRenderer svg(path);
  if (!svg.isValid()) return QPixmap();
  const QSize out = size.isValid() ? size : svg.defaultSize();
  QPixmap pm(out);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  svg.render(&p);
  return pm;
}
