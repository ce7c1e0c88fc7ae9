// A fixture for scripts/check-includes: the driving screen presents the screens.

#include "app/screens/menu/screen.h"
#include "platform/ui/kit_widget.h"
