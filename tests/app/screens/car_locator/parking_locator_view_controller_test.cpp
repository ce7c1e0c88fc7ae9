// The car locator: the distance to the parked car against known values, the
// stored spot and the user's fixes on the map, storing a new spot, the
// notices, and the content turning with the device.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <memory>

#include "platform/ui/alert_view.h"
#include "app/screens/app_delegate.h"
#include "platform/ui/navigation_bar.h"
#include "app/screens/car_locator/parking_locator_view_controller.h"
#include "app/screens/car_locator/parking_spot.h"
#include "app/screens/car_locator/plain_map_view.h"
#include "tests/app/screens/phone_test_support.h"
#include "tests/platform/ui/manual_animation_clock.h"

namespace {

using L = ParkingLocatorViewController;

TEST(CarLocatorDistance, HaversineAgainstKnownValues) {
  // A thousandth of a degree north at 32 N, and one degree of longitude on
  // the equator, on the 6378.137 km sphere.
  EXPECT_NEAR(L::haversineMetres(32.000, 34.000, 32.001, 34.000), 111.32, 0.005);
  EXPECT_NEAR(L::haversineMetres(0, 1, 0, 2), 111319.5, 0.5);
  EXPECT_EQ(L::haversineMetres(51.5, -0.12, 51.5, -0.12), 0.0);
  // Either way round.
  EXPECT_DOUBLE_EQ(L::haversineMetres(48.85, 2.35, 40.71, -74.0),
                   L::haversineMetres(40.71, -74.0, 48.85, 2.35));
  EXPECT_NEAR(L::toRadians(180), 3.1415926, 1e-12);
}

TEST(CarLocatorDistance, ShownInTheUsersUnits) {
  const struct {
    double metres;
    const char* units;
    const char* text;
  } cases[] = {
      {999.4, "KmH", "1000m"},  // the next whole metre, the switch on the raw distance
      {1000, "KmH", "1.0km"},
      {1250.2, "KmH", "1.3km"},
      {111.32, "KmH", "112m"},
      {111319.5, "KmH", "111.3km"},
      {0, "KmH", "0m"},
      {609, "MpH", "1997ft"},
      {610, "MpH", "0.4mi"},
      {1609, "MpH", "1.0mi"},
      {111.32, "MpH", "365ft"},
      {0, "", "0ft"},  // no units setting: feet and miles
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.metres) + " " + c.units);
    EXPECT_EQ(L::distanceText(c.metres, c.units).toStdString(), c.text);
  }
}

class LocatorCloses : public ParkingLocatorViewControllerDelegate {
 public:
  void parkingLocatorViewController(ParkingLocatorViewController* l) override { closed.push_back(l); }
  std::vector<ParkingLocatorViewController*> closed;
};

class CarLocator : public PhoneScreenTest {
 protected:
  void SetUp() override {
    PhoneScreenTest::SetUp();
    location.startUpdates();
  }
  std::unique_ptr<L> open() {
    auto l = std::make_unique<L>(services(), VirtualScreen::tall());
    l->resize(568, 320);
    l->setDelegate(&closes);
    l->loadViewIfNeeded();
    l->show();
    QCoreApplication::processEvents();
    return l;
  }
  void fix(double latitude, double longitude, int64_t micros) {
    platform::LocationFix f;
    f.hasCoordinate = true;
    f.latitude = latitude;
    f.longitude = longitude;
    f.timeMicros = micros;
    location.push(f);
  }
  // Waits for the screen to take up the newest fix.
  bool seen(L* l, double latitude, double longitude) {
    return spinUntil([&] {
      return l->userLocation().latitude == latitude && l->userLocation().longitude == longitude;
    });
  }
  QString distance(L* l) const { return l->distanceUpdateLabel->text(); }
  // What the bottom bar says in place of a distance ("" while it shows one,
  // with its caption).
  static std::string note(L* l) {
    EXPECT_EQ(l->distanceNoteLabel->isHidden(), l->distanceNoteLabel->text().isEmpty());
    EXPECT_EQ(l->distanceLabel->isHidden(), !l->distanceNoteLabel->text().isEmpty());
    EXPECT_EQ(l->distanceUpdateLabel->isHidden(), !l->distanceNoteLabel->text().isEmpty());
    return l->distanceNoteLabel->text().toStdString();
  }
  AlertView* alert(L* l) const { return l->alertView.data(); }

