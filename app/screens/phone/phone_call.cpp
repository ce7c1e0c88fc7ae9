#include "app/screens/phone/phone_call.h"

#include "platform/ui/alert_view.h"
#include "platform/log.h"
#include "platform/url_opener.h"

#include <phonenumbers/phonenumbermatch.h>
#include <phonenumbers/phonenumbermatcher.h>
#include <phonenumbers/phonenumberutil.h>
#include <phonenumbers/shortnumberinfo.h>

#include <QByteArray>
#include <QChar>
#include <QString>
#include <cctype>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

const char* const kCallReminderText =
    "Velmora protection is off, click here to reactivate while you talk";

namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberMatch;
using i18n::phonenumbers::PhoneNumberMatcher;
using i18n::phonenumbers::PhoneNumberUtil;
using i18n::phonenumbers::ShortNumberInfo;

const PhoneNumberUtil& util() { return *PhoneNumberUtil::GetInstance(); }

// No phone number with its extension and a label comes near this many
// characters; a longer field is no phone number, and refusing it at once
// bounds the work any field costs.
constexpr int kLongestField = 250;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// A byte of a letter of another script: after readableForm, what is left
// outside ASCII is letters (blanks, dashes and digits are made ASCII there).
bool isOtherLetter(char c) { return static_cast<unsigned char>(c) >= 0x80; }
bool isWordChar(char c) { return isLetter(c) || isOtherLetter(c); }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
std::string lowered(std::string s) {
  for (char& c : s) c = lower(c);
  return s;
}

bool isPauseLetter(char c) { return lower(c) == 'p' || lower(c) == 'w'; }

// The field as a phone's keypad would read it, or empty when it is longer
// than any number: compatibility forms (fullwidth "５", "ｘ", "，") as their
// ASCII forms, every blank as a blank, every dash as a hyphen, digits of every script
// ("٥", "۵", "५") as the digits they are, as libphonenumber reads them, and
// without format characters (direction marks, isolates, zero-width spaces),
// which are no text.
std::string readableForm(const std::string& field) {
  if (field.size() > 4 * static_cast<size_t>(kLongestField)) return std::string();
  QString text;
  const QString compatible = QString::fromStdString(field).normalized(QString::NormalizationForm_KC);
  for (const char32_t u : compatible.toUcs4()) {
    if (QChar::category(u) == QChar::Other_Format) continue;
    if (u > 0x7F && QChar::isDigit(u))
      text += QChar(u'0' + QChar::digitValue(u));
    else if (u > 0x7F && QChar::isSpace(u))
      text += QChar(u' ');
    else if (u > 0x7F && (QChar::category(u) == QChar::Punctuation_Dash || u == 0x2212))
      text += QChar(u'-');
    else
      text += QString::fromUcs4(&u, 1);
  }
  if (text.size() > kLongestField) return std::string();
  return text.toStdString();
}

// Whether the text is something other than a written phone number: an
// address ("555-0101@example.com"), a query ("?x=1&y=2") or the like. "="
// belongs to a number only in an extension's "ext=".
bool isNoPhoneNumber(const std::string& text) {
  static const std::string kForeign = "?&@!$%<>\"{}|\\^`_";
  for (size_t i = 0; i < text.size(); ++i) {
    if (kForeign.find(text[i]) != std::string::npos) return true;
    if (text[i] == '=' && (i < 3 || lowered(text.substr(i - 3, 3)) != "ext")) return true;
  }
  return false;
}

// The scheme of a URI the text begins with ("sip" of "sip:desk@example.com"),
// lower case; empty when it begins with none. A word and a colon is a URI's
// scheme only where it is "tel", a scheme calls go by, or followed by "//":
// "Mobile: 555-0101" and "Mobile:555-0101" are a label and a number.
std::string uriScheme(const std::string& s) {
  static const std::set<std::string> kSchemes = {
      "tel", "sip", "sips", "callto", "skype", "facetime", "facetime-audio", "mailto",
      "xmpp", "im", "http", "https", "urn", "data"};
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  const size_t begin = i;
  if (i == s.size() || !isLetter(s[i])) return std::string();
  while (i < s.size() && (isLetter(s[i]) || isDigit(s[i]) || s[i] == '+' || s[i] == '-' || s[i] == '.'))
    ++i;
  if (i == s.size() || s[i] != ':') return std::string();
  const std::string scheme = lowered(s.substr(begin, i - begin));
  if (kSchemes.count(scheme) || s.compare(i + 1, 2, "//") == 0) return scheme;
  return std::string();
}

