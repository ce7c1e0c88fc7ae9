#ifndef VELMORA_PLATFORM_UI_WEB_ENGINE_SANDBOX_H
#define VELMORA_PLATFORM_UI_WEB_ENGINE_SANDBOX_H

// Whether Qt WebEngine may be started in this process. Its browser engine
// runs pages in sandboxed helper processes, and where the sandbox cannot
// start it ends the whole process as the first page view is made (exit()
// as root, a crash where user namespaces are refused): the drive would end
// with it. So this is asked first, and where the engine would fail, no page
// view starts it and the page's place says why.
//
// The sandbox is never turned off here: pages include the statistics
// server's dashboard and map tiles from the network, and as root a page
// outside the sandbox runs as root. A user who chooses that anyway turns it
// off as Qt documents it, with QTWEBENGINE_DISABLE_SANDBOX (set to
// anything) or --no-sandbox among QTWEBENGINE_CHROMIUM_FLAGS.

#include <QString>
#include <functional>
#include <string>

namespace platform {

// What decides it.
struct WebSandboxFacts {
  bool root = false;        // the real or effective user is root
  bool sandboxOff = false;  // the user turned the engine's sandbox off
  // Whether this process may make the user namespaces the sandbox runs in;
  // asked only where the answer decides.
  std::function<bool()> userNamespaces;
};

// This process's facts.
WebSandboxFacts currentWebSandboxFacts();

// Why the web engine cannot start, in one line beginning "web pages are
// not shown: "; empty when it can.
std::string webSandboxRefusal(const WebSandboxFacts& facts);

// Whether QTWEBENGINE_CHROMIUM_FLAGS's text turns the sandbox off: the
// switch --no-sandbox (with or without a value, quoted or not) before any
// "--" that ends the switches.
bool chromiumFlagsTurnSandboxOff(const QString& flags);

// Whether a child of this process can make a user namespace, map its own
// user in it and make a further one inside, with no capability left: what
// the engine's sandbox does with each page's process.
bool canMakeSandboxNamespaces();

}  // namespace platform

#endif
