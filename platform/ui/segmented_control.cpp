/*
 * Builds one push button per title and keeps the selected index in mSelected. restyle gives the
 * selected button the blue style and every other button the grey one, and layoutSegments splits
 * the width among the buttons on each resize. A tap goes through its button's lambda, which emits
 * valueChanged only when the selection changes; setSelectedSegmentIndex sets the index directly,
 * so a selection made in code emits nothing.
 */
#include "platform/ui/segmented_control.h"

#include <QPushButton>

namespace {

const char* const kSegmentStyle =
    "QPushButton { border: 1px solid rgb(120, 130, 145); color: rgb(60, 70, 85);"
    " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgb(250, 250, 252),"
    " stop:1 rgb(215, 220, 228)); font-weight: bold; font-size: 13px; padding: 0px; }";
const char* const kSelectedStyle =
    "QPushButton { border: 1px solid rgb(40, 70, 120); color: white;"
    " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgb(110, 150, 210),"
    " stop:1 rgb(60, 100, 170)); font-weight: bold; font-size: 13px; padding: 0px; }";

}  // namespace

SegmentedControl::SegmentedControl(const std::vector<QString>& titles, QWidget* parent)
    : QWidget(parent) {
  for (size_t i = 0; i < titles.size(); ++i) {
    auto* b = new QPushButton(titles[i], this);
    b->setFocusPolicy(Qt::NoFocus);
    const int index = static_cast<int>(i);
    // Each lambda captures its own index by value. A tap on the segment that is already selected
    // returns early with no signal.
    connect(b, &QPushButton::clicked, this, [this, index] {
      if (index == mSelected) return;
      mSelected = index;
      restyle();
      emit valueChanged();
    });
    mSegments.push_back(b);
  }
  restyle();
}

void SegmentedControl::setSelectedSegmentIndex(int index) {
  mSelected = index >= 0 && index < numberOfSegments() ? index : kNoSegment;
  restyle();
}

void SegmentedControl::setImage(int index, const QIcon& image) {
  if (QPushButton* b = segment(index)) {
    b->setText(QString());
    b->setIcon(image);
  }
}

QPushButton* SegmentedControl::segment(int index) const {
  return index >= 0 && index < numberOfSegments() ? mSegments[index] : nullptr;
}

void SegmentedControl::restyle() {
  for (int i = 0; i < numberOfSegments(); ++i)
    mSegments[i]->setStyleSheet(i == mSelected ? kSelectedStyle : kSegmentStyle);
}

void SegmentedControl::layoutSegments() {
  const int n = numberOfSegments();
  if (n == 0) return;
  for (int i = 0; i < n; ++i) {
    // Each edge comes from integer division of the full width, so the segments always meet with no
    // gap. Example: width 100 with 3 segments gives 0-33, 33-66 and 66-100, so the last segment is
    // 34 wide.
    const int left = width() * i / n;
    const int right = width() * (i + 1) / n;
    mSegments[i]->setGeometry(left, 0, right - left, height());
    mSegments[i]->setIconSize(QSize(height() - 8, height() - 8));
  }
}

void SegmentedControl::resizeEvent(QResizeEvent*) { layoutSegments(); }
