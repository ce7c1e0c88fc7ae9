#ifndef VELMORA_WENDROSETTINGS_HELPERS_LINK_POLICY_H
#define VELMORA_WENDROSETTINGS_HELPERS_LINK_POLICY_H

// What the settings' link rows and the page viewer may open, and where:
// - outside the app (the system's handler): only web pages (http, https)
//   and mail (mailto);
// - inside the viewer: the app's own pages, from its resource folder only,
//   the page text the viewer itself sets, and web pages unless the viewer is
//   restrictive (a restrictive viewer sends web pages outside);
// - anything else (other files, scripts, other apps' schemes): nowhere.

#include <QString>
#include <QUrl>

enum class LinkAction { LoadInViewer, OpenOutside, Refuse };

// The scheme of an address: the text before its first ":" when that text is
// a well-formed scheme (a letter, then letters, digits, "+", "-" or "."),
// lower-cased; empty when the address has none.
QString addressScheme(const QString& address);
// Whether the address's whole scheme is `scheme` (any case): "HTTPS:..." is
// https, not http; "httpfoo.html" has no scheme.
bool hasScheme(const QString& address, const char* scheme);
// A link row's key that names a web address (http, https) or a file address;
// any other key names one of the app's own pages.
bool isAddressKey(const QString& key);
// Whether the system may be asked to open the address (http, https, mailto).
bool mayOpenOutside(const QString& address);

// The address under which the resource folder's pages are read: "qrc:/..."
// for the compiled-in folder (":/..."), else a file address; ends in "/".
QUrl resourceBaseUrl(const QString& resourceFolder);
// The address of one of the app's pages by its path (":/pages/a.html" is
// "qrc:/pages/a.html", a path on disk a file address).
QUrl resourcePageUrl(const QString& path);
// Whether `url` lies inside the resource folder (after "." and ".." steps).
bool isInsideResources(const QUrl& url, const QString& resourceFolder);
// The path of one of the app's pages named relative to the resource folder;
// empty for an empty name, an absolute path, a name with a scheme, a "~" or
// any ".." step: such names could leave the folder.
QString localPagePath(const QString& resourceFolder, const QString& name);

// What the viewer does with a request. `ownLoad`: the viewer itself started
// it (its first address or the page text it sets), not the page.
LinkAction viewerRequestAction(const QUrl& url, bool restrictive, bool ownLoad,
                               const QString& resourceFolder);

// Text made safe to put into HTML: & < > " ' as character references.
QString escapeHtml(const QString& text);

#endif
