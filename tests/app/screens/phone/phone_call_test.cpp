// Calls from the keypad and the favourites: the "tel:" URL a number becomes,
// and what a call that opened or failed leaves behind.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QWidget>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <map>
#include <string>
#include <vector>

#include <phonenumbers/phonenumberutil.h>

#include "platform/ui/alert_view.h"
#include "app/screens/phone/phone_call.h"
#include "tests/app/screens/phone_test_support.h"

namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

const PhoneNumberUtil& util() { return *PhoneNumberUtil::GetInstance(); }

std::string formatted(const PhoneNumber& n, PhoneNumberUtil::PhoneNumberFormat format) {
  std::string s;
  util().Format(n, format, &s);
  return s;
}

// A field far longer than any phone number.
std::string hugeField() {
  std::string field;
  while (field.size() < 400 * 1024) field += "555-0101 or ";
  return field;
}

struct Row {
  std::string field;
  std::string region;
  std::string url;  // empty: nothing is dialled
};

void expectRows(const std::vector<Row>& rows) {
  for (const Row& r : rows) {
    SCOPED_TRACE(r.field.substr(0, 80) + " in " + r.region);
    EXPECT_EQ(telUrlForNumber(r.field, r.region), r.url);
  }
}

const char* const kRegions[] = {"US", "GB", "DE", "FR", "IN", "JP", "BR", "RU", "AU", "IT",
                                "ES", "CN", "MX", "NL", "IL", "ZA", "KR", "SE", "AT", "CH"};

// The text with each blank as `space`: "\u202f" (narrow no-break), "\u2009"
// (thin), "\u2007" (figure), "\u3000" (ideographic), as office suites and
// phones write numbers.
std::string spaced(const std::string& text, const std::string& space) {
  std::string out;
  for (char c : text) out += c == ' ' ? space : std::string(1, c);
  return out;
}

// The library's own example numbers of many regions, a fixed line and a
// mobile: the region, the number as written nationally and internationally,
// and the URL it dials.
struct Example {
  const char* region;
  std::string national, international, e164, rfc3966, url;
};

std::vector<Example> examples() {
  std::vector<Example> out;
  for (const char* region : kRegions) {
    for (auto type : {PhoneNumberUtil::FIXED_LINE, PhoneNumberUtil::MOBILE}) {
      PhoneNumber n;
      EXPECT_TRUE(util().GetExampleNumberForType(region, type, &n)) << region;
      out.push_back({region, formatted(n, PhoneNumberUtil::NATIONAL), formatted(n, PhoneNumberUtil::INTERNATIONAL),
                     formatted(n, PhoneNumberUtil::E164), formatted(n, PhoneNumberUtil::RFC3966),
                     "tel://" + formatted(n, PhoneNumberUtil::E164)});
    }
  }
  return out;
}

// Each example number in every form a contact's field holds it, alone and
// with a label beside it: each dials that number, in E.164 form.
TEST(TelUrl, AValidNumberDialsAsTheLibraryReadsIt) {
  std::vector<Row> rows;
  for (const Example& e : examples()) {
    const std::string &national = e.national, &international = e.international;
    for (const std::string& field :
         {national, international, e.e164, e.rfc3966, "Home: " + national, national + " (office)",
          "Mobile " + national + " Mon-Fri 9-17", international + " (9am-5pm)", national + " (2019)",
          "Flat 12, " + national, national + " - work"})
      rows.push_back({field, e.region, e.url});
    rows.push_back({international, "ZZ", e.url});  // a country code needs no region
    rows.push_back({national + " ext. 204", e.region, e.url + ";ext=204"});
    rows.push_back({"Work: " + international + " x204 (9-5)", e.region, e.url + ";ext=204"});
  }
  expectRows(rows);
}

// Each example number beside what address books add to it: "Tel" in any
// case and language, a label's digits, a pause and every kind of space.
TEST(TelUrl, ALabelsDigitsPausesAndSpacesKeepAValidNumber) {
  std::vector<Row> rows;
  for (const Example& e : examples()) {
    const std::string &national = e.national, &international = e.international;
    for (const std::string& field : {
             // "Tel" in any case and language is a label, as "Home:" is;
             "Tel: " + national, "TEL: " + international, "Tel:" + international, "Tel. " + national,
             "T\xc3\xa9l : " + national, "Telefon: " + national,
             // a label's digits beside it are no second number;
             "Suite 200 - " + national, "Gate 4 - " + international, national + " - 2 lines", national + " - 24h",
             national + " / 2. OG",
             // every kind of space is a blank.
             spaced(national, "\xe2\x80\xaf"), spaced(international, "\xe2\x80\x89"),
             spaced(national, "\xe2\x80\x87"), spaced(national, "\xe3\x80\x80"),
             "Tel.\xc2\xa0:\xe2\x80\xaf" + spaced(national, "\xe2\x80\xaf")})
      rows.push_back({field, e.region, e.url});
    // A pause or wait and digits after the number are its extension.
    for (const char* pause : {",,15", ";15", " p15", " w 15"})
      rows.push_back({national + pause, e.region, e.url + ";ext=15"});
    rows.push_back({national + ",15#", e.region, e.url + ";ext=15%23"});  // tones, their "#" too
  }
  expectRows(rows);
}

// Two numbers in one field, however they are joined: which was meant is
// never guessed.
TEST(TelUrl, TwoNumbersDialNothing) {
  std::vector<Row> rows;
  for (const char* region : kRegions) {
    PhoneNumber fixed, other;
    ASSERT_TRUE(util().GetExampleNumberForType(region, PhoneNumberUtil::FIXED_LINE, &fixed));
    ASSERT_TRUE(util().GetExampleNumberForType(region, PhoneNumberUtil::MOBILE, &other));
    if (util().IsNumberMatch(fixed, other) == PhoneNumberUtil::EXACT_MATCH) {
      ASSERT_TRUE(util().GetExampleNumberForType(region, PhoneNumberUtil::TOLL_FREE, &other));
    }
    const std::string a = formatted(fixed, PhoneNumberUtil::NATIONAL), b = formatted(other, PhoneNumberUtil::NATIONAL);
    for (const std::string& field : {a + " / " + b, a + " " + b, a + " or " + b, a + ", " + b, a + "\n" + b,
                                     "Office " + a + ", home " + b, b + " " + a})
      rows.push_back({field, region, ""});
  }
  expectRows(rows);
}

