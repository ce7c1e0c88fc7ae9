#include "app/screens/segmented_control.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

SegmentedControl::SegmentedControl(const QStringList& titles, QWidget* parent)
    : QWidget(parent), mGroup(new QButtonGroup(this)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  for (int i = 0; i < titles.size(); ++i) {
    auto* b = new QToolButton(this);
    b->setText(titles[i]);
    b->setCheckable(true);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    const char* corners = i == 0 ? "border-top-left-radius: 6px; border-bottom-left-radius: 6px;"
                          : i == titles.size() - 1
                              ? "border-top-right-radius: 6px; border-bottom-right-radius: 6px;"
                              : "";
    b->setStyleSheet(QString("QToolButton { border: 1px solid #4aa3ff; color: #4aa3ff;"
                             " background: transparent; font-weight: bold; %1 }"
                             "QToolButton:checked { background: #4aa3ff; color: white; }")
                         .arg(corners));
    mGroup->addButton(b, i);
    row->addWidget(b);
  }
  mGroup->setExclusive(true);
  connect(mGroup, &QButtonGroup::idClicked, this, [this] { emit valueChanged(); });
}

int SegmentedControl::selectedSegmentIndex() const { return mGroup->checkedId(); }

void SegmentedControl::setSelectedSegmentIndex(int index) {
  if (QAbstractButton* b = mGroup->button(index)) b->setChecked(true);
}

QAbstractButton* SegmentedControl::segment(int index) const { return mGroup->button(index); }

int SegmentedControl::numberOfSegments() const {
  return static_cast<int>(mGroup->buttons().size());
}
