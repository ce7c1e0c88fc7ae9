#ifndef VELMORA_WENDROSETTINGS_VIEWS_COLOR_DELEGATES_H
#define VELMORA_WENDROSETTINGS_VIEWS_COLOR_DELEGATES_H

// Who hears from a colour swatch and from the pickers it opens.

#include <QColor>

class WSColorDisplay;
class ColorBoxPicker;
class ColorTouchPicker;

// Told when a swatch's colour was chosen (or, in a grid box, when it was
// tapped).
class QDColorDisplayDelegate {
 public:
  virtual ~QDColorDisplayDelegate() = default;
  virtual void colorChanged(WSColorDisplay* swatch) = 0;
};

// Told of the box a person tapped; an invalid colour means none.
class ColorBoxPickerDelegate {
 public:
  virtual ~ColorBoxPickerDelegate() = default;
  virtual void userSelectedInPicker(ColorBoxPicker* picker, const QColor& color) = 0;
};

// Told of the colour under the finger when it lifted; an invalid colour
// means none.
class ColorTouchPickerDelegate {
 public:
  virtual ~ColorTouchPickerDelegate() = default;
  virtual void userTouchedInPicker(ColorTouchPicker* picker, const QColor& color) = 0;
};

#endif
