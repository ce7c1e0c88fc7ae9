#include "app/screens/car_locator/parking_locator_view_controller.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <charconv>
#include <cmath>

#include "platform/ui/alert_view.h"
#include "app/screens/app_delegate.h"
#include "platform/ui/screen_layout.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/turned_content.h"
#include "app/screens/car_locator/parking_spot.h"
#include "app/telemetry/statistics.h"
#include "platform/log.h"
#include "platform/settings_store.h"

namespace {

constexpr double kPi = 3.1415926;  // as the distance has always been worked out
constexpr double kEarthRadiusKm = 6378.137;
constexpr double kRegionMetres = 300.0;
constexpr int kPortrait = -90;

QString oneDecimal(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
  return QString::fromLatin1(buf, static_cast<int>(r.ptr - buf));
}

// A whole number of a double, saturating instead of overflowing.
long long wholeOf(double v) {
  if (!std::isfinite(v)) return 0;
  if (v >= 9e18) return 9000000000000000000LL;
  if (v <= -9e18) return -9000000000000000000LL;
  return static_cast<long long>(v);
}

// The platform's default duration and curve of a view animation, which the
// content's turn takes; an alert on screen turns faster.
constexpr int kContentTurnMs = 200;
constexpr int kAlertTurnMs = 100;
constexpr QEasingCurve::Type kTurnCurve = QEasingCurve::InOutQuad;

}  // namespace

ParkingLocatorViewController::ParkingLocatorViewController(CompanionServices services,
                                                           const VirtualScreen& screen,
                                                           QWidget* parent)
    : ScreenController(screen, parent), mServices(std::move(services)) {
  setObjectName("ParkingLocatorViewController");
  mLocationPoll.setInterval(kLocationPollMs);
  connect(&mLocationPoll, &QTimer::timeout, this, &ParkingLocatorViewController::pollLocation);
}

ParkingLocatorViewController::~ParkingLocatorViewController() {
  mLocationPoll.stop();
  if (mServices.orientation && mOrientationListener)
    mServices.orientation->removeListener(mOrientationListener);
}

// ---- the distance ----

double ParkingLocatorViewController::toRadians(double degrees) { return degrees * kPi / 180.0; }

double ParkingLocatorViewController::haversineMetres(double lat1, double lon1, double lat2,
                                                     double lon2) {
  const double dLat = toRadians(lat2 - lat1);
  const double dLon = toRadians(lon2 - lon1);
  const double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
                   std::cos(toRadians(lat1)) * std::cos(toRadians(lat2)) * std::sin(dLon / 2) *
                       std::sin(dLon / 2);
  const double c = 2 * std::atan2(std::sqrt(a), std::sqrt(1 - a));
  return c * kEarthRadiusKm * 1000;
}

QString ParkingLocatorViewController::distanceText(double d, const QString& units) {
  if (!std::isfinite(d) || d < 0) d = 0;
  if (units == "KmH") {
    if (d < 1000) return QString("%1m").arg(wholeOf(std::ceil(d)));
    return oneDecimal(std::ceil(d) / 1000) + "km";
  }
  const double feet = d * 3.28;
  if (feet < 2000) return QString("%1ft").arg(wholeOf(feet));
  return oneDecimal(d / 1000 / 1.6) + "mi";
}

GeoPoint ParkingLocatorViewController::userLocation() const { return mUser.value_or(GeoPoint{}); }

double ParkingLocatorViewController::calcDistance() const {
  if (parkingLongitude == 0 && parkingLatitude == 0) return 0;
  const GeoPoint u = userLocation();
  if (u.latitude == 0 && u.longitude == 0) return 0;
  return haversineMetres(parkingLatitude, parkingLongitude, u.latitude, u.longitude);
}