TEST(TelUrl, FieldsAsAddressBooksHoldThem) {
  static const std::string kHuge = hugeField();
  std::string ones;
  while (ones.size() < 248) ones += "1 ";
  expectRows({
      // The library finds the one number; the rest of the field is a label,
      // whatever digits it holds.
      {"+44 [0] 20 7946 0958", "GB", "tel://+442079460958"},
      {"+44 (0)20 7946 0958", "US", "tel://+442079460958"},
      {"0044 (0)20 7946 0958", "DE", "tel://+442079460958"},
      {"011-4305 2121", "IN", "tel://+911143052121"},  // 011 is Delhi here, no exit code
      {"+7 8 495 123-45-67", "RU", "tel://+74951234567"},
      {"8 (301) 123-45-67 (2019)", "RU", "tel://+73011234567"},  // the trunk prefix before the match
      {"(0xx11) 98765-4321", "BR", "tel://+5511987654321"},
      {"090\xe3\x83\xbc" "1234\xe3\x83\xbc" "5678", "JP", "tel://+819012345678"},  // "ー" as dashes
      {"(312) 847-2290 x204 (9-5)", "US", "tel://+13128472290;ext=204"},
      {"09001 234567 (1,99 \xe2\x82\xac/Min.)", "DE", "tel://+499001234567"},
      {"030 2639 7410 (2019)", "DE", "tel://+493026397410"},
      {"Tel.: 01 42 68 53 00", "FR", "tel://+33142685300"},
      {"020 7946 0958 \xef\xbd\x98\xef\xbc\x91\xef\xbc\x92", "GB", "tel://+442079460958;ext=12"},  // "ｘ１２"
      // "Tel:" with a blank after it is a label, whatever follows it; the
      // library drops a trunk prefix written after the country code.
      {"Tel: 030 4711 2233 (2019)", "DE", "tel://+493047112233"},
      {"Tel: 030 4711 2233 (B\xc3\xbcro)", "DE", "tel://+493047112233"},
      {"Tel: +44 (0)161 834 1234", "GB", "tel://+441618341234"},
      {"TEL: 0161 834 1234 x22", "GB", "tel://+441618341234;ext=22"},
      {"Tel: +33 (0)1 42 68 53 00", "FR", "tel://+33142685300"},
      {"Tel: +41 (0)44 668 18 00", "CH", "tel://+41446681800"},
      {"Tel: +91 (0)11 4305 2121", "IN", "tel://+911143052121"},
      {"Tel: 011 4305 2121 (9-5)", "IN", "tel://+911143052121"},
      {"Tel: +49 (0)30 4711 2233", "DE", "tel://+493047112233"},
      {"Tel: +31 (0)20 555 1234", "NL", "tel://+31205551234"},
      {"Tel: +43 (0)1 512 34 56", "AT", "tel://+4315123456"},
      {"Tel:(206) 684-3272", "US", "tel://+12066843272"},
      {"Tel:030-4711-22-33/-44", "DE", "tel://+493047112233"},  // no number a tel URI writes
      {"Tel:(206)684-3272/(206)684-3273", "US", ""},
      // The digits of a label after a number, which the matcher's VALID
      // reading takes as more of it where numbers vary in length, and its
      // grouping does not; where the grouping finds nothing, VALID stands.
      {"030 4711 2233 / 2. OG", "DE", "tel://+493047112233"},
      {"Tel. 030 4711 22-33/-44", "DE", "tel://+493047112233"},
      {"01 512 34 56 / 2. Stock", "AT", "tel://+4315123456"},
      {"0512 58 12 34 - 2 Leitungen", "AT", "tel://+43512581234"},
      {"02 8725 4321 / 2 piano", "IT", "tel://+390287254321"},
      {"Tel: 044 668 18 00 / 2. Stock", "CH", "tel://+41446681800"},
      {"+31 (0)6 1234 5678", "NL", "tel://+31612345678"},
      // A label's digits beside a number are no second number.
      {"Apt. 5 206-684-3272", "US", "tel://+12066843272"},
      {"Suite 200 206-684-3272", "US", "tel://+12066843272"},
      {"Gate 4 - 617-253-1000", "US", "tel://+16172531000"},
      {"PO Box 1234, Springfield IL 62704 (217) 782-2000", "US", "tel://+12177822000"},
      {"Floor 3 (02) 9876 5432", "AU", "tel://+61298765432"},
      {"030 4711 2233 - 24h", "DE", "tel://+493047112233"},
      {"0161 834 1234 - 2 lines", "GB", "tel://+441618341234"},
      {"Digicode 4521 \xe2\x80\x93 06 78 91 23 45", "FR", "tel://+33678912345"},
      {"B\xc3\xbcro 3 - 044 668 18 00", "CH", "tel://+41446681800"},
      {"Kamer 12 - 020 555 1234", "NL", "tel://+31205551234"},
      {"Flat 4 - 011 4305 2121", "IN", "tel://+911143052121"},
      {"Tel: 020 555 1234, 2e etage", "NL", "tel://+31205551234"},  // no pause: prose
      {"0161 834 1234,2nd floor", "GB", "tel://+441618341234"},
      {"030 4711 2233, 2 Leitungen", "DE", "tel://+493047112233"},
      // Narrow no-break, thin and figure spaces between the digits.
      {"01\xe2\x80\xaf" "42\xe2\x80\xaf" "68\xe2\x80\xaf" "53\xe2\x80\xaf" "00", "FR", "tel://+33142685300"},
      {"01\xe2\x80\x89" "42\xe2\x80\x89" "68\xe2\x80\x89" "53\xe2\x80\x89" "00", "FR", "tel://+33142685300"},
      {"06\xe2\x80\x87" "78\xe2\x80\x87" "91\xe2\x80\x87" "23\xe2\x80\x87" "45", "FR", "tel://+33678912345"},
      // A pause or wait after a valid number is its extension.
      {"206-684-3272,,15", "US", "tel://+12066843272;ext=15"},
      {"206-684-3272;15", "US", "tel://+12066843272;ext=15"},
      {"206-684-3272 p15", "US", "tel://+12066843272;ext=15"},
      {"0161 834 1234 w 22", "GB", "tel://+441618341234;ext=22"},
      {"Tel: 030 4711 2233,,22 (Zentrale)", "DE", "tel://+493047112233;ext=22"},
      // A valid number dialled only within its region takes no country code.
      {"310-1234 (home)", "CA", "tel://3101234"},
      {"212-736-5000,,", "US", "tel://+12127365000"},  // no digits after the pause
      // Digits of other scripts, other blanks and dashes, and format
      // characters, which the library does not read inside a number.
      {"\xd9\xa0\xd9\xa2\xd9\xa0 \xd9\xa7\xd9\xa9\xd9\xa4\xd9\xa6 \xd9\xa0\xd9\xa9\xd9\xa5\xd9\xa8", "GB",
       "tel://+442079460958"},
      {"020\xc2\xa0" "7946\xe2\x80\x93" "0958", "GB", "tel://+442079460958"},
      {"020\xe2\x80\x8f 7946 0958", "GB", "tel://+442079460958"},  // a right-to-left mark
      {"\xe2\x81\xa6+44 20 7946 0958\xe2\x81\xa9", "US", "tel://+442079460958"},  // an isolate
      // A number alone that the library takes as possible in the region is
      // dialled as written, without its marks.
      {"011-430-5678", "JP", "tel://0114305678"},
      {"555-0101", "US", "tel://5550101"},
      {"(555) 0101", "US", "tel://5550101"},
      {"555 0101", "ZZ", "tel://5550101"},  // any length the library allows where no region is known
      {"12", "ZZ", "tel://12"},  // two digits: the shortest the library dials with no region
      {"1234 5678 9012 3456 7", "ZZ", "tel://12345678901234567"},
      {"\xd9\xa5\xd9\xa5\xd9\xa5-\xd9\xa0\xd9\xa1\xd9\xa0\xd9\xa1", "US", "tel://5550101"},
      {"\xef\xbc\x95\xef\xbc\x95\xef\xbc\x95\xef\xbc\x8d\xef\xbc\x90\xef\xbc\x91\xef\xbc\x90\xef\xbc\x91", "US",
       "tel://5550101"},  // "５５５－０１０１"
      {"555\xe2\x80\x8f 0101", "US", "tel://5550101"},
      // An extension in a notation the library reads, or a pause or wait.
      {"555-0101 x7", "US", "tel://5550101;ext=7"},
      {"555-0101 ext. 7", "US", "tel://5550101;ext=7"},
      {"555-0101 extn 7", "US", "tel://5550101;ext=7"},
      {"555-0101;ext=7", "US", "tel://5550101;ext=7"},
      {"555-0101 \xd0\xb4\xd0\xbe\xd0\xb1. 7", "US", "tel://5550101;ext=7"},  // "доб. 7"
      {"555-0101,7", "US", "tel://5550101;ext=7"},
      {"555-0101;7", "US", "tel://5550101;ext=7"},
      {"555-0101p7", "US", "tel://5550101;ext=7"},
      {"555-0101 P 7", "US", "tel://5550101;ext=7"},
      {"555-0101w7", "US", "tel://5550101;ext=7"},
      {"(312) 847-2290p204", "US", "tel://3128472290;ext=204"},
      // A short or emergency number of the region alone.
      {"112", "GB", "tel://112"},  // emergency services, Europe-wide
      {"999", "GB", "tel://999"},  // emergency services in the UK
      {"111", "GB", "tel://111"},  // the UK's non-emergency medical line
      {"110", "DE", "tel://110"},  // the police in Germany
      {"911", "US", "tel://911"},  // emergency services in North America
      // Service codes alone.
      {"*31#0541234567", "US", "tel://*31%230541234567"},
      {"#31#", "US", "tel://%2331%23"},
      {"*100#", "GB", "tel://*100%23"},
      {"*2421", "IL", "tel://*2421"},
      {"**21*+15550101#", "US", "tel://**21*+15550101%23"},  // a "+" after a code's "*"
      // Vanity numbers, in capitals.
      {"1-800-FLOWERS", "US", "tel://+18003569377"},
      {"1 800 CALL ATT", "US", "tel://+18002255288"},
      {"(800) GO-FEDEX", "US", "tel://+18004633339"},
      {"0800 CARPETS", "GB", "tel://+448002277387"},
      {"+1-800-FLOWERS", "ZZ", "tel://+18003569377"},
      // tel URIs (RFC 3966), read by the library: a global number or
      // context in E.164 form, a local number with a domain context as
      // written, one with no context as the same field without "tel:".
      {"tel:+1-212-555-0101;ext=7", "US", "tel://+12125550101;ext=7"},
      {"TEL:555-0101", "US", "tel://5550101"},
      {"tel:030-4711-2233", "DE", "tel://+493047112233"},
      {"Tel:+43-1-512-34-56", "DE", "tel://+4315123456"},
      {"tel:555-0101;phone-context=example.com", "US", "tel://5550101"},
      {"tel:7042;phone-context=example.com", "GB", "tel://7042"},
      {"tel:555-0101;phone-context=+1-212", "GB", "tel://+12125550101"},
      {"tel:555-0101;PHONE-CONTEXT=+1-212", "GB", "tel://+12125550101"},  // parameter names have no case
      {"tel:0161-834-1234;phone-context=+44", "US", "tel://+441618341234"},
      {"tel:%2B1-212-555-0101;EXT=%37", "US", "tel://+12125550101;ext=7"},
      {"tel:+1-212-555-0101;isub=44", "US", "tel://+12125550101"},  // a subaddress is not dialled
      {"tel:112", "DE", "tel://112"},
      {"tel://*31%230541234567", "US", "tel://*31%230541234567"},  // the form this screen hands on

      // Nothing is dialled:
      // a short number or a service code beside a word, whatever the word;
      {"Room 112", "GB", ""},
      {"Zimmer 110", "DE", ""},
      {"Suite 911", "US", ""},
      {"NHS 111", "GB", ""},
      {"112 Notruf", "DE", ""},
      {"110 x3", "DE", ""},  // a short number with an extension or a pause
      {"112,1", "GB", ""},
      {"117 p2", "CH", ""},
      {"15 x2", "FR", ""},
      {"tel:911;ext=2", "US", ""},
      {"Balance *100#", "GB", ""},
      {"*100# balance", "GB", ""},
      {"*31#0541234567 x7", "US", ""},
      {"*31*555-0101 x7", "US", ""},
      // a label's letters, which are no vanity number;
      {"847-2290 fax", "US", ""},
      {"847-2290 Dad", "US", ""},
      {"847-2290 FAX", "US", ""},  // 847-2290 is a whole local number
      {"1-800-flowers", "US", ""},
      {"Florist 1-800-FLOWERS", "US", ""},
      {"1-800-WWW", "US", ""},
      {"1-800-FLOWERS", "ZZ", ""},
      // a number the library does not find valid, beside a word;
      {"555-0101 (home)", "US", ""},
      {"Home: 555-0101", "US", ""},
      {"Line 2 - 555 0101", "GB", ""},
      {"555-0101 poste 7", "US", ""},  // no extension the library reads
      {"555-0101 Ext# 7", "US", ""},
      {"555-0101 home x7", "US", ""},
      {"555-0101 x7", "ZZ", ""},       // nor where no region is known
      // two numbers with a blank between them, or too long for the region;
      {"01 42 68 53 00 06 12 34 56 78", "FR", ""},
      {"*31# 01 42 68 53 00 06 12 34 56 78", "FR", ""},
      {"*31#0541234567 0541234568", "US", ""},
      {"8 (301) 123-45-67 8 (912) 345-67-89", "RU", ""},
      {"112 999", "GB", ""},
      {"06 6982 06 6983", "IT", ""},
      {"0412 345 678 678", "AU", ""},  // a valid number and more digits
      {"555-0101 555-0102", "US", ""},
      {"555-0101,7,8", "US", ""},
      {"212-736-5000,5,3", "US", ""},  // pauses the library reads as no one extension
      {"212-736-5000 p 1 p 2", "US", ""},
      {"030 4711 2233;1;2", "DE", ""},
      {"TEL: 0161 834 1234 07824 556677", "GB", ""},
      {"Floor 3 / 312 345 6789", "IT", ""},  // VALID reads +39 331..., the grouping 312...
      {ones, "US", ""},
      {ones, "ZZ", ""},
      {"1", "ZZ", ""},
      {"1234 5678 9012 3456 78", "ZZ", ""},
      {"+1 (555) 010", "US", ""},  // too short, and no short number with a country code
      {"020 7946 0958", "US", ""},
      {kHuge, "US", ""},
      {"+44 20 7946 0958 (" + std::string(240, 'a') + ")", "GB", ""},
      // no number, or an address of another kind.
      {"", "US", ""},
      {"(  )", "US", ""},
      {"*#-+", "US", ""},
      {"0541234567*31#", "US", ""},  // a service code begins with "*" or "#"
      {"*31#+", "US", ""},
      {"555-01+01", "US", ""},  // a "+" only begins a number, once
      {"++4421 55", "IN", ""},
      {"\xff\xfe" "555-0101", "US", ""},  // not UTF-8
      {"ext. 7", "US", ""},
      {"?x=1&y=2#frag", "US", ""},
      {"555-0101@example.com", "US", ""},
      {"sip:555-0101@example.com", "US", ""},
      {"sip:+442079460958@example.com", "GB", ""},
      {"callto://5550101", "US", ""},
      {"tel:1-800-FLOWERS", "US", ""},
      // tel URIs that hold no number, or not one the library reads whole:
      // a local length after a country code, a global number with a
      // context, an extension after a subaddress or a context, which the
      // library drops.
      {"tel:1", "US", ""},
      {"tel:+1-555-0101;ext=7", "US", ""},
      {"tel:+1-555-0101;phone-context=+44", "GB", ""},
      {"tel:+1-212-555-0101;isub=44;ext=7", "US", ""},
      {"tel:0161-834-1234;phone-context=+44;ext=22", "GB", ""},
      {"+1 555 0101", "US", ""},
      {"+1 310-1234", "CA", ""},
  });
}

