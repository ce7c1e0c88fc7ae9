// A fixture for scripts/check-includes: the kit may include the platform, never a screen.

#include "platform/service.h"
#include "app/screens/menu/screen.h"
