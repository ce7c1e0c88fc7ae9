#ifndef VELMORA_WENDROSETTINGS_HELPERS_COLOR_HELPER_H
#define VELMORA_WENDROSETTINGS_HELPERS_COLOR_HELPER_H

// Colours and the colour text kept in the settings store: three components,
// red, green and blue, separated by ", " and written "%0.3f, %0.3f, %0.3f".
// When read, a component with exactly one "." is a decimal number from 0 to
// 1; any other component is a whole number on a 255 scale.

#include <QColor>
#include <QString>

class ColorHelper {
 public:
  ColorHelper() = delete;

  // One component: its decimal value when it splits at "." into exactly two
  // parts, else its leading whole number divided by 255. Text without a
  // number reads as 0.
  static float stringValueToFloat(const QString& text);
  // "%0.3f, %0.3f, %0.3f" of the colour's red, green and blue, always with a
  // decimal point whatever the locale; "0.5, 0.5, 0.5" for a colour without
  // components (an invalid QColor).
  static QString stringFromColor(const QColor& color);
  // A null text (nothing stored) gives cyan; three parts split at ", " give
  // an opaque colour of their values (each taken into 0..1); any other
  // number of parts gives blue.
  static QColor colorFromString(const QString& text);
};

#endif