// The number is read as it is written whole: digits joined before the
// number the matcher found, a lone digit after its last blank and the
// digits after a pause can each change which number is meant.
TEST(TelUrl, TheWholeNumberWrittenIsRead) {
  expectRows({
      // An international prefix joined before the number the matcher
      // finds belongs to it, and the whole must be valid: the tables do
      // not know this British range, and "(0)7700 900123" alone is German.
      {"0044 (0)7700 900123", "DE", ""},
      {"+44 (0)7700 900123", "DE", ""},
      {"Tel: 0044 (0) 20 7946 0958", "JP", ""},  // "00" is no prefix in JP: after a word too
      // A number alone from an international prefix: only as the library
      // reads it valid, in E.164 form, never its digits with the trunk's 0.
      {"0044 (0) 7700 900 731", "CH", ""},
      {"0011 44 7700 900731", "AU", ""},  // the region's own prefix
      {"00 44 7700 900731", "JP", ""},    // "00" where the library reads a national number
      {"011 44 (0) 20 7946 0958", "DE", ""},  // "011" before a valid number from a country code
      {"+44 (0)10 1234 5678", "GB", ""},
      {"0011 44 (0) 20 7946 0958", "AU", "tel://+442079460958"},
      {"000", "AU", "tel://000"},  // the emergency number, no prefix
      // Digits at the field's start joined to the number belong to it, as
      // a code before it does; the whole must be one valid number.
      {"1831 (03) 9873 1542", "AU", ""},  // a caller's ID blocked for one call
      // A service code's "*" or "#" before the number makes the field a
      // code, dialled as written; two numbers after it are never one run.
      {"*67 (312) 847-2290", "US", "tel://*673128472290"},
      {"*31#+44 161 834 1234", "GB", "tel://*31%23+441618341234"},
      {"*21*+4915123456789#", "DE", "tel://*21*+4915123456789%23"},
      {"*67 555 0101", "US", "tel://*675550101"},
      {"*67 (312) 847-2290 555 0101", "US", ""},
      {"*67 312 847 2290 312 847 2291", "US", ""},
      {"*31#030 25924468 oder 0172 6638105", "DE", ""},  // a word between the two
      {"*31# Tel: 030 25924468", "DE", ""},  // a code before a word and a number
      // A lone digit after a blank or " - " at the number's end, where the
      // number without it is valid too: a floor, a count, a switchboard's 0.
      {"089 123456 2. OG", "DE", ""},
      {"0170 1234567 1 Klingeln", "DE", ""},
      {"0221 123456 1. Etage", "DE", ""},
      {"01 512 34 56 2. Stock", "AT", ""},
      {"06 1234 5678 2\xc2\xb0 piano", "IT", ""},
      {"347 1234567 3 squilli", "IT", ""},
      {"0221 / 123 456 - 0", "DE", ""},  // the strict reading cuts the 0, and nothing follows it
      {"01 / 53115 - 0", "AT", ""},
      {"030 4711 2233 - 3. Stock", "DE", "tel://+493047112233"},  // words follow the digit it cuts
      {"030 4711 2233 privat", "DE", "tel://+493047112233"},
      {"0221 123456 - 12", "DE", "tel://+4922112345612"},  // a group of two digits
      {"0221 123456-0", "DE", "tel://+492211234560"},      // a digit without a blank
      {"312 847 229 0", "US", "tel://+13128472290"},       // no valid number without it
      // The digits the strict reading leaves out at the end are a label's:
      // they and the hours after them are no second number.
      {"030 4711 2233 / 2. 9-17 Uhr", "DE", "tel://+493047112233"},
      // The two readings give the number different extensions.
      {"030 4711 2233 / 2 x 12", "DE", ""},
      // Digits after a pause that are a whole number: a valid one of the
      // region, or as many digits as the number before them.
      {"07911123456;07700900461", "GB", ""},
      {"2066843272;7283421234", "US", ""},
      {"01701234567,,01511234567", "DE", ""},
      {"0151 23456789 w030123456", "DE", ""},  // shorter, but a valid number
      {"0999 12345678;030123456", "DE", ""},   // the valid one after the pause
      {"555-0101;5550102", "US", ""},  // after a number alone
      // A conference PIN after a wait ("W" as ";") is shorter than its
      // number; after a pause (",") the library reads no ten digits.
      {"0151 23456789 W 1234567890", "DE", "tel://+4915123456789;ext=1234567890"},
      // A calendar date alone is no number.
      {"12.03.2024", "DE", ""},
      {"25/12/2024", "GB", ""},
      {"12/25/2024", "IT", ""},
      {"2024-03-12", "JP", ""},
      {"24-12-2024", "DK", ""},  // a valid Danish number too
      {"12. 03. 2024", "DE", ""},
      {"12.03.2024.", "DE", ""},
      {"2024. 03. 12.", "HU", ""},
      {"2024/03/12", "JP", ""},
      {"27.08.25", "DE", ""},  // a two-digit year
      {"8/27/25", "US", ""},   // the month first; a short code of five digits otherwise
      {"2/29/00", "US", ""},   // a two-digit year read as 2000, a leap year (1900 is none)
      {"2/29/01", "US", ""},   // whichever year was meant
      {"2/30/00", "US", "tel://23000"},  // no day of any year: a short code's digits
      {"24-13-2024", "DK", "tel://+4524132024"},  // no month 13: a number
      {"24-12-20-24", "DK", "tel://+4524122024"},  // no four-digit year
  });
}

