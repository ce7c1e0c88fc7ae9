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
#include <QDate>
#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>

const char* const kCallReminderText =
    "Velmora protection is off, click here to reactivate while you talk";

// libphonenumber reads every number here: its matcher finds the number's
// span in a field, or its parser reads a field that is a number alone. Our
// own rules on where a number begins and ends are the table `kChecks`
// below, each with the form it is for and a row of the tests that it alone
// decides. The rest are for forms the library has no reading for, each said
// where it is made: "p" and "w" as a pause and a wait, a service code, a
// vanity number in capitals, a calendar date or opening hours alone, the
// lengths it allows where no region is known, a tel URI's escapes.
namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberMatch;
using i18n::phonenumbers::PhoneNumberMatcher;
using i18n::phonenumbers::PhoneNumberUtil;
using i18n::phonenumbers::ShortNumberInfo;

const PhoneNumberUtil& util() { return *PhoneNumberUtil::GetInstance(); }

// No phone number with its extension and a label comes near this many
// characters; refusing a longer field at once bounds what any field costs.
constexpr size_t kLongestField = 250;
// The digits libphonenumber allows a national number (its kMinLengthForNsn
// and kMaxLengthForNsn): where the region is unknown it reads no number
// written without a country code, and these bound what is dialled as written.
constexpr size_t kFewestDigits = 2, kMostDigits = 17;

const char* const kNoNumber = "holds no phone number";
const char* const kTwoNumbers = "holds two numbers";
const char* const kMoreDigits = "holds more digits joined to its number: dial it from the keypad";
const char* const kNotValidFromAbroad = "is not known to be a valid number: dial it from the keypad";
const char* const kTooLong = "is too long to be a phone number";
const char* const kTooShort = "is too short to be a phone number";
const char* const kShortBeside = "holds words beside a short number: dial it from the keypad";

std::string utf8(const std::u32string& s) { return QString::fromUcs4(s.data(), s.size()).toStdString(); }
std::u32string u32(const std::string& s) { return QString::fromStdString(s).toStdU32String(); }

// Digits of every script as ASCII, all else dropped.
std::string digitsOf(const std::u32string& s) {
  std::string digits = utf8(s);
  util().NormalizeDigitsOnly(&digits);
  return digits;
}

bool parsed(const std::u32string& s, const std::string& region, PhoneNumber& number) {
  return util().Parse(utf8(s), region, &number) == PhoneNumberUtil::NO_PARSING_ERROR;
}

// The characters of a number alone: digits of any script, a "+", the marks
// that group digits (blanks, dashes, dots, slashes, brackets, in their
// fullwidth forms too) and a service code's "*" and "#".
enum class Kind { Digit, Plus, Mark, Service, Other };
Kind kindOf(char32_t u) {
  static const std::u32string kMarks = U"./()[]\u2212\u30fc\uff0e\uff0f\uff08\uff09\uff3b\uff3d";
  if (QChar::isDigit(u)) return Kind::Digit;
  if (u == U'+' || u == U'\uff0b') return Kind::Plus;
  if (u == U'*' || u == U'#' || u == U'\uff0a' || u == U'\uff03') return Kind::Service;
  if (QChar::isSpace(u) || QChar::category(u) == QChar::Punctuation_Dash || kMarks.find(u) != std::u32string::npos)
    return Kind::Mark;
  return Kind::Other;
}

// The number as written without its marks: "+", digits, "*" and "#".
std::string cleaned(const std::u32string& written) {
  std::string out;
  for (char32_t u : written) {
    const Kind k = kindOf(u);
    if (k == Kind::Digit) out += digitsOf(std::u32string(1, u));
    if (k == Kind::Plus) out += '+';
    if (k == Kind::Service) out += (u == U'*' || u == U'\uff0a') ? '*' : '#';
  }
  return out;
}

// "tel://", the number and its extension or tones, "#" as "%23".
std::string telUrl(const std::string& number, const std::string& extension) {
  std::string url = "tel://";
  for (char c : extension.empty() ? number : number + ";ext=" + extension)
    url += c == '#' ? std::string("%23") : std::string(1, c);
  return url;
}

// The extension the library read, in ASCII digits: it leaves "ｘ１２" fullwidth.
std::string extensionOf(const PhoneNumber& number) {
  std::string extension = number.extension();
  util().NormalizeDigitsOnly(&extension);
  return extension;
}

std::string e164Url(const PhoneNumber& number, const std::string& extension) {
  std::string e164;
  util().Format(number, PhoneNumberUtil::E164, &e164);
  return telUrl(e164, extension);
}

std::string e164Url(const PhoneNumber& number) { return e164Url(number, extensionOf(number)); }

// A short or emergency number of the region. These are dialled without a
// country code, as the library's own emergency check says of "+1 911".
bool shortNumber(const std::u32string& written, const std::string& region) {
  static const ShortNumberInfo info;
  PhoneNumber number;
  return cleaned(written).find('+') == std::string::npos && parsed(written, region, number) &&
         (info.IsValidShortNumberForRegion(number, region) || info.IsEmergencyNumber(utf8(written), region));
}

bool validNumber(const std::u32string& written, const std::string& region) {
  PhoneNumber number;
  return parsed(written, region, number) && util().IsValidNumber(number);
}

// How many numbers the matcher finds that are possible in the region, valid
// or not: only to say why a field is not dialled.
int possibleNumbers(const std::u32string& text, const std::string& region) {
  PhoneNumberMatcher matcher(util(), utf8(text), region, PhoneNumberMatcher::POSSIBLE, kLongestField);
  PhoneNumberMatch match;
  int count = 0;
  while (matcher.HasNext() && matcher.Next(&match)) ++count;
  return count;
}

// Whether the library takes a number alone, without its extension, as one
// of the region: of a possible length, or a short or emergency number; else
// `why` says what it is. A length possible only within an area reaches no
// one after a country code ("+1 555 0101").
bool possibleInRegion(const std::u32string& written, const std::string& region, std::string& why) {
  PhoneNumber number;
  const bool global = cleaned(written).find('+') != std::string::npos;
  if (region == "ZZ" && !global) {
    const size_t n = digitsOf(written).size();
    why = n < kFewestDigits ? kTooShort : n > kMostDigits ? kTooLong : "";
  } else if (!parsed(written, region, number)) {
    why = digitsOf(written).size() > kMostDigits ? kTooLong : "has no country code or length of a phone number";
  } else if (!shortNumber(written, region)) {
    const auto possible = util().IsPossibleNumberWithReason(number);
    why = possible == PhoneNumberUtil::IS_POSSIBLE || (possible == PhoneNumberUtil::IS_POSSIBLE_LOCAL_ONLY && !global)
              ? ""
          : possible == PhoneNumberUtil::TOO_SHORT || possible == PhoneNumberUtil::IS_POSSIBLE_LOCAL_ONLY ? kTooShort
          : possible == PhoneNumberUtil::TOO_LONG                                                         ? kTooLong
                                                                    : "has no country code or length of a phone number";
  }
  return why.empty();
}

