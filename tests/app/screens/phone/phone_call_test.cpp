// Calls from the keypad and the favourites: the "tel:" URL a number becomes,
// and what a call that opened or failed leaves behind.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QWidget>

#include "platform/ui/alert_view.h"
#include "app/screens/phone/phone_call.h"
#include "tests/app/screens/phone_test_support.h"

namespace {

TEST(TelUrl, KeepsOnlyWhatIsDialled) {
  const struct {
    const char* number;
    const char* url;
  } cases[] = {
      {"0541234567", "tel://0541234567"},
      {"+1 (555) 010-9999", "tel://+1555010-9999"},  // blanks and brackets go, hyphens stay
      {"*31#0541234567", "tel://*31%230541234567"},   // "#" is part of the number, not a fragment
      {"#31#", "tel://%2331%23"},
      {"1-800-FLOWERS", "tel://1-800-3569377"},        // letters are their keypad digits
      {"1-800-next-xbox", "tel://1-800-6398-9269"},    // "ext" and "x" inside a word are letters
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
      {"p7", "tel://77"},                               // a letter before any digit: a vanity key
      {"1-800-2PWR", "tel://1-800-2797"},               // "p" and "w" inside a word are letters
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
      {"?x=1&y=2#frag", "tel://9192%233724"},
      {"", ""},
      {"(  )", ""},                                    // nothing left to dial
      {"*#-+", ""},
      {"\xd9\xa1\xd9\xa2", ""},                        // digits of another script are not dialled,
      {"555-\xd9\xa0\xd9\xa1", ""},                    // nor the rest of a number that holds them
      {"555-0101 x\xd9\xa7", ""},                        // (an Arabic-Indic 7)
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(telUrlForNumber(c.number), c.url);
  }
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

}  // namespace