// Each of our own checks on where a number begins and ends, with the form
// it is for: read with the check left out, that form is read otherwise, so
// the row is decided by the check alone.
TEST(TelUrl, EachCheckAloneDecidesItsForm) {
  const std::map<std::string, std::string> dialled = {
      {"*67 (312) 847-2290", "tel://*673128472290"},
      {"* 0151 23456789", "tel://015123456789"},
      {"2. 030 12345678", "tel://+493012345678"},
      {"0999 12345678;030123456", ""},
      {"030 4711 2233 / 2. OG", "tel://+493047112233"},
      {"0221 123456 -0", "tel://+492211234560"},
      {"089 123456 2. OG", ""},
      {"0044 (0)7700 900123", ""},
      {"0221 123456 / 7", ""},
      {"0221 123456 9-17", ""},
      {"0711 216854 2019", ""},
      {"0711 216854 70173 Stuttgart", "tel://+49711216854"},
      {"07911123456;07700900461", ""},
      {"020 7946 0958 - 0161 834", ""},
      {"555-0101 / 555-0102", ""},
  };
  const std::vector<DialCheck> checks = dialChecks();
  EXPECT_EQ(checks.size(), dialled.size());
  for (const DialCheck& check : checks) {
    SCOPED_TRACE(check.name + ": " + check.form + " in " + check.region);
    ASSERT_TRUE(dialled.count(check.form));
    const std::string url = telUrlForNumber(check.form, check.region);
    EXPECT_EQ(url, dialled.at(check.form));
    EXPECT_NE(telUrlForNumberWithout(check.name, check.form, check.region), url);
  }
}

