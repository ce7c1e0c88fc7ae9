// The car locator over a tile server: Debian's Leaflet in a web view, tiles
// from a loopback server named in the settings, the user and the spot on
// it, the page turned with the device, and settings text that never becomes
// script.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QMutex>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <memory>

#include "tests/app/screens/phone_test_support.h"
#include "tests/platform/ui/manual_animation_clock.h"
#include "app/screens/car_locator/parking_locator_view_controller.h"
#include "platform/ui/alert_view.h"
#include "app/screens/car_locator/parking_spot.h"
#include "app/screens/car_locator/leaflet_map_view.h"
#include "tests/platform/ui/engine_view.h"

namespace {

// Serves the same generated picture for every tile ("{z}/{x}/{y}" or any
// other path) from 127.0.0.1, and remembers the paths asked for. It runs
// on the test's event loop.
class TileServer {
 public:
  TileServer() {
    for (int shade = 0; shade < 2; ++shade) {
      QImage tile(256, 256, QImage::Format_RGB32);
      tile.fill(shade ? QColor(214, 226, 206) : QColor(232, 238, 224));
      QPainter p(&tile);
      p.setPen(QPen(QColor(150, 170, 150), 2));
      p.drawRect(0, 0, 255, 255);
      p.setPen(QPen(QColor(250, 250, 250), 10));
      p.drawLine(0, 128, 256, 128);  // a street across every tile
      p.drawLine(96, 0, 96, 256);
      p.end();
      QBuffer b(&mPng[shade]);
      b.open(QIODevice::WriteOnly);
      tile.save(&b, "PNG");
    }
    QObject::connect(&mServer, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* s = mServer.nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { answer(s); });
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
    mServer.listen(QHostAddress::LocalHost, 0);
  }
  QString address(const QString& path) const {
    return QString("http://127.0.0.1:%1%2").arg(mServer.serverPort()).arg(path);
  }
  QStringList paths() const { return mPaths; }
  // While set, every tile is refused (503), as a server that is down
  // behind its proxy answers.
  bool refusing = false;

 private:
  void answer(QTcpSocket* s) {
    QByteArray& in = mPending[s];
    in += s->readAll();
    if (!in.contains("\r\n\r\n")) return;
    const QByteArray path = in.split(' ').value(1);
    mPending.remove(s);
    mPaths << QString::fromLatin1(path);
    if (refusing) {
      s->write("HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
      s->disconnectFromHost();
      return;
    }
    const QByteArray& png = mPng[mPaths.size() % 2];
    s->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: " +
             QByteArray::number(png.size()) + "\r\n\r\n" + png);
    s->disconnectFromHost();
  }

  QTcpServer mServer;
  QByteArray mPng[2];
  QMap<QTcpSocket*, QByteArray> mPending;
  QStringList mPaths;
};

class MapOverTiles : public PhoneScreenTest {
 protected:
  void SetUp() override {
    PhoneScreenTest::SetUp();
    if (!LeafletMapView::leafletInstalled())
      GTEST_SKIP() << "Leaflet (package libjs-leaflet) is not installed";
    location.startUpdates();
    defaults.setString("DrivingSpeed", "KmH");
  }
  std::unique_ptr<ParkingLocatorViewController> open() {
    auto l = std::make_unique<ParkingLocatorViewController>(services(), VirtualScreen::tall());
    l->resize(568, 320);
    l->loadViewIfNeeded();
    l->show();
    return l;
  }
  void fix(double latitude, double longitude) {
    platform::LocationFix f;
    f.hasCoordinate = true;
    f.latitude = latitude;
    f.longitude = longitude;
    f.timeMicros = 1;
    location.push(f);
  }
  static LeafletMapView* leaflet(ParkingLocatorViewController* l) {
    return dynamic_cast<LeafletMapView*>(l->mapView);
  }
  // The map's page has run and shown tiles.
  static bool showsTiles(ParkingLocatorViewController* l) {
    return spinUntil([&] { return leaflet(l)->ready() && leaflet(l)->tilesLoaded() >= 4; }, 60000);
  }