// Whether a number as written begins with an international prefix: a "+",
// "00", "011", or the region's own prefix as the library reads it ("011" in
// US, "0011" in AU, "010" in JP). Such a number is dialled only as the library
// reads it whole and valid, in E.164 form: its digits as written keep a
// trunk prefix ("0044 (0)7700 900123") that is not dialled from abroad.
bool fromAbroad(const std::u32string& written, const std::string& region, PhoneNumber& number) {
  const std::string keys = cleaned(written);
  // "00", or "011" before a valid number from a country code ("011 44 20
  // 7946 0958" in DE), where the library reads a national number in them;
  // not a short number ("000" in AU), nor "011" of an area ("011-430-5678").
  const bool zeros = (keys.compare(0, 2, "00") == 0 && !shortNumber(written, region)) ||
                     (keys.compare(0, 3, "011") == 0 && validNumber(u32("+" + keys.substr(3)), region));
  if (util().ParseAndKeepRawInput(utf8(written), region, &number) != PhoneNumberUtil::NO_PARSING_ERROR)
    return keys.compare(0, 1, "+") == 0 || zeros;
  const auto source = number.country_code_source();
  return source == PhoneNumber::FROM_NUMBER_WITH_IDD || source == PhoneNumber::FROM_NUMBER_WITH_PLUS_SIGN || zeros;
}

// The extension that `rest`, the text after a number alone, holds as the
// library reads it; false when it reads none, or when what is left of `rest`
// changes the number (letters it reads as keys, more digits).
bool extensionAfter(const std::u32string& number, std::u32string rest, const std::string& region,
                    std::string& extension) {
  // The library reads "," and ";" before the digits as a pause and a wait,
  // but not "p" and "w", which some phones write for them.
  for (size_t i = 0; i < rest.size() && std::u32string(U"pPwW,; ").find(rest[i]) != std::u32string::npos; ++i)
    if (rest[i] != U' ')
    rest[i] = (rest[i] == U'w' || rest[i] == U'W' || rest[i] == U';') ? U';' : U',';
  PhoneNumber whole, alone;
  if (!parsed(number + rest, region, whole) || !parsed(number, region, alone) || !whole.has_extension()) return false;
  extension = whole.extension();
  util().NormalizeDigitsOnly(&extension);
  return whole.country_code() == alone.country_code() &&
         whole.national_number() == alone.national_number() && whole.italian_leading_zero() == alone.italian_leading_zero();
}

// Whether the digits after a pause are a second number rather than an
// extension or a code, which is shorter than the number it follows:
// a valid number of the region, or as many digits as the number before
// them has ("07911123456;07700900461", whose second number the library's
// tables may not know). Only `rest` that begins with a pause or wait.
bool numberAfterPause(const std::u32string& number, const std::u32string& rest, const std::string& extension,
                      const std::string& region) {
  const size_t mark = rest.find_first_not_of(U' ');
  PhoneNumber alone;
  std::string digits;
  if (mark == std::u32string::npos || std::u32string(U"pPwW,;").find(rest[mark]) == std::u32string::npos ||
      !parsed(number, region, alone))
    return false;
  util().GetNationalSignificantNumber(alone, &digits);
  return extension.size() >= digits.size() || validNumber(u32(extension), region);
}

// Two numbers with a blank between them are one run of digits, which may
// have a possible length ("112 999" in GB, "06 6982 06 6983" in IT), as may
// a valid number with more digits after it ("0412 345 678 678" in AU): why
// the run is not dialled where it splits at a blank so; empty otherwise.
// Only splits whose sides could each be a number are read: no more digits
// than a number has, which bounds what a long run costs.
std::string splitRun(const std::u32string& run, const std::string& region) {
  auto isDigit = [](char32_t u) { return QChar::isDigit(u); };
  size_t leftDigits = 0, rightDigits = std::count_if(run.begin(), run.end(), isDigit);
  for (size_t i = 1; i < run.size() && leftDigits <= kMostDigits; ++i) {
    const size_t digit = isDigit(run[i - 1]) ? 1 : 0;
    leftDigits += digit;
    rightDigits -= digit;
    if (!QChar::isSpace(run[i]) || QChar::isSpace(run[i - 1]) || rightDigits > kMostDigits) continue;
    const std::u32string left = run.substr(0, i), right = run.substr(i);
    const bool leftValid = validNumber(left, region);
    if ((leftValid || shortNumber(left, region)) && (validNumber(right, region) || shortNumber(right, region)))
      return kTwoNumbers;
    if (leftValid) return kMoreDigits;
  }
  return std::string();
}

