#ifndef VELMORA_PLATFORM_UI_TABLE_VIEW_CELL_H
#define VELMORA_PLATFORM_UI_TABLE_VIEW_CELL_H

// One row of a TableView: a white row with a content view that fills it,
// where subclasses put their labels and widgets. A tap on the row (not on a
// widget inside it, which takes its own taps) is reported by `tapped`; a
// selected row with the blue selection style is drawn blue.

#include <QWidget>

class TableViewCell : public QWidget {
  Q_OBJECT

 public:
  enum class SelectionStyle { None, Blue };

  // `frame` is the cell's first frame; the table places it later.
  explicit TableViewCell(const QRect& frame, QWidget* parent = nullptr);

  QWidget* contentView() const { return mContent; }
  SelectionStyle selectionStyle() const { return mStyle; }
  void setSelectionStyle(SelectionStyle style);
  bool isSelected() const { return mSelected; }
  // Draws the row selected or not; subclasses follow with their labels.
  virtual void setSelected(bool selected, bool animated);
  // Places the content view over the whole row; subclasses then place what
  // they hold in it. Runs whenever the row changes size.
  virtual void layoutSubviews();

 signals:
  void tapped();

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  QWidget* mContent;
  SelectionStyle mStyle = SelectionStyle::Blue;
  bool mSelected = false;
  bool mPressed = false;
};

#endif
