#ifndef VELMORA_WENDROSETTINGS_VIEWS_SLIDE_TRANSITION_H
#define VELMORA_WENDROSETTINGS_VIEWS_SLIDE_TRANSITION_H

// How the pickers and the page viewer come and go: over the whole window,
// sliding in from 320 points to the right in 0.3 s, easing in (slow at
// first, at full speed when it arrives), and sliding out 320 points to the
// right the same way, leaving the window when done.

class QWidget;

// 320 points in the window's pixels: its short side is 320 points.
int slideDistance(const QWidget* window);

// Lays `view` over the whole of `window`, starting just beyond its right
// edge, and slides it in.
void slideIntoWindow(QWidget* view, QWidget* window);
// Slides `view` out to the right; at the end it leaves its window (hidden,
// without parent; whoever owns it keeps it).
void slideOutOfWindow(QWidget* view);

#endif