// The digits beside a number, each kind across its family: opening hours,
// years and postcodes after it, a switchboard's 0 and a slash's digits, a
// list's number before it, a "*" or "#" used as a mark; the same where no
// region is known. None is dialled as part of the number.
TEST(TelUrl, DigitsBesideANumberAreNeverDialledAsPartOfIt) {
  expectRows({
      // Opening hours: with "Uhr" or "h" they are hours, and the number
      // before them is dialled; without, they could be its last digits.
      {"0221 123456 9-17", "DE", ""},
      {"030 12345678 9-17 Uhr", "DE", "tel://+493012345678"},
      {"0341 1234567 10-18 Uhr", "DE", "tel://+493411234567"},
      {"Praxis 0221 123456 8-12 u. 14-18 Uhr", "DE", "tel://+49221123456"},
      {"0221 123456 9\xe2\x80\x93" "17 Uhr", "DE", "tel://+49221123456"},  // an en dash
      {"0221 123456 9 - 17 Uhr", "DE", "tel://+49221123456"},
      {"0316 123456 8-12", "AT", ""},
      {"0316 123456 8-12 Uhr", "AT", "tel://+43316123456"},
      {"0221 123456 18-22 Uhr", "DE", "tel://+49221123456"},  // hours to 24
      {"0221 123456 17-9", "DE", "tel://+49221123456179"},  // no span of hours: the number's digits
      {"0221 123456 9-25", "DE", "tel://+49221123456925"},  // no hour 25
      // A year or a postcode.
      {"0711 216854 2019", "DE", ""},
      {"0711 216854 1999", "DE", ""},
      {"0711 216854 2119", "DE", "tel://+497112168542119"},  // no year
      {"0711 216854 70173 Stuttgart", "DE", "tel://+49711216854"},
      {"0316 123456 8010 Graz", "AT", "tel://+43316123456"},  // four digits after a whole subscriber's number
      {"030 4711 2233 B\xc3\xbcro", "DE", "tel://+493047112233"},  // after a group of four: the number's
      {"0711 216854 70173 stuttgart", "DE", "tel://+49711216854"},
      {"0711 216854 70173", "DE", "tel://+4971121685470173"},  // no place after them: the number's
      // A switchboard's 0 joined by a dash on one side is the number's.
      {"0221 123456 -0", "DE", "tel://+492211234560"},
      {"0221 123456- 0", "DE", "tel://+492211234560"},
      {"+49 221 123456 -0", "DE", "tel://+492211234560"},
      {"Tel. 0221 123456 -0", "DE", "tel://+492211234560"},
      {"0711 216854 -0 Zentrale", "DE", "tel://+497112168540"},
      {"01 53115 -0", "AT", "tel://+431531150"},
      // Digits after a slash and a blank.
      {"0221 123456 / 7", "DE", ""},
      {"030 1234567 / 8", "DE", ""},
      {"0221 123456 / 57", "DE", ""},
      {"0221 123456 /57", "DE", ""},
      {"0221 123456 / 12345", "DE", ""},
      {"089 123456 / 089 1234", "DE", ""},  // two numbers the strict reading finds, VALID one run
      // A list's number at the field's start.
      {"2) 030 12345678", "DE", "tel://+493012345678"},
      {"2. 030 12345678", "DE", "tel://+493012345678"},
      {"2 - 030 12345678", "DE", "tel://+493012345678"},
      {"(2) 030 12345678", "DE", "tel://+493012345678"},
      {"1) 0151 23456789", "DE", "tel://+4915123456789"},
      {"1) 347 123 4567", "IT", "tel://+393471234567"},
      {"2) 0664 123 45 67", "AT", "tel://+436641234567"},
      {"123) 030 12345678", "DE", "tel://+493012345678"},
      {"(123) 030 12345678", "DE", "tel://+493012345678"},  // no area code before a trunk prefix
      {"(123) 456 7890", "DE", "tel://1234567890"},  // an area code's form: the number as written
      {"8 (301) 123-45-67", "RU", "tel://+73011234567"},  // a trunk prefix, no list
      // A "*" or "#" with a blank after it, or a "#" and digits that close
      // no code, is a mark.
      {"* 0151 23456789", "DE", "tel://+4915123456789"},
      {"** 07400 123456", "GB", "tel://+447400123456"},
      {"# 0151 23456789", "DE", "tel://+4915123456789"},
      {"#1 (212) 736-5000", "US", "tel://+12127365000"},
      {"* 212-736-5000", "US", "tel://+12127365000"},
      {"Phone # 212-736-5000", "US", "tel://+12127365000"},
      {"Cell # (206) 684-3272", "US", "tel://+12066843272"},
      {"Apt #4 (212) 736-5000", "US", "tel://+12127365000"},
      {"#2 212-736-5000", "US", "tel://+12127365000"},
      {"#31#0711 2168 5430", "DE", ""},  // a code, closed by its "#"
      {"\xef\xbc\x8a\xef\xbc\x93\xef\xbc\x91\xef\xbc\x83\xef\xbc\x90\xef\xbc\x95\xef\xbc\x94\xef\xbc\x91\xef\xbc\x92"
       "\xef\xbc\x93\xef\xbc\x94\xef\xbc\x95\xef\xbc\x96\xef\xbc\x97",
       "US", "tel://*31%230541234567"},  // "＊３１＃０５４１２３４５６７", in full-width keys
      {"\xef\xbc\x8a" "67 (312) 847-2290", "US", "tel://*673128472290"},
      // Where no region is known, every rule holds.
      {"555-0101 / 555-0102", "ZZ", ""},
      {"555-0101 555-0102", "ZZ", ""},
      {"0221 123456 9-17", "ZZ", ""},
      {"0221 123456 9-17 Uhr", "ZZ", "tel://0221123456"},
      {"0221 123456 / 7", "ZZ", ""},
      {"0711 216854 2019", "ZZ", ""},
      {"2) 030 12345678", "ZZ", "tel://03012345678"},
      {"(2) 030 12345678", "ZZ", ""},  // a list's number or an area code: cannot be told
      {"(212) 736-5000", "ZZ", "tel://2127365000"},  // an area code, before no trunk prefix
      {"#1 (212) 736-5000", "ZZ", "tel://2127365000"},
      {"* 0151 23456789", "ZZ", "tel://015123456789"},
      {"0221 123456 -0", "ZZ", "tel://02211234560"},
  });
}