std::string percentDecoded(const std::string& s) {
  return QByteArray::fromPercentEncoding(QByteArray::fromStdString(s)).toStdString();
}

// A tel URI ("tel:+1-555-0101;ext=7", this screen's own "tel://555-0101")
// as the number it names, its extension kept as ";ext=7". A local number's
// global context ("tel:555-0101;phone-context=+1-212") is the country and
// area code that go before it (RFC 3966); a domain context only says where
// the number is, as do the other parameters, and is not dialled.
std::string telUriNumber(const std::string& uri) {
  std::string rest = uri.substr(uri.find(':') + 1);
  if (rest.compare(0, 2, "//") == 0) rest.erase(0, 2);
  size_t end = rest.find(';');
  std::string number = percentDecoded(rest.substr(0, end));
  std::string extension;
  while (end != std::string::npos) {
    const size_t next = rest.find(';', end + 1);
    const std::string parameter = rest.substr(end + 1, next == std::string::npos ? next : next - end - 1);
    const std::string name = lowered(parameter.substr(0, parameter.find('=') + 1));
    const std::string value = percentDecoded(parameter.substr(name.size()));
    if (name == "ext=") extension = ";ext=" + value;
    if (name == "phone-context=" && value.compare(0, 1, "+") == 0 && number.compare(0, 1, "+") != 0)
      number = value + number;
    end = next;
  }
  return number + extension;
}

// Where a mark that stands on its own at `i` ends, or `i` when none starts
// there. libphonenumber's extension words leave out some that address books
// hold ("poste", "Ext#", "Durchwahl"), and it knows no pauses or waits, so
// these are ours. A mark is not inside a word ("NEXT", "XBOX", "2PWR" are a
// vanity number's letters). Two kinds:
// - an extension word: "ext", "ext=" (the tel URI's), "ext#", "extn",
//   "extension", "poste", "durchwahl", "доб" or "x" (a dot or colon after it
//   is a separator);
// - once the number has a digit, a pause or wait of a dial string: "," or
//   ";" (also what comes before a tel URI's "ext="), unless a blank follows,
//   which makes it the separator of a list of numbers; or a run of "p" and
//   "w" not joined to the number by a hyphen ("1-800-WWW" is a vanity
//   group). Before any digit they are nothing, or a vanity key's letter.
size_t markEnd(const std::string& number, size_t i, bool digitSeen) {
  static const char* const kExtensionWords[] = {"extension", "extn", "ext", "poste", "durchwahl",
                                                "\xd0\xb4\xd0\xbe\xd0\xb1", "x"};
  if (i >= number.size() || (i > 0 && isWordChar(number[i - 1]))) return i;
  if (digitSeen && (number[i] == ',' || number[i] == ';'))
    return i + 1 < number.size() && std::isspace(static_cast<unsigned char>(number[i + 1])) ? i : i + 1;
  for (const char* word : kExtensionWords) {
    const size_t n = std::char_traits<char>::length(word);
    if (lowered(number.substr(i, n)) != word) continue;
    size_t end = i + n;
    if (end < number.size() && isWordChar(number[end])) continue;
    if (end < number.size() && (number[end] == '#' || (n == 3 && number[end] == '='))) ++end;
    return end;
  }
  if (!digitSeen || !isPauseLetter(number[i]) || (i > 0 && number[i - 1] == '-')) return i;
  size_t end = i;
  while (end < number.size() && isPauseLetter(number[end])) ++end;
  return end < number.size() && isWordChar(number[end]) ? i : end;
}

