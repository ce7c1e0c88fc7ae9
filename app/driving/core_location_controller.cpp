/*
 * Registers two handlers on the position source at construction that pass each fix and error on to
 * the delegate when one is set, and clears them on destruction.
 */
#include "app/driving/core_location_controller.h"

CoreLocationController::CoreLocationController(platform::LocationSource* source)
    : locMgr(source) {
  if (!locMgr) return;
  locMgr->setHandlers(
      [this](const platform::LocationFix& fix) {
        if (delegate) delegate->locationUpdate(&fix);
      },
      [this](const std::string& error) {
        if (delegate) delegate->locationError(error);
      });
}

CoreLocationController::~CoreLocationController() {
  if (locMgr) locMgr->setHandlers({}, {});
}