// Forms that dial, each beside a family above: a switchboard's "-0", a
// number's last group after a blank, "/" and "-" grouping the digits, a
// conference's tones after its pauses, and a number in full international
// form that the library reads as possible but not valid.
TEST(TelUrl, PlainNumbersBesideThoseFormsStillDial) {
  expectRows({
      {"0 89/12 34 56-78", "DE", "tel://+498912345678"},
      {"069 219-0", "DE", "tel://+49692190"},
      {"+49 40 428 28-0", "DE", "tel://+4940428280"},
      {"0 30 - 20 30 40 50", "DE", "tel://+493020304050"},
      {"01 53115 - 4711", "AT", "tel://+431531154711"},
      {"+39 02 1234 5678", "IT", "tel://+390212345678"},
      {"06 6988 1234", "IT", "tel://+390669881234"},
      {"08-123 456 78", "SE", "tel://+46812345678"},
      {"082 123 4567", "ZA", "tel://+27821234567"},
      {"0 89/12 34 56-78", "ZZ", "tel://08912345678"},
      // A conference's tones go out with their closing "#".
      {"+1 646 558 8656,,85512345678#", "US", "tel://+16465588656;ext=85512345678%23"},
      {"+33 1 70 37 97 29,,123456789#", "FR", "tel://+33170379729;ext=123456789%23"},
      {"+1 646 558 8656,,85512345678#", "ZZ", "tel://+16465588656;ext=85512345678%23"},
      {"555-0101,,1234#", "US", "tel://5550101;ext=1234%23"},
      {"+1 646 558 8656,,85512345678", "US", ""},  // without its "#", a second number
      // Written whole with "+" and no "(0)": the digits as written.
      {"+64 9 123 4567", "NZ", "tel://+6491234567"},
      {"+971 4 123 4567", "AE", "tel://+97141234567"},
      {"+971-4-1234567 Ext. 201", "AE", "tel://+97141234567;ext=201"},
      {"+64 9 123 4567", "ZZ", "tel://+6491234567"},
  });
}

