// A fixture for scripts/check-includes: the engine never includes the platform.

#include "platform/service.h"
