// Colour text in the settings store: what each form of text reads as, what
// a colour is written as, and that both survive a round trip whatever the
// process's number format.

#include "WendroSettings/Helpers/color_helper.h"

#include <gtest/gtest.h>

#include <clocale>

#include "tests/platform/decimal_comma_locale.h"
#include "tests/platform/temp_folder.h"

namespace {

void expectColor(const QColor& c, double r, double g, double b) {
  EXPECT_NEAR(c.redF(), r, 1e-3);
  EXPECT_NEAR(c.greenF(), g, 1e-3);
  EXPECT_NEAR(c.blueF(), b, 1e-3);
  EXPECT_DOUBLE_EQ(c.alphaF(), 1.0);
}

TEST(ColorText, ReadsEachFormOfText) {
  const struct {
    const char* text;  // null: nothing stored
    double r, g, b;
  } cases[] = {
      {nullptr, 0, 1, 1},                      // nothing stored: cyan
      {"1.0, 0.5, 0.25", 1, 0.5, 0.25},        // decimals
      {"255, 128, 0", 1, 128 / 255.0, 0},      // whole numbers on a 255 scale
      {"1, 1, 1", 1 / 255.0, 1 / 255.0, 1 / 255.0},  // "1" is 1/255, not 1.0
      {"0.5.1, 1.0, 1.0", 0, 1, 1},            // two points: a whole number, 0
      {"1.0,0.0,0.0", 0, 0, 1},                // no blanks: one part, blue
      {"1.0, 0.0", 0, 0, 1},                   // two parts: blue
      {"1.0, 0.0, 0.0, 1.0", 0, 0, 1},         // four parts: blue
      {"", 0, 0, 1},                           // empty text is one part: blue
      {"2.0, -1.0, 0.5", 1, 0, 0.5},           // out of range: taken into 0..1
      {"abc, x.y, .5", 0, 0, 0.5},             // no number reads as 0
      {"nan.0, inf.0, 0.5", 0, 0, 0.5},        // never NaN or infinity
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(nothing)");
    expectColor(ColorHelper::colorFromString(c.text ? QString(c.text) : QString()), c.r, c.g, c.b);
  }
}

TEST(ColorText, WritesThreeDecimalsAndAColourWithoutComponentsAsGray) {
  EXPECT_EQ(ColorHelper::stringFromColor(QColor::fromRgbF(1.0f, 0.5f, 0.0f)), "1.000, 0.500, 0.000");
  EXPECT_EQ(ColorHelper::stringFromColor(QColor(255, 128, 0)), "1.000, 0.502, 0.000");
  EXPECT_EQ(ColorHelper::stringFromColor(QColor()), "0.5, 0.5, 0.5");
}

TEST(ColorText, RoundTripsUnderADecimalCommaLocale) {
  TempFolder dir;
  if (!useDecimalCommaLocale(dir.path())) GTEST_SKIP() << "no decimal-comma locale here";
  for (const char* text : {"1.000, 0.500, 0.000", "0.125, 0.250, 1.000", "0.000, 0.000, 0.000"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ColorHelper::stringFromColor(ColorHelper::colorFromString(text)), text);
  }
  std::setlocale(LC_ALL, "C");
}

}  // namespace
