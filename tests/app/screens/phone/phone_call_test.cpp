// Calls from the keypad and the favourites: the "tel:" URL a number becomes,
// and what a call that opened or failed leaves behind.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QWidget>
#include <cstdlib>
#include <string>

#include "platform/ui/alert_view.h"
#include "app/screens/phone/phone_call.h"
#include "tests/app/screens/phone_test_support.h"

namespace {

// A field far longer than any phone number.
std::string hugeField() {
  std::string field;
  while (field.size() < 400 * 1024) field += "555-0101 or ";
  return field;
}

TEST(TelUrl, KeepsOnlyWhatIsDialled) {
  static const std::string kHuge = hugeField();
  static const std::string kLong = "555-0101" + std::string(250, ' ');
  const struct {
    const char* number;
    const char* url;
    const char* region = "US";  // where a number without country code is
  } cases[] = {
      {"0541234567", "tel://0541234567"},
      {"+1 (555) 010-9999", "tel://+1555010-9999"},  // blanks and brackets go, hyphens stay
      {"*31#0541234567", "tel://*31%230541234567"},   // "#" is part of the number, not a fragment
      {"#31#", "tel://%2331%23"},
      {"1-800-FLOWERS", "tel://1-800-3569377"},        // letters are their keypad digits
      {"1-800-next-box", "tel://1-800-6398-269"},      // "ext" and "x" inside a word are letters
      {"05-41.23/45", "tel://05-412345"},
      {"555 0101 ext. 7", "tel://5550101;ext=7"},      // the extension is dialled after the call connects
      {"555 0101 Extension: 42", "tel://5550101;ext=42"},
      {"555-0101 x12", "tel://555-0101;ext=12"},
      {"ext. 7", ""},                                  // an extension alone is nothing to call
      // What is dialled after the call connects, in every written form.
      {"+1-555-0101;ext=7", "tel://+1-555-0101;ext=7"},  // a tel URI's extension
      {"+1-555-0101;EXT=7", "tel://+1-555-0101;ext=7"},
      {"+1-555-0101;ext=12-34", "tel://+1-555-0101;ext=1234"},  // its separators are not dialled
      {"555-0101,7", "tel://555-0101;ext=7"},           // a pause
      {"555-0101,,7", "tel://555-0101;ext=7"},
      {"555-0101p7", "tel://555-0101;ext=7"},
      {"555-0101 P 7", "tel://555-0101;ext=7"},
      {"555-0101w7", "tel://555-0101;ext=7"},           // a wait
      {"555-0101pw12", "tel://555-0101;ext=12"},
      {",7", "tel://7"},                                // no pause before any digit
      {"p7", ""},                                       // a letter before any digit is no pause, and "77" no number
      {"1-800-2PWR-NOW", "tel://1-800-2797-669"},       // "p" and "w" inside a word are letters
      {"555-0101p", "tel://555-0101"},                  // a pause with nothing after it
      {"555-0101, ", "tel://555-0101"},
      {"555-0101;1234", "tel://555-0101;ext=1234"},     // ";", the wait of a dial string
      {"555-0101 ext. 7,2", "tel://555-0101;ext=7"},    // a pause after the extension ends it
      {"555-0101,7;2", "tel://555-0101;ext=7"},
      // A mark after the number's digits ends the number whatever follows,
      // and its letters are never dialled.
      {"555-0101 ext", "tel://555-0101"},
      {"555-0101 ext.", "tel://555-0101"},
      {"555-0101 x", "tel://555-0101"},
      {"555-0101 ext., 7", "tel://555-0101;ext=7"},
      {"555-0101,abc", "tel://555-0101"},
      // Fullwidth forms are their ASCII forms.
      {"555-0101\xef\xbc\x8c" "7", "tel://555-0101;ext=7"},   // a fullwidth comma
      {"555-0101 x\xef\xbc\x97", "tel://555-0101;ext=7"},     // a fullwidth 7
      {"\xef\xbc\x95\xef\xbc\x95\xef\xbc\x95\xef\xbc\x8d\xef\xbc\x90\xef\xbc\x91\xef\xbc\x90\xef\xbc\x91"
       " \xef\xbd\x85\xef\xbd\x98\xef\xbd\x94 7",
       "tel://555-0101;ext=7"},                          // "５５５－０１０１ ｅｘｔ 7"
      {"555-0101 x\xe3\x80\x80" "12", "tel://555-0101;ext=12"},  // an ideographic space
      // Text that is no written phone number is not dialled, nor a word's
      // letters in it.
      {"?x=1&y=2#frag", ""},
      {"555-0101@example.com", ""},
      {"", ""},
      {"(  )", ""},                                    // nothing left to dial
      {"*#-+", ""},
      // Digits of other scripts are the digits they stand for.
      {"\xd9\xa1\xd9\xa2", "tel://12"},                  // "١٢"
      {"555-\xd9\xa0\xd9\xa1", "tel://555-01"},
      {"555-0101 x\xd9\xa7", "tel://555-0101;ext=7"},      // an Arabic-Indic 7
      // The national trunk prefix written into an international number is
      // not dialled; a country that dials its zero keeps it.
      {"+44 (0)20 7946 0018", "tel://+442079460018"},
      {"+44 (0)20-7946-0018", "tel://+4420-7946-0018", "ZZ"},
      {"+44 020 7946 0018", "tel://+442079460018"},
      {"+49 (0)30 123456", "tel://+4930123456"},
      {"+39 (0)6 1234 5678", "tel://+390612345678"},
      // A label's letters are never dialled.
      {"555-0101 (home)", "tel://555-0101"},
      {"555-0101 (home)", "tel://555-0101", "ZZ"},
      {"555-0101 (HOME)", "tel://555-0101"},
      {"Home: 555-0101", "tel://555-0101"},
      {"Mobile:555-0101", "tel://555-0101"},
      {"555 0101 home", "tel://5550101"},
      {"555 0101 home", "tel://5550101", "ZZ"},           // without the tables, a word apart is a label
      // Extension words, and a word of any language between the number and
      // more digits.
      {"555-0101 extn 7", "tel://555-0101;ext=7"},
      {"555-0101 extn. 7", "tel://555-0101;ext=7"},
      {"555-0101 poste 7", "tel://555-0101;ext=7"},
      {"555-0101 Ext# 7", "tel://555-0101;ext=7"},
      {"555-0101 Durchwahl 7", "tel://555-0101;ext=7"},
      {"555-0101 \xd0\xb4\xd0\xbe\xd0\xb1. 7", "tel://555-0101;ext=7", "ZZ"},  // "доб. 7"
      // Vanity letters are the keys they are on, only where they make a
      // valid number and the digits alone are none.
      {"1-800-WWW-WWWW", "tel://1-800-999-9999"},
      {"+1-800-WWW-WWWW", "tel://+1-800-999-9999", "ZZ"},  // valid by its country code
      {"1-800-WWW", ""},                                  // 1 800 999 is no number
      {"1-800-WWW", "", "ZZ"},
      {"1 800 FLOWERS", "tel://18003569377"},
      {"call 1 800 flowers", "tel://18003569377"},
      {"(800) GO-FEDEX", "tel://80046-33339"},
      // A tel URI gives its number and extension; another URI is not dialled.
      {"tel:555-0101;phone-context=example.com", "tel://555-0101"},
      {"TEL:555-0101", "tel://555-0101"},
      {"tel:+1-555-0101;ext=7", "tel://+1-555-0101;ext=7"},
      {"tel:%2B1-555-0101;isub=44;EXT=%37", "tel://+1-555-0101;ext=7"},
      {"tel://*31%230541234567", "tel://*31%230541234567"},  // the form this screen hands on
      {"sip:555-0101@example.com", ""},
      {"sip:5550101", ""},
      {"callto://5550101", ""},
      // Exactly one number the field holds, as written, or nothing.
      // A short or emergency number of the region, with a word beside it
      // that is a label, not vanity letters.
      {"NHS 111", "tel://111", "GB"},
      {"112 Notruf", "tel://112", "GB"},
      {"611 Customer care", "tel://611"},
      {"18 Pompiers", ""},                              // no US number, with its keys or without
      // Digits of a label are never dialled.
      {"555-0101 (2nd line)", "tel://555-0101", "US"},
      {"555-0101 (2nd line)", "tel://555-0101", "GB"},
      {"Office 2: 555-0101", "tel://555-0101", "US"},
      {"Office 2: 555-0101", "tel://555-0101", "GB"},
      {"+1 212 555 0101 (9am-5pm)", "tel://+12125550101", "US"},
      {"+1 212 555 0101 (9am-5pm)", "tel://+12125550101", "GB"},
      {"Apt 4B: 555-0101", "tel://555-0101", "US"},
      {"Apt 4B: 555-0101", "tel://555-0101", "GB"},
      {"24h: 555-0101", "tel://555-0101", "DE"},          // "24" is a possible number there
      // Two numbers are neither joined nor one taken for the other's
      // extension: nothing is dialled.
      {"+1 555 0101 / 555 0102", "", "US"},
      {"+1 555 0101 / 555 0102", "", "GB"},
      {"555-0101 or 555-0102", "", "US"},
      {"555-0101 or 555-0102", "", "GB"},
      {"555-0101, 555-0102", "", "US"},
      {"555-0101, 555-0102", "", "GB"},
      {"555-0101,555-0102", "", "US"},                   // a pause's digits come in one run
      {"555-0101,555-0102", "", "GB"},
      {"555-0101\n555-0102", "", "US"},                  // a vCard's escaped newline, unescaped
      {"555-0101\n555-0102", "", "GB"},
      {"NHS 111 or 999", "", "US"},
      {"NHS 111 or 999", "", "GB"},
      // The trunk prefix after any international prefix.
      {"0044 (0)20 7946 0018", "tel://00442079460018", "US"},
      {"0044 (0)20 7946 0018", "tel://00442079460018", "GB"},
      {"011 44 (0)20 7946 0018", "tel://011442079460018"},
      // A format character is no text.
      {"555\xe2\x80\x8f 0101", "tel://5550101", "US"},     // a right-to-left mark
      {"555\xe2\x80\x8f 0101", "tel://5550101", "GB"},
      // Vanity numbers: valid only with their letters' keys.
      {"1 800 CALL ATT", "tel://18002255288"},
      {"1-800-FLOWERS or 555-0102", ""},                // the vanity number is one of two
      {"0800 FLOWERS", "tel://08003569377", "GB"},
      // A tel URI's global context goes before its local number.
      {"tel:555-0101;phone-context=+1-212", "tel://+1-212555-0101", "US"},
      {"tel:555-0101;phone-context=+1-212", "tel://+1-212555-0101", "GB"},
      // Arabic-Indic, Persian and Devanagari digits.
      {"\xd9\xa5\xd9\xa5\xd9\xa5-\xd9\xa0\xd9\xa1\xd9\xa0\xd9\xa1", "tel://555-0101", "US"},
      {"\xd9\xa5\xd9\xa5\xd9\xa5-\xd9\xa0\xd9\xa1\xd9\xa0\xd9\xa1", "tel://555-0101", "GB"},
      {"\xdb\xb5\xdb\xb5\xdb\xb5-\xdb\xb0\xdb\xb1\xdb\xb0\xdb\xb1", "tel://555-0101", "US"},
      {"\xdb\xb5\xdb\xb5\xdb\xb5-\xdb\xb0\xdb\xb1\xdb\xb0\xdb\xb1", "tel://555-0101", "GB"},
      {"\xe0\xa5\xab\xe0\xa5\xab\xe0\xa5\xab-\xe0\xa5\xa6\xe0\xa5\xa7\xe0\xa5\xa6\xe0\xa5\xa7", "tel://555-0101", "US"},
      {"\xe0\xa5\xab\xe0\xa5\xab\xe0\xa5\xab-\xe0\xa5\xa6\xe0\xa5\xa7\xe0\xa5\xa6\xe0\xa5\xa7", "tel://555-0101", "GB"},
      // A field longer than any number is refused at once.
      {kHuge.c_str(), "", "US"},
      {kHuge.c_str(), "", "GB"},
      {kLong.c_str(), ""},                               // one number and 250 blanks
      // Blanks and dashes of other kinds are blanks and hyphens.
      {"+44\xc2\xa0" "20\xc2\xa0" "7946\xc2\xa0" "0018", "tel://+442079460018"},  // no-break spaces
      {"555\xe2\x80\x93" "0101", "tel://555-0101"},                           // an en dash
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.number).substr(0, 80) + " in " + c.region);
    EXPECT_EQ(telUrlForNumber(c.number, c.region), c.url);
  }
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
  EXPECT_EQ(telUrlForNumber("1 800 FLOWERS"), "tel://18003569377");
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
  EXPECT_TRUE(placeCall(services(), "+1 (555) 010", &screen));
  EXPECT_EQ(opener.opened, std::vector<std::string>{"tel://+1555010"});
  ASSERT_EQ(reminders.size(), 1u);
  EXPECT_EQ(reminders[0].seconds, 10.0);
  EXPECT_EQ(reminders[0].text, "Velmora protection is off, click here to reactivate while you talk");
  EXPECT_FALSE(screen.findChild<AlertView*>());
}

