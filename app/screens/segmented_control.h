#ifndef VELMORA_APP_SCREENS_SEGMENTED_CONTROL_H
#define VELMORA_APP_SCREENS_SEGMENTED_CONTROL_H

#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;

// A row of segments of which exactly one is selected. A tap on a segment
// selects it and reports valueChanged; selecting one from code reports
// nothing.
class SegmentedControl : public QWidget {
  Q_OBJECT

 public:
  explicit SegmentedControl(const QStringList& titles, QWidget* parent = nullptr);

  int selectedSegmentIndex() const;
  void setSelectedSegmentIndex(int index);
  QAbstractButton* segment(int index) const;
  int numberOfSegments() const;

 signals:
  void valueChanged();

 private:
  QButtonGroup* mGroup;
};

#endif
