#include "app/screens/phone/phone_call.h"

#include "platform/ui/alert_view.h"
#include "platform/log.h"
#include "platform/url_opener.h"

#include <QChar>
#include <QString>
#include <string>

const char* const kCallReminderText =
    "Velmora protection is off, click here to reactivate while you talk";

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The key a letter is on, as printed on phone keypads (ITU E.161).
char keypadDigit(char letter) {
  static const char* const kKeys = "22233344455566677778889999";
  return kKeys[lower(letter) - 'a'];
}

// Where the part dialled after the call connects begins, or npos; `digitsFrom`
// is where its digits start. Two kinds of mark:
// - an extension: "ext", "ext.", "extension" or "x" standing on its own (not
//   inside a word such as "NEXT" or "XBOX"), as in "ext. 7", "x12" or the
//   tel URI's ";ext=7";
// - a pause or wait: ",", or a run of "p" and "w" standing on its own, after
//   at least one digit of the number ("555-0101,7", "555-0101p7"). Inside a
//   word ("1-800-FLOWERS", "1-800-2PWR") they are letters of a vanity number.
// Either mark is followed, after blanks, dots, colons or further pauses,
// by a digit; an extension mark with no digit after it is not one, a pause
// at the end is dropped.
size_t extensionMark(const std::string& number, size_t& digitsFrom) {
  static const char* const kMarks[] = {"extension", "ext", "x"};
  auto isPauseLetter = [](char c) { return lower(c) == 'p' || lower(c) == 'w'; };
  auto isPause = [&](size_t i) { return number[i] == ',' || isPauseLetter(number[i]); };
  bool digitSeen = false;
  for (size_t i = 0; i < number.size(); ++i) {
    if (isDigit(number[i])) digitSeen = true;
    if (i > 0 && isLetter(number[i - 1])) continue;
    size_t markEnd = i;
    const bool pause = digitSeen && isPause(i);
    if (pause && number[i] == ',') {
      markEnd = i + 1;
    } else if (pause) {
      markEnd = i;
      while (markEnd < number.size() && isPauseLetter(number[markEnd])) ++markEnd;
    } else {
      for (const char* mark : kMarks) {
        const size_t n = std::char_traits<char>::length(mark);
        size_t k = 0;
        while (k < n && i + k < number.size() && lower(number[i + k]) == mark[k]) ++k;
        if (k == n) {
          markEnd = i + n;
          break;
        }
      }
    }
    if (markEnd == i || (markEnd < number.size() && isLetter(number[markEnd]))) continue;
    size_t j = markEnd;
    // "=" only as the tel URI writes it, right after "ext".
    if (j < number.size() && number[j] == '=' && j - i == 3 && lower(number[i]) == 'e') ++j;
    while (j < number.size() &&
           (number[j] == ' ' || number[j] == '.' || number[j] == ':' || (digitSeen && isPause(j))))
      ++j;
    // A pause at the end waits for nothing: it is dropped.
    if (j == number.size() ? pause : isDigit(number[j])) {
      digitsFrom = j;
      return i;
    }
  }
  return std::string::npos;
}

// Whether the number holds a digit of a script other than ASCII's ("٥",
// "５"). Such digits are not dialled, and dialling the rest would call
// another number.
bool holdsOtherDigits(const std::string& number) {
  for (const char32_t c : QString::fromStdString(number).toUcs4())
    if (c > 0x7F && QChar::isDigit(c)) return true;
  return false;
}

}  // namespace

std::string dialableCharacters(const std::string& number) {
  std::string out;
  for (char c : number) {
    if (isDigit(c) || c == '+' || c == '*' || c == '#' || c == '-')
      out += c;
    else if (isLetter(c))
      out += keypadDigit(c);
  }
  return out;
}

std::string telUrlForNumber(const std::string& number) {
  if (holdsOtherDigits(number)) return std::string();
  size_t extensionStart = number.size();
  const size_t mark = extensionMark(number, extensionStart);
  const std::string dialable = dialableCharacters(number.substr(0, mark));
  if (dialable.find_first_of("0123456789") == std::string::npos) return std::string();
  std::string url = "tel://";
  for (char c : dialable) {
    if (c == '#')
      url += "%23";
    else
      url += c;
  }
  std::string extension;
  for (size_t i = extensionStart; i < number.size() && mark != std::string::npos; ++i)
    if (isDigit(number[i])) extension += number[i];
  if (!extension.empty()) url += ";ext=" + extension;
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