  LocatorCloses closes;
  ManualAnimationClock clock;
};

TEST_F(CarLocator, TheFirstPollAfterAnUnloadTouchesNoMap) {
  fix(32.08, 34.78, 1000);
  auto l = std::make_unique<L>(services(), VirtualScreen::tall());
  l->resize(568, 320);
  l->loadViewIfNeeded();  // queues the first look at the location
  l->dropView();
  QCoreApplication::processEvents();  // the queued look runs without a map
  l->loadViewIfNeeded();
  EXPECT_TRUE(seen(l.get(), 32.08, 34.78));
}

TEST_F(CarLocator, WithoutASpotOrAFix) {
  auto l = open();
  EXPECT_TRUE(app->bDontShowOrientationAlert);
  EXPECT_EQ(l->navigationToolbar->title(), "Car Locator");
  EXPECT_EQ(l->distanceLabel->text(), "Distance: ");
  EXPECT_FALSE(l->hasAnnotation);
  EXPECT_FALSE(l->mapView->parkingPin());
  // No distance to give: the bar says no spot is saved, never "0ft".
  EXPECT_EQ(distance(l.get()), "");
  EXPECT_EQ(note(l.get()), "No parking spot saved");
  EXPECT_FALSE(l->bLocationLoaded);
  ASSERT_TRUE(dynamic_cast<PlainMapView*>(l->mapView));  // no tile server set

  l->carButton->click();
  ASSERT_TRUE(alert(l.get()));
  EXPECT_EQ(alert(l.get())->title(), "Parking Spot");
  EXPECT_EQ(alert(l.get())->message(), "No parking spot has been set yet");
  EXPECT_EQ(alert(l.get())->buttonTitles(), QStringList{"Close"});
  alert(l.get())->button(0)->click();
  EXPECT_FALSE(alert(l.get()));

  l->parkButton->click();
  ASSERT_TRUE(alert(l.get()));
  EXPECT_EQ(alert(l.get())->message(), "Your current location has not been determined yet");
  alert(l.get())->button(0)->click();
  EXPECT_FALSE(platform::fileExists(dir.file("parking.dat")));
}

TEST_F(CarLocator, TheStoredSpotAndTheFixesGiveTheDistance) {
  defaults.setString("DrivingSpeed", "KmH");
  ASSERT_TRUE(writeParkingSpot(34.000, 32.000));
  auto l = open();
  ASSERT_TRUE(l->hasAnnotation);
  EXPECT_EQ(*l->mapView->parkingPin(), (GeoPoint{32.0, 34.0}));
  // No fix yet: no "0m" either.
  EXPECT_EQ(distance(l.get()), "");
  EXPECT_EQ(note(l.get()), "Waiting for your position");
  EXPECT_EQ(l->mapView->distanceText(), "");

  fix(32.001, 34.000, 1);
  ASSERT_TRUE(seen(l.get(), 32.001, 34.0));
  EXPECT_TRUE(l->bLocationLoaded);
  EXPECT_EQ(l->mapView->centre(), (GeoPoint{32.001, 34.0}));  // the first fix centres the map
  EXPECT_EQ(distance(l.get()), "112m");
  EXPECT_EQ(note(l.get()), "");
  EXPECT_EQ(l->mapView->distanceText(), "112m");
  keepPicture(l->picture(), "car-locator-plain");

  // Later fixes move the user, not the map.
  fix(32.0, 35.0, 2);
  ASSERT_TRUE(seen(l.get(), 32.0, 35.0));
  EXPECT_EQ(l->mapView->centre(), (GeoPoint{32.001, 34.0}));
  EXPECT_EQ(distance(l.get()), "94.4km");

  l->manButton->click();
  EXPECT_EQ(l->mapView->centre(), (GeoPoint{32.0, 35.0}));
  EXPECT_EQ(l->mapView->spanMetres(), 300.0);
  l->carButton->click();
  EXPECT_FALSE(alert(l.get()));
  EXPECT_EQ(l->mapView->centre(), (GeoPoint{32.0, 34.0}));
}

