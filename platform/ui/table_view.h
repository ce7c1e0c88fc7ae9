#ifndef VELMORA_PLATFORM_UI_TABLE_VIEW_H
#define VELMORA_PLATFORM_UI_TABLE_VIEW_H

// A grouped table of rows in sections, each section under its header, in a
// scrolling area. What it shows comes from a data source (counts, header
// texts, a new cell per row); a delegate gives row heights and is told of
// taps. A tap selects the row, then tells the delegate; the delegate
// usually deselects it again.

#include <QScrollArea>
#include <QString>
#include <vector>

class QLabel;
class TableViewCell;
class TableView;

struct IndexPath {
  int section = 0;
  int row = 0;
  bool operator==(const IndexPath& o) const { return section == o.section && row == o.row; }
};

class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual int numberOfSectionsInTableView(TableView* table) = 0;
  virtual int numberOfRowsInSection(TableView* table, int section) = 0;
  virtual QString titleForHeaderInSection(TableView* table, int section) = 0;
  // A new cell for the row; the table takes it.
  virtual TableViewCell* cellForRowAtIndexPath(TableView* table, IndexPath path) = 0;
};

class TableViewDelegate {
 public:
  virtual ~TableViewDelegate() = default;
  virtual double heightForRowAtIndexPath(TableView*, IndexPath) { return 44.0; }
  virtual void didSelectRowAtIndexPath(TableView*, IndexPath) {}
};

class TableView : public QScrollArea {
  Q_OBJECT

 public:
  explicit TableView(QWidget* parent = nullptr);
  ~TableView() override;

  // Neither is owned. Setting one does not reload: call reloadData.
  void setDataSource(TableViewDataSource* source) { mSource = source; }
  void setDelegate(TableViewDelegate* delegate) { mDelegate = delegate; }
  TableViewDataSource* dataSource() const { return mSource; }
  TableViewDelegate* delegate() const { return mDelegate; }

  // Drops every row and asks the data source afresh.
  void reloadData();

  int numberOfSections() const { return static_cast<int>(mSections.size()); }
  int numberOfRowsInSection(int section) const;
  // The cell shown for a row, or null.
  TableViewCell* cellForRowAtIndexPath(IndexPath path) const;
  // The header of a section (null when its title is empty).
  QLabel* headerForSection(int section) const;

  // What a tap does: selects the row, then tells the delegate.
  void tapRow(IndexPath path);
  void deselectRowAtIndexPath(IndexPath path, bool animated);

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  struct Section {
    QLabel* header = nullptr;
    std::vector<TableViewCell*> cells;
    std::vector<int> heights;
  };
  void layoutRows();
  void clear();

  TableViewDataSource* mSource = nullptr;
  TableViewDelegate* mDelegate = nullptr;
  QWidget* mContent;
  std::vector<Section> mSections;
};

#endif
