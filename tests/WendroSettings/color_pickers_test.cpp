// The colour swatch and its pickers, driven as a person would: the palette
// and what the list offers, the list's choice and its cancel, the grid's
// boxes and the touch picker's colour under the finger. Pictures of each
// picker are kept in the build folder.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>

#include "WendroSettings/Helpers/color_helper.h"
#include "WendroSettings/Views/color_box_picker.h"
#include "WendroSettings/Views/color_touch_picker.h"
#include "WendroSettings/Views/ws_color_display.h"
#include "platform/ui/action_sheet.h"
#include "platform/files.h"
#include "tests/platform/ui/manual_animation_clock.h"

namespace {

void keepPicture(QWidget* w, const char* name) {
  const std::string folder = std::string(VELMORA_BINARY_DIR) + "/screens";
  ASSERT_TRUE(platform::makeFolders(folder));
  EXPECT_TRUE(w->grab().save(QString::fromStdString(folder + "/" + name)));
}

void expectSameColor(const QColor& a, const QColor& b) {
  EXPECT_NEAR(a.redF(), b.redF(), 1e-3);
  EXPECT_NEAR(a.greenF(), b.greenF(), 1e-3);
  EXPECT_NEAR(a.blueF(), b.blueF(), 1e-3);
}

struct CountingDelegate : QDColorDisplayDelegate {
  int changes = 0;
  void colorChanged(WSColorDisplay*) override { ++changes; }
};

// A landscape window like the phone's, with one swatch in it.
class SwatchInWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(568, 320);
    swatch = new WSColorDisplay(QRect(400, 20, 94, 27), &window);
    swatch->setDelegate(&delegate);
    swatch->setColorWith(ColorHelper::colorFromString("0.0, 0.0, 0.0"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  void step(int ms) {
    QCoreApplication::processEvents();
    clock.advance(ms);
    QCoreApplication::processEvents();
  }
  // The sheet shown now, or null (a dismissed one hides at once and is
  // deleted later).
  ActionSheet* shownSheet() {
    for (ActionSheet* s : window.findChildren<ActionSheet*>())
      if (s->isVisible()) return s;
    return nullptr;
  }
  ActionSheet* openSheet() {
    QTest::mouseClick(swatch, Qt::LeftButton);
    return shownSheet();
  }

  ManualAnimationClock clock;
  QWidget window;
  WSColorDisplay* swatch = nullptr;
  CountingDelegate delegate;
};

TEST(Palette, EverySwatchStartsWithTheEightColoursUnset) {
  WSColorDisplay s(QRect(0, 0, 94, 27));
  const char* names[] = {"White", "Red", "Orange", "Yellow", "Green", "Cyan", "Blue", "Purple"};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(s.paletteName(i), names[i]);
  // "Orange" holds the colour it is given as, pink and all.
  EXPECT_EQ(ColorHelper::stringFromColor(s.paletteColor(2)), "1.000, 0.500, 1.000");
  EXPECT_EQ(s.nItems(), 0);
  EXPECT_EQ(s.getColor(), QColor(Qt::black));  // r, g, b start at 0
  EXPECT_EQ(s.getLegend(), "Touch to pick a color");

  s.setItemName(8, "Ninth");  // outside 0..7: ignored
  s.setItemColor(-1, Qt::red);
  EXPECT_EQ(s.nItems(), 0);
  s.setItemNameColorStr(4, "Lime", "0.5, 1.0, 0.0");
  EXPECT_EQ(s.nItems(), 4);
  s.setItemName(6, "Six");  // a name without a colour
  EXPECT_EQ(s.nItems(), 4);
}

TEST_F(SwatchInWindow, TheListOffersTheSchemasNamesOrAllEight) {
  for (int i = 0; i <= 4; ++i) swatch->setItemNameColorStr(i, QString("C%1").arg(i), "0.1, 0.2, 0.3");
  ActionSheet* sheet = openSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->numberOfButtons(), 5);
  keepPicture(&window, "color-list-picker.png");
  QTest::mouseClick(sheet->button(4), Qt::LeftButton);
  QCoreApplication::processEvents();

  WSColorDisplay fresh(QRect(0, 0, 94, 27), &window);
  fresh.setItemNameColorStr(0, "Mine", "0.2, 0.2, 0.2");
  QTest::mouseClick(&fresh, Qt::LeftButton);
  ActionSheet* all = shownSheet();
  ASSERT_NE(all, nullptr);
  ASSERT_EQ(all->numberOfButtons(), 8);
  EXPECT_EQ(all->button(0)->text(), "Mine");
  EXPECT_EQ(all->button(7)->text(), "Purple");
}

TEST_F(SwatchInWindow, AListChoiceSetsThatColourAndACancelKeepsTheOldOne) {
  ActionSheet* sheet = openSheet();
  ASSERT_NE(sheet, nullptr);
  QTest::mouseClick(sheet->button(1), Qt::LeftButton);  // "Red"
  expectSameColor(swatch->getColor(), Qt::red);
  EXPECT_EQ(delegate.changes, 1);
  EXPECT_EQ(shownSheet(), nullptr);  // gone

  // A tap beside the sheet cancels it: no colour, no report.
  sheet = openSheet();
  ASSERT_NE(sheet, nullptr);
  QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(5, 5));
  expectSameColor(swatch->getColor(), Qt::red);
  EXPECT_EQ(delegate.changes, 1);
  // Any index outside the palette is a cancel too, never cyan.
  swatch->actionSheetDidDismissWithButtonIndex(8);
  swatch->actionSheetDidDismissWithButtonIndex(-1);
  expectSameColor(swatch->getColor(), Qt::red);
  EXPECT_EQ(delegate.changes, 1);
}