// Where the part dialled after the call connects begins, or npos; `digitsFrom`
// is where what follows the mark begins, past blanks, dots, colons, commas
// and further marks ("ext., 7", ";ext=7"). After a digit of the number, a
// mark ends the number whatever follows it, and its letters are never
// dialled. Before the number's first digit only an extension with a digit
// after it is one ("ext. 7" alone is nothing to call); otherwise its letters
// are a vanity number's.
size_t extensionMark(const std::string& number, size_t& digitsFrom) {
  auto isSeparator = [](char c) { return c == ' ' || c == '.' || c == ':' || c == ','; };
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
// ("ext. 7,2", ";ext=7;phone-context=...") ends it. After a bare pause the
// digits are a dial string's, written in one run: `grouped` says that a
// separator and more digits follow them ("555-0101,555-0102"), as a second
// number would.
std::string extensionDigits(const std::string& number, size_t from, bool afterPause, bool& grouped) {
  std::string digits;
  for (size_t i = from; i < number.size(); ++i) {
    const char c = number[i];
    if (isDigit(c)) {
      digits += c;
    } else if (c != ' ' && c != '-' && c != '.' && c != '(' && c != ')') {
      break;
    } else if (afterPause && !digits.empty()) {
      grouped = number.find_first_of("0123456789", i) < number.find_first_not_of(" -.()0123456789", i);
      break;
    }
  }
  return digits;
}

// A run of letters in the number.
struct Word {
  size_t begin = 0, end = 0;
  // Inside brackets ("(home)") or in another script: a label, whatever the
  // number would be with it.
  bool label = false;
  bool dialled = false;
};

std::vector<Word> wordsOf(const std::string& number) {
  std::vector<Word> words;
  int depth = 0;
  for (size_t i = 0; i < number.size();) {
    const char c = number[i];
    if (c == '(' || c == '[') ++depth;
    if ((c == ')' || c == ']') && depth > 0) --depth;
    if (!isWordChar(c)) {
      ++i;
      continue;
    }
    Word w;
    w.begin = i;
    bool otherScript = false;
    while (i < number.size() && isWordChar(number[i])) otherScript |= isOtherLetter(number[i++]);
    w.end = i;
    w.label = depth > 0 || otherScript;
    words.push_back(w);
  }
  return words;
}

// The number's digits up to `end`, with the keypad digits of the words that
// are dialled.
std::string dialledReading(const std::string& number, const std::vector<Word>& words,
                           size_t end = std::string::npos) {
  std::string kept = number.substr(0, end);
  for (const Word& w : words)
    if (!w.dialled && w.end <= kept.size()) kept.replace(w.begin, w.end - w.begin, w.end - w.begin, ' ');
  return dialableCharacters(kept);
}

bool validNumber(const std::string& dialable, const std::string& region) {
  PhoneNumber parsed;
  return util().Parse(dialable, region, &parsed) == PhoneNumberUtil::NO_PARSING_ERROR &&
         util().IsValidNumber(parsed);
}

// A short or emergency number of the region ("111", "112", "611").
bool shortNumber(const std::string& dialable, const std::string& region) {
  static const ShortNumberInfo info;
  PhoneNumber parsed;
  return util().Parse(dialable, region, &parsed) == PhoneNumberUtil::NO_PARSING_ERROR &&
         (info.IsValidShortNumberForRegion(parsed, region) || info.IsEmergencyNumber(dialable, region));
}

// Which words are a vanity number's: the fewest words after the first digit
// whose keys, with the digits from there to the last of them, make a valid
// number of the region or of the number's country code, where those digits
// alone are no whole number ("1 800 CALL ATT", "0800 FLOWERS"; not "NHS
// 111", "112 Notruf", a short number and a label). What follows the last of
// them is read apart ("1-800-FLOWERS or 555-0102" holds two numbers).
// libphonenumber turns letters into keys too, but all of a text's letters,
// labels among them.
void chooseVanityWords(const std::string& number, std::vector<Word>& words, const std::string& region) {
  const size_t firstDigit = number.find_first_of("0123456789");
  std::vector<Word*> weighed;
  for (Word& w : words)
    if (!w.label && w.begin > firstDigit && firstDigit != std::string::npos) weighed.push_back(&w);
  constexpr size_t kMostWordsWeighed = 6;
  if (weighed.empty() || weighed.size() > kMostWordsWeighed) return;
  const unsigned all = 1u << weighed.size();
  for (size_t count = 1; count <= weighed.size(); ++count) {
    for (unsigned mask = 1; mask < all; ++mask) {
      if (static_cast<size_t>(__builtin_popcount(mask)) != count) continue;
      size_t last = 0;
      for (size_t k = 0; k < weighed.size(); ++k)
        if ((weighed[k]->dialled = (mask >> k) & 1u)) last = weighed[k]->end;
      bool gap = false;  // a word left out between the digits and the last word dialled
      for (const Word* w : weighed) gap |= !w->dialled && w->end <= last;
      std::string digits = number.substr(0, last);
      for (const Word& w : words)
        if (w.end <= last) digits.replace(w.begin, w.end - w.begin, w.end - w.begin, ' ');
      digits = dialableCharacters(digits);
      if (!gap && !validNumber(digits, region) && !shortNumber(digits, region) &&
          validNumber(dialledReading(number, words, last), region))
        return;
    }
  }
  for (Word* w : weighed) w->dialled = false;
}

// The numbers the text holds, each as written. libphonenumber's matcher finds
// those its tables take as possible numbers of the region. The groups of
// digits it leaves (digits joined by blanks, hyphens, dots and brackets) are
// ours to judge, as the tables know nothing of them:
// - joined to letters ("2nd", "9am-5pm", "Apt 4B", "1-800-WWW" that is no
//   vanity number), a label's or a word's digits, never a number;
// - standing apart, a number where it is a short or emergency number of the
//   region ("NHS 111"), or where the region is unknown, so that no table
//   tells a number from a label's digits;
// - else a label's digits ("Office 2:", "Mon-Fri 9-5"), unless the field has
//   no number and no word (but in brackets) at all and this is its one
//   group: a number the tables do not know ("+1 (555) 010"), dialled as
//   written. Beside a word such digits could be a label's or a vanity
//   number's that is none ("18 Pompiers" in the US): nothing is dialled.
// A match joined to letters is a label's digits too (the matcher takes
// "24" of "24h:" as a possible number of some regions).
// `extension` is one that libphonenumber read after a number.
std::vector<std::string> numbersIn(std::string text, const std::string& region, bool hasWords,
                                   std::string& extension) {
  auto joined = [&](size_t at, int step) {
    if (at < text.size() && (text[at] == '-' || text[at] == '.' || text[at] == '/')) at += step;
    return at < text.size() && isWordChar(text[at]);
  };
  std::vector<std::string> numbers;
  constexpr int kMostTries = 20;
  PhoneNumberMatcher matcher(util(), text, region, PhoneNumberMatcher::POSSIBLE, kMostTries);
  PhoneNumberMatch match;
  std::string blanked = text;
  while (matcher.HasNext() && matcher.Next(&match)) {
    const std::string raw = match.raw_string();
    if (joined(match.start() - 1, -1) || joined(match.start() + match.length(), 1)) continue;
    if (match.number().has_extension()) extension = match.number().extension();
    numbers.push_back(raw.substr(0, raw.find_first_not_of("+0123456789 -./()")));
    blanked.replace(match.start(), match.length(), match.length(), ' ');
  }
  text = blanked;
  auto inGroup = [&](size_t i) {
    const char c = text[i];
    if (isDigit(c) || c == '-' || c == '.' || c == '(' || c == ')') return true;
    return (c == ' ' && text[i - 1] != ' ') || (c == '/' && isDigit(text[i - 1]) && isDigit(text[i + 1]));
  };
  std::vector<std::string> apart;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!isDigit(text[i])) continue;
    size_t begin = i > 0 && text[i - 1] == '+' ? i - 1 : i, end = i;
    for (size_t k = i; k < text.size() && inGroup(k); ++k)
      if (isDigit(text[k])) end = k + 1;
    i = end;
    if (joined(begin - 1, -1) || joined(end, 1)) continue;
    const std::string group = text.substr(begin, end - begin);
    apart.push_back(group);
    if (region == "ZZ" || shortNumber(group, region)) numbers.push_back(group);
  }
  if (numbers.empty() && apart.size() == 1 && !hasWords) numbers.push_back(apart[0]);
  return numbers;
}

