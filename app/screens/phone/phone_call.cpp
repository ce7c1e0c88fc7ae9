#include "app/screens/phone/phone_call.h"

#include "platform/ui/alert_view.h"
#include "platform/log.h"
#include "platform/url_opener.h"

#include <phonenumbers/phonenumberutil.h>

#include <QChar>
#include <QString>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

const char* const kCallReminderText =
    "Velmora protection is off, click here to reactivate while you talk";

namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// A byte of a letter of another script: after asciiForms, what is left
// outside ASCII is letters (blanks, dashes and digits of other scripts are
// dealt with before).
bool isOtherLetter(char c) { return static_cast<unsigned char>(c) >= 0x80; }
bool isWordChar(char c) { return isLetter(c) || isOtherLetter(c); }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
std::string lowered(std::string s) {
  for (char& c : s) c = lower(c);
  return s;
}

// The key a letter is on, as printed on phone keypads (ITU E.161).
char keypadDigit(char letter) {
  static const char* const kKeys = "22233344455566677778889999";
  return kKeys[lower(letter) - 'a'];
}

bool isPauseLetter(char c) { return lower(c) == 'p' || lower(c) == 'w'; }

// ---- the written forms ----

// The number with fullwidth forms ("５", "ｘ", "，", U+FF01..U+FF5E) as their
// ASCII forms, every kind of blank (the no-break space of numbers copied from
// a web page) as a blank and every dash as a hyphen, as a phone's keypad
// would read them.
std::string asciiForms(const std::string& number) {
  QString text = QString::fromStdString(number);
  for (QChar& c : text) {
    const char16_t u = c.unicode();
    if (u >= 0xFF01 && u <= 0xFF5E)
      c = QChar(static_cast<char16_t>(u - 0xFEE0));
    else if (u > 0x7F && c.isSpace())
      c = QChar(u' ');
    else if (u > 0x7F && (c.category() == QChar::Punctuation_Dash || u == 0x2212))
      c = QChar(u'-');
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

// ---- URIs ----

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

int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (lower(c) >= 'a' && lower(c) <= 'f') return lower(c) - 'a' + 10;
  return -1;
}

std::string percentDecoded(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// A tel URI ("tel:+1-555-0101;ext=7;phone-context=example.com", this
// screen's own "tel://555-0101") as the number it names, its extension
// kept as ";ext=7"; its other parameters say where the number is, or a
// subaddress, never what is dialled.
std::string telUriNumber(const std::string& uri) {
  std::string rest = uri.substr(uri.find(':') + 1);
  if (rest.compare(0, 2, "//") == 0) rest.erase(0, 2);
  size_t end = rest.find(';');
  std::string number = percentDecoded(rest.substr(0, end));
  while (end != std::string::npos) {
    const size_t next = rest.find(';', end + 1);
    const std::string parameter = rest.substr(end + 1, next == std::string::npos ? next : next - end - 1);
    if (lowered(parameter.substr(0, 4)) == "ext=") number += ";ext=" + percentDecoded(parameter.substr(4));
    end = next;
  }
  return number;
}

// ---- the extension ----

// Where a mark that stands on its own at `i` ends, or `i` when none starts
// there. A mark is not inside a word ("NEXT", "XBOX", "1-800-2PWR" are
// letters of a vanity number). Two kinds:
// - an extension word: "ext", "ext=" (the tel URI's), "ext#", "extn",
//   "extension", "poste" or "x" (a dot or colon after it is a separator);
// - once the number has a digit, a pause or wait: ",", ";" (the wait of a
//   dial string, and what comes before a tel URI's "ext=") or a run of "p"
//   and "w" not joined to the number by a hyphen ("1-800-WWW" is a vanity
//   group). Before any digit they are nothing, or a vanity key's letter.
size_t markEnd(const std::string& number, size_t i, bool digitSeen) {
  static const char* const kExtensionWords[] = {"extension", "extn", "ext", "poste", "x"};
  if (i >= number.size() || (i > 0 && isWordChar(number[i - 1]))) return i;
  if (digitSeen && (number[i] == ',' || number[i] == ';')) return i + 1;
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

// ---- words ----

// A run of letters in the number.
struct Word {
  size_t begin = 0, end = 0;
  // Letters joined to the number's digits by nothing but hyphens, dots and
  // slashes ("1-800-FLOWERS", "2PWR"): a vanity number's.
  bool joined = false;
  // Inside brackets ("(home)") or in another script: a label, whatever the
  // number would be with it.
  bool label = false;
  bool dialled = false;
};

std::vector<Word> wordsOf(const std::string& number) {
  auto inToken = [](char c) { return isLetter(c) || isDigit(c) || c == '-' || c == '.' || c == '/'; };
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
    size_t from = w.begin, to = w.end;
    while (from > 0 && inToken(number[from - 1])) --from;
    while (to < number.size() && inToken(number[to])) ++to;
    for (size_t k = from; k < to; ++k) w.joined |= isDigit(number[k]);
    w.label = depth > 0 || otherScript;
    w.joined &= !w.label;
    w.dialled = w.joined;
    words.push_back(w);
  }
  return words;
}

// The number's dialable characters with the words that are not dialled left
// out.
std::string dialledReading(const std::string& number, const std::vector<Word>& words) {
  std::string kept = number;
  for (const Word& w : words)
    if (!w.dialled) kept.replace(w.begin, w.end - w.begin, w.end - w.begin, ' ');
  return dialableCharacters(kept);
}

enum class Possible { Yes, No, Unknown };

// Whether the phone-number tables take `dialable` as a number of `region`
// (or of its own country code) that could be dialled; Unknown when they
// cannot read it, such as a number without country code of an unknown
// region, or a service code with "*" or "#".
Possible possibleNumber(const std::string& dialable, const std::string& region) {
  const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
  PhoneNumber parsed;
  if (util.Parse(dialable, region, &parsed) != PhoneNumberUtil::NO_PARSING_ERROR)
    return Possible::Unknown;
  return util.IsPossibleNumber(parsed) ? Possible::Yes : Possible::No;
}

// Which words standing apart from the digits are a vanity number's: by
// default none (a label's letters are never dialled). Only where the tables
// say that the number is not possible without them, and is with the fewest
// of them that makes it so ("1 800 FLOWERS"), are those dialled.
void chooseVanityWords(const std::string& number, std::vector<Word>& words, const std::string& region) {
  std::vector<Word*> apart;
  for (Word& w : words)
    if (!w.joined && !w.label) apart.push_back(&w);
  constexpr size_t kMostWordsWeighed = 6;
  if (apart.empty() || apart.size() > kMostWordsWeighed) return;
  if (possibleNumber(dialledReading(number, words), region) != Possible::No) return;
  const unsigned all = 1u << apart.size();
  for (size_t count = 1; count <= apart.size(); ++count) {
    for (unsigned mask = 1; mask < all; ++mask) {
      if (static_cast<size_t>(__builtin_popcount(mask)) != count) continue;
      for (size_t k = 0; k < apart.size(); ++k) apart[k]->dialled = (mask >> k) & 1u;
      if (possibleNumber(dialledReading(number, words), region) == Possible::Yes) return;
    }
  }
  for (Word* w : apart) w->dialled = false;
}

// Where the number ends at a word that is not dialled with digits on both
// sides of it ("555-0101 lokal 7", "555-0101 int. 7"): such a word names an
// extension in whatever language it is written; npos when there is none.
size_t wordBeforeMoreDigits(const std::string& number, const std::vector<Word>& words,
                            size_t& digitsFrom) {
  for (const Word& w : words) {
    if (w.dialled) continue;
    const size_t before = number.find_first_of("0123456789");
    const size_t after = number.find_first_of("0123456789", w.end);
    if (before > w.begin || after == std::string::npos) continue;
    bool onlySeparators = true;
    for (size_t k = w.end; k < after; ++k)
      onlySeparators &= number[k] == ' ' || number[k] == '.' || number[k] == ':' || number[k] == '#';
    if (!onlySeparators) continue;
    digitsFrom = after;
    return w.begin;
  }
  return std::string::npos;
}

// ---- the international form ----

// `dialable` without the national trunk prefix that some write into the
// international form ("+44 (0)20 7946 0018" is +44 20 7946 0018): the zeros
// after the country code that the tables leave out of the number; where a
// country dials them ("+39 06 ...") they stay. Anything else stays as
// written.
std::string withoutTrunkPrefix(const std::string& dialable) {
  if (dialable.empty() || dialable[0] != '+' || dialable.find_first_of("*#") != std::string::npos)
    return dialable;
  const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
  PhoneNumber parsed;
  if (util.Parse(dialable, "ZZ", &parsed) != PhoneNumberUtil::NO_PARSING_ERROR) return dialable;
  std::string international;
  util.Format(parsed, PhoneNumberUtil::E164, &international);
  std::string written;
  for (char c : dialable)
    if (isDigit(c)) written += c;
  const std::string countryCode = std::to_string(parsed.country_code());
  const std::string tables = international.substr(1);
  if (written == tables || written.compare(0, countryCode.size(), countryCode) != 0) return dialable;
  size_t zeros = 0;
  while (countryCode.size() + zeros < written.size() && written[countryCode.size() + zeros] == '0')
    ++zeros;
  if (zeros == 0) return dialable;
  const std::string rest = tables.substr(countryCode.size());
  for (size_t drop = 1; drop <= zeros; ++drop) {
    if (written.substr(countryCode.size() + drop) != rest) continue;
    std::string out;
    size_t digits = 0, dropped = 0;
    for (char c : dialable) {
      if (isDigit(c) && digits++ >= countryCode.size() && dropped < drop) {
        ++dropped;
        continue;
      }
      out += c;
    }
    return out;
  }
  return dialable;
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
  for (const char* variable : {"LC_ALL", "LC_TELEPHONE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return dialRegionOfLocale(value);
  }
  return "ZZ";
}

std::string telUrlForNumber(const std::string& written, const std::string& region) {
  std::string number = asciiForms(written);
  if (holdsOtherDigits(number)) return std::string();
  const std::string scheme = uriScheme(number);
  if (!scheme.empty() && scheme != "tel") return std::string();
  if (scheme == "tel") number = telUriNumber(number);
  if (isNoPhoneNumber(number)) return std::string();

  size_t extensionStart = number.size();
  const size_t mark = extensionMark(number, extensionStart);
  std::string extension = extensionDigits(number, extensionStart);
  std::string body = number.substr(0, mark);
  std::vector<Word> words = wordsOf(body);
  chooseVanityWords(body, words, region);
  size_t wordDigitsFrom = body.size();
  const size_t wordEnd = wordBeforeMoreDigits(body, words, wordDigitsFrom);
  if (wordEnd != std::string::npos) {
    if (extension.empty()) extension = extensionDigits(body, wordDigitsFrom);
    body.erase(wordEnd);
    words = wordsOf(body);
    chooseVanityWords(body, words, region);
  }

  const std::string dialable = withoutTrunkPrefix(dialledReading(body, words));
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
