/*
 * Lays its rows out as children of one content widget inside the scroll area. reloadData deletes
 * the old headers and cells, then asks the data source for sections, titles and new cells. It
 * adopts each cell into the content widget and takes the cell's height from the delegate.
 * layoutRows then stacks everything from the top and sizes the content to the total height, and
 * every resize lays the rows out again at the viewport's width. A cell's tapped signal comes back
 * through tapRow with the index path captured when the cell was added.
 */
#include "platform/ui/table_view.h"

#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <cmath>

#include "platform/ui/table_view_cell.h"
#include "platform/ui/view_animation.h"

namespace {

// Grouped rows stand inset from the table's sides, under their headers.
constexpr int kInset = 10;
constexpr int kHeaderHeight = 36;
constexpr int kSectionGap = 10;
// An animated deselection lets the selection show this long.
constexpr int kDeselectMs = 300;

const QColor kBackground(197, 204, 212);
const char* const kHeaderStyle =
    "color: rgb(76, 86, 108); font-weight: bold; font-size: 17px; background: transparent;";

}  // namespace

// layoutRows sizes the content widget itself, so widgetResizable is off. The viewport and the
// content both fill with the grouped grey, so no other colour shows below the last row.
TableView::TableView(QWidget* parent) : QScrollArea(parent), mContent(new QWidget) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidget(mContent);
  setWidgetResizable(false);
  for (QWidget* w : {static_cast<QWidget*>(viewport()), mContent}) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, kBackground);
    w->setPalette(p);
    w->setAutoFillBackground(true);
  }
}

TableView::~TableView() { clear(); }

void TableView::clear() {
  for (Section& s : mSections) {
    delete s.header;
    for (TableViewCell* c : s.cells) delete c;
  }
  mSections.clear();
}

void TableView::reloadData() {
  clear();
  if (!mSource) {
    layoutRows();
    return;
  }
  const int sections = mSource->numberOfSectionsInTableView(this);
  for (int s = 0; s < sections; ++s) {
    Section section;
    const QString title = mSource->titleForHeaderInSection(this, s);
    if (!title.isEmpty()) {
      section.header = new QLabel(title, mContent);
      section.header->setStyleSheet(kHeaderStyle);
      section.header->show();
    }
    const int rows = mSource->numberOfRowsInSection(this, s);
    for (int r = 0; r < rows; ++r) {
      TableViewCell* cell = mSource->cellForRowAtIndexPath(this, IndexPath{s, r});
      // A null cell is left out, with no height recorded.
      if (!cell) continue;
      cell->setParent(mContent);
      cell->show();
      const IndexPath path{s, r};
      connect(cell, &TableViewCell::tapped, this, [this, path] { tapRow(path); });
      // Without a delegate a row is 44 pixels high. A height that is not finite, or is not above
      // zero, becomes 0; any other height is rounded, so 43.6 gives 44.
      const double h = mDelegate ? mDelegate->heightForRowAtIndexPath(this, path) : 44.0;
      section.cells.push_back(cell);
      section.heights.push_back(std::isfinite(h) && h > 0 ? static_cast<int>(std::lround(h)) : 0);
    }
    mSections.push_back(section);
  }
  layoutRows();
}

void TableView::layoutRows() {
  const int width = viewport()->width();
  int y = 0;
  for (Section& s : mSections) {
    if (s.header) {
      // A header sits 10 pixels further in than the rows below it; a section with no title gets a
      // 10-pixel gap instead. Example: a titled section with two 44-pixel rows, then an untitled
      // section with one row, gives header 0-36, rows 36-80 and 80-124, a gap to 134, a gap to
      // 144, a row at 144-188 and a gap to 198, so the content is 198 high.
      s.header->setGeometry(kInset + 10, y, width - 2 * kInset - 10, kHeaderHeight);
      y += kHeaderHeight;
    } else {
      y += kSectionGap;
    }
    for (size_t i = 0; i < s.cells.size(); ++i) {
      s.cells[i]->setGeometry(kInset, y, width - 2 * kInset, s.heights[i]);
      y += s.heights[i];
    }
    y += kSectionGap;
  }
  // The content's width follows the viewport, so the table only scrolls vertically.
  mContent->resize(width, y);
}

void TableView::resizeEvent(QResizeEvent* e) {
  QScrollArea::resizeEvent(e);
  layoutRows();
}

int TableView::numberOfRowsInSection(int section) const {
  if (section < 0 || section >= numberOfSections()) return 0;
  return static_cast<int>(mSections[section].cells.size());
}

TableViewCell* TableView::cellForRowAtIndexPath(IndexPath path) const {
  // numberOfRowsInSection returns 0 for a section out of range, so this one check rejects bad
  // sections and bad rows alike.
  if (path.row < 0 || path.row >= numberOfRowsInSection(path.section)) return nullptr;
  return mSections[path.section].cells[path.row];
}

QLabel* TableView::headerForSection(int section) const {
  if (section < 0 || section >= numberOfSections()) return nullptr;
  return mSections[section].header;
}

void TableView::tapRow(IndexPath path) {
  TableViewCell* cell = cellForRowAtIndexPath(path);
  if (!cell) return;
  // The cell is drawn selected before the delegate is told, so a delegate that deselects the row
  // at once still undoes the selection.
  cell->setSelected(true, false);
  if (mDelegate) mDelegate->didSelectRowAtIndexPath(this, path);
}

void TableView::deselectRowAtIndexPath(IndexPath path, bool animated) {
  TableViewCell* cell = cellForRowAtIndexPath(path);
  if (!cell) return;
  if (!animated) {
    cell->setSelected(false, false);
    return;
  }
  // The selection stays until the animation's completion. The QPointer turns null if a reload
  // deletes the cell in the meantime, and then the completion does nothing.
  QPointer<TableViewCell> guard(cell);
  ViewAnimation a;
  a.durationMs = kDeselectMs;
  a.allowInteraction = true;
  a.completion = [guard] {
    if (guard) guard->setSelected(false, true);
  };
  animateNothing(cell, a);
}
