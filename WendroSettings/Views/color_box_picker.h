#ifndef VELMORA_WENDROSETTINGS_VIEWS_COLOR_BOX_PICKER_H
#define VELMORA_WENDROSETTINGS_VIEWS_COLOR_BOX_PICKER_H

// A full-window grid of eight colour boxes on black, in one column or two.
// A tapped box reports its colour and the grid slides away. Boxes show the
// colours handed to the grid; a grid handed none shows the swatches' own
// eight-colour palette.

#include <QSize>
#include <QWidget>
#include <vector>

#include "WendroSettings/Views/color_delegates.h"

class ColorBoxPicker : public QWidget, public QDColorDisplayDelegate {
  Q_OBJECT

 public:
  static constexpr int kBoxes = 8;

  // `layout` 1: one column; any other: two. `screen`: the size of the
  // window it will fill (the boxes are placed for it).
  ColorBoxPicker(int layout, const QSize& screen);

  // Boxes 0 to n-1 take colours 0 to n-1 (at most eight).
  void setColorArray(const std::vector<QColor>& colors, int n);
  int numberOfColors() const { return nColors; }
  const std::vector<WSColorDisplay*>& boxes() const { return mBoxes; }

  void addViewAndTransitionIn(QWidget* window);
  void transitionOutAndRemoveView();

  void colorChanged(WSColorDisplay* box) override;
  void setDelegate(ColorBoxPickerDelegate* d) { delegate = d; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  void buildUI_OneColumn();
  void buildUI_TwoColumns();
  void addBox(const QRect& frame);

  int nColors = 0;
  std::vector<WSColorDisplay*> mBoxes;
  ColorBoxPickerDelegate* delegate = nullptr;
};

#endif