TEST_F(SwatchInWindow, TheOneColumnGridReportsTheTappedBoxAndSlidesAway) {
  swatch->setPickerType(WSColorDisplay::Color1Column);
  QTest::mouseClick(swatch, Qt::LeftButton);
  ColorBoxPicker* grid = swatch->boxPicker();
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->geometry(), QRect(320, 0, 568, 320));  // 320 points to the right
  step(300);
  EXPECT_EQ(grid->geometry(), QRect(0, 0, 568, 320));
  ASSERT_EQ(grid->boxes().size(), 8u);
  // Eight rows 28 high (230 points shared, the rest dropped) 10 apart.
  const int rowTops[] = {10, 48, 86, 124, 162, 200, 238, 276};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(grid->boxes()[i]->geometry(), QRect(10, rowTops[i], 548, 28));
    expectSameColor(grid->boxes()[i]->getColor(), swatch->paletteColor(i));
  }
  keepPicture(&window, "color-grid-picker.png");

  QTest::mouseClick(grid->boxes()[6], Qt::LeftButton);  // "Blue"
  expectSameColor(swatch->getColor(), Qt::blue);
  EXPECT_EQ(delegate.changes, 1);
  step(0);
  step(300);
  EXPECT_EQ(grid->parentWidget(), nullptr);  // out of the window
}

TEST(ColorBoxPicker, TwoColumnsOfFourRowsCentredIn430Points) {
  ColorBoxPicker grid(2, QSize(320, 480));
  // Boxes 145 wide with 10-point margins and gap; 430 points of rows start
  // 25 down.
  const QRect expected[] = {{10, 25, 145, 100},  {165, 25, 145, 100},  {10, 135, 145, 100},
                            {165, 135, 145, 100}, {10, 245, 145, 100}, {165, 245, 145, 100},
                            {10, 355, 145, 100}, {165, 355, 145, 100}};
  ASSERT_EQ(grid.boxes().size(), 8u);
  for (size_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(grid.boxes()[i]->geometry(), expected[i]);
  }
  for (WSColorDisplay* box : grid.boxes())
    EXPECT_EQ(box->getTouchBehavior(), WSColorDisplay::ReportTap);
}

TEST(ColorBoxPicker, HandedNoColoursItOffersThePalette) {
  ManualAnimationClock clock;
  QWidget window;
  window.resize(568, 320);
  window.show();
  struct Recorder : ColorBoxPickerDelegate {
    int reports = 0;
    void userSelectedInPicker(ColorBoxPicker*, const QColor&) override { ++reports; }
  } recorder;
  ColorBoxPicker grid(1, window.size());
  grid.setDelegate(&recorder);
  grid.setColorArray({}, 0);
  grid.addViewAndTransitionIn(&window);
  EXPECT_EQ(recorder.reports, 0);  // no cyan report at once
  EXPECT_TRUE(grid.isVisible());
  WSColorDisplay palette(QRect(0, 0, 1, 1));
  for (int i = 0; i < 8; ++i) expectSameColor(grid.boxes()[i]->getColor(), palette.paletteColor(i));
  grid.setParent(nullptr);
}