void ParkingLocatorViewController::updateDistance() {
  if (!isViewLoaded()) return;
  // Without a spot, or before the first fix, there is no distance: a "0ft"
  // would say the car is here. The bar says what is missing instead.
  const QString note = !hasAnnotation ? kNoSpotText : !mUser ? kNoFixText : QString();
  const QString text = note.isEmpty() ? distanceText(calcDistance(), speedUnits) : QString();
  distanceUpdateLabel->setText(text);
  distanceNoteLabel->setText(note);
  distanceLabel->setVisible(note.isEmpty());
  distanceUpdateLabel->setVisible(note.isEmpty());
  distanceNoteLabel->setVisible(!note.isEmpty());
  if (mapView) mapView->setDistanceText(text);
}

// ---- set-up ----

void ParkingLocatorViewController::viewDidLoad() {
  const QSize full(screen().width, screen().height);
  const TurnStage stage = makeScreenTurnStage(this, full, "contentStage", false);
  mScene = stage.scene;
  mStage = stage.view;
  mContent = makeTurnContent(full, "carLocatorContent");
  loadLayout(mContent, "ParkingLocatorViewController",
             {{"changeMapType", [this] { changeMapType(); }}});
  navigationToolbar = outlet<NavigationBar>(mContent, "navigationToolbar");
  toolBar = outlet<QWidget>(mContent, "toolBar");
  mMapHost = outlet<QWidget>(mContent, "mapView");
  mContentItem = mScene->addWidget(mContent);
  // Standard and satellite differ only where a satellite tile server is set.
  outlet<QPushButton>(mContent, "mapTypeButton")
      ->setVisible(!mServices.settings().stringForKey("MapSatelliteTileServer").value_or("").empty());

  const platform::SettingsStore& defaults = mServices.settings();
  mapView = makeCarMapView(QString::fromStdString(defaults.stringForKey("MapTileServer").value_or("")),
                           QString::fromStdString(defaults.stringForKey("MapSatelliteTileServer").value_or("")),
                           QString::fromStdString(defaults.stringForKey("MapTileAttribution").value_or("")),
                           nullptr);
  if (mapView->canBeTransformed()) {
    auto* fill = new QVBoxLayout(mMapHost);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(mapView);
  } else {
    mapView->setParent(this);
  }
  const TurnStage alertStage = makeScreenTurnStage(this, full, "alertStage", true);
  mAlertScene = alertStage.scene;
  mAlertStage = alertStage.view;
  mAlertStage->hide();

  // The driving screen keeps quiet about the orientation meanwhile.
  if (AppDelegate* app = mServices.appDelegate()) app->bDontShowOrientationAlert = true;
  // The map shows the user's location; none has come yet.
  bLocationLoaded = false;
  fillToolbar();
  doneButton = NavigationBar::makeButton("Done", QString(), navigationToolbar);
  parkButton = NavigationBar::makeButton(QString(), "iP_CL_park_icon_toolbar.png", navigationToolbar);
  parkButton->setObjectName("newParkingSpotButton");
  connect(doneButton, &QPushButton::clicked, this, &ParkingLocatorViewController::closeDialog);
  connect(parkButton, &QPushButton::clicked, this, &ParkingLocatorViewController::newParkingSpot);
  navigationToolbar->setItem("Car Locator", {doneButton}, {parkButton});
  // The stored spot, if any, gets its pin.
  if (readParking()) setParkingSpotOnMap();
  // The region around where the user is (nowhere yet), then its centre.
  mapView->setRegion(userLocation(), kRegionMetres, true);
  mapView->setCenter(userLocation());
  // The content follows the device's turns.
  if (mServices.orientation && !mOrientationListener)  // once, even when the view is built again
    mOrientationListener = mServices.orientation->addListener(
        [this](platform::DeviceOrientation) { orientationChanged(); });
  // The distance is given in the driving screen's units.
  speedUnits = QString::fromStdString(defaults.stringForKey("DrivingSpeed").value_or(""));
  alertView = nullptr;
  orientationChanged();
  // The opening is counted once for usage and in the drive record.
  mServices.trackEvent("CarLocator");
  countInDriveRecord(&Statistics::mGalleryActivations);

  updateDistance();
  mLocationPoll.start();
  QTimer::singleShot(0, this, &ParkingLocatorViewController::pollLocation);
}

