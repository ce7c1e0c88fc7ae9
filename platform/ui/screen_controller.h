#ifndef VELMORA_PLATFORM_UI_SCREEN_CONTROLLER_H
#define VELMORA_PLATFORM_UI_SCREEN_CONTROLLER_H

// The base of every screen's controller: a widget whose content (its "view")
// is built on first use by viewDidLoad and can be dropped and built afresh,
// and the opacity every view of the screens carries.

#include <QWidget>

#include "platform/ui/virtual_screen.h"

class ScreenController : public QWidget {
  Q_OBJECT

 public:
  explicit ScreenController(const VirtualScreen& screen, QWidget* parent = nullptr);

  // Builds the view on first use (runs viewDidLoad once).
  void loadViewIfNeeded();
  bool isViewLoaded() const { return mViewLoaded; }
  // Drops the view's content; the next loadViewIfNeeded builds it again.
  void dropView();

  const VirtualScreen& screen() const { return mScreen; }

 protected:
  virtual void viewDidLoad() {}
  virtual void viewDidUnload() {}

 private:
  VirtualScreen mScreen;
  bool mViewLoaded = false;
};

// Opacity of a view (1.0 when never set) and setting it; 1.0 draws the view
// as it is, 0 hides its pixels but keeps it in place (and tappable).
double viewAlpha(const QWidget* w);
void setViewAlpha(QWidget* w, double alpha);

// The present step shared by every presentation: the child's view and each
// of its direct subviews get the alpha (its view is built first).
void applyPresentAlpha(ScreenController* child, double alpha);

// A child is shown while it is a visible subview of the presenter.
bool isShownOver(const QWidget* child, const QWidget* presenter);

#endif