// `dialable` without the national trunk prefix that some write after the
// international prefix ("+44 (0)20 7946 0018", "0044 (0)20 ..." are +44 20
// 7946 0018): the zeros after the country code that the tables leave out of
// the number; where a country dials them ("+39 06 ...") they stay. The
// prefix may be "+", "00" or "011", whatever the region, as address books
// hold numbers written from anywhere. Anything else stays as written.
std::string withoutTrunkPrefix(const std::string& dialable) {
  std::string written;
  for (char c : dialable)
    if (isDigit(c)) written += c;
  size_t exitDigits = 0;
  if (dialable.compare(0, 1, "+") != 0) exitDigits = written.compare(0, 3, "011") == 0 ? 3 : 2;
  if (dialable.find_first_of("*#") != std::string::npos ||
      (exitDigits == 2 && written.compare(0, 2, "00") != 0))
    return dialable;
  written.erase(0, exitDigits);
  PhoneNumber parsed;
  if (util().Parse("+" + written, "ZZ", &parsed) != PhoneNumberUtil::NO_PARSING_ERROR) return dialable;
  std::string international;
  util().Format(parsed, PhoneNumberUtil::E164, &international);
  const size_t countryCode = std::to_string(parsed.country_code()).size();
  const std::string tables = international.substr(1);
  const size_t drop = written.size() - tables.size();
  if (written.size() <= tables.size() || written.compare(0, countryCode, tables, 0, countryCode) != 0 ||
      written.find_first_not_of('0', countryCode) < countryCode + drop ||
      written.compare(countryCode + drop, std::string::npos, tables, countryCode) != 0)
    return dialable;
  std::string out;
  size_t digit = 0;
  const size_t from = exitDigits + countryCode;
  for (char c : dialable) {
    if (!isDigit(c) || digit < from || digit >= from + drop) out += c;
    digit += isDigit(c);
  }
  return out;
}

}  // namespace