TEST(ColorTouchPicker, HueAcrossWhiteToFullToBlackDown) {
  const struct {
    float x, y;
    QColor expected;
  } cases[] = {
      {0.0f, 0.0f, QColor::fromRgbF(1, 1, 1)},      // top edge: white
      {0.0f, 0.5f, QColor::fromRgbF(1, 0, 0)},      // middle row: full colour
      {0.0f, 1.0f, QColor::fromRgbF(0, 0, 0)},      // bottom edge: black
      {1.0f, 0.5f, QColor::fromRgbF(1, 0, 0)},      // right edge: the same red
      {1.0f / 3, 0.5f, QColor::fromRgbF(0, 1, 0)},
      {0.5f, 0.25f, QColor::fromRgbF(0.5, 1, 1)},   // half saturation, full brightness
      {0.5f, 0.75f, QColor::fromRgbF(0, 0.5, 0.5)}, // full saturation, half brightness
      {2.0f, -1.0f, QColor::fromRgbF(1, 1, 1)},     // outside: taken to the edges
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    const QColor got = ColorTouchPicker::colorHueFromX(c.x, c.y);
    expectSameColor(got, c.expected);
    EXPECT_DOUBLE_EQ(got.alphaF(), 1.0);
  }
}

TEST_F(SwatchInWindow, TheTouchPickerFollowsTheFingerAndReportsAtTheLift) {
  swatch->setPickerType(WSColorDisplay::Touch);
  swatch->setLegend("Touch the colour of the frame");
  QTest::mouseClick(swatch, Qt::LeftButton);
  ColorTouchPicker* picker = swatch->touchPicker();
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->legendLabel()->text(), "Touch the colour of the frame");
  EXPECT_EQ(picker->background(), QColor(Qt::black));
  step(300);
  keepPicture(&window, "color-touch-picker.png");

  // Down at the top left (nearly white), moved along the middle row (a point is
  // taken whole), lifted there.
  QTest::mousePress(picker, Qt::LeftButton, {}, QPoint(1, 1));  // (0, 0) would mean the centre
  expectSameColor(picker->background(), ColorTouchPicker::colorHueFromX(1.0f / 568, 1.0f / 320));
  EXPECT_GT(picker->background().lightnessF(), 0.99);  // nearly white
  QMouseEvent move(QEvent::MouseMove, QPointF(189.9, 160.7), QPointF(),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(picker, &move);
  const QColor underFinger = ColorTouchPicker::colorHueFromX(189.0f / 568, 0.5f);
  expectSameColor(picker->background(), underFinger);
  QTest::mouseRelease(picker, Qt::LeftButton, {}, QPoint(189, 160));
  EXPECT_EQ(delegate.changes, 0);  // the report is queued after the lift
  step(0);
  EXPECT_EQ(delegate.changes, 1);
  expectSameColor(swatch->getColor(), underFinger);
  step(300);
  EXPECT_EQ(picker->parentWidget(), nullptr);
}

TEST_F(SwatchInWindow, TheBevelSinksWhilePressed) {
  swatch->setColorWith(Qt::blue);
  auto leftEdge = [&] { return swatch->grab().toImage().pixelColor(1, 13).red(); };
  EXPECT_GT(leftEdge(), 150);  // light edge: raised
  QTest::mousePress(swatch, Qt::LeftButton);
  EXPECT_TRUE(swatch->isPressed());
  EXPECT_LT(leftEdge(), 100);  // dark edge: sunk
  QTest::mouseRelease(swatch, Qt::LeftButton, {}, QPoint(-50, -50));  // lifted outside: no tap
  EXPECT_FALSE(swatch->isPressed());
  EXPECT_EQ(shownSheet(), nullptr);
}

}  // namespace
