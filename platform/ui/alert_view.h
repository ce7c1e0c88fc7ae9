#ifndef VELMORA_PLATFORM_UI_ALERT_VIEW_H
#define VELMORA_PLATFORM_UI_ALERT_VIEW_H

// A phone-style alert inside the app's window: a dimmed backdrop over the
// screen, a box with a title, a message and its buttons. The cancel button
// has index 0, the others follow from 1. Tapping a button reports it and
// takes the alert away.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QPushButton;

class AlertView : public QWidget {
  Q_OBJECT

 public:
  AlertView(const QString& title, const QString& message, const QString& cancelButton,
            const QStringList& otherButtons = {}, QWidget* parent = nullptr);

  // Shows a new alert over the whole of `parent`; `clicked` gets the index
  // and title of the button tapped. The alert deletes itself once answered.
  static AlertView* showOver(QWidget* parent, const QString& title, const QString& message,
                             const QString& cancelButton, const QStringList& otherButtons = {},
                             std::function<void(int, const QString&)> clicked = {});
  // A message with one button that closes it, over the whole of `window`'s
  // top-level widget: the window behind is dimmed and takes no taps.
  using QWidget::show;
  static AlertView* show(QWidget* window, const QString& title, const QString& message,
                         const QString& buttonTitle);

  QString title() const { return mTitle; }
  QString message() const { return mMessage; }
  // Button titles in index order.
  QStringList buttonTitles() const { return mButtonTitles; }
  QPushButton* button(int index = 0) const;
  // The box itself (the backdrop is the whole widget).
  QWidget* box() const { return mBox; }

 signals:
  void clickedButton(int index, const QString& title);

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  QString mTitle, mMessage;
  QStringList mButtonTitles;
  QWidget* mBox = nullptr;
};

#endif