TEST_F(CarLocator, YesStoresTheCurrentPositionAsTheSpot) {
  defaults.setString("DrivingSpeed", "MpH");
  ASSERT_TRUE(writeParkingSpot(34.000, 32.000));
  auto l = open();
  fix(32.001, 34.000, 1);
  ASSERT_TRUE(seen(l.get(), 32.001, 34.0));
  EXPECT_EQ(distance(l.get()), "365ft");

  l->parkButton->click();
  ASSERT_TRUE(alert(l.get()));
  EXPECT_EQ(alert(l.get())->title(), "New parking spot");
  EXPECT_EQ(alert(l.get())->message(), "Would you like to save your current location?");
  EXPECT_EQ(alert(l.get())->buttonTitles(), (QStringList{"No", "Yes"}));
  keepPicture(l->picture(), "car-locator-question");
  alert(l.get())->button(0)->click();  // No
  EXPECT_TRUE(loggedLine("Parking was not saved"));
  EXPECT_EQ(fileText(dir.file("parking.dat")), "34.000000,32.000000");

  l->parkButton->click();
  alert(l.get())->button(1)->click();  // Yes
  EXPECT_TRUE(loggedLine("Parking spot was saved"));
  EXPECT_EQ(fileText(dir.file("parking.dat")), "34.000000,32.001000");
  EXPECT_EQ(*l->mapView->parkingPin(), (GeoPoint{32.001, 34.0}));
  EXPECT_EQ(distance(l.get()), "0ft");
  EXPECT_FALSE(alert(l.get()));
}

// The first spot: "No parking spot saved" until Yes stores one, then the
// distance to it.
TEST_F(CarLocator, TheFirstSpotSavedReplacesTheNoSpotNote) {
  auto l = open();
  fix(48.8584, 2.2945, 1);
  ASSERT_TRUE(seen(l.get(), 48.8584, 2.2945));
  EXPECT_EQ(note(l.get()), "No parking spot saved");
  keepPicture(l->picture(), "car-locator-no-spot");
  QTest::mouseClick(l->parkButton, Qt::LeftButton);
  ASSERT_TRUE(alert(l.get()));
  QTest::mouseClick(alert(l.get())->button(1), Qt::LeftButton);  // Yes
  EXPECT_TRUE(l->hasAnnotation);
  EXPECT_EQ(note(l.get()), "");
  EXPECT_EQ(distance(l.get()), "0ft");
  EXPECT_EQ(l->distanceLabel->text(), "Distance: ");
}

// The user went on after the map centred on the first fix (later fixes
// move the user, not the map): the spot saved there is shown whole, the
// map around it.
TEST_F(CarLocator, ANewSpotIsShownWholeWhereverTheUserWent) {
  auto l = open();
  fix(48.8584, 2.2945, 1);
  ASSERT_TRUE(seen(l.get(), 48.8584, 2.2945));
  fix(48.8614, 2.2945, 2);  // 330 m north: past the map's edge
  ASSERT_TRUE(seen(l.get(), 48.8614, 2.2945));
  EXPECT_EQ(l->mapView->centre(), (GeoPoint{48.8584, 2.2945}));
  QTest::mouseClick(l->parkButton, Qt::LeftButton);
  ASSERT_TRUE(alert(l.get()));
  QTest::mouseClick(alert(l.get())->button(1), Qt::LeftButton);  // Yes
  EXPECT_EQ(*l->mapView->parkingPin(), (GeoPoint{48.8614, 2.2945}));
  EXPECT_EQ(l->mapView->centre(), (GeoPoint{48.8614, 2.2945}));
  EXPECT_EQ(l->mapView->spanMetres(), 300.0);
  keepPicture(l->picture(), "car-locator-new-spot");
}

TEST_F(CarLocator, ASpotFileThatHoldsNoSpotPlacesNoPin) {
  dir.writeText("parking.dat", "not a spot");
  auto l = open();
  EXPECT_FALSE(l->hasAnnotation);
  EXPECT_EQ(l->parkingLatitude, 0.0);
  EXPECT_EQ(l->parkingLongitude, 0.0);
}

TEST_F(CarLocator, DoneReportsTheCloseAndLetsTheDrivingScreenWarnAgain) {
  auto l = open();
  l->doneButton->click();
  EXPECT_EQ(closes.closed, std::vector<L*>{l.get()});
  EXPECT_FALSE(app->bDontShowOrientationAlert);
}

TEST_F(CarLocator, EachOpeningCountsOnce) {
  auto drive = Statistics::NewInstance();
  open();
  open();
  EXPECT_EQ(events("CarLocator"), 2);
  EXPECT_EQ(drive->mGalleryActivations, 2);
}