// Each refusal names its reason in words that follow the field's text.
TEST(TelUrl, ARefusalSaysWhy) {
  const struct {
    const char* field;
    const char* region;
    const char* why;
  } cases[] = {
      {"555-0101 or 555-0102", "US", "holds two numbers"},
      {"020 7946 0958 / 020 7946 0959", "GB", "holds two numbers"},
      {"112 999", "GB", "holds two numbers"},
      {"0412 345 678 678", "AU", "holds more digits joined to its number: dial it from the keypad"},
      {"Room 112", "GB", "holds words beside a short number: dial it from the keypad"},
      {"Balance *100#", "GB", "holds words beside a short number: dial it from the keypad"},
      {"110 x3", "DE", "holds words beside a short number: dial it from the keypad"},
      {"tel:911;ext=2", "US", "holds words beside a short number: dial it from the keypad"},
      {"Floor 3 / 312 345 6789", "IT", "holds more digits joined to its number: dial it from the keypad"},
      {"TEL: 0161 834 1234 07824 556677", "GB", "holds two numbers"},
      {"tel:1", "US", "holds no phone number"},
      {"tel:+1-555-0101;ext=7", "US", "is too short to be a phone number"},
      {"555-0101 (home)", "US", "holds words beside a number that is not known to be valid: dial it from the keypad"},
      {"8 (301) 123-45-67 8 (912) 345-67-89", "RU",
       "holds more digits joined to its number: dial it from the keypad"},
      {"(home)", "US", "holds no phone number"},
      {"01 42 68 53 00 06 12 34 56 78", "FR", "holds two numbers"},
      {"1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1", "US", "is too long to be a phone number"},
      {"+1 (555) 010", "US", "is too short to be a phone number"},
      {"sip:555-0101@example.com", "US", "is a sip: address, not a phone number"},
      {"0044 (0)7700 900123", "DE", "holds more digits joined to its number: dial it from the keypad"},
      {"0044 (0) 7700 900 731", "CH", "is not known to be a valid number: dial it from the keypad"},
      {"1831 (03) 9873 1542", "AU", "holds more digits joined to its number: dial it from the keypad"},
      {"0221 / 123 456 - 0", "DE", "holds more digits joined to its number: dial it from the keypad"},
      {"0711 216854 - 0 (Zentrale)", "DE",  // a switchboard's 0 is never a label, words after it or not
       "holds more digits joined to its number: dial it from the keypad"},
      {"*67 (312) 847-2290 555 0101", "US", "holds two numbers"},
      {"*31#030 25924468 oder 0172 6638105", "DE", "holds two numbers"},
      {"07911123456;07700900461", "GB", "holds two numbers"},
      {"555-0101;5550102", "US", "holds two numbers"},
      {"12.03.2024", "DE", "holds no phone number"},
      {"09.00 - 17.00", "DK", "holds no phone number"},  // opening hours
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    std::string why = "unset";
    EXPECT_EQ(telUrlForNumber(c.field, c.region, &why), "");
    EXPECT_EQ(why, c.why);
  }
  std::string why = "unset";
  EXPECT_EQ(telUrlForNumber("555-0101", "US", &why), "tel://5550101");
  EXPECT_EQ(why, "");  // a dialled number has no reason
}

