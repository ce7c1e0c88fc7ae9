#ifndef VELMORA_APP_SCREENS_PHONE_BOOK_SHELF_VIEW_H
#define VELMORA_APP_SCREENS_PHONE_BOOK_SHELF_VIEW_H

// The bookshelf grid: books standing on shelf rows, as many to a row as the
// data source says, scrolling vertically, with empty rows filling the view
// below the last book. Book and row views come from the data source and are
// reused by their "reuseIdentifier" property. When the data source lets
// books move, a long press picks a book up and dragging it reorders the
// shelf: every step of a drag is reported as one move from the book's
// current position to its new one, after the grid moved its own views.
// After an insertion or a removal the grid asks for every book view afresh.

#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QTimer>
#include <set>
#include <vector>

class BookShelfView;

class BookShelfViewDataSource {
 public:
  virtual ~BookShelfViewDataSource() = default;
  virtual int numberOfBooks(BookShelfView* shelf) = 0;
  virtual int numberOfBooksInRow(BookShelfView* shelf) = 0;
  virtual QWidget* bookViewAtIndex(BookShelfView* shelf, int index) = 0;
  virtual QWidget* rowViewForRow(BookShelfView* shelf, int row) = 0;
  virtual int rowHeight(BookShelfView* shelf) = 0;
  virtual int rowMargin(BookShelfView* shelf) = 0;
  virtual int bookHeight(BookShelfView* shelf) = 0;
  virtual int bookWidth(BookShelfView* shelf) = 0;
  // From a row's top to the foot of the books standing on it.
  virtual int bookBottomOffset(BookShelfView* shelf) = 0;
  virtual int rowShadowHeight(BookShelfView* shelf) = 0;
  // Whether books may be dragged to a new place; moveBook is then told of
  // every step.
  virtual bool canMoveBooks(BookShelfView*) { return false; }
  virtual void moveBook(BookShelfView*, int /*from*/, int /*to*/) {}
};

class BookShelfView : public QScrollArea {
  Q_OBJECT

 public:
  explicit BookShelfView(QWidget* parent = nullptr);

  void setDataSource(BookShelfViewDataSource* dataSource);
  void reloadData();
  void insertBooks(const std::set<int>& indexes, bool animated);
  void removeBooks(const std::set<int>& indexes, bool animated);

  // The view shown at a position; none when the position holds no book.
  QWidget* bookViewAtIndex(int index) const;
  std::vector<QWidget*> visibleBookViews() const;
  QWidget* dequeueReusableBookView(const QString& identifier);
  QWidget* dequeueReusableRowView(const QString& identifier);

  // Where the book at a position stands, in the grid's content.
  QRect bookFrame(int index) const;
  QWidget* content() const { return widget(); }
  // How long a press must last before a book is picked up.
  static constexpr int kLongPressMs = 500;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void layoutViews();
  int slotAt(const QPoint& contentPoint) const;
  void startDrag();
  void dragTo(const QPoint& contentPoint);
  void endDrag();
  void recycle(QWidget* view, std::vector<QWidget*>& pool);
  int rowCount() const;

  BookShelfViewDataSource* mSource = nullptr;
  std::vector<QWidget*> mBooks;  // in shelf order
  std::vector<QWidget*> mRows;
  std::vector<QWidget*> mBookPool, mRowPool;

  QTimer mLongPress;
  QPointer<QWidget> mPressed;
  QPoint mPressAt;  // content point
  QWidget* mDragged = nullptr;
  int mDragIndex = -1;
  QPoint mGrabOffset;
};

#endif
