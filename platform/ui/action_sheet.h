#ifndef VELMORA_PLATFORM_UI_ACTION_SHEET_H
#define VELMORA_PLATFORM_UI_ACTION_SHEET_H

// A sheet of choices over a dimmed window: a title and one button per
// choice. A button dismisses it with its index; a tap on the dimmed window
// outside the sheet cancels it (index -1). Either way it reports
// `dismissed` once and then deletes itself.

#include <QString>
#include <QWidget>
#include <vector>

class QLabel;
class QPushButton;

class ActionSheet : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kCancelled = -1;

  ActionSheet(const QString& title, const std::vector<QString>& buttons);

  // Lays the sheet over the whole of `window`.
  void showInWindow(QWidget* window);
  int numberOfButtons() const { return static_cast<int>(mButtons.size()); }
  QPushButton* button(int index) const;
  QWidget* panel() const { return mPanel; }

 signals:
  void dismissed(int buttonIndex);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void dismiss(int index);

  QWidget* mPanel;
  QLabel* mTitle;
  std::vector<QPushButton*> mButtons;
  bool mDone = false;
};

#endif
