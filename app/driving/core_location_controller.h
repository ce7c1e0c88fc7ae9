#ifndef VELMORA_APP_DRIVING_CORE_LOCATION_CONTROLLER_H
#define VELMORA_APP_DRIVING_CORE_LOCATION_CONTROLLER_H

// The driving screen's small wrapper around the platform's position source:
// it takes the source's fixes and failures and passes them on to its
// delegate.

#include <string>

#include "platform/location_source.h"

class CoreLocationControllerDelegate {
 public:
  virtual ~CoreLocationControllerDelegate() = default;
  virtual void locationUpdate(const platform::LocationFix* location) = 0;
  virtual void locationError(const std::string& error) = 0;
};

class CoreLocationController {
 public:
  // `locMgr` is not owned and may be null (no position source: nothing
  // ever arrives).
  explicit CoreLocationController(platform::LocationSource* locMgr);
  // Stops passing anything on: the source no longer calls into this object.
  ~CoreLocationController();
  CoreLocationController(const CoreLocationController&) = delete;
  CoreLocationController& operator=(const CoreLocationController&) = delete;

  platform::LocationSource* const locMgr;
  CoreLocationControllerDelegate* delegate = nullptr;  // not owned
};

#endif