  TileServer tiles;
  ManualAnimationClock clock;
};

TEST_F(MapOverTiles, ShowsTheUserAndTheSpotOnTheServersTiles) {
  defaults.setString("MapTileServer", tiles.address("/tiles/{z}/{x}/{y}.png").toStdString());
  ASSERT_TRUE(writeParkingSpot(34.7818, 32.0853));
  fix(32.0860, 34.7830);
  auto l = open();
  ASSERT_TRUE(leaflet(l.get())) << "a tile server is set: the Leaflet map";
  ASSERT_TRUE(showsTiles(l.get()));
  ASSERT_FALSE(tiles.paths().isEmpty());
  // Tiles at street level, by the server's own address form.
  const QRegularExpression tilePath("^/tiles/1[6-9]/\\d+/\\d+\\.png$");
  for (const QString& path : tiles.paths()) EXPECT_TRUE(tilePath.match(path).hasMatch()) << path.toStdString();
  EXPECT_EQ(l->distanceUpdateLabel->text(), "138m");
  // Settle, then keep the picture (docs/screens.md shows it).
  QTest::qWait(1500);
  keepPicture(l->picture(), "car-locator-map");
}

// Every tile of the view fails: the map says why over itself, in the page
// (a web view is a window of its own, above anything drawn beside it), and
// takes the word back once tiles load again.
TEST_F(MapOverTiles, TilesThatCannotBeLoadedAreSaidOverTheMap) {
  QTcpServer gone;
  ASSERT_TRUE(gone.listen(QHostAddress::LocalHost, 0));
  const QString outOfReach = QString("http://127.0.0.1:%1/{z}/{x}/{y}.png").arg(gone.serverPort());
  gone.close();  // nothing listens there now: every connection is refused
  const struct {
    const char* what;
    QString server;
  } cases[] = {{"out of reach", outOfReach}, {"refusing", tiles.address("/{z}/{x}/{y}.png")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tiles.refusing = true;
    defaults.setString("MapTileServer", c.server.toStdString());
    ASSERT_TRUE(writeParkingSpot(2.3045, 48.8584));  // 730 m east of the user
    fix(48.8584, 2.2945);
    auto l = open();
    LeafletMapView* map = leaflet(l.get());
    ASSERT_TRUE(map);
    QSignalSpy said(map, &LeafletMapView::noticeChanged);
    QTRY_VERIFY_WITH_TIMEOUT(!map->notice().isEmpty(), 60000);
    EXPECT_EQ(map->notice(), "The map cannot be shown: its tiles could not be loaded from 127.0.0.1");
    EXPECT_GE(said.count(), 1);
    EXPECT_EQ(said.last().at(0).toString(), map->notice());
    auto eval = [&](const QString& script) {
      QVariant result;
      bool done = false;
      engineOf(map->webView())->page()->runJavaScript(script, [&](const QVariant& r) {
        result = r;
        done = true;
      });
      EXPECT_TRUE(spinUntil([&] { return done; }, 30000));
      return result.toString();
    };
    EXPECT_EQ(eval("document.getElementById('notice').textContent"), map->notice());
    EXPECT_EQ(eval("document.getElementById('notice').style.display"), "block");
    EXPECT_TRUE(loggedLine("The car locator's map tiles could not be loaded from 127.0.0.1"));
    if (c.server == outOfReach) {
      QTest::qWait(1000);
      keepPicture(l->picture(), "car-locator-map-no-tiles");
      continue;
    }
    // The server serves again: the next view's tiles load, the word goes.
    tiles.refusing = false;
    QTest::mouseClick(l->carButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(map->notice().isEmpty(), 60000);
    EXPECT_TRUE(showsTiles(l.get()));
    EXPECT_EQ(eval("document.getElementById('notice').style.display"), "none");
  }
}

// P, then Yes, where the user has gone past the map's top edge: the new
// pin and the position dot both stand whole inside the map, the dot over
// the pin's tip.
TEST_F(MapOverTiles, ANewSpotAndThePositionStayInView) {
  defaults.setString("MapTileServer", tiles.address("/{z}/{x}/{y}.png").toStdString());
  fix(48.8584, 2.2945);
  auto l = open();
  ASSERT_TRUE(showsTiles(l.get()));
  platform::LocationFix f;
  f.hasCoordinate = true;
  f.latitude = 48.8600;  // 180 m north: the dot past the top edge
  f.longitude = 2.2945;
  f.timeMicros = 2;
  location.push(f);
  ASSERT_TRUE(spinUntil([&] { return l->userLocation().latitude == 48.8600; }));
  QTest::mouseClick(l->parkButton, Qt::LeftButton);
  ASSERT_TRUE(l->alertView);
  QTest::mouseClick(l->alertView->button(1), Qt::LeftButton);  // Yes
  ASSERT_TRUE(l->hasAnnotation);
  // Where the pin and the dot stand, against the map's box.
  const QString where =
      "(function () {"
      " var box = map.getContainer().getBoundingClientRect();"
      " function inside(el) { var r = el.getBoundingClientRect();"
      "  return r.width > 0 && r.left >= box.left && r.right <= box.right &&"
      "   r.top >= box.top && r.bottom <= box.bottom; }"
      " if (!pinMarker || !userMarker) return 'missing';"
      " var pinZ = +pinMarker._icon.style.zIndex, userZ = +userMarker._icon.style.zIndex;"
      " return (inside(pinMarker._icon) ? 'pin in' : 'pin out') + ', ' +"
      "  (inside(userMarker._icon) ? 'dot in' : 'dot out') + ', ' +"
      "  (userZ > pinZ ? 'dot above' : 'dot below'); })()";
  QString shown;
  // The map moves there animated.
  ASSERT_TRUE(spinUntil([&] {
    bool done = false;
    engineOf(leaflet(l.get())->webView())->page()->runJavaScript(where, [&](const QVariant& r) {
      shown = r.toString();
      done = true;
    });
    spinUntil([&] { return done; }, 10000);
    return shown == "pin in, dot in, dot above";
  }, 30000)) << shown.toStdString();
  QTest::qWait(500);
  keepPicture(l->picture(), "car-locator-map-new-spot");
}

TEST_F(MapOverTiles, TheWholePageTurnsWithTheDevice) {
  defaults.setString("MapTileServer", tiles.address("/{z}/{x}/{y}.png").toStdString());
  fix(48.8584, 2.2945);
  auto l = open();
  ASSERT_TRUE(showsTiles(l.get()));
  orientation.turn(platform::DeviceOrientation::Portrait);
  // The web view cannot be turned itself: it steps aside while the content
  // turns, then covers where the turned map stands and turns the map
  // inside its page.
  clock.advance(100);
  EXPECT_FALSE(l->mapView->isVisible());
  clock.advance(100);
  EXPECT_TRUE(l->mapView->isVisible());
  EXPECT_EQ(l->mapView->geometry(), QRect(44, 0, 480, 320));
  const int before = leaflet(l.get())->tilesLoaded();
  EXPECT_TRUE(spinUntil([&] { return leaflet(l.get())->tilesLoaded() > before; }, 30000));
  QTest::qWait(1000);
  keepPicture(l->picture(), "car-locator-map-portrait");
  orientation.turn(platform::DeviceOrientation::LandscapeHomeRight);
  clock.advance(200);
  EXPECT_EQ(l->mapView->geometry(), QRect(0, 44, 568, 232));
}

TEST_F(MapOverTiles, TheServersAddressIsDataNeverScript) {
  // Quotes and a script end in the address: the page still runs, and asks
  // the server for exactly that address.
  defaults.setString("MapTileServer",
                     tiles.address("/a'b\"c</script>/{z}/{x}/{y}.png").toStdString());
  fix(0.5, 0.5);
  auto l = open();
  ASSERT_TRUE(showsTiles(l.get()));
  ASSERT_FALSE(tiles.paths().isEmpty());
  EXPECT_TRUE(tiles.paths().front().startsWith("/a'b%22c%3C/script%3E/")) << tiles.paths().front().toStdString();
}

// The attribution setting is text: markup in it is shown as written and its
// script never runs; and no script of the page reads a local file.
TEST_F(MapOverTiles, TheAttributionIsTextAndThePageReadsNoLocalFile) {
  const QString attribution = "<img src=x onerror=\"window.ran=1\">Tiles & more";
  defaults.setString("MapTileServer", tiles.address("/{z}/{x}/{y}.png").toStdString());
  defaults.setString("MapTileAttribution", attribution.toStdString());
  fix(0.5, 0.5);
  auto l = open();
  ASSERT_TRUE(showsTiles(l.get()));
  auto eval = [&](const QString& script) {
    QVariant result;
    bool done = false;
    engineOf(leaflet(l.get())->webView())->page()->runJavaScript(script, [&](const QVariant& r) {
      result = r;
      done = true;
    });
    EXPECT_TRUE(spinUntil([&] { return done; }, 30000));
    return result;
  };
  EXPECT_TRUE(eval("document.querySelector('.leaflet-control-attribution').textContent")
                  .toString()
                  .contains(attribution));
  EXPECT_EQ(eval("document.querySelectorAll('.leaflet-control-attribution img').length").toInt(), 0);
  QTest::qWait(300);  // an image's error would have fired by now
  EXPECT_EQ(eval("String(window.ran)").toString(), "undefined");
  // A synchronous request for a file elsewhere on the machine fails.
  EXPECT_EQ(eval("(function () { try { var x = new XMLHttpRequest();"
                 " x.open('GET', 'file:///etc/hostname', false); x.send();"
                 " return 'read:' + x.responseText.length; } catch (e) { return 'refused'; } })()")
                .toString(),
            "refused");
}

}  // namespace