// A vanity number: digits and capitals only, whose keys make a valid number
// where the digits before the first letter are no possible number of that
// kind ("1-800-FLOWERS", "0800 CARPETS"; not "847-2290 FAX", whose digits are
// a whole local number).
bool vanityNumber(const std::u32string& text, const std::string& region, PhoneNumber& number) {
  const size_t letter = text.find_first_of(U"ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  if (letter == std::u32string::npos) return false;
  for (char32_t u : text)
    if (kindOf(u) != Kind::Digit && kindOf(u) != Kind::Plus && kindOf(u) != Kind::Mark && !(u >= U'A' && u <= U'Z'))
      return false;
  PhoneNumber digits;
  if (!parsed(text, region, number) || !util().IsValidNumber(number) || number.has_extension()) return false;
  if (!parsed(text.substr(0, letter), region, digits)) return true;
  const auto possible = util().IsPossibleNumberForTypeWithReason(digits, util().GetNumberType(number));
  return possible != PhoneNumberUtil::IS_POSSIBLE && possible != PhoneNumberUtil::IS_POSSIBLE_LOCAL_ONLY;
}

// Why a field with words and no valid number is not dialled.
std::string besideWords(const std::u32string& text, const std::string& region) {
  if (digitsOf(text).empty()) return kNoNumber;
  if (possibleNumbers(text, region) > 1) return kTwoNumbers;
  const std::string keys = cleaned(text);
  if (keys.find_first_of("*#") != std::string::npos || shortNumber(QString::fromStdString(keys).toStdU32String(), region))
    return "holds words beside a short number: dial it from the keypad";
  return "holds words beside a number that is not known to be valid: dial it from the keypad";
}

// The digits joined to a match by blanks, dashes, dots or slashes alone,
// walking away from it from `from`; an opening bracket before any digit
// ends them ("(2019)" after a number is a label).
template <typename Iterator>
std::string joinedDigits(Iterator from, Iterator to) {
  std::u32string digits;
  for (auto i = from; i != to && kindOf(*i) != Kind::Other; ++i) {
    if (kindOf(*i) == Kind::Digit) digits += *i;
    if (digits.empty() && std::u32string(U"()[]\uff08\uff09\uff3b\uff3d").find(*i) != std::u32string::npos) break;
  }
  return digitsOf(digits);
}

// Whether digits joined to a valid number, `run` in the field's order,
// could be a second number: their first digits a number of a possible
// length in the region on their own ("8 (301) 123-45-67 8 (912) 345-67-89"
// in RU, where the matcher reads the second and the first ends in its trunk
// prefix). A label's digits cannot ("Apt. 5", "Suite 200", "- 2 lines", a
// trunk prefix before the number), nor a length possible only within an
// area ("24h", "-44").
bool secondNumber(const std::string& run, const std::string& region) {
  for (size_t n = std::min(run.size(), kMostDigits); n >= kFewestDigits; --n) {
    PhoneNumber number;
    if (util().Parse(run.substr(0, n), region, &number) == PhoneNumberUtil::NO_PARSING_ERROR &&
        util().IsPossibleNumberWithReason(number) == PhoneNumberUtil::IS_POSSIBLE)
      return true;
  }
  return false;
}

// How many numbers the matcher finds at `leniency`, the first in `first`.
int matches(const std::string& text, const std::string& region, PhoneNumberMatcher::Leniency leniency,
            PhoneNumberMatch& first) {
  PhoneNumberMatcher matcher(util(), text, region, leniency, kLongestField);
  PhoneNumberMatch match;
  int count = 0;
  while (matcher.HasNext() && matcher.Next(&match))
    if (++count == 1) first.CopyFrom(match);
  return count;
}

// The pauses and waits right after a number and their digits
// ("206-684-3272,,15", ";15", " p15", " w 22", " p 1 p 2"): their length in
// `rest`, 0 when there are none. A comma and a blank are prose (", 2. OG"),
// as are digits that begin a word (",2e etage").
size_t pauseLength(const std::u32string& rest) {
  static const std::u32string kMarks = U"pPwW,;";
  size_t i = rest.find_first_not_of(U' ');
  if (i == std::u32string::npos || kMarks.find(rest[i]) == std::u32string::npos) return 0;
  size_t end = i;
  for (bool digit = false; i < rest.size(); ++i) {
    if (rest[i] == U' ' && (rest[i - 1] == U',' || rest[i - 1] == U';')) return 0;
    digit = QChar::isDigit(rest[i]);
    if (!digit && rest[i] != U' ' && rest[i] != U'#' && kMarks.find(rest[i]) == std::u32string::npos) {
      if (rest[i - 1] != U' ') return 0;
      break;
    }
    if (digit || rest[i] == U'#') end = i + 1;
  }
  return end > 0 && (QChar::isDigit(rest[end - 1]) || rest[end - 1] == U'#') ? end : 0;
}

// Where the characters joined to a match by blanks and marks alone begin
// in `before`, the text before it: digits, marks, "+", "*" and "#".
size_t joinedStart(const std::u32string& before) {
  size_t i = before.size();
  while (i > 0 && kindOf(before[i - 1]) != Kind::Other) --i;
  return i;
}

// The digits joined before a match that belong to its number, from their
// first digit or "+": an international prefix ("0044 (0)7700 900123", where
// the matcher finds "(0)7700 900123" as a German number when the tables do
// not know the British one), and any digits at the field's start ("1831
// (03) 9873 1542", a code before the number). Empty otherwise: after a
// word, digits are a label's ("Room 12 206-684-3272").
std::string joinedPrefix(const std::u32string& joined, bool fieldStart, const std::string& match,
                         const std::string& region) {
  const auto first = std::find_if(joined.begin(), joined.end(),
                                  [](char32_t u) { return kindOf(u) == Kind::Digit || kindOf(u) == Kind::Plus; });
  if (first == joined.end() || digitsOf(std::u32string(first, joined.end())).empty()) return std::string();
  const std::string prefix = utf8(std::u32string(first, joined.end()));
  PhoneNumber whole;
  return fieldStart || fromAbroad(u32(prefix + match), region, whole) ? prefix : std::string();
}

// ---------------------------------------------------------------------------
// The reading of a field. The library's matcher finds the number's span; where
// it finds no valid number, the field may be a number alone (digits and
// marks, then an extension or a pause), which the library parses. The checks
// of `kChecks` then run in their order on what lies before the span, in it
// and after it: that table is the list of our own rules, each with the form
// it is for.

enum class Verdict {
  On,      // nothing here: the next check
  Refuse,  // `why` says why nothing is dialled
  Code,    // the field is a service code, read as one alone
  Reread,  // what the field says is `reread`, a shorter text: read that
};

struct Reading {
  std::string field;     // the whole field, prepared, as the matcher reads it
  std::u32string text;   // the same
  std::string region;
  bool matched = false;  // the matcher's span; else the field's number alone
  PhoneNumberMatch valid, strict;  // the matcher's readings (matched only)
  int strictFound = 0;
  const PhoneNumberMatch* chosen = nullptr;  // the reading dialled (matched only)
  std::u32string before;  // the field before the span
  size_t joinedAt = 0;    // where the marks and digits joined before the span begin in `before`
  std::u32string span;    // the number as written: the chosen match, or the run alone
  std::u32string after;   // the field after the span
  bool listMark = false;  // the joined characters are a list's number ("2. 030 ...")
  std::string prefix;     // digits joined before the span that belong to the number
  PhoneNumber number;     // the number dialled (matched only)
  std::string extension;  // its extension or tones after a pause
  std::u32string reread;
  std::string why;
};

// Whether the "*" or "#" at `at` begins a service code: one is written with
// no blank after its key and holds digits ("*67", "*31#", "#31#"); a "#"
// with digits and no closing key is a numero sign ("#1", "Apt #4"), and a
// key before a blank a mark ("* 0151 ...", "Phone # 212-...", "** 07400 ...").
bool codeAt(const std::u32string& text, size_t at) {
  static const std::u32string kKeys = U"*#\uff0a\uff03";
  if (at >= text.size() || kKeys.find(text[at]) == std::u32string::npos) return false;
  const size_t blank = std::min(text.size(), text.find(U' ', at));
  const std::u32string run = text.substr(at, blank - at);
  const size_t digit = std::find_if(run.begin(), run.end(), [](char32_t u) { return QChar::isDigit(u); }) - run.begin();
  if (digit == run.size()) return false;
  const bool numero = run[0] == U'#' || run[0] == U'\uff03';
  return !numero || run.find_first_of(kKeys, digit) != std::u32string::npos;
}

// The characters of the field's start that make a list's number: "2)",
// "2.", "(2)", "2 -", one or two digits (three in brackets) and a blank after. `trunkForm`: the
// form is one a number's own digits are written in too ("(2)", "2 -"),
// which is a list's only before a number that begins with its trunk prefix.
size_t listMarkLength(const std::u32string& text, bool& trunkForm) {
  static const QRegularExpression kClosed(R"(^([0-9]{1,3}\)|[0-9]{1,2}\.) +)");
  static const QRegularExpression kGrouped("^(\\([0-9]{1,3}\\)|[0-9]{1,2} *[-\u2013\u2014]) +");
  const QString field = QString::fromUcs4(text.data(), std::min<size_t>(text.size(), 8));
  QRegularExpressionMatch m = kClosed.match(field);
  trunkForm = !m.hasMatch();
  if (trunkForm) m = kGrouped.match(field);
  return m.hasMatch() ? m.capturedLength() : 0;
}

// Whether `number`, as written, begins with the region's trunk prefix ("0"
// in DE): no digits of the same number are written before it.
bool beginsWithTrunkPrefix(const std::u32string& number, const std::string& region) {
  std::string trunk;
  util().GetNddPrefixForRegion(region, true, &trunk);
  return !trunk.empty() && digitsOf(number).compare(0, trunk.size(), trunk) == 0;
}

// Whether the start of a span is a number of its own: valid in the region,
// or where no region is known, of a length the library allows.
bool numberOfItsOwn(const std::u32string& head, const std::string& region) {
  const size_t digits = digitsOf(head).size();
  if (region == "ZZ" && cleaned(head).find('+') == std::string::npos)
    return digits >= kFewestDigits && digits <= kMostDigits;
  return validNumber(head, region);
}

// The last group of a span as written, read as something else than a
// number's digits: `pattern` matched at its end, after a blank; the span
// before it must be a number of its own. Empty when not.
std::u32string headBefore(const Reading& r, const QRegularExpression& pattern, QRegularExpressionMatch* found = nullptr,
                          const std::u32string* written = nullptr) {
  if (!written) written = &r.span;
  const QString span = QString::fromUcs4(written->data(), written->size()).trimmed();
  const QRegularExpressionMatch m = pattern.match(span);
  if (!m.hasMatch()) return std::u32string();
  const std::u32string head = span.left(m.capturedStart()).trimmed().toStdU32String();
  if (found) *found = m;
  return numberOfItsOwn(head, r.region) ? head : std::u32string();
}

Verdict refuse(Reading& r, const char* why) {
  r.why = why;
  return Verdict::Refuse;
}

// The field up to `head`, the number without the digits after it: read
// in place of the whole.
Verdict rereadUpTo(Reading& r, const std::u32string& head) {
  r.reread = r.before + head;
  return Verdict::Reread;
}

// Whether the digits after a pause end with "#": tones the call sends,
// its closing "#" among them ("+1 646 558 8656,,85512345678#"), and no
// second number; the "#" then ends `extension`.
bool tonesAfter(const std::u32string& rest, std::string& extension) {
  const size_t mark = rest.find_first_not_of(U' '), last = rest.find_last_not_of(U' ');
  if (extension.empty() || mark == std::u32string::npos || std::u32string(U"pPwW,;").find(rest[mark]) == std::u32string::npos ||
      (rest[last] != U'#' && rest[last] != U'\uff03'))
    return false;
  extension += '#';
  return true;
}

// --- The checks, each on one form. ---

// A service code's "*" or "#" before the number, joined to it or at the
// field's start, makes the whole field a code ("*67 (312) 847-2290",
// "*31#030 25924468 oder 0172 6638105"), read as one alone.
Verdict codeBefore(Reading& r) {
  if (!r.matched) return Verdict::On;
  if (codeAt(r.text, 0)) return Verdict::Code;
  for (size_t i = r.joinedAt; i <= r.before.size(); ++i)
    if (codeAt(r.text, i)) return Verdict::Code;
  return Verdict::On;
}

// A "*" or "#" that begins no code, before a number alone, is a mark
// ("* 0151 23456789", "** 07400 123456", "#1 (212) 736-5000" where no
// region is known): the number after it is read.
Verdict markBefore(Reading& r) {
  static const std::u32string kKeys = U"*#\uff0a\uff03";
  // A number alone holds a digit; the matcher's number begins with none of these.
  if (r.matched || kKeys.find(r.span[0]) == std::u32string::npos || codeAt(r.span, 0)) return Verdict::On;
  const size_t blank = r.text.find(U' ');
  if (blank == std::u32string::npos) return Verdict::On;
  r.reread = r.text.substr(blank + 1);
  return Verdict::Reread;
}

// The number is a pause's digits, right after a number's digits ("0999
// 12345678;030123456", whose first is no valid number): a second number.
// A comma and a blank are prose ("Flat 12, 0161 834 1234").
Verdict pauseBefore(Reading& r) {
  if (!r.matched) return Verdict::On;
  const std::u32string& before = r.before;
  const size_t mark = before.find_last_not_of(U' ');
  const size_t digit = mark == std::u32string::npos ? mark : before.find_last_not_of(U"pPwW,;", mark);
  if (mark != std::u32string::npos && digit != mark && digit != std::u32string::npos &&
      QChar::isDigit(before[digit]) && !(mark + 1 < before.size() && (before[mark] == U',' || before[mark] == U';')))
    return refuse(r, kTwoNumbers);
  return Verdict::On;
}

// Where the matcher at STRICT_GROUPING ends the number before digits the
// VALID reading took into it ("030 4711 2233 / 2. OG"), the shorter
// number; readings that disagree otherwise ("Floor 3 / 312 345 6789" in
// IT), or give different extensions ("030 4711 2233 / 2 x 12"), refuse.
Verdict readingsAgree(Reading& r) {
  if (!r.matched || r.strictFound == 0) return Verdict::On;
  const std::string &valid = r.valid.raw_string(), &strict = r.strict.raw_string();
  if (r.strictFound > 1 || r.strict.start() != r.valid.start() || valid.compare(0, strict.size(), strict) != 0 ||
      r.strict.number().extension() != r.valid.number().extension())
    return refuse(r, kMoreDigits);
  r.chosen = &r.strict;
  return Verdict::On;
}

bool loneLastDigit(const std::u32string& number, const std::string& region);

// The digits the strict reading cut off: a lone "0" is a switchboard's,
// never a floor's or a count's, and the number's own last digit as the
// VALID reading has it ("0221 123456 -0", "0711 216854 -0 Zentrale"); at the
// field's end, a lone digit after a blank is in doubt ("0221 / 123 456 -
// 0"); other digits are a label's ("030 4711 2233 - 3. Stock",
// "Tel:030-4711-22-33/-44").
Verdict cutDigits(Reading& r) {
  if (!r.matched || r.chosen == &r.valid) return Verdict::On;
  const std::u32string validAfter = u32(r.field.substr(r.valid.start() + r.valid.length()));
  const std::string cut = r.valid.raw_string().substr(r.strict.raw_string().size());
  if (digitsOf(u32(cut)) == "0") {
    r.chosen = &r.valid;
  } else if (validAfter.find_first_not_of(U' ') == std::u32string::npos) {
    // At the field's end they may be the number's: a lone one is in doubt.
    if (loneLastDigit(u32(r.valid.raw_string()), r.region)) return refuse(r, kMoreDigits);
  }
  return Verdict::On;
}

// A lone digit after a blank or " - " at the number's end, where the
// number is valid without it too: a floor, a count or a switchboard's 0
// ("089 123456 2. OG", "0221 / 123 456 - 0"), which the library reads as
// the number's last digit in plans whose numbers vary in length. A group of
// two or more digits ("030 4711 2233 privat") or a digit joined by a mark
// on one side ("0221 123456-0", "0221 123456 -0") ends it.
bool loneLastDigit(const std::u32string& number, const std::string& region) {
  size_t n = number.size();
  if (n < 3 || !QChar::isDigit(number[n - 1]) || number[n - 2] != U' ') return false;
  n -= 2;
  if (n >= 2 && QChar::category(number[n - 1]) == QChar::Punctuation_Dash && number[n - 2] == U' ') n -= 2;
  return n > 0 && QChar::isDigit(number[n - 1]) && validNumber(number.substr(0, n), region);
}

Verdict loneDigitAtEnd(Reading& r) {
  return r.matched && loneLastDigit(r.span, r.region) ? refuse(r, kMoreDigits) : Verdict::On;
}

// A list's number at the field's start ("2) 030 12345678", "2. 030 ...",
// "(2) 030 ...", "2 - 030 ...") is no digit of the number: after "(2)" or
// "2 -", only before a number that begins with its trunk prefix, since
// an area code is written so too ("(212) 736-5000"); where no region is
// known, before a "0" those two forms cannot be told from a list's, and
// refuse.
Verdict listNumberBefore(Reading& r) {
  bool trunkForm = false;
  const size_t mark = listMarkLength(r.text, trunkForm);
  if (mark == 0) return Verdict::On;
  const std::u32string rest = r.text.substr(mark);
  if (r.matched) {
    if (r.joinedAt != 0 || r.before.size() != mark) return Verdict::On;
    r.listMark = !trunkForm || beginsWithTrunkPrefix(r.span, r.region);
    return Verdict::On;
  }
  if (trunkForm && r.region == "ZZ")  // a "0" after it begins a national number in most plans
    return digitsOf(rest).compare(0, 1, "0") == 0 ? refuse(r, kMoreDigits) : Verdict::On;
  if (trunkForm && !beginsWithTrunkPrefix(rest, r.region)) return Verdict::On;
  r.reread = rest;
  return Verdict::Reread;
}

// Digits joined before the number that begin with an international prefix
// ("0044 (0)7700 900123" in DE, "Tel: 0044 (0) 20 ..." in JP) or stand at
// the field's start ("1831 (03) 9873 1542" in AU) belong to it: the whole
// must be one valid number.
Verdict prefixBefore(Reading& r) {
  if (!r.matched || r.listMark) return Verdict::On;
  const std::string raw = r.chosen->raw_string();
  // Digits after a numero sign or a mark at the field's start are a
  // label's ("#2 212-736-5000"), not a code's.
  const bool fieldStart = r.joinedAt == 0 && !(std::u32string(U"*#\uff0a\uff03").find(r.text[0]) != std::u32string::npos &&
                                               !codeAt(r.text, 0));
  r.prefix = joinedPrefix(r.before.substr(r.joinedAt), fieldStart, raw, r.region);
  if (!r.prefix.empty() && !(parsed(u32(r.prefix + raw), r.region, r.number) && util().IsValidNumber(r.number)))
    return refuse(r, kMoreDigits);
  return Verdict::On;
}

// Digits after a slash with a blank beside it, where the number before
// them is one of its own: another number's last digits or an extension
// ("0221 123456 / 7", "030 1234567 / 8", "0221 123456 / 57"), never dialled
// as its end. A slash between digits groups them ("0 89/12 34 56-78").
Verdict slashDigitsAtEnd(Reading& r) {
  static const QRegularExpression kSlash(R"((\s/\s*|/\s+)[0-9]+$)");
  // As the VALID reading has it, which the strict one may cut; the digits
  // it cut before words are a label's ("030 4711 2233 / 2. OG").
  if (r.matched && r.chosen != &r.valid &&
      u32(r.field.substr(r.valid.start() + r.valid.length())).find_first_not_of(U' ') != std::u32string::npos)
    return Verdict::On;
  const std::u32string longest = r.matched ? u32(r.valid.raw_string()) : r.span;
  return headBefore(r, kSlash, nullptr, &longest).empty() ? Verdict::On : refuse(r, kMoreDigits);
}

// Opening hours after the number ("0221 123456 9-17", "9–17 Uhr", "9 - 17
// Uhr", "8-12 u. 14-18 Uhr"), which the library reads as more of it in
// plans whose numbers vary in length: with "Uhr" or "h" after them they are
// hours and the number before them is dialled; without, they could be its
// last digits and an extension, and refuse.
Verdict hoursAtEnd(Reading& r) {
  static const QString kHour = "([01]?[0-9]|2[0-4])";
  static const QRegularExpression kHours("(^|\\s)" + kHour + "\\s*[-\u2013\u2014]\\s*" + kHour + "$");
  static const QRegularExpression kUnit("^\\s*((,|/|&|u\\.|und)\\s*" + kHour + "\\s*[-\u2013\u2014]\\s*" + kHour +
                                        "\\s*)*(Uhr|h)(\\W|$)");
  QRegularExpressionMatch m;
  const std::u32string head = headBefore(r, kHours, &m);
  if (head.empty() || m.captured(2).toInt() >= m.captured(3).toInt()) return Verdict::On;
  if (!kUnit.match(QString::fromUcs4(r.after.data(), r.after.size())).hasMatch()) return refuse(r, kMoreDigits);
  return rereadUpTo(r, head);
}

// A year after the number ("0711 216854 2019"), in plans whose numbers vary
// in length as many digits as a group of the number: which it is cannot be
// told. A year in brackets is a label ("030 2639 7410 (2019)").
Verdict yearAtEnd(Reading& r) {
  static const QRegularExpression kYear(R"(\s(19|20)[0-9]{2}$)");
  return headBefore(r, kYear).empty() ? Verdict::On : refuse(r, kMoreDigits);
}

// A postcode and a place after the number ("0711 216854 70173 Stuttgart",
// "0316 123456 8010 Graz"): digits before a word are an address, and the
// number before them is dialled.
Verdict postcodeAtEnd(Reading& r) {
  static const QRegularExpression kPostcode(R"(\s([0-9]{4,5})$)");
  static const QRegularExpression kWholeGroup(R"([0-9]{5,}$)");
  QRegularExpressionMatch code;
  const std::u32string head = headBefore(r, kPostcode, &code);
  const size_t word = r.after.find_first_not_of(U' ');
  if (head.empty() || word == 0 || word == std::u32string::npos || !QChar::isLetter(r.after[word]))
    return Verdict::On;
  // Four digits are a postcode's only after a subscriber's number written
  // whole ("0316 123456 8010 Graz"): after a group of four they are the
  // number's last group, and the word a label ("030 4711 2233 Büro").
  if (code.capturedLength(1) == 4 &&
      !kWholeGroup.match(QString::fromUcs4(head.data(), head.size())).hasMatch())
    return Verdict::On;
  return rereadUpTo(r, head);
}

// Digits after a pause or wait right after the number: its extension
// ("206-684-3272,,15"), tones closed by "#" sent with it ("+1 646 558
// 8656,,85512345678#"), or a second number where they are one without a
// "#" ("07911123456;07700900461"); pauses the library reads as no one
// extension refuse ("212-736-5000,5,3").
Verdict pauseAfter(Reading& r) {
  if (!r.matched) return Verdict::On;
  r.extension = extensionOf(r.chosen->number());
  r.after = u32(r.field.substr(r.chosen->start() + r.chosen->length()));
  const size_t pauses = r.extension.empty() ? pauseLength(r.after) : 0;
  if (pauses == 0) {
    if (r.chosen != &r.valid)  // the digits the strict reading left out are a label's
      r.after = u32(r.field.substr(r.valid.start() + r.valid.length()));
    return Verdict::On;
  }
  const std::u32string marks = r.after.substr(0, pauses);
  if (!extensionAfter(u32(r.chosen->raw_string()), marks, r.region, r.extension)) return refuse(r, kMoreDigits);
  if (!tonesAfter(marks, r.extension) && numberAfterPause(u32(r.chosen->raw_string()), marks, r.extension, r.region))
    return refuse(r, kTwoNumbers);
  r.after = r.after.substr(pauses);
  return Verdict::On;
}

// Digits joined to the number that could be a second number of the region
// on their own ("8 (301) 123-45-67 8 (912) 345-67-89"); a label's digits
// cannot ("Apt. 5", "- 2 lines", a trunk prefix before the number).
Verdict digitsJoined(Reading& r) {
  if (!r.matched) return Verdict::On;
  const std::string backwards = r.listMark ? std::string() : joinedDigits(r.before.rbegin(), r.before.rend());
  if ((r.prefix.empty() && secondNumber(std::string(backwards.rbegin(), backwards.rend()), r.region)) ||
      secondNumber(joinedDigits(r.after.begin(), r.after.end()), r.region))
    return refuse(r, kMoreDigits);
  return Verdict::On;
}

// Two numbers of one written form side by side, a number alone's run split
// by a blank or a slash ("555-0101 / 555-0102", "555-0101 555-0102"): where
// no region is known the library reads neither, and they are never one.
Verdict twoOfOneForm(Reading& r) {
  if (r.matched) return Verdict::On;
  const QString run = QString::fromUcs4(r.span.data(), r.span.size()).trimmed();
  static const QRegularExpression kSplit(R"(\s*/\s*|\s+)");
  auto form = [](QString s) {
    for (QChar& c : s)
      if (c.isDigit()) c = '0';
    return s;
  };
  for (QRegularExpressionMatchIterator i = kSplit.globalMatch(run); i.hasNext();) {
    const QRegularExpressionMatch m = i.next();
    const QString left = run.left(m.capturedStart()), right = run.mid(m.capturedEnd());
    const bool marked = m.captured().contains('/') || (left.contains(QRegularExpression(R"([-./])")));
    if (marked && form(left) == form(right) && digitsOf(left.toStdU32String()).size() >= 4) return refuse(r, kTwoNumbers);
  }
  return Verdict::On;
}

struct Check {
  const char* name;
  const char* form;  // a field it decides: a row of the tests
  const char* region;
  Verdict (*run)(Reading&);
};

// Every rule of our own on where the number begins and ends, in the order
// they run. The matcher's own reading is taken first; each check reads what
// lies before the span, in it or after it.
const Check kChecks[] = {
    {"a service code before the number", "*67 (312) 847-2290", "US", codeBefore},
    {"a mark's \"*\" or \"#\" before a number alone", "* 0151 23456789", "ZZ", markBefore},
    {"a list's number at the field's start", "2. 030 12345678", "DE", listNumberBefore},
    {"a number right after a pause", "0999 12345678;030123456", "DE", pauseBefore},
    {"the two matcher readings agree", "030 4711 2233 / 2. OG", "DE", readingsAgree},
    {"digits the strict reading cut", "0221 123456 -0", "DE", cutDigits},
    {"a lone digit at the number's end", "089 123456 2. OG", "DE", loneDigitAtEnd},
    {"an international prefix or a code joined before", "0044 (0)7700 900123", "DE", prefixBefore},
    {"digits after a slash", "0221 123456 / 7", "DE", slashDigitsAtEnd},
    {"opening hours after the number", "0221 123456 9-17", "DE", hoursAtEnd},
    {"a year after the number", "0711 216854 2019", "DE", yearAtEnd},
    {"a postcode after the number", "0711 216854 70173 Stuttgart", "DE", postcodeAtEnd},
    {"a pause's digits after the number", "07911123456;07700900461", "GB", pauseAfter},
    {"digits joined that are a second number", "020 7946 0958 - 0161 834", "GB", digitsJoined},
    {"two numbers of one form side by side", "555-0101 / 555-0102", "ZZ", twoOfOneForm},
};

// The check a test leaves out, to show that its row is decided by it alone;
// none otherwise. Each thread reads its own fields.
thread_local std::string tSkipped;

Verdict runChecks(Reading& r) {
  for (const Check& check : kChecks) {
    if (check.name == tSkipped) continue;
    const PhoneNumberMatch* chosen = r.chosen;
    const Verdict v = check.run(r);
    if (v != Verdict::On) return v;
    if (r.matched && r.chosen != chosen) {
      r.span = u32(r.chosen->raw_string());
      r.after = u32(r.field.substr(r.chosen->start() + r.chosen->length()));
    }
  }
  return Verdict::On;
}

bool readField(const std::u32string& text, const std::string& region, std::string& url, std::string& why);



// A number written with "+" and no "(0)", whose digits as written are the
// number ("+64 9 123 4567"): dialled in E.164 form where the library reads
// it as possible, valid or not.
bool writtenWhole(const std::u32string& number, const PhoneNumber& global) {
  std::string e164;
  util().Format(global, PhoneNumberUtil::E164, &e164);
  return cleaned(number).compare(0, 1, "+") == 0 && e164 == "+" + digitsOf(number);
}

// The URL of a field that is a number alone, or empty with `why`; false
// when the field is no number alone.
bool numberAlone(const std::u32string& text, const std::string& region, std::string& url, std::string& why) {
  size_t end = 0;
  bool digit = false, service = false;
  Kind last = Kind::Service;  // a "+" begins a number: first, or after a service code's "*" or "#"
  for (; end < text.size(); ++end) {
    const Kind k = kindOf(text[end]);
    if (k == Kind::Other || (k == Kind::Plus && last != Kind::Service)) break;
    digit |= k == Kind::Digit;
    service |= k == Kind::Service;
    if (k != Kind::Mark) last = k;
  }
  const std::u32string number = text.substr(0, end);
  if (!digit) return false;
  Reading reading;
  reading.field = utf8(text);
  reading.text = text;
  reading.region = region;
  reading.span = number;
  reading.after = text.substr(end);
  switch (runChecks(reading)) {
    case Verdict::Refuse:
      why = reading.why;
      return true;
    case Verdict::Reread:
      return readField(reading.reread, region, url, why);
    default:
      break;
  }
  std::string extension;
  // A service code begins with "*" or "#", and a "+" in it with a number.
  static const QRegularExpression kServiceCode(R"(^[*#]+(\+?[0-9]+[*#]*)*$)");
  if ((service && !kServiceCode.match(QString::fromStdString(cleaned(number))).hasMatch()) ||
      (end < text.size() && (service || !extensionAfter(number, text.substr(end), region, extension))))
    return false;
  if (end < text.size() && !tonesAfter(text.substr(end), extension) &&
      numberAfterPause(number, text.substr(end), extension, region)) {
    why = kTwoNumbers;  // "555-0101;555-0102"
    return true;
  }
  // A service code ("*100#", "*2421") is no number the library reads; a
  // number after its last "#" ("*31#0541234567"), or after the digits of a
  // code that ends in none ("*67 (312) 847-2290"), is judged as one alone,
  // so that two numbers after a code are never dialled as one run.
  const size_t code = service ? number.find_last_of(U"*#\uff0a\uff03") : std::u32string::npos;
  std::u32string judged = number.substr(code == std::u32string::npos ? 0 : code + 1);
  if (service && cleaned(number.substr(code, 1)) == "*")
    judged = judged.substr(std::min(judged.size(), judged.find_first_not_of(U"0123456789")));
  if (!service || !digitsOf(judged).empty()) {
    why = splitRun(judged, region);
    if (why.empty() && !extension.empty() && shortNumber(judged, region)) why = kShortBeside;  // "110 x3"
    if (!why.empty() || !possibleInRegion(judged, region, why)) {
      if (why != kTwoNumbers && possibleNumbers(judged, region) > 1) why = kTwoNumbers;  // "555-0101 / 555-0102"
      return true;
    }
  }
  // After an international prefix the library drops a trunk prefix written
  // in brackets ("+49 (0)30 1234"): such a number goes out as it reads it,
  // and only where it is valid ("0044 (0)7700 900123" in CH), or written
  // whole with its "+" ("+64 9 123 4567").
  PhoneNumber global;
  if (service || !fromAbroad(number, region, global)) {
    url = telUrl(cleaned(number), extension);
  } else if (util().IsValidNumber(global) || writtenWhole(number, global)) {
    url = e164Url(global, extension);
  } else {
    why = kNotValidFromAbroad;
  }
  return true;
}

// Where the library's matcher finds a valid number in the field, the URL or
// the reason nothing is dialled; false when it finds none, or where the
// field is a service code. It reads the field at VALID leniency and at
// STRICT_GROUPING: in plans whose numbers vary in length, the VALID reading
// takes a label's lone digit after a number as more of it ("030 4711 2233 /
// 2. OG"), while the grouping of the digits shows where the number ends.
bool matchedUrl(const std::u32string& text, const std::string& region, std::string& url, std::string& why) {
  Reading r;
  r.field = utf8(text);
  r.text = text;
  r.region = region;
  r.matched = true;
  const int found = matches(r.field, region, PhoneNumberMatcher::VALID, r.valid);
  if (found == 0) return false;
  why = found > 1 ? kTwoNumbers : kMoreDigits;
  if (found > 1) return true;
  r.strictFound = matches(r.field, region, PhoneNumberMatcher::STRICT_GROUPING, r.strict);
  r.chosen = &r.valid;
  r.before = u32(r.field.substr(0, r.valid.start()));
  r.joinedAt = joinedStart(r.before);
  r.span = u32(r.valid.raw_string());
  r.after = u32(r.field.substr(r.valid.start() + r.valid.length()));
  switch (runChecks(r)) {
    case Verdict::Code:
      return false;
    case Verdict::Refuse:
      why = r.why;
      return true;
    case Verdict::Reread:
      return readField(r.reread, region, url, why);
    case Verdict::On:
      break;
  }
  const std::string written = r.prefix + r.chosen->raw_string();
  const PhoneNumber number = r.prefix.empty() ? r.chosen->number() : r.number;
  // A valid number of a length dialled only within the region ("310-1234"
  // in CA) takes no country code: it goes out as its own digits, and not at
  // all where one was written before it.
  if (util().IsPossibleNumberWithReason(number) == PhoneNumberUtil::IS_POSSIBLE_LOCAL_ONLY) {
    std::string digits;
    util().GetNationalSignificantNumber(number, &digits);
    PhoneNumber local;
    why = kTooShort;
    if (util().ParseAndKeepRawInput(written, region, &local) == PhoneNumberUtil::NO_PARSING_ERROR &&
        local.country_code_source() == PhoneNumber::FROM_DEFAULT_COUNTRY)
      url = telUrl(digits, r.extension);
    return true;
  }
  url = e164Url(number, r.extension);
  return true;
}

// A tel URI (RFC 3966), read by the library: a global number, or a local
// one with a global context ("tel:0161-834-1234;phone-context=+44"), in
// E.164 form; a local number with a domain context as written, where that
// domain dials it; a local number without one as a field of the region
// would be. Its extension goes with it, except after a short number.
// `written` holds no blank and begins with "tel:" in any case.
std::string telUriUrl(const std::string& written, const std::string& region, std::string& why) {
  // Percent escapes belong to the URI, not the number ("%23" is "#"); the
  // scheme, parameter names and domains have no case, and the library
  // reads "phone-context" and "isub" in lower case only.
  const std::string uri = "tel:" + QString::fromUtf8(QByteArray::fromPercentEncoding(written.substr(4).c_str()))
                                       .toLower()
                                       .toStdString();
  const size_t slashes = uri.compare(4, 2, "//") == 0 ? 6 : 4;
  const std::string local = uri.substr(slashes, uri.find(';') - slashes);
  why = kNoNumber;
  // A service code ("tel:*31%230541234567") is dialled as one alone is.
  if (local.find_first_of("*#") != std::string::npos) {
    std::string url;
    return uri.find(';') == std::string::npos && numberAlone(u32(local), region, url, why) ? url : std::string();
  }
  PhoneNumber number;
  if (util().ParseAndKeepRawInput(uri, region, &number) != PhoneNumberUtil::NO_PARSING_ERROR ||
      (uri.find(";ext=") != std::string::npos && !number.has_extension()))  // one after a context is dropped
    return std::string();
  const std::string extension = extensionOf(number);
  if (number.country_code_source() == PhoneNumber::FROM_NUMBER_WITH_PLUS_SIGN) {
    const auto possible = util().IsPossibleNumberWithReason(number);
    why = possible == PhoneNumberUtil::IS_POSSIBLE ? "" : possible == PhoneNumberUtil::TOO_LONG ? kTooLong : kTooShort;
    return why.empty() ? e164Url(number, extension) : std::string();
  }
  // A local number as written: digits and visual separators only.
  const std::u32string digits = u32(local);
  if (std::any_of(digits.begin(), digits.end(), [](char32_t u) { return kindOf(u) == Kind::Other; }))
    return std::string();
  why = extension.empty() || !shortNumber(digits, region) ? "" : kShortBeside;  // "tel:911;ext=2"
  if (!why.empty()) return std::string();
  if (uri.find(";phone-context=") != std::string::npos) return telUrl(cleaned(digits), extension);
  if (util().IsValidNumber(number)) return e164Url(number, extension);
  return possibleInRegion(digits, region, why) ? telUrl(cleaned(digits), extension) : std::string();
}

// A calendar date alone, which the library reads as a number of a length
// the region allows: a four-digit year last, after the day and month either
// way round, or first, before the month and day; the parts split by one of
// ".", "/" or "-", blanks beside it, perhaps a "." at the end ("12.03.2024",
// "24-12-2024", "12/25/2024", "2024-03-12", "2024. 03. 12."). A two-digit
// year is a date's only after the day and month split by "." or "/" twice
// without blanks ("27.08.25", "8/27/25"): with "-" or blanks the digits
// are written as local numbers are ("24-12-20").
bool calendarDate(const QString& field) {
  static const QRegularExpression kYearLast(R"(^([0-9]{1,2}) *([./-]) *([0-9]{1,2}) *\2 *([0-9]{4})\.?$)");
  static const QRegularExpression kShortYear(R"(^([0-9]{1,2})([./])([0-9]{1,2})\2[0-9]{2}\.?$)");
  static const QRegularExpression kYearFirst(R"(^([0-9]{4}) *([./-]) *([0-9]{1,2}) *\2 *([0-9]{1,2})\.?$)");
  const QRegularExpressionMatch first = kYearFirst.match(field);
  QRegularExpressionMatch last = kYearLast.match(field);
  // A two-digit year's century is not written, nor whether the writer
  // slipped: 2000, a leap year, takes every day a month can have, so that
  // "29.02.01" is no number either.
  int year = last.captured(4).toInt();
  if (!last.hasMatch()) {
    last = kShortYear.match(field);
    year = 2000;
  }
  auto part = [](const QRegularExpressionMatch& m, int i) { return m.captured(i).toInt(); };
  return (last.hasMatch() && (QDate::isValid(year, part(last, 3), part(last, 1)) ||
                              QDate::isValid(year, part(last, 1), part(last, 3)))) ||
         (first.hasMatch() && QDate::isValid(part(first, 1), part(first, 3), part(first, 4)));
}

// Opening hours alone, which the library reads as a number: a time, or a
// span of two, with "." or ":" between hours and minutes, perhaps "Uhr" or
// "h" after ("09.00 - 17.00", "9:30–12:00 Uhr").
bool clockTimes(const QString& field) {
  static const QString kTime = R"((?:[01]?[0-9]|2[0-4])[.:][0-5][0-9])";
  static const QRegularExpression kTimes("^" + kTime + "( *[-\u2013\u2014] *" + kTime + ")?( *(Uhr|h))?$");
  return kTimes.match(field).hasMatch();
}

// The URL the field dials, or empty with `why`: its number alone, or the
// library's match in it, or a vanity number. True always.
bool readField(const std::u32string& text, const std::string& region, std::string& url, std::string& why) {
  url.clear();
  why.clear();
  if (matchedUrl(text, region, url, why) || numberAlone(text, region, url, why)) {
    const QString whole = QString::fromUcs4(text.data(), text.size());
    if (!url.empty() && (calendarDate(whole) || clockTimes(whole))) {
      url.clear();
      why = kNoNumber;
    }
    return true;
  }
  PhoneNumber vanity;
  if (vanityNumber(text, region, vanity))
    url = e164Url(vanity);
  else
    why = besideWords(text, region);
  return true;
}

std::string dialledUrl(const std::string& field, const std::string& region, std::string& why) {
  why = kTooLong;
  if (field.size() > 4 * kLongestField) return std::string();
  // Format characters (direction marks, isolates, zero-width spaces) are no
  // text, and every space character is a blank: the library reads digits
  // of every script, fullwidth forms and every dash, but takes a narrow
  // no-break or thin space between digits for the end of a number.
  std::u32string text;
  for (char32_t u : QString::fromStdString(field).toUcs4())
    if (QChar::category(u) != QChar::Other_Format)
      text += QChar::category(u) == QChar::Separator_Space ? U' ' : u;
  text = QString::fromUcs4(text.data(), text.size()).trimmed().toStdU32String();
  if (text.size() > kLongestField) return std::string();
  why.clear();
  const std::string written = utf8(text);

  // A URI: tel when the field is one, with no blank in it ("Tel: 030 ..."
  // is a label) and a number of what RFC 3966 writes one with ("Tel:030-4711-
  // 2233/-44" is a label and a number), or another kind where calls and
  // addresses go by it or "//" follows ("Mobile: 020 7946 0958" is a label
  // and a number).
  static const QRegularExpression kTelUri(R"(^tel:(//)?[-+.()*#%0-9a-f]+(;|$))",
                                          QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression kScheme("^([A-Za-z][A-Za-z0-9+.-]*):(//)?");
  static const std::set<QString> kSchemes = {"sip", "sips", "callto", "skype", "facetime", "facetime-audio",
                                             "mailto", "xmpp", "im", "http", "https", "urn", "data"};
  const QRegularExpressionMatch uri = kScheme.match(QString::fromStdString(written));
  const QString scheme = uri.captured(1).toLower();
  const bool blank = std::any_of(text.begin(), text.end(), [](char32_t u) { return QChar::isSpace(u); });
  if (!blank && kTelUri.match(QString::fromStdString(written)).hasMatch()) return telUriUrl(written, region, why);
  if (scheme != "tel" && uri.hasMatch() && (kSchemes.count(scheme) || uri.hasCaptured(2))) {
    why = "is a " + scheme.toStdString() + ": address, not a phone number";
    return std::string();
  }

  std::string url;
  readField(text, region, url, why);
  return url;
}

// Opens the URL; false, with the alert, when no handler took it.
bool openCall(const CompanionServices& services, const std::string& url, QWidget* alertParent) {
  platform::UrlOpener* opener = services.opener();
  if (!opener || !opener->openURL(url)) {
    // Why, where the opener can say: most often no program on the desktop
    // takes tel: links, which the user can mend.
    const std::string why = opener ? opener->whyNotOpened() : "nothing on this system opens links";
    const std::string message = "The call could not be placed" + (why.empty() ? std::string() : ": " + why);
    platform::logLine("%s", message.c_str());
    if (alertParent) AlertView::showOver(alertParent, "Phone", QString::fromStdString(message), "Close");
    return false;
  }
  if (services.scheduleReturnReminder) services.scheduleReturnReminder(kCallReminderSeconds, kCallReminderText);
  return true;
}

}  // namespace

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

std::string telUrlForNumber(const std::string& field, const std::string& region, std::string* refusal) {
  std::string why;
  const std::string url = dialledUrl(field, region, why);
  if (refusal) *refusal = url.empty() ? why : std::string();
  return url;
}

std::string telUrlForNumber(const std::string& field) { return telUrlForNumber(field, systemDialRegion()); }

std::vector<DialCheck> dialChecks() {
  std::vector<DialCheck> checks;
  for (const Check& check : kChecks) checks.push_back({check.name, check.form, check.region});
  return checks;
}

std::string telUrlForNumberWithout(const std::string& check, const std::string& field, const std::string& region) {
  tSkipped = check;
  const std::string url = telUrlForNumber(field, region);
  tSkipped.clear();
  return url;
}

std::string telUrlForTyped(const std::string& typed) { return telUrl(typed, std::string()); }

bool placeCall(const CompanionServices& services, const std::string& field, QWidget* alertParent) {
  std::string why;
  const std::string url =
      telUrlForNumber(field, services.dialRegion.empty() ? systemDialRegion() : services.dialRegion, &why);
  if (url.empty()) {
    platform::logLine("Call not placed: the number %s", why.c_str());
    // One line: the field's first characters, its line breaks as blanks.
    QString shown = QString::fromStdString(field).simplified();
    if (shown.size() > 40) shown = shown.left(39) + QChar(0x2026);
    if (alertParent)
      AlertView::showOver(alertParent, "Phone", "\"" + shown + "\" " + QString::fromStdString(why), "Close");
    return false;
  }
  return openCall(services, url, alertParent);
}

bool placeTypedCall(const CompanionServices& services, const std::string& typed, QWidget* alertParent) {
  return openCall(services, telUrlForTyped(typed), alertParent);
}
