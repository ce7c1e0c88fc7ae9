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
  bool existed = false;
  recordAgreement(&existed);
  return existed;
}

bool EulaViewController::recordAgreement(bool* existed) {
  if (existed) *existed = false;
  // Without a documents folder the marker would land in the working folder.
  const std::string folder = platform::documentsFolder();
  if (folder.empty()) return false;
  const std::string path = platform::joinPath(folder, kMarkerFile);
  bool there = platform::fileExists(path);
  if (existed) *existed = there;
  if (there) return true;
  const auto* bytes = reinterpret_cast<const uint8_t*>(kMarkerText);
  errno = 0;
  if (platform::writeNewFileAtomically(path, bytes, std::strlen(kMarkerText), &there)) return true;
  // Another process may have left it meanwhile.
  if (existed) *existed = there;
  if (!there)
    platform::logLine("user agreement not recorded: %s could not be written (%s)", path.c_str(),
                      errno ? std::strerror(errno) : "unknown error");
  return there;
}

void EulaViewController::iAgreeButtonPressed() {
  updateLocalFile();
  showNext<CarMountDialogViewController>(this);
}

void EulaViewController::carMountDialogViewController(CarMountDialogViewController*) {
  dismissHeld();
  if (delegate) delegate->eulaViewController(this);
}