TEST(DialRegion, ComesFromTheLocalesTerritory) {
  const struct {
    const char* locale;
    const char* region;
  } cases[] = {
      {"en_GB.UTF-8", "GB"}, {"de_DE@euro", "DE"}, {"fr_CA", "CA"}, {"he_IL.utf8", "IL"},
      {"C", "ZZ"},           {"POSIX", "ZZ"},      {"C.UTF-8", "ZZ"}, {"en", "ZZ"},
      {"", "ZZ"},            {"en_QQ.UTF-8", "ZZ"},  // a territory the tables do not know
      {"en_GBR", "ZZ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(dialRegionOfLocale(c.locale), c.region);
  }
}

// Restores an environment variable as it was.
class SavedVariable {
 public:
  explicit SavedVariable(const char* name) : mName(name) {
    const char* v = std::getenv(name);
    mSet = v != nullptr;
    if (mSet) mValue = v;
  }
  ~SavedVariable() {
    if (mSet)
      setenv(mName, mValue.c_str(), 1);
    else
      unsetenv(mName);
  }

 private:
  const char* mName;
  bool mSet = false;
  std::string mValue;
};

TEST(DialRegion, FollowsTheLocaleForTelephoneNumbers) {
  SavedVariable all("LC_ALL"), telephone("LC_TELEPHONE"), lang("LANG");
  unsetenv("LC_ALL");
  unsetenv("LC_TELEPHONE");
  unsetenv("LANG");
  EXPECT_EQ(systemDialRegion(), "ZZ");
  setenv("LANG", "en_GB.UTF-8", 1);
  EXPECT_EQ(systemDialRegion(), "GB");
  setenv("LANG", "en_US.UTF-8", 1);
  EXPECT_EQ(systemDialRegion(), "US");
  // A number without country code is read as one of that region.
  EXPECT_EQ(telUrlForNumber("1 800 FLOWERS"), "tel://+18003569377");
  setenv("LC_TELEPHONE", "de_DE.UTF-8", 1);
  EXPECT_EQ(systemDialRegion(), "DE");
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(systemDialRegion(), "ZZ");
}

TEST(DialRegion, AnEmptyLocaleVariableCountsAsUnset) {
  // POSIX: a locale variable set to the empty string is as if unset, so the
  // next one decides.
  SavedVariable all("LC_ALL"), telephone("LC_TELEPHONE"), lang("LANG");
  setenv("LC_ALL", "", 1);
  setenv("LC_TELEPHONE", "", 1);
  setenv("LANG", "en_GB.UTF-8", 1);
  EXPECT_EQ(systemDialRegion(), "GB");
}

class Calls : public PhoneScreenTest {};

TEST_F(Calls, AnOpenedCallSchedulesTheReminder) {
  QWidget screen;
  EXPECT_TRUE(placeCall(services(), "+44 (0)20 7946 0958", &screen));
  EXPECT_EQ(opener.opened, std::vector<std::string>{"tel://+442079460958"});
  ASSERT_EQ(reminders.size(), 1u);
  EXPECT_EQ(reminders[0].seconds, 10.0);
  EXPECT_EQ(reminders[0].text, "Velmora protection is off, click here to reactivate while you talk");
  EXPECT_FALSE(screen.findChild<AlertView*>());
}

TEST_F(Calls, AFailedCallSaysSoAndSchedulesNothing) {
  opener.answer = false;  // nothing on this desktop takes calls
  opener.why = "no program on this desktop takes tel: links";
  QWidget screen;
  screen.resize(568, 320);
  EXPECT_FALSE(placeCall(services(), "0541234567", &screen));
  EXPECT_TRUE(reminders.empty());
  AlertView* alert = screen.findChild<AlertView*>();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "Phone");
  EXPECT_EQ(alert->message(), "The call could not be placed: no program on this desktop takes tel: links");
  EXPECT_TRUE(loggedLine("The call could not be placed: no program on this desktop takes tel: links"));
  alert->button(0)->click();
  EXPECT_TRUE(alert->isHidden());

  // A number with nothing to dial is never handed to the opener.
  opener.answer = true;
  EXPECT_FALSE(placeCall(services(), "(   )", &screen));
  EXPECT_EQ(opener.opened.size(), 1u);
  EXPECT_TRUE(reminders.empty());
}

// The desktop's own opener says why a call was not placed: no program for
// tel: links, as xdg-mime reports it (a stand-in here, which names one only
// for https), before the display it would open on.
TEST_F(Calls, ACallWithNoProgramForTelLinksSaysSo) {
  const std::string tool = dir.file("xdg-mime");
  std::ofstream(tool) << "#!/bin/sh\n"
                         "[ \"$3\" = \"x-scheme-handler/https\" ] && echo browser.desktop\n"
                         "exit 0\n";
  ::chmod(tool.c_str(), 0755);
  const char* path = std::getenv("PATH");
  const std::string saved = path ? path : "";
  ::setenv("PATH", (dir.path() + ":" + saved).c_str(), 1);
  std::unique_ptr<platform::UrlOpener> desktop = platform::makeDesktopUrlOpener();
  CompanionServices s = services();
  s.urlOpener = desktop.get();
  QWidget screen;
  EXPECT_FALSE(placeCall(s, "+44 20 7946 0958", &screen));
  ::setenv("PATH", saved.c_str(), 1);
  AlertView* alert = screen.findChild<AlertView*>();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->message(), "The call could not be placed: no program on this desktop takes tel: links");
  EXPECT_TRUE(reminders.empty());
}

// The alert names the field, on one line and cut short when long, and why
// it is not dialled.
TEST_F(Calls, AFieldThatIsNotDialledSaysWhy) {
  const struct {
    std::string field;
    const char* message;
  } cases[] = {
      {"sip:555-0101@example.com", "\"sip:555-0101@example.com\" is a sip: address, not a phone number"},
      {"(home)", "\"(home)\" holds no phone number"},
      {"555-0101\n555-0102", "\"555-0101 555-0102\" holds two numbers"},
      {"Room 112", "\"Room 112\" holds words beside a short number: dial it from the keypad"},
      {hugeField(), "\"555-0101 or 555-0101 or 555-0101 or 555\xe2\x80\xa6\" is too long to be a phone number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    QWidget screen;
    screen.resize(568, 320);
    EXPECT_FALSE(placeCall(services(), c.field, &screen));
    EXPECT_TRUE(opener.opened.empty());
    EXPECT_TRUE(reminders.empty());
    AlertView* alert = screen.findChild<AlertView*>();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Phone");
    EXPECT_EQ(alert->message(), QString::fromUtf8(c.message));
  }
}

TEST_F(Calls, TheRegionHandedInReadsTheNumber) {
  // Read as a number of GB, "020 7946 0958" is a London number; of the US,
  // it has a digit too many. The region handed in decides, not the
  // machine's locale.
  CompanionServices s = services();
  QWidget screen;
  s.dialRegion = "GB";
  EXPECT_TRUE(placeCall(s, "020 7946 0958", &screen));
  s.dialRegion = "US";
  EXPECT_FALSE(placeCall(s, "020 7946 0958", &screen));
  EXPECT_EQ(opener.opened, std::vector<std::string>{"tel://+442079460958"});
}

// The keypad dials what was typed, also what no contact's field would dial.
TEST_F(Calls, TheKeypadDialsWhatIsTyped) {
  QWidget screen;
  for (const char* typed : {"12345", "112999", "*31#054"}) EXPECT_TRUE(placeTypedCall(services(), typed, &screen));
  EXPECT_EQ(opener.opened, (std::vector<std::string>{"tel://12345", "tel://112999", "tel://*31%23054"}));
  EXPECT_EQ(reminders.size(), 3u);
}

}  // namespace
