#ifndef VELMORA_WENDROSETTINGS_VIEWS_SLIDE_TRANSITION_H
#define VELMORA_WENDROSETTINGS_VIEWS_SLIDE_TRANSITION_H

// How the pickers and the page viewer come and go: over the whole window,
// sliding in from its right edge in 0.3 s, and sliding out to the right and
// leaving the window when done.

class QWidget;

// Lays `view` over the whole of `window`, starting just beyond its right
// edge, and slides it in.
void slideIntoWindow(QWidget* view, QWidget* window);
// Slides `view` out to the right; at the end it leaves its window (hidden,
// without parent; whoever owns it keeps it).
void slideOutOfWindow(QWidget* view);

#endif
