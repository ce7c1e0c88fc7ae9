#ifndef VELMORA_WENDROSETTINGS_TABLECELLS_CELL_FULL_WIDE_H
#define VELMORA_WENDROSETTINGS_TABLECELLS_CELL_FULL_WIDE_H

// A settings row given over to one widget (a segmented control) across the
// whole row, 8 points in from every edge. No title, no selection drawn.

#include <QPointer>

#include "platform/ui/table_view_cell.h"

class CellFullWide : public TableViewCell {
  Q_OBJECT

 public:
  explicit CellFullWide(const QRect& frame, const QString& reuseIdentifier = QString());
  ~CellFullWide() override;

  QWidget* view() const { return mView; }
  // Holds the widget, adds it to the content view and lays the row out.
  void setView(QWidget* widget);

  void layoutSubviews() override;

 private:
  QPointer<QWidget> mView;
};

#endif
