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

bool isPauseLetter(char c) { return lower(c) == 'p' || lower(c) == 'w'; }

// Where a mark that stands on its own at `i` ends, or `i` when none starts
// there. A mark is not inside a word ("NEXT", "XBOX", "1-800-2PWR" are
// letters of a vanity number). Two kinds:
// - an extension: "ext", "ext=" (the tel URI's), "ext.", "extension" or "x";
// - once the number has a digit, a pause or wait: ",", ";" (the wait of a
//   dial string, and what comes before a tel URI's "ext=") or a run of "p"
//   and "w". Before any digit they are nothing, or a vanity key's letter.
size_t markEnd(const std::string& number, size_t i, bool digitSeen) {
  static const char* const kExtensionMarks[] = {"extension", "ext", "x"};
  if (i >= number.size() || (i > 0 && isLetter(number[i - 1]))) return i;
  if (digitSeen && (number[i] == ',' || number[i] == ';')) return i + 1;
  size_t end = i;
  if (digitSeen && isPauseLetter(number[i])) {
    while (end < number.size() && isPauseLetter(number[end])) ++end;
  } else {
    for (const char* mark : kExtensionMarks) {
      const size_t n = std::char_traits<char>::length(mark);
      size_t k = 0;
      while (k < n && i + k < number.size() && lower(number[i + k]) == mark[k]) ++k;
      if (k == n) {
        end = i + n;
        break;
      }
    }
  }
  if (end < number.size() && isLetter(number[end])) return i;
  if (end - i == 3 && lower(number[i]) == 'e' && end < number.size() && number[end] == '=') ++end;
  return end;
}

// Where the part dialled after the call connects begins, or npos; `digitsFrom`
// is where what follows the mark begins, past blanks, dots, colons and
// further marks ("ext., 7", ";ext=7"). After a digit of the number, a mark
// ends the number whatever follows it, and its letters are never dialled.
// Before the number's first digit only an extension with a digit after it is
// one ("ext. 7" alone is nothing to call); otherwise its letters are a vanity
// number's ("?x=1").
size_t extensionMark(const std::string& number, size_t& digitsFrom) {
  auto isSeparator = [](char c) { return c == ' ' || c == '.' || c == ':'; };
  bool digitSeen = false;
  for (size_t i = 0; i < number.size(); ++i) {
    if (isDigit(number[i])) digitSeen = true;
    size_t j = markEnd(number, i, digitSeen);
    if (j == i) continue;
    while (j < number.size()) {
      const size_t next = isSeparator(number[j]) ? j + 1 : markEnd(number, j, digitSeen);
      if (next == j) break;
      j = next;
    }
    if (!digitSeen && (j == number.size() || !isDigit(number[j]))) continue;
    digitsFrom = j;
    return i;
  }
  return std::string::npos;
}

// The extension: the digits from `from` until anything that is neither a
// digit nor a visual separator, so that a later pause, wait or mark
// ("ext. 7,2", ";ext=7;phone-context=...") ends it.
std::string extensionDigits(const std::string& number, size_t from) {
  std::string digits;
  for (size_t i = from; i < number.size(); ++i) {
    const char c = number[i];
    if (isDigit(c))
      digits += c;
    else if (c != ' ' && c != '-' && c != '.' && c != '(' && c != ')')
      break;
  }
  return digits;
}

// The number with fullwidth forms ("５", "ｘ", "，", U+FF01..U+FF5E) as their
// ASCII forms and the ideographic space as a blank, as a phone's keypad
// would read them.
std::string asciiForms(const std::string& number) {
  QString text = QString::fromStdString(number);
  for (QChar& c : text) {
    const char16_t u = c.unicode();
    if (u >= 0xFF01 && u <= 0xFF5E)
      c = QChar(static_cast<char16_t>(u - 0xFEE0));
    else if (u == 0x3000)
      c = QChar(u' ');
  }
  return text.toStdString();
}

// Whether the number holds a digit of a script other than ASCII's ("٥").
// Such digits are not dialled, and dialling the rest would call another
// number.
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

std::string telUrlForNumber(const std::string& written) {
  const std::string number = asciiForms(written);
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
  const std::string extension = extensionDigits(number, extensionStart);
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
