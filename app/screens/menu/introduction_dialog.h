#ifndef VELMORA_APP_SCREENS_MENU_INTRODUCTION_DIALOG_H
#define VELMORA_APP_SCREENS_MENU_INTRODUCTION_DIALOG_H

// What the dialogs of the introduction chain share: the layout resource
// named after the class, the close button they add on the menu path, the
// forward button they place near the bottom right, the views they move on
// the shorter screens, and showing the next dialog over themselves and
// taking it away again.

#include <QAbstractButton>
#include <QPointer>
#include <QString>
#include <initializer_list>

#include "app/screens/companion_services.h"
#include "platform/ui/screen_controller.h"
#include "platform/ui/screen_layout.h"
#include "platform/ui/transparent_modal.h"

class IntroductionDialog : public ScreenController {
  Q_OBJECT

 public:
  // Centre of the close button the dialogs add on the menu path, and of
  // their forward (Next or Start) button, from the landscape width M.
  static QPoint closeButtonCentre(int M) { return QPoint(M - 22, 26); }
  static QPoint forwardButtonCentre(int M) { return QPoint(M - 41, 297); }

  // M: the width of the landscape screen, at least 480.
  int landscapeWidth() const;
  // H: the long side of the screen's bounds (480 or 568).
  int screenLength() const;

  // The close button made on the menu path (null otherwise).
  QAbstractButton* closeButton() const { return mCloseButton; }
  // The dialog shown over this one now (null when none).
  ScreenController* heldChild() const { return mModal.heldChild(); }

 protected:
  IntroductionDialog(CompanionServices services, const VirtualScreen& screen,
                     const QString& layoutName, ModalVariant variant);

  // The layout's actions by name, and the dialog's own view-load steps,
  // which run once the layout's views exist.
  virtual LayoutActions actions() = 0;
  virtual void dialogDidLoad() {}
  void viewDidLoad() final;

  // Adds the close button on top of the view, wired to closeButtonAction.
  void addCloseButton();
  virtual void closeButtonAction() {}
  // Moves the named view so its centre is the forward button's place.
  void placeForwardButton(const char* name);
  // Moves the named views `dx` points sideways.
  void shiftViews(std::initializer_list<const char*> names, int dx);

  template <class T = QWidget>
  T* outlet(const char* name) const {
    return findChild<T*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
  }

  // Shows `child` over this dialog as the one it holds, not animated, at
  // alpha 1.0: it fades in.
  void showHeld(ScreenController* child);
  // Going forward: shows the held child again, or a new `Child` made with
  // `self` as its delegate when none is held.
  template <class Child, class Delegate>
  void showNext(Delegate* self) {
    ScreenController* child = heldChild();
    if (!child) {
      auto* made = new Child(mServices, screen());
      made->delegate = self;
      child = made;
    }
    showHeld(child);
  }
  // Takes the held child away, animated; the dialog forgets it when it is
  // gone, and drops it unless it keeps it.
  void dismissHeld() { mModal.dismissHeld(true); }
  virtual bool keepsChild(const ScreenController* /*child*/) const { return false; }

  void paintEvent(QPaintEvent* e) override;

  CompanionServices mServices;
  TransparentModal mModal;
  QColor mBackground;

 private:
  QString mLayoutName;
  QPointer<QAbstractButton> mCloseButton;
};

#endif
