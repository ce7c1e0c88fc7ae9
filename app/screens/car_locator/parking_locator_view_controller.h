#ifndef VELMORA_APP_SCREENS_CAR_LOCATOR_PARKING_LOCATOR_VIEW_CONTROLLER_H
#define VELMORA_APP_SCREENS_CAR_LOCATOR_PARKING_LOCATOR_VIEW_CONTROLLER_H

// The car locator ("Car Locator"): a map with the user's position and the
// stored parking spot, the distance between them in the bottom bar, buttons
// to go to either, and a way to store the current position as the new spot
// ("parking.dat", see parking_spot.h). While it is open its content turns a
// quarter turn to follow the device between landscape (home button on the
// right) and portrait, and the driving screen does not warn about the
// device's orientation.
//
// The launch menu makes a fresh one with the plain constructor for each
// opening, sets itself as delegate, presents it and releases it when
// parkingLocatorViewController() reports the close.

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <optional>

#include "app/screens/car_locator/car_map_view.h"
#include "app/screens/companion_services.h"
#include "platform/ui/screen_controller.h"
#include "platform/location_source.h"
#include "platform/orientation_source.h"

class AlertView;
class NavigationBar;
class ParkingLocatorViewController;
class QGraphicsProxyWidget;
class QGraphicsScene;
class QGraphicsView;
class QLabel;
class QPushButton;

class ParkingLocatorViewControllerDelegate {
 public:
  virtual ~ParkingLocatorViewControllerDelegate() = default;
  // Done was pressed: the delegate takes the screen away.
  virtual void parkingLocatorViewController(ParkingLocatorViewController* locator) = 0;
};

class ParkingLocatorViewController : public ScreenController {
  Q_OBJECT

 public:
  ParkingLocatorViewController(CompanionServices services, const VirtualScreen& screen,
                               QWidget* parent = nullptr);
  ~ParkingLocatorViewController() override;

  void setDelegate(ParkingLocatorViewControllerDelegate* d) { delegate = d; }

  // ---- actions ----
  void zoomIn();
  void gotoParking();
  void newParkingSpot();
  void closeDialog();
  void changeMapType();

  // ---- reports ----
  // A new user location from the position source.
  void mapViewDidUpdateUserLocation(const GeoPoint& where);
  void alertViewClickedButtonAtIndex(int index, const QString& title);
  void orientationChanged();
  void changeAlertOrientation();

  // ---- the spot ----
  bool readParking();
  bool saveParking();
  void setParkingSpotOnMap();
  double calcDistance() const;
  void updateDistance();

  static double toRadians(double degrees);
  // Great-circle distance in metres between two points in degrees, by the
  // haversine formula on a sphere of radius 6378.137 km, with π taken as
  // 3.1415926.
  static double haversineMetres(double latitude1, double longitude1, double latitude2,
                                double longitude2);
  // The distance as the bottom bar shows it: metres and kilometres with
  // "KmH", feet and miles with any other units.
  static QString distanceText(double metres, const QString& speedUnits);

  // The user's location as the map holds it: (0, 0) until a fix came.
  GeoPoint userLocation() const;
  // The content's turn in degrees: 0 landscape, -90 portrait (where a turn
  // under way ends).
  int contentRotation() const { return mContentRotation; }
  int alertRotation() const { return mAlertRotation; }
  // The turn shown now, part-way while a turn is animated.
  double shownContentRotation() const;
  double shownAlertRotation() const;
  // Where the turned content stands on the screen (the box around it).
  QRectF shownContentFrame() const;
  // The whole screen as a person sees it (content turned, map, alert).
  QImage picture();

  NavigationBar* navigationToolbar = nullptr;
  QWidget* toolBar = nullptr;
  CarMapView* mapView = nullptr;
  bool hasAnnotation = false;  // the parking pin is on the map
  double parkingLongitude = 0.0;
  double parkingLatitude = 0.0;
  QLabel* distanceLabel = nullptr;
  QLabel* distanceUpdateLabel = nullptr;
  // Shown in the two labels' place while there is no distance: no spot is
  // saved, or the position is not known yet.
  QLabel* distanceNoteLabel = nullptr;
  static constexpr const char* kNoSpotText = "No parking spot saved";
  static constexpr const char* kNoFixText = "Waiting for your position";
  bool bLocationLoaded = false;
  QString speedUnits;
  QPointer<AlertView> alertView;
  ParkingLocatorViewControllerDelegate* delegate = nullptr;
  QPushButton *doneButton = nullptr, *parkButton = nullptr, *manButton = nullptr,
              *carButton = nullptr;

  // How often the position source is looked at for a new fix.
  static constexpr int kLocationPollMs = 250;

 protected:
  void viewDidLoad() override;
  void viewDidUnload() override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void fillToolbar();
  void pollLocation();
  void showAlert(const QString& title, const QString& message, const QString& cancel,
                 const QStringList& others);
  void placeContent();
  void placeAlert();
  void placeWebMap();
  void hideWebMapWhileTurning();
  void placeWebMapWhenTurned();
  platform::DeviceOrientation currentOrientation() const;
  // The turn for the device held as `o`; `current` where it leaves the
  // content as it is.
  static int turnFor(platform::DeviceOrientation o, int current);

  CompanionServices mServices;
  QGraphicsView* mStage = nullptr;       // the content, turned as the device is held
  QGraphicsScene* mScene = nullptr;
  QWidget* mContent = nullptr;
  QGraphicsProxyWidget* mContentItem = nullptr;
  QWidget* mMapHost = nullptr;           // where the map stands in the content
  QGraphicsView* mAlertStage = nullptr;  // alerts, above a map that cannot be turned
  QGraphicsScene* mAlertScene = nullptr;
  QGraphicsProxyWidget* mAlertItem = nullptr;
  QTimer mLocationPoll;
  int64_t mLastFixTime = -1;
  std::optional<GeoPoint> mUser;
  int mOrientationListener = 0;
  int mContentRotation = 0;
  int mAlertRotation = 0;
};

#endif
