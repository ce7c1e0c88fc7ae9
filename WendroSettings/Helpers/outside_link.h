#ifndef VELMORA_WENDROSETTINGS_HELPERS_OUTSIDE_LINK_H
#define VELMORA_WENDROSETTINGS_HELPERS_OUTSIDE_LINK_H

// Hands an address to the desktop's handler for it (a mail program, a
// browser); where nothing takes it, the person who tapped is told so on
// the screen, with the address to use by hand, not only the log.

#include <QString>

class QWidget;
namespace platform {
class UrlOpener;
}

// What the alert says where nothing opened `address`: which kind of
// program is missing, and the address itself (a mail address without its
// "mailto:" and its subject).
QString nothingOpenedMessage(const QString& address);

// True when `opener` (may be null) took `address`. Otherwise an alert
// titled `title` over `window` says why; without a window, the log does.
bool openOutside(platform::UrlOpener* opener, const QString& address, QWidget* window,
                 const QString& title);

#endif
