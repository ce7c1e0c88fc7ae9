#include "WendroSettings/Helpers/outside_link.h"

#include <QUrl>
#include <QWidget>

#include "WendroSettings/Helpers/link_policy.h"
#include "platform/log.h"
#include "platform/ui/alert_view.h"
#include "platform/url_opener.h"

QString nothingOpenedMessage(const QString& address) {
  const QUrl url(address);
  if (hasScheme(address, "mailto"))
    return QStringLiteral("No program on this desktop sends mail. Write to %1.").arg(url.path());
  if (hasScheme(address, "http") || hasScheme(address, "https"))
    return QStringLiteral("No program on this desktop opens web pages. The address is %1.")
        .arg(address);
  return QStringLiteral("No program on this desktop opens %1.").arg(address);
}

bool openOutside(platform::UrlOpener* opener, const QString& address, QWidget* window,
                 const QString& title) {
  if (opener && opener->openURL(address.toStdString())) return true;
  const QString message = nothingOpenedMessage(address);
  if (window)
    AlertView::show(window, title, message, QStringLiteral("OK"));
  else
    platform::logLine("%s: %s", qPrintable(title), qPrintable(message));
  return false;
}
