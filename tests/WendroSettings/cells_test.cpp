// The settings cells: where each places its title and widget in the row,
// how a widget moves between cells, and what a selected row looks like.

#include <gtest/gtest.h>

#include <QPointer>
#include <memory>

#include "WendroSettings/TableCells/button_cell.h"
#include "WendroSettings/TableCells/cell_full_wide.h"
#include "WendroSettings/TableCells/cell_label.h"
#include "WendroSettings/TableCells/display_cell.h"

namespace {

// A widget of a given size standing in for a switch or slider.
QWidget* widgetOfSize(int w, int h) {
  auto* widget = new QWidget;
  widget->resize(w, h);
  return widget;
}

TEST(DisplayCell, TitleSpansTheRowAndTheWidgetSitsRightCentred) {
  const struct {
    const char* name;
    int widgetHeight;
    int top;
  } cases[] = {
      {"switch", 27, 12},       // (50 - 27) / 2 = 11.5, away from zero
      {"text field", 30, 10},
      {"taller than the row", 61, -6},  // -5.5, away from zero: equal overhang
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DisplayCell cell{QRect()};
    cell.resize(300, 50);
    std::unique_ptr<QWidget> widget(widgetOfSize(94, c.widgetHeight));
    cell.setView(widget.get());
    EXPECT_EQ(cell.nameLabel()->geometry(), QRect(8, 12, 300, 25));
    EXPECT_EQ(widget->parentWidget(), cell.contentView());
    EXPECT_EQ(widget->geometry(), QRect(300 - 94 - 8, c.top, 94, c.widgetHeight));
  }
}

TEST(DisplayCell, ALongTitleRunsUnderTheWidget) {
  DisplayCell cell{QRect()};
  cell.resize(300, 50);
  cell.nameLabel()->setText("A title far too long for the room the row leaves it");
  std::unique_ptr<QWidget> widget(widgetOfSize(94, 27));
  cell.setView(widget.get());
  const QPoint onWidget = widget->geometry().center();
  EXPECT_TRUE(cell.nameLabel()->geometry().contains(onWidget));
  EXPECT_EQ(cell.contentView()->childAt(onWidget), widget.get());
}

TEST(DisplayCell, ASecondWidgetTakesTheFirstOut) {
  DisplayCell cell{QRect()};
  cell.resize(300, 50);
  std::unique_ptr<QWidget> first(widgetOfSize(94, 27));
  std::unique_ptr<QWidget> second(widgetOfSize(150, 30));
  cell.setView(first.get());
  cell.setView(second.get());
  EXPECT_EQ(first->parentWidget(), nullptr);
  EXPECT_EQ(second->parentWidget(), cell.contentView());
  EXPECT_EQ(cell.view(), second.get());
}

TEST(DisplayCell, AWidgetShownByALaterCellOutlivesTheEarlierOne) {
  QPointer<QWidget> widget(widgetOfSize(94, 27));
  auto earlier = std::make_unique<DisplayCell>(QRect());
  DisplayCell later{QRect()};
  earlier->setView(widget);
  later.setView(widget);
  EXPECT_EQ(widget->parentWidget(), later.contentView());
  earlier.reset();
  ASSERT_TRUE(widget);
  // The cells never own the widget: the last one lets it go too.
  auto last = std::make_unique<DisplayCell>(QRect());
  last->setView(widget);
  last.reset();
  ASSERT_TRUE(widget);
  EXPECT_EQ(widget->parentWidget(), nullptr);
  delete widget.data();
}

TEST(CellFullWide, FillsTheRowInsideItsMarginsUnlessTooNarrow) {
  CellFullWide cell{QRect()};
  cell.resize(300, 50);
  std::unique_ptr<QWidget> widget(widgetOfSize(10, 10));
  widget->move(3, 4);
  cell.setView(widget.get());
  EXPECT_EQ(widget->geometry(), QRect(8, 8, 284, 34));

  CellFullWide narrow{QRect()};
  narrow.resize(16, 50);
  std::unique_ptr<QWidget> kept(widgetOfSize(10, 10));
  kept->move(3, 4);
  narrow.setView(kept.get());
  EXPECT_EQ(kept->geometry(), QRect(3, 4, 10, 10));
}

TEST(ButtonCell, CentredTitleTurnsWhiteOnTheBlueSelection) {
  ButtonCell cell{QRect()};
  cell.resize(300, 50);
  cell.layoutSubviews();
  EXPECT_EQ(cell.nameLabel()->geometry(), QRect(8, 12, 284, 25));
  EXPECT_TRUE(cell.nameLabel()->alignment() & Qt::AlignHCenter);
  EXPECT_EQ(cell.selectionStyle(), TableViewCell::SelectionStyle::Blue);
  EXPECT_EQ(cell.nameLabel()->textColor(), QColor(85, 85, 85));
  cell.setSelected(true, false);
  EXPECT_EQ(cell.nameLabel()->textColor(), QColor(Qt::white));
  // The blue shows in the row's own drawing.
  const QImage picture = cell.grab().toImage();
  const QColor at = picture.pixelColor(2, 25);
  EXPECT_GT(at.blue(), 200);
  EXPECT_LT(at.red(), 60);
  cell.setSelected(false, false);
  EXPECT_EQ(cell.nameLabel()->textColor(), QColor(85, 85, 85));
}

TEST(DisplayCell, ShowsNoSelection) {
  DisplayCell cell{QRect()};
  cell.resize(300, 50);
  EXPECT_EQ(cell.selectionStyle(), TableViewCell::SelectionStyle::None);
  cell.setSelected(true, false);
  EXPECT_EQ(cell.nameLabel()->textColor(), QColor(Qt::black));
  EXPECT_EQ(cell.grab().toImage().pixelColor(2, 25), QColor(Qt::white));
  EXPECT_EQ(CellFullWide{QRect()}.selectionStyle(), TableViewCell::SelectionStyle::None);
}

}  // namespace
