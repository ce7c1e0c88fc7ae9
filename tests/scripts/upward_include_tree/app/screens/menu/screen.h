// A fixture for scripts/check-includes: a screen includes the kit and its own moc.

#include "platform/ui/kit_widget.h"
#include "screen.moc"
