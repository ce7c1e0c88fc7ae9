#include "WendroSettings/Helpers/link_policy.h"

#include <QDir>

namespace {

bool isSchemeStart(QChar c) { return c.unicode() < 128 && c.isLetter(); }

bool isSchemeChar(QChar c) {
  return c.unicode() < 128 && (c.isLetterOrNumber() || c == '+' || c == '-' || c == '.');
}

bool isCompiledIn(const QString& folder) { return folder.startsWith(QLatin1Char(':')); }

}  // namespace

QString addressScheme(const QString& address) {
  const qsizetype colon = address.indexOf(QLatin1Char(':'));
  if (colon <= 0 || !isSchemeStart(address[0])) return QString();
  for (qsizetype i = 1; i < colon; ++i)
    if (!isSchemeChar(address[i])) return QString();
  return address.left(colon).toLower();
}

bool hasScheme(const QString& address, const char* scheme) {
  return addressScheme(address) == QLatin1String(scheme);
}

bool isAddressKey(const QString& key) {
  return hasScheme(key, "http") || hasScheme(key, "https") || hasScheme(key, "file");
}

bool mayOpenOutside(const QString& address) {
  return hasScheme(address, "http") || hasScheme(address, "https") || hasScheme(address, "mailto");
}

QUrl resourceBaseUrl(const QString& resourceFolder) {
  QString path = QDir::cleanPath(isCompiledIn(resourceFolder) ? resourceFolder.mid(1)
                                                               : resourceFolder);
  if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
  if (isCompiledIn(resourceFolder)) {
    QUrl u;
    u.setScheme(QStringLiteral("qrc"));
    u.setPath(path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path);
    return u;
  }
  return QUrl::fromLocalFile(path);
}

QUrl resourcePageUrl(const QString& path) {
  if (!isCompiledIn(path)) return QUrl::fromLocalFile(QDir::cleanPath(path));
  QUrl u;
  u.setScheme(QStringLiteral("qrc"));
  const QString inside = QDir::cleanPath(path.mid(1));
  u.setPath(inside.startsWith(QLatin1Char('/')) ? inside : QLatin1Char('/') + inside);
  return u;
}

bool isInsideResources(const QUrl& url, const QString& resourceFolder) {
  const QUrl base = resourceBaseUrl(resourceFolder);
  if (url.scheme().compare(base.scheme(), Qt::CaseInsensitive) != 0) return false;
  if (!url.host().isEmpty() || url.path().isEmpty()) return false;
  const QString path = QDir::cleanPath(url.path());
  return path.startsWith(base.path()) && path.size() > base.path().size();
}

QString localPagePath(const QString& resourceFolder, const QString& name) {
  if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('~')) ||
      name.startsWith(QLatin1Char(':')) || !addressScheme(name).isEmpty())
    return QString();
  for (const QString& step : name.split(QLatin1Char('/')))
    if (step == QLatin1String("..")) return QString();
  QString folder = resourceFolder;
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder + name;
}

LinkAction viewerRequestAction(const QUrl& url, bool restrictive, bool ownLoad,
                               const QString& resourceFolder) {
  const QString scheme = url.scheme().toLower();
  if (ownLoad && (scheme == QLatin1String("data") || url.toString() == QLatin1String("about:blank")))
    return LinkAction::LoadInViewer;
  if (isInsideResources(url, resourceFolder)) return LinkAction::LoadInViewer;
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
    return restrictive ? LinkAction::OpenOutside : LinkAction::LoadInViewer;
  if (scheme == QLatin1String("mailto")) return LinkAction::OpenOutside;
  return LinkAction::Refuse;
}

QString escapeHtml(const QString& text) {
  QString out = text.toHtmlEscaped();  // & < > "
  out.replace(QLatin1Char('\''), QLatin1String("&#39;"));
  return out;
}