void ParkingLocatorViewController::fillToolbar() {
  for (QObject* o : toolBar->children())
    if (auto* w = qobject_cast<QWidget*>(o)) w->deleteLater();
  delete toolBar->layout();
  auto* row = new QHBoxLayout(toolBar);
  // Tight enough for the 320 points of the portrait content.
  row->setContentsMargins(2, 0, 2, 0);
  row->setSpacing(0);
  manButton = new QPushButton(toolBar);
  manButton->setObjectName("zoomInButton");
  setButtonImage(manButton, "CL_man_icon.png");
  manButton->setFixedSize(36, 32);
  carButton = new QPushButton(toolBar);
  carButton->setObjectName("gotoParkingButton");
  setButtonImage(carButton, "CL_car_icon.png");
  carButton->setFixedSize(36, 32);
  connect(manButton, &QPushButton::clicked, this, &ParkingLocatorViewController::zoomIn);
  connect(carButton, &QPushButton::clicked, this, &ParkingLocatorViewController::gotoParking);
  distanceLabel = new QLabel("Distance: ", toolBar);
  distanceLabel->setObjectName("distanceLabel");
  distanceLabel->setFixedSize(140, 26);
  QFont plain;
  plain.setFamilies({"HelveticaNeue", "Helvetica Neue", "Liberation Sans", "DejaVu Sans"});
  plain.setPixelSize(21);
  distanceLabel->setFont(plain);
  distanceLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  distanceLabel->setStyleSheet("background: transparent; color: white;");
  distanceUpdateLabel = new QLabel(toolBar);
  distanceUpdateLabel->setObjectName("distanceUpdateLabel");
  distanceUpdateLabel->setFixedSize(100, 26);
  QFont bold = plain;
  bold.setFamilies({"HelveticaNeue-Bold", "Helvetica Neue", "Liberation Sans", "DejaVu Sans"});
  bold.setBold(true);
  distanceUpdateLabel->setFont(bold);
  distanceUpdateLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  distanceUpdateLabel->setStyleSheet("background: transparent; color: rgb(236, 219, 1);");
  // In place of the two while there is no distance to give.
  distanceNoteLabel = new QLabel(toolBar);
  distanceNoteLabel->setObjectName("distanceNoteLabel");
  QFont note = plain;
  note.setPixelSize(17);
  distanceNoteLabel->setFont(note);
  distanceNoteLabel->setAlignment(Qt::AlignCenter);
  distanceNoteLabel->setStyleSheet("background: transparent; color: rgb(236, 219, 1);");
  distanceNoteLabel->hide();
  row->addWidget(manButton);
  row->addSpacing(2);
  row->addWidget(carButton);
  row->addStretch(1);
  row->addWidget(distanceLabel);
  row->addWidget(distanceUpdateLabel);
  row->addWidget(distanceNoteLabel);
  row->addStretch(1);
}

void ParkingLocatorViewController::viewDidUnload() {
  mLocationPoll.stop();
  hasAnnotation = false;
  if (mapView && !mapView->canBeTransformed()) delete mapView;  // a subview of its own otherwise
  mapView = nullptr;
  alertView = nullptr;
  mAlertItem = nullptr;
  mStage = nullptr;
  mAlertStage = nullptr;
  mContentItem = nullptr;
  delete mScene;  // the content, its bars and the map inside
  delete mAlertScene;
  mScene = nullptr;
  mAlertScene = nullptr;
}

void ParkingLocatorViewController::resizeEvent(QResizeEvent* e) {
  ScreenController::resizeEvent(e);
  if (mStage) placeContent();
}

// ---- the user's location ----