TEST_F(CarLocator, TheContentTurnsWithTheDevice) {
  using O = platform::DeviceOrientation;
  const size_t listenersBefore = orientation.listenerCount();
  auto l = open();
  EXPECT_GT(orientation.listenerCount(), listenersBefore);
  EXPECT_EQ(l->contentRotation(), 0);
  orientation.turn(O::Portrait);
  EXPECT_EQ(l->contentRotation(), -90);
  clock.advance(200);
  // Laid out portrait-shaped, turned into the landscape window.
  EXPECT_EQ(l->navigationToolbar->width(), 320);
  EXPECT_EQ(l->toolBar->width(), 320);
  l->parkButton->click();
  ASSERT_TRUE(alert(l.get()));
  EXPECT_EQ(l->alertRotation(), -90);
  keepPicture(l->picture(), "car-locator-portrait");
  alert(l.get())->button(0)->click();

  for (O o : {O::PortraitUpsideDown, O::LandscapeHomeLeft, O::FaceUp, O::FaceDown, O::Unknown}) {
    orientation.turn(o);
    EXPECT_EQ(l->contentRotation(), -90);  // unchanged
  }
  orientation.turn(O::LandscapeHomeRight);
  EXPECT_EQ(l->contentRotation(), 0);
  clock.advance(200);
  EXPECT_DOUBLE_EQ(l->shownContentRotation(), 0.0);
  EXPECT_EQ(l->navigationToolbar->width(), 568);
  // Released: the device is no longer followed.
  l.reset();
  EXPECT_EQ(orientation.listenerCount(), listenersBefore);
  orientation.turn(O::Portrait);
}

TEST_F(CarLocator, TheContentAndAnOpenAlertTurnTogetherAtTheirOwnPace) {
  using O = platform::DeviceOrientation;
  auto l = open();
  l->parkButton->click();  // no fix yet: a notice stays on screen
  ASSERT_TRUE(alert(l.get()));
  orientation.turn(O::Portrait);
  // The content takes 0.2 s, the alert 0.1 s, both easing in and out; the
  // content changes its shape from 568x320 to 320x568 as it turns.
  const struct {
    int afterMs;
    double content;
    double alert;
    int barWidth;
  } steps[] = {
      {0, 0.0, 0.0, 568},
      {50, -11.25, -45.0, 537},
      {50, -45.0, -90.0, 444},
      {50, -78.75, -90.0, 351},
      {50, -90.0, -90.0, 320},
  };
  int at = 0;
  for (const auto& s : steps) {
    at += s.afterMs;
    SCOPED_TRACE(at);
    clock.advance(s.afterMs);
    EXPECT_NEAR(l->shownContentRotation(), s.content, 1e-9);
    EXPECT_NEAR(l->shownAlertRotation(), s.alert, 1e-9);
    EXPECT_EQ(l->navigationToolbar->width(), s.barWidth);
    // Turned about the screen's middle all the way.
    EXPECT_NEAR(l->shownContentFrame().center().x(), 284.0, 1e-6);
    EXPECT_NEAR(l->shownContentFrame().center().y(), 160.0, 1e-6);
    if (at == 100) keepPicture(l->picture(), "car-locator-mid-turn");
  }
  EXPECT_EQ(l->shownContentFrame().toAlignedRect(), QRect(0, 0, 568, 320));  // fills the screen
  // Turned again half-way back, the new turn starts from where the content
  // stands.
  orientation.turn(O::LandscapeHomeRight);
  clock.advance(100);
  EXPECT_NEAR(l->shownContentRotation(), -45.0, 1e-9);
  EXPECT_NEAR(l->shownAlertRotation(), 0.0, 1e-9);
  orientation.turn(O::Portrait);
  clock.advance(100);
  EXPECT_NEAR(l->shownContentRotation(), -67.5, 1e-9);
  clock.advance(100);
  EXPECT_NEAR(l->shownContentRotation(), -90.0, 1e-9);
  EXPECT_NEAR(l->shownAlertRotation(), -90.0, 1e-9);
}

TEST_F(CarLocator, AnAlertOpenedInPortraitComesTurnedAtOnce) {
  auto l = open();
  orientation.turn(platform::DeviceOrientation::Portrait);
  clock.advance(200);
  l->parkButton->click();
  ASSERT_TRUE(alert(l.get()));
  EXPECT_EQ(l->alertRotation(), -90);
  EXPECT_NEAR(l->shownAlertRotation(), -90.0, 1e-9);
}

}  // namespace
