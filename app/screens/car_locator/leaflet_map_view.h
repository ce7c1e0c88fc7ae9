#ifndef VELMORA_APP_SCREENS_CAR_LOCATOR_LEAFLET_MAP_VIEW_H
#define VELMORA_APP_SCREENS_CAR_LOCATOR_LEAFLET_MAP_VIEW_H

// The car locator's map over a tile server: a web view running Debian's
// Leaflet (libjs-leaflet, read from its installed folder) on a page of our
// own. The tile server's address is the user's setting; it is handed to the
// page as a JSON string, never as script text.

#include <QStringList>

#include "app/screens/car_locator/car_map_view.h"

class WebView;

class LeafletMapView : public CarMapView {
  Q_OBJECT

 public:
  LeafletMapView(const QString& tileServer, const QString& satelliteServer,
                 const QString& attribution, QWidget* parent = nullptr);
  ~LeafletMapView() override;

  // Where Debian puts Leaflet, and whether it is there.
  static QString leafletFolder();
  static bool leafletInstalled();

  bool canBeTransformed() const override { return false; }
  void setContentRotation(int degrees) override;

  // The page has loaded and runs the map.
  bool ready() const { return mReady; }
  // Tiles the page has shown since it loaded (for a picture of it).
  int tilesLoaded() const { return mTilesLoaded; }
  // What the map says over itself, empty for nothing: why it shows no
  // tiles, when every tile of the view it loads fails (the tile server out
  // of reach, or refusing them).
  QString notice() const;
  // The tile server as the notice names it: its host.
  static QString tileServerName(const QString& tileServer);
  WebView* webView() const { return mWeb; }

 signals:
  void mapReady();
  void tilesChanged(int loaded);
  void noticeChanged(const QString& notice);

 protected:
  void shownChanged(Shown what, bool animated) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void run(const QString& script);
  void showNotice();
  QString script(Shown what, bool animated) const;

  WebView* mWeb;
  QString mTiles, mSatellite, mAttribution;
  bool mReady = false;
  int mTilesLoaded = 0;
  bool mTilesFailing = false;
  int mRotation = 0;
};

#endif
