// The speed-units dialog: the slider's arithmetic in both units, what it
// shows for what is stored, and what it writes when the user changes it.

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "platform/ui/float_slider.h"
#include "app/screens/menu/indications_dilaog_view_conreolller.h"
#include "platform/ui/segmented_control.h"
#include "tests/app/screens/companion_test_support.h"

namespace {

using Dialog = IndicationsDilaogViewConreolller;

TEST(SpeedThreshold, SliderPositionToThresholdInBothUnits) {
  const struct {
    float x;
    int kmh, mph;
  } cases[] = {{0.0f, 80, 50},    {1.0f, 140, 90},  {0.5f, 110, 70}, {0.25f, 95, 60},
               {0.999f, 139, 89}, {0.333f, 99, 63}, {0.02f, 81, 50}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(Dialog::thresholdForPosition(c.x, true), c.kmh);
    EXPECT_EQ(Dialog::thresholdForPosition(c.x, false), c.mph);
  }
}

TEST(SpeedThreshold, StoredThresholdToSliderPositionHeldToTheRange) {
  const struct {
    int threshold;
    bool kmh;
    float x;
  } cases[] = {{110, true, 0.5f},         {70, false, 0.5f},
               {80, true, 0.0f},          {140, true, 1.0f},
               {200, true, 1.0f},         {0, true, 0.0f},
               {-30, false, 0.0f},        {95, true, 0.25f},
               {2147483647, false, 1.0f}, {-2147483647 - 1, true, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.threshold);
    EXPECT_FLOAT_EQ(Dialog::positionForThreshold(c.threshold, c.kmh), c.x);
  }
}

class SpeedUnitsDialog : public CompanionTest {
 protected:
  Dialog& open(const VirtualScreen& vs = VirtualScreen::tall()) {
    dialog = std::make_unique<Dialog>(services, vs);
    dialog->loadViewIfNeeded();
    dialog->show();
    return *dialog;
  }
  FloatSlider* slider() const { return dialog->findChild<FloatSlider*>("speedingSlider"); }
  SegmentedControl* units() const { return dialog->findChild<SegmentedControl*>("unitsSegment"); }
  QString label() const { return dialog->findChild<QLabel*>("speedingLabel")->text(); }
  std::string stored(const char* key) const {
    return defaults.stringForKey(key).value_or("(none)");
  }
  void TearDown() override {
    dialog.reset();
    CompanionTest::TearDown();
  }
  std::unique_ptr<Dialog> dialog;
};

TEST_F(SpeedUnitsDialog, ShowsWhatIsStoredWithoutWritingAnything) {
  const struct {
    const char* units;  // null: missing
    const char* value;
    float x;
    int segment;
    const char* label;
  } cases[] = {
      {"KmH", "110", 0.5f, 0, "110"}, {"MpH", "70", 0.5f, 1, "70"},
      {nullptr, "70", 0.5f, 1, "70"},  // no units stored: mph
      {"kmh", "110", 1.0f, 1, "110"},  // only exactly "KmH" is km/h
      {"KmH", "200", 1.0f, 0, "200"},  // shown as stored until the slider moves
      {"KmH", nullptr, 0.0f, 0, "0"}, {"KmH", "abc", 0.0f, 0, "0"},
      {"MpH", "20", 0.0f, 1, "20"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.units ? c.units : "(none)") + " " + (c.value ? c.value : "(none)"));
    defaults.removeObject("DrivingSpeed");
    defaults.removeObject("SpeedAlertValue");
    if (c.units) defaults.setString("DrivingSpeed", c.units);
    if (c.value) defaults.setString("SpeedAlertValue", c.value);
    open();
    EXPECT_FLOAT_EQ(slider()->value(), c.x);
    EXPECT_EQ(units()->selectedSegmentIndex(), c.segment);
    EXPECT_EQ(label().toStdString(), c.label);
    // Opening and leaving writes nothing.
    EXPECT_EQ(stored("DrivingSpeed"), c.units ? c.units : "(none)");
    EXPECT_EQ(stored("SpeedAlertValue"), c.value ? c.value : "(none)");
    EXPECT_EQ(stored("DrivingSpeedG"), "(none)");
  }
}

TEST_F(SpeedUnitsDialog, ChangingUnitsKeepsTheSliderWhereItIs) {
  defaults.setString("DrivingSpeed", "KmH");
  defaults.setString("SpeedAlertValue", "95");
  open();
  EXPECT_FLOAT_EQ(slider()->value(), 0.25f);
  QTest::mouseClick(units()->segment(1), Qt::LeftButton);
  EXPECT_EQ(stored("DrivingSpeed"), "MpH");
  EXPECT_EQ(stored("DrivingSpeedG"), "0");
  EXPECT_EQ(stored("SpeedAlertValue"), "60");
  EXPECT_EQ(label(), "60");
  EXPECT_FALSE(dialog->bIsKmh);

  QTest::mouseClick(units()->segment(0), Qt::LeftButton);
  EXPECT_EQ(stored("DrivingSpeed"), "KmH");
  EXPECT_EQ(stored("DrivingSpeedG"), "1");
  EXPECT_EQ(stored("SpeedAlertValue"), "95");
  EXPECT_TRUE(dialog->bIsKmh);
}

// The choices are on disk as soon as they are made, so an app that quits
// before anything else saves the settings keeps them.
TEST_F(SpeedUnitsDialog, TheChoicesReachTheSettingsFileAtOnce) {
  defaults.setString("DrivingSpeed", "KmH");
  defaults.setString("SpeedAlertValue", "95");
  open();
  QTest::mouseClick(units()->segment(1), Qt::LeftButton);
  const platform::SettingsStore onDisk(dir.file("settings.plist"));
  EXPECT_EQ(onDisk.stringForKey("DrivingSpeed"), "MpH");
  EXPECT_EQ(onDisk.stringForKey("DrivingSpeedG"), "0");
  EXPECT_EQ(onDisk.stringForKey("SpeedAlertValue"), "60");
}

TEST_F(SpeedUnitsDialog, MovingTheSliderWritesTheThresholdInTheChosenUnits) {
  defaults.setString("DrivingSpeed", "KmH");
  defaults.setString("SpeedAlertValue", "200");
  open();
  EXPECT_EQ(label(), "200");
  // The keys move the handle to its ends.
  const struct {
    int key;
    const char* value;
  } moves[] = {{Qt::Key_Home, "80"}, {Qt::Key_End, "140"}};
  for (const auto& m : moves) {
    QTest::keyClick(slider(), static_cast<Qt::Key>(m.key));
    EXPECT_EQ(stored("SpeedAlertValue"), m.value);
    EXPECT_EQ(label().toStdString(), m.value);
  }
  QTest::mouseClick(units()->segment(1), Qt::LeftButton);
  EXPECT_EQ(stored("SpeedAlertValue"), "90");
  QTest::keyClick(slider(), Qt::Key_Home);
  EXPECT_EQ(stored("SpeedAlertValue"), "50");
  EXPECT_EQ(stored("DrivingSpeed"), "MpH");
}

}  // namespace