void ParkingLocatorViewController::pollLocation() {
  // A poll queued when the view loaded may run after it was unloaded.
  if (!mapView) return;
  platform::LocationFix fix;
  if (!mServices.location || !mServices.location->lastFix(fix) || !fix.hasCoordinate) return;
  const GeoPoint where{fix.latitude, fix.longitude};
  if (fix.timeMicros == mLastFixTime && mUser && *mUser == where) return;
  mLastFixTime = fix.timeMicros;
  mapViewDidUpdateUserLocation(where);
}

void ParkingLocatorViewController::mapViewDidUpdateUserLocation(const GeoPoint& where) {
  mUser = where;
  mapView->setUserLocation(where);
  if (!bLocationLoaded) {
    mapView->setCenter(where);
    bLocationLoaded = true;
  }
  updateDistance();
}

// ---- the spot ----

bool ParkingLocatorViewController::readParking() {
  const std::optional<ParkingSpot> spot = readParkingSpot();
  if (!spot) return false;
  parkingLongitude = spot->longitude;
  parkingLatitude = spot->latitude;
  return true;
}

bool ParkingLocatorViewController::saveParking() {
  const GeoPoint u = userLocation();
  // The file first: the pin moves only to a spot that was stored.
  if (!writeParkingSpot(u.longitude, u.latitude)) return false;
  parkingLatitude = u.latitude;
  parkingLongitude = u.longitude;
  setParkingSpotOnMap();
  // Later fixes move the user, not the map: the user, and so the new pin,
  // may stand at the map's edge or past it. The map shows them whole.
  mapView->setRegion(GeoPoint{parkingLatitude, parkingLongitude}, kRegionMetres, true);
  updateDistance();
  return true;
}

void ParkingLocatorViewController::setParkingSpotOnMap() {
  mapView->setParkingPin(GeoPoint{parkingLatitude, parkingLongitude});
  hasAnnotation = true;
}

// ---- actions ----

void ParkingLocatorViewController::zoomIn() { mapView->setRegion(userLocation(), kRegionMetres, true); }

void ParkingLocatorViewController::gotoParking() {
  if (!hasAnnotation) {
    showAlert("Parking Spot", "No parking spot has been set yet", "Close", {});
    return;
  }
  mapView->setRegion(GeoPoint{parkingLatitude, parkingLongitude}, kRegionMetres, true);
}

void ParkingLocatorViewController::newParkingSpot() {
  if (bLocationLoaded)
    showAlert("New parking spot", "Would you like to save your current location?", "No", {"Yes"});
  else
    showAlert("New parking spot", "Your current location has not been determined yet", "Close", {});
}

void ParkingLocatorViewController::changeMapType() {
  mapView->setMapType(mapView->mapType() == MapType::Standard ? MapType::Satellite
                                                              : MapType::Standard);
}

void ParkingLocatorViewController::closeDialog() {
  if (AppDelegate* app = mServices.appDelegate()) app->bDontShowOrientationAlert = false;
  if (delegate) delegate->parkingLocatorViewController(this);
}

// ---- alerts ----

void ParkingLocatorViewController::showAlert(const QString& title, const QString& message,
                                             const QString& cancel, const QStringList& others) {
  if (mAlertItem) mAlertItem->deleteLater();
  auto* a = new AlertView(title, message, cancel, others);
  alertView = a;
  mAlertItem = mAlertScene->addWidget(a);
  connect(a, &AlertView::clickedButton, this, &ParkingLocatorViewController::alertViewClickedButtonAtIndex);
  // Shown the way the content stands; it turns with the device from then on.
  mAlertRotation = turnFor(currentOrientation(), mContentRotation);
  placeAlert();
  mAlertStage->show();
  mAlertStage->raise();
}

void ParkingLocatorViewController::alertViewClickedButtonAtIndex(int, const QString& title) {
  if (title == "Yes") {
    if (saveParking())
      platform::logLine("Parking spot was saved");
    else
      platform::logLine("Parking spot could not be saved");
  } else {
    platform::logLine("Parking was not saved");
  }
  alertView = nullptr;
  if (mAlertItem) mAlertItem->deleteLater();
  mAlertItem = nullptr;
  mAlertStage->hide();
}

