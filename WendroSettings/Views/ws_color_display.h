#ifndef VELMORA_WENDROSETTINGS_VIEWS_WS_COLOR_DISPLAY_H
#define VELMORA_WENDROSETTINGS_VIEWS_WS_COLOR_DISPLAY_H

// A colour swatch: a button that draws its colour with a raised bevel that
// sinks while pressed. A tap opens a picker (a list of palette names, a grid
// of one or two columns, or a touch picker), whose choice becomes the
// swatch's colour and is reported to the delegate; or, in the grid's own
// boxes, the tap itself is reported. Each swatch holds a palette of eight
// named colours that the settings schema may replace in part.

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QString>
#include <array>

#include "WendroSettings/Views/color_box_picker.h"
#include "WendroSettings/Views/color_delegates.h"
#include "WendroSettings/Views/color_touch_picker.h"

class WSColorDisplay : public QAbstractButton,
                       public ColorBoxPickerDelegate,
                       public ColorTouchPickerDelegate {
  Q_OBJECT

 public:
  static constexpr int kPaletteSize = 8;
  enum TouchBehavior { OpenPicker = 0, ReportTap = 1 };
  enum PickerType { TextualList = 0, Color1Column = 1, Color2Columns = 2, Touch = 3 };

  explicit WSColorDisplay(const QRect& frame, QWidget* parent = nullptr);
  ~WSColorDisplay() override;

  float r() const { return mR; }
  float g() const { return mG; }
  float b() const { return mB; }
  bool isPressed() const { return press; }

  // Red, green and blue of the colour; an invalid colour changes nothing.
  void setColorWith(const QColor& color);
  void setColorWithRed(float red, float green, float blue);
  // Opaque, of r, g and b.
  QColor getColor() const;

  void setTouchBehavior(int behavior) { touchBehavior = behavior; }
  int getTouchBehavior() const { return touchBehavior; }
  void setPickerType(int type) { pickerType = type; }
  int getPickerType() const { return pickerType; }
  void setLegend(const QString& text) { legend = text; }
  const QString& getLegend() const { return legend; }

  // Palette entries 0 to 7; other indexes are ignored.
  void setItemName(int index, const QString& name);
  void setItemColor(int index, const QColor& color);
  void setItemNameColorStr(int index, const QString& name, const QString& colorText);
  QString paletteName(int index) const;
  QColor paletteColor(int index) const;
  // The highest palette index the schema set both a name and a colour for
  // (0 when it set none beyond the first).
  int nItems() const;

  void setDelegate(QDColorDisplayDelegate* d) { delegate = d; }

  // The tap and the pickers it opens (in the window the swatch is in).
  void colorAction();
  void pickNewColor();
  void doListPicker();
  void doBoxPicker(int layout);
  void doTouchPicker();
  // The list picker's result: a palette index, or a cancel (any other).
  void actionSheetDidDismissWithButtonIndex(int index);

  void userSelectedInPicker(ColorBoxPicker* picker, const QColor& color) override;
  void userTouchedInPicker(ColorTouchPicker* picker, const QColor& color) override;

  // The pickers opened last (null before the first).
  ColorBoxPicker* boxPicker() const { return cbp; }
  ColorTouchPicker* touchPicker() const { return ctp; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void initializeStuff();
  // The number of palette entries the pickers offer.
  int offeredItems() const;
  void takeColor(const QColor& color);

  float mR = 0.0f, mG = 0.0f, mB = 0.0f;
  bool press = false;
  int touchBehavior = OpenPicker;
  int pickerType = TextualList;
  QPointer<ColorTouchPicker> ctp;
  QPointer<ColorBoxPicker> cbp;
  std::array<QColor, kPaletteSize> aColors;
  std::array<QString, kPaletteSize> aNames;
  QString legend;
  int maxSetColors = 0, maxSetNames = 0;
  QDColorDisplayDelegate* delegate = nullptr;
};

#endif
