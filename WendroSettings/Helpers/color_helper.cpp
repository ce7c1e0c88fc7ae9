#include "WendroSettings/Helpers/color_helper.h"

#include <QStringList>
#include <string>

#include "WendroSettings/Helpers/schema_values.h"
#include "platform/settings_store.h"

namespace {

// Components are taken into 0..1: a stored "300, 0, 0" or "2.0, -1.0, 0.5"
// would otherwise make an extended-range colour that is drawn clipped but
// written back out of range ("1.176, 0.000, 0.000"). NaN and infinity never
// reach here (the text reader gives 0 for them).
float unitComponent(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

}  // namespace

float ColorHelper::stringValueToFloat(const QString& text) {
  const std::string t = text.toStdString();
  if (text.split(QLatin1Char('.')).size() == 2) return textFloatValue(t);
  return static_cast<float>(platform::textIntegerValue(t)) / 255.0f;
}

QString ColorHelper::stringFromColor(const QColor& color) {
  if (!color.isValid()) return QStringLiteral("0.5, 0.5, 0.5");
  const QColor rgb = color.toRgb();
  return QStringLiteral("%1, %2, %3")
      .arg(QString::number(rgb.redF(), 'f', 3), QString::number(rgb.greenF(), 'f', 3),
           QString::number(rgb.blueF(), 'f', 3));
}

QColor ColorHelper::colorFromString(const QString& text) {
  if (text.isNull()) return QColor::fromRgbF(0.0f, 1.0f, 1.0f);
  const QStringList parts = text.split(QStringLiteral(", "));
  if (parts.size() != 3) return QColor::fromRgbF(0.0f, 0.0f, 1.0f);
  return QColor::fromRgbF(unitComponent(stringValueToFloat(parts[0])),
                          unitComponent(stringValueToFloat(parts[1])),
                          unitComponent(stringValueToFloat(parts[2])));
}
