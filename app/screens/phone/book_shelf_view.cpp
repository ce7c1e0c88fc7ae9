#include "app/screens/phone/book_shelf_view.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>

namespace {

const char* const kReuse = "reuseIdentifier";
// A press that wanders further than this before the long press is a scroll
// or a tap, not a pick-up.
constexpr int kPickUpSlop = 10;

// A view of the pool kept for reuse under `identifier`, taken out of it.
QWidget* takeFromPool(std::vector<QWidget*>& pool, const QString& identifier) {
  for (auto it = pool.begin(); it != pool.end(); ++it)
    if ((*it)->property(kReuse).toString() == identifier) {
      QWidget* v = *it;
      pool.erase(it);
      return v;
    }
  return nullptr;
}

}  // namespace

BookShelfView::BookShelfView(QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidgetResizable(false);
  auto* content = new QWidget;
  content->setObjectName("bookShelfContent");
  setWidget(content);
  mLongPress.setSingleShot(true);
  mLongPress.setInterval(kLongPressMs);
  connect(&mLongPress, &QTimer::timeout, this, &BookShelfView::startDrag);
}

void BookShelfView::setDataSource(BookShelfViewDataSource* dataSource) {
  mSource = dataSource;
  reloadData();
}

void BookShelfView::recycle(QWidget* view, std::vector<QWidget*>& pool) {
  view->hide();
  view->removeEventFilter(this);
  pool.push_back(view);
}

QWidget* BookShelfView::dequeueReusableBookView(const QString& identifier) {
  return takeFromPool(mBookPool, identifier);
}

QWidget* BookShelfView::dequeueReusableRowView(const QString& identifier) {
  return takeFromPool(mRowPool, identifier);
}

int BookShelfView::rowCount() const {
  if (!mSource) return 0;
  auto* self = const_cast<BookShelfView*>(this);
  const int perRow = std::max(1, mSource->numberOfBooksInRow(self));
  const int rowH = std::max(1, mSource->rowHeight(self));
  const int books = mSource->numberOfBooks(self);
  const int needed = (books + perRow - 1) / perRow;
  const int filling = (viewport()->height() + rowH - 1) / rowH;
  return std::max(needed, filling);
}

void BookShelfView::reloadData() {
  if (mDragged) endDrag();
  mLongPress.stop();
  for (QWidget* v : mBooks) recycle(v, mBookPool);
  for (QWidget* v : mRows) recycle(v, mRowPool);
  mBooks.clear();
  mRows.clear();
  if (!mSource) return;
  const int rows = rowCount();
  for (int r = 0; r < rows; ++r) {
    QWidget* row = mSource->rowViewForRow(this, r);
    if (!row) continue;
    row->setParent(widget());
    mRows.push_back(row);
  }
  const int books = mSource->numberOfBooks(this);
  for (int i = 0; i < books; ++i) {
    QWidget* book = mSource->bookViewAtIndex(this, i);
    if (!book) continue;
    book->setParent(widget());
    book->installEventFilter(this);
    mBooks.push_back(book);
  }
  layoutViews();
  for (QWidget* v : mRows) v->show();
  for (QWidget* v : mBooks) {
    v->show();
    v->raise();
  }
}

void BookShelfView::insertBooks(const std::set<int>&, bool) { reloadData(); }

void BookShelfView::removeBooks(const std::set<int>&, bool) { reloadData(); }

QRect BookShelfView::bookFrame(int index) const {
  if (!mSource) return QRect();
  auto* self = const_cast<BookShelfView*>(this);
  const int perRow = std::max(1, mSource->numberOfBooksInRow(self));
  const int margin = mSource->rowMargin(self);
  const int w = mSource->bookWidth(self), h = mSource->bookHeight(self);
  const int gap = perRow > 1 ? (viewport()->width() - 2 * margin - perRow * w) / (perRow - 1) : 0;
  const int row = index / perRow, col = index % perRow;
  return QRect(margin + col * (w + gap),
               row * mSource->rowHeight(self) + mSource->bookBottomOffset(self) - h, w, h);
}

