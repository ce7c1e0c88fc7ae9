#include "app/screens/phone/phone_call.h"

#include "platform/ui/alert_view.h"
#include "platform/log.h"
#include "platform/url_opener.h"

const char* const kCallReminderText =
    "Velmora protection is off, click here to reactivate while you talk";

std::string dialableCharacters(const std::string& number) {
  std::string out;
  for (char c : number)
    if ((c >= '0' && c <= '9') || c == '+' || c == '*' || c == '#' || c == '-') out += c;
  return out;
}

std::string telUrlForNumber(const std::string& number) {
  const std::string dialable = dialableCharacters(number);
  if (dialable.find_first_of("0123456789") == std::string::npos) return std::string();
  std::string url = "tel://";
  for (char c : dialable) {
    if (c == '#')
      url += "%23";
    else
      url += c;
  }
  return url;
}

bool placeCall(const CompanionServices& services, const std::string& number, QWidget* alertParent) {
  const std::string url = telUrlForNumber(number);
  platform::UrlOpener* opener = services.opener();
  const bool opened = !url.empty() && opener && opener->openURL(url);
  if (!opened) {
    platform::logLine("Call could not be placed");
    if (alertParent)
      AlertView::showOver(alertParent, "Phone", "The call could not be placed", "Close");
    return false;
  }
  if (services.scheduleReturnReminder)
    services.scheduleReturnReminder(kCallReminderSeconds, kCallReminderText);
  return true;
}