// ---- following the device ----

void ParkingLocatorViewController::orientationChanged() {
  platform::logDebug("Orienation change");
  if (!isViewLoaded()) return;
  const int turn = turnFor(currentOrientation(), mContentRotation);
  if (turn != mContentRotation || !isVisible()) {
    mContentRotation = turn;
    // Not on screen yet: the content takes its place at once.
    if (isVisible() && mContentItem) {
      ViewAnimation a;
      a.durationMs = kContentTurnMs;
      a.curve = kTurnCurve;
      a.allowInteraction = true;
      hideWebMapWhileTurning();
      animateTurn(mContentItem, mContent, QSize(screen().width, screen().height), mContentRotation, a,
                  [this] { placeWebMapWhenTurned(); });
    } else {
      placeContent();
    }
  }
  changeAlertOrientation();
}

void ParkingLocatorViewController::changeAlertOrientation() {
  if (!alertView || !mAlertItem) return;
  const int turn = turnFor(currentOrientation(), mAlertRotation);
  if (turn == mAlertRotation) return;
  mAlertRotation = turn;
  ViewAnimation a;
  a.durationMs = kAlertTurnMs;
  a.curve = kTurnCurve;
  a.allowInteraction = true;
  animateTurn(mAlertItem, alertView, QSize(screen().width, screen().height), mAlertRotation, a, {});
}

platform::DeviceOrientation ParkingLocatorViewController::currentOrientation() const {
  return mServices.orientation ? mServices.orientation->orientation()
                               : platform::DeviceOrientation::LandscapeHomeRight;
}

int ParkingLocatorViewController::turnFor(platform::DeviceOrientation o, int current) {
  // Held any other way (upside down, flat, home button on the left) the
  // content stays as it is.
  if (o == platform::DeviceOrientation::Portrait) return kPortrait;
  if (o == platform::DeviceOrientation::LandscapeHomeRight) return 0;
  return current;
}

double ParkingLocatorViewController::shownContentRotation() const {
  return mContentItem ? mContentItem->rotation() : 0.0;
}

QRectF ParkingLocatorViewController::shownContentFrame() const {
  return mContentItem ? mContentItem->sceneBoundingRect() : QRectF();
}

double ParkingLocatorViewController::shownAlertRotation() const {
  return mAlertItem ? mAlertItem->rotation() : 0.0;
}

void ParkingLocatorViewController::placeContent() {
  if (!mContentItem) return;
  placeTurned(mContentItem, mContent, QSize(screen().width, screen().height), mContentRotation);
  placeWebMap();
}

void ParkingLocatorViewController::placeAlert() {
  if (mAlertItem && alertView)
    placeTurned(mAlertItem, alertView, QSize(screen().width, screen().height), mAlertRotation);
}

void ParkingLocatorViewController::hideWebMapWhileTurning() {
  // A web map is a window of its own over the stage and cannot turn with
  // the content: it steps aside during the turn and comes back at its end.
  if (mapView && !mapView->canBeTransformed()) mapView->hide();
}

void ParkingLocatorViewController::placeWebMapWhenTurned() {
  if (mContentItem && mContentItem->rotation() == mContentRotation) placeWebMap();
}

void ParkingLocatorViewController::placeWebMap() {
  if (!mapView || mapView->canBeTransformed()) return;
  const QRectF host(mMapHost->geometry());
  mapView->setGeometry(mContentItem->mapRectToScene(host).toAlignedRect());
  mapView->setContentRotation(mContentRotation);
  mapView->show();
  mapView->raise();
  if (mAlertStage && mAlertStage->isVisible()) mAlertStage->raise();
}

QImage ParkingLocatorViewController::picture() { return grab().toImage(); }