void BookShelfView::layoutViews() {
  if (!mSource) return;
  const int rowH = mSource->rowHeight(this);
  const int width = viewport()->width();
  widget()->resize(width, static_cast<int>(mRows.size()) * rowH);
  for (size_t r = 0; r < mRows.size(); ++r)
    mRows[r]->setGeometry(0, static_cast<int>(r) * rowH, width, rowH);
  for (size_t i = 0; i < mBooks.size(); ++i)
    if (mBooks[i] != mDragged) mBooks[i]->setGeometry(bookFrame(static_cast<int>(i)));
}

QWidget* BookShelfView::bookViewAtIndex(int index) const {
  if (index < 0 || index >= static_cast<int>(mBooks.size())) return nullptr;
  return mBooks[static_cast<size_t>(index)];
}

std::vector<QWidget*> BookShelfView::visibleBookViews() const { return mBooks; }

void BookShelfView::resizeEvent(QResizeEvent* e) {
  QScrollArea::resizeEvent(e);
  if (mSource && static_cast<int>(mRows.size()) != rowCount())
    reloadData();
  else
    layoutViews();
}

int BookShelfView::slotAt(const QPoint& p) const {
  const int books = static_cast<int>(mBooks.size());
  if (!mSource || books == 0) return -1;
  auto* self = const_cast<BookShelfView*>(this);
  const int perRow = std::max(1, mSource->numberOfBooksInRow(self));
  const int rowH = std::max(1, mSource->rowHeight(self));
  int best = 0;
  long bestDistance = -1;
  const int row = std::clamp(p.y() / rowH, 0, (books - 1) / perRow);
  for (int col = 0; col < perRow; ++col) {
    const int i = row * perRow + col;
    if (i >= books) break;
    const long d = std::abs(bookFrame(i).center().x() - p.x());
    if (bestDistance < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

void BookShelfView::startDrag() {
  if (!mPressed || !mSource || !mSource->canMoveBooks(this)) return;
  auto it = std::find(mBooks.begin(), mBooks.end(), mPressed.data());
  if (it == mBooks.end()) return;
  mDragged = *it;
  mDragIndex = static_cast<int>(it - mBooks.begin());
  mGrabOffset = mPressAt - mDragged->pos();
  mDragged->raise();
  if (auto* b = qobject_cast<QAbstractButton*>(mDragged)) b->setDown(false);
}

void BookShelfView::dragTo(const QPoint& p) {
  mDragged->move(p - mGrabOffset);
  const int target = slotAt(mDragged->geometry().center());
  if (target < 0 || target == mDragIndex) return;
  const int from = mDragIndex;
  mBooks.erase(mBooks.begin() + from);
  mBooks.insert(mBooks.begin() + target, mDragged);
  mDragIndex = target;
  layoutViews();
  mSource->moveBook(this, from, target);
}

void BookShelfView::endDrag() {
  QWidget* dropped = mDragged;
  mDragged = nullptr;
  mDragIndex = -1;
  if (dropped) layoutViews();
}

bool BookShelfView::eventFilter(QObject* watched, QEvent* e) {
  auto* view = qobject_cast<QWidget*>(watched);
  if (!view) return false;
  switch (e->type()) {
    case QEvent::MouseButtonPress: {
      auto* m = static_cast<QMouseEvent*>(e);
      if (m->button() != Qt::LeftButton) break;
      mPressed = view;
      mPressAt = view->mapTo(widget(), m->position().toPoint());
      mLongPress.start();
      break;
    }
    case QEvent::MouseMove: {
      auto* m = static_cast<QMouseEvent*>(e);
      const QPoint at = view->mapTo(widget(), m->position().toPoint());
      if (mDragged && view == mDragged) {
        dragTo(at);
        return true;
      }
      if (mLongPress.isActive() && (at - mPressAt).manhattanLength() > kPickUpSlop) mLongPress.stop();
      break;
    }
    case QEvent::MouseButtonRelease:
      mLongPress.stop();
      mPressed = nullptr;
      if (mDragged && view == mDragged) {
        // The drop ends the drag; it is no tap on the book.
        endDrag();
        return true;
      }
      break;
    default:
      break;
  }
  return false;
}
