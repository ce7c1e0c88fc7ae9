#include "app/screens/menu/eula_view_controller.h"

#include <cerrno>
#include <cstring>

#include "platform/files.h"
#include "platform/log.h"

EulaViewController::EulaViewController(CompanionServices services, const VirtualScreen& screen)
    : IntroductionDialog(std::move(services), screen, "EulaViewController", ModalVariant::Fade) {}

LayoutActions EulaViewController::actions() {
  return {{"iAgreeButtonPressed", [this] { iAgreeButtonPressed(); }}};
}

void EulaViewController::dialogDidLoad() { mModal.setHeldChild(nullptr); }

bool EulaViewController::updateLocalFile() {
  const std::string path = platform::joinPath(platform::documentsFolder(), kMarkerFile);
  bool existed = false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(kMarkerText);
  errno = 0;
  if (platform::writeNewFileAtomically(path, bytes, std::strlen(kMarkerText), &existed))
    return false;
  if (!existed)
    platform::logLine("user agreement not recorded: %s could not be written (%s)", path.c_str(),
                      errno ? std::strerror(errno) : "unknown error");
  return existed;
}

void EulaViewController::iAgreeButtonPressed() {
  updateLocalFile();
  showNext<CarMountDialogViewController>(this);
}

void EulaViewController::carMountDialogViewController(CarMountDialogViewController*) {
  dismissHeld();
  if (delegate) delegate->eulaViewController(this);
}