std::string dialableCharacters(const std::string& number) {
  std::string keys = number;
  util().ConvertAlphaCharactersInNumber(&keys);
  std::string out;
  for (char c : keys)
    if (isDigit(c) || c == '+' || c == '*' || c == '#' || c == '-') out += c;
  return out;
}

std::string dialRegionOfLocale(const std::string& localeName) {
  const size_t underscore = localeName.find('_');
  if (underscore == std::string::npos) return "ZZ";
  std::string territory = localeName.substr(underscore + 1, 2);
  for (char& c : territory) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  const size_t after = underscore + 3;
  if (after < localeName.size() && localeName[after] != '.' && localeName[after] != '@')
    return "ZZ";
  std::set<std::string> known;
  PhoneNumberUtil::GetInstance()->GetSupportedRegions(&known);
  return known.count(territory) ? territory : "ZZ";
}

std::string systemDialRegion() {
  // An empty variable counts as unset (POSIX): LC_ALL="" leaves the choice
  // to LC_TELEPHONE and LANG.
  for (const char* variable : {"LC_ALL", "LC_TELEPHONE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return dialRegionOfLocale(value);
  }
  return "ZZ";
}

std::string telUrlForNumber(const std::string& written, const std::string& region) {
  std::string number = readableForm(written);
  const std::string scheme = uriScheme(number);
  if (!scheme.empty() && scheme != "tel") return std::string();
  if (scheme == "tel") number = telUriNumber(number);
  if (isNoPhoneNumber(number)) return std::string();

  size_t extensionStart = number.size();
  const size_t mark = extensionMark(number, extensionStart);
  const bool afterPause = mark != std::string::npos &&
                          (number[extensionStart - 1] == ',' || number[extensionStart - 1] == ';');
  bool grouped = false;
  std::string extension = extensionDigits(number, extensionStart, afterPause, grouped);
  if (grouped) return std::string();
  std::string body = number.substr(0, mark);

  std::string dialable;
  std::vector<Word> words = wordsOf(body);
  if (body.find_first_of("*#") != std::string::npos) {
    // A service code ("*31#0541234567"): no table reads it; it is dialled
    // as written, without its words.
    dialable = dialledReading(body, words);
  } else {
    chooseVanityWords(body, words, region);
    for (const Word& w : words)
      if (w.dialled) body.replace(w.begin, w.end - w.begin, dialableCharacters(body.substr(w.begin, w.end - w.begin)));
    bool hasWords = false;
    for (const Word& w : words) hasWords |= !w.label && !w.dialled;
    const std::vector<std::string> numbers = numbersIn(body, region, hasWords, extension);
    if (numbers.size() != 1) return std::string();
    dialable = withoutTrunkPrefix(dialableCharacters(numbers[0]));
  }
  if (dialable.find_first_of("0123456789") == std::string::npos) return std::string();
  std::string url = "tel://";
  for (char c : dialable) {
    if (c == '#')
      url += "%23";
    else
      url += c;
  }
  if (!extension.empty()) url += ";ext=" + extension;
  return url;
}

std::string telUrlForNumber(const std::string& number) {
  return telUrlForNumber(number, systemDialRegion());
}

bool placeCall(const CompanionServices& services, const std::string& number, QWidget* alertParent) {
  const std::string url =
      telUrlForNumber(number, services.dialRegion.empty() ? systemDialRegion() : services.dialRegion);
  if (url.empty()) {
    platform::logLine("Call not placed: no number to dial");
    if (alertParent)
      AlertView::showOver(alertParent, "Phone",
                          QString("\"%1\" is not a phone number that can be dialled")
                              .arg(QString::fromStdString(number)),
                          "Close");
    return false;
  }
  platform::UrlOpener* opener = services.opener();
  if (!opener || !opener->openURL(url)) {
    platform::logLine("Call could not be placed");
    if (alertParent)
      AlertView::showOver(alertParent, "Phone", "The call could not be placed", "Close");
    return false;
  }
  if (services.scheduleReturnReminder)
    services.scheduleReturnReminder(kCallReminderSeconds, kCallReminderText);
  return true;
}
