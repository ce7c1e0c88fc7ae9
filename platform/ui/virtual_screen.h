#ifndef VELMORA_PLATFORM_UI_VIRTUAL_SCREEN_H
#define VELMORA_PLATFORM_UI_VIRTUAL_SCREEN_H

#include <QRect>

// The phone screen the app runs on, whatever the desktop's screen is: a
// landscape window in points. Every "main screen bounds" the screens read
// comes from here, portrait-shaped as the phone reports them.
struct VirtualScreen {
  int width = 568;   // landscape width (480 for the shorter phones)
  int height = 320;  // landscape height

  static VirtualScreen tall() { return VirtualScreen{568, 320}; }
  static VirtualScreen shorter() { return VirtualScreen{480, 320}; }

  // The main screen's bounds as reported: W the short side, H the long one.
  double boundsWidth() const { return height; }
  double boundsHeight() const { return width; }

  // The frames every child-screen presentation uses (W, H as above).
  QRect fullFrame() const { return QRect(0, 0, width, height); }     // (0, 0, H, W)
  QRect entryFrame() const { return QRect(0, height, width, height); }  // (0, W, H, W)
  QRect exitFrame() const { return QRect(0, width, height, width); }    // (0, H, W, H)
  QRect portraitFrame() const { return QRect(0, 0, height, width); }    // (0, 0, W, H)
};

#endif
