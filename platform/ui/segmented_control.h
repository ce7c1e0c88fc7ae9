#ifndef VELMORA_PLATFORM_UI_SEGMENTED_CONTROL_H
#define VELMORA_PLATFORM_UI_SEGMENTED_CONTROL_H

// A row of segments, one of them selected (or none, index -1). A segment
// shows a text or a picture. A tap on another segment selects it and
// reports `valueChanged`; selecting from code reports nothing.

#include <QIcon>
#include <QString>
#include <QWidget>
#include <vector>

class QPushButton;

class SegmentedControl : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kNoSegment = -1;

  explicit SegmentedControl(const std::vector<QString>& titles, QWidget* parent = nullptr);

  int numberOfSegments() const { return static_cast<int>(mSegments.size()); }
  int selectedSegmentIndex() const { return mSelected; }
  // An index outside the segments selects none.
  void setSelectedSegmentIndex(int index);
  // The segment shows the picture in place of its text; out of range: nothing.
  void setImage(int index, const QIcon& image);
  QPushButton* segment(int index) const;

 signals:
  void valueChanged();

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void layoutSegments();
  void restyle();

  std::vector<QPushButton*> mSegments;
  int mSelected = kNoSegment;
};

#endif