TEST_F(Calls, AFailedCallSaysSoAndSchedulesNothing) {
  opener.answer = false;  // nothing on this desktop takes calls
  QWidget screen;
  screen.resize(568, 320);
  EXPECT_FALSE(placeCall(services(), "0541234567", &screen));
  EXPECT_TRUE(reminders.empty());
  AlertView* alert = screen.findChild<AlertView*>();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "Phone");
  EXPECT_EQ(alert->message(), "The call could not be placed");
  alert->button(0)->click();
  EXPECT_TRUE(alert->isHidden());

  // A number with nothing to dial is never handed to the opener.
  opener.answer = true;
  EXPECT_FALSE(placeCall(services(), "(   )", &screen));
  EXPECT_EQ(opener.opened.size(), 1u);
  EXPECT_TRUE(reminders.empty());
}

TEST_F(Calls, ANumberThatCannotBeDialledSaysSo) {
  for (const char* number : {"sip:555-0101@example.com", "(home)"}) {
    SCOPED_TRACE(number);
    QWidget screen;
    screen.resize(568, 320);
    EXPECT_FALSE(placeCall(services(), number, &screen));
    EXPECT_TRUE(opener.opened.empty());
    EXPECT_TRUE(reminders.empty());
    AlertView* alert = screen.findChild<AlertView*>();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Phone");
    EXPECT_EQ(alert->message(), "\"" + QString(number) + "\" is not a phone number that can be dialled");
  }
}

TEST_F(Calls, TheRegionHandedInReadsTheNumber) {
  // Read as a number of the US, "1 800 FLOWERS" is possible only with the
  // word's keys; of an unknown region, nothing shows that the word is no
  // label, and a label's letters are never dialled. The region handed in
  // decides, not the machine's locale.
  CompanionServices s = services();
  QWidget screen;
  s.dialRegion = "US";
  EXPECT_TRUE(placeCall(s, "1 800 FLOWERS", &screen));
  s.dialRegion = "ZZ";
  EXPECT_TRUE(placeCall(s, "1 800 FLOWERS", &screen));
  EXPECT_EQ(opener.opened, (std::vector<std::string>{"tel://18003569377", "tel://1800"}));
}

}  // namespace
