#include "app/screens/car_locator/leaflet_map_view.h"

#include <QFile>
#include <cmath>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>

#include "platform/ui/screen_layout.h"
#include "platform/ui/web_view.h"
#include "platform/log.h"

namespace {

// A value as JavaScript source: JSON, so no text can end the string early.
QString js(const QString& s) {
  const QByteArray a = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(a.mid(1, a.size() - 2));
}

QString js(double v) { return std::isfinite(v) ? QString::number(v, 'g', 17) : QString("0"); }

QString pinPictureUrl() {
  QByteArray png;
  registerScreenResources();
  QFile f(":/pictures/cl_parking_pin.png");
  if (f.open(QIODevice::ReadOnly)) png = f.readAll();
  return "data:image/png;base64," + QString::fromLatin1(png.toBase64());
}

}  // namespace

QString LeafletMapView::tileServerName(const QString& tileServer) {
  // The address holds "{z}" and the like, which a URL may not: the host is
  // read from the text up to the first of them.
  const QString host = QUrl(tileServer.section('{', 0, 0)).host();
  return host.isEmpty() ? QString("the tile server") : host;
}

QString LeafletMapView::notice() const {
  if (!mTilesFailing) return QString();
  return QString("The map cannot be shown: its tiles could not be loaded from %1")
      .arg(tileServerName(mTiles));
}

void LeafletMapView::showNotice() {
  const QString text = notice();
  run(QString("velmoraNotice(%1);").arg(text.isEmpty() ? QString("null") : js(text)));
  emit noticeChanged(text);
}

QString LeafletMapView::leafletFolder() { return "/usr/share/javascript/leaflet/"; }

bool LeafletMapView::leafletInstalled() {
  return QFileInfo::exists(leafletFolder() + "leaflet.js") &&
         QFileInfo::exists(leafletFolder() + "leaflet.css");
}

LeafletMapView::LeafletMapView(const QString& tileServer, const QString& satelliteServer,
                               const QString& attribution, QWidget* parent)
    : CarMapView(parent),
      mWeb(new WebView(this)),
      mTiles(tileServer),
      mSatellite(satelliteServer),
      mAttribution(attribution) {
  setObjectName("leafletMap");
  // The page's script errors go to the console with the app's own lines.
  connect(mWeb, &WebView::scriptError, this, [](const QString& message, int line) {
    platform::logLine("Map page: %s (line %d)", message.toUtf8().constData(), line);
  });
  // The page, with Leaflet inside it, shows remote tiles and reads no local
  // file: no fetch or request of file addresses from its scripts.
  mWeb->setSetting(platform::WebSetting::LocalContentCanAccessRemoteUrls, true);
  mWeb->setSetting(platform::WebSetting::LocalContentCanAccessFileUrls, false);
  mWeb->setSetting(platform::WebSetting::LocalStorageEnabled, false);
  mWeb->setSetting(platform::WebSetting::PluginsEnabled, false);
  if (QWidget* engine = mWeb->engineView()) engine->setContextMenuPolicy(Qt::NoContextMenu);
  connect(mWeb, &WebView::loadFinished, this, [this](bool ok) {
    if (!ok) {
      platform::logLine("The car locator's map page did not load");
      return;
    }
    mReady = true;
    run(QString("velmoraStart(%1, %2, %3, %4);")
            .arg(js(mTiles), js(mSatellite), js(mAttribution.toHtmlEscaped()), js(pinPictureUrl())));
    for (Shown what : {Shown::Type, Shown::Region, Shown::User, Shown::Pin}) run(script(what, false));
    setContentRotation(mRotation);
    showNotice();
    emit mapReady();
  });
  // The page reports its tiles through its title ("tiles:N failed:M": N
  // loaded since it started, M failed in the view it is loading, while none
  // of that view loaded).
  connect(mWeb, &WebView::titleChanged, this, [this](const QString& title) {
    static const QRegularExpression report("^tiles:(\\d+) failed:(\\d+)$");
    const QRegularExpressionMatch m = report.match(title);
    if (!m.hasMatch()) return;
    const int loaded = m.captured(1).toInt();
    const bool failing = m.captured(2).toInt() > 0;
    if (failing != mTilesFailing) {
      mTilesFailing = failing;
      if (failing)
        platform::logLine("The car locator's map tiles could not be loaded from %s",
                          tileServerName(mTiles).toUtf8().constData());
      showNotice();
    }
    if (loaded != mTilesLoaded) {
      mTilesLoaded = loaded;
      emit tilesChanged(mTilesLoaded);
    }
  });
  registerScreenResources();
  QFile page(":/map/car_locator.html");
  QString html;
  if (page.open(QIODevice::ReadOnly)) html = QString::fromUtf8(page.readAll());
  // Leaflet goes into the page itself: the page has no file address and
  // may read no local file, Leaflet's included.
  auto installed = [](const char* name) {
    QFile f(leafletFolder() + name);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  };
  html.replace("/*LEAFLET_CSS*/", installed("leaflet.css"));
  html.replace("/*LEAFLET_JS*/", installed("leaflet.js"));
  mWeb->setHtml(html, QUrl("qrc:/map/"));
}

// The page goes while the map is whole: what it reports as it goes (a
// load's end, a title) reaches the map's own fields.
LeafletMapView::~LeafletMapView() { delete mWeb; }

void LeafletMapView::resizeEvent(QResizeEvent*) {
  mWeb->setGeometry(rect());
  setContentRotation(mRotation);
}

void LeafletMapView::run(const QString& script) {
  if (mReady) mWeb->runJavaScript(script);
}

QString LeafletMapView::script(Shown what, bool animated) const {
  switch (what) {
    case Shown::Region:
      return QString("velmoraRegion(%1, %2, %3, %4);")
          .arg(js(centre().latitude), js(centre().longitude), js(spanMetres()),
               animated ? "true" : "false");
    case Shown::User:
      return userLocation() ? QString("velmoraUser(%1, %2);")
                                  .arg(js(userLocation()->latitude), js(userLocation()->longitude))
                            : QString("velmoraUser(null, null);");
    case Shown::Pin:
      return parkingPin() ? QString("velmoraPin(%1, %2);")
                                .arg(js(parkingPin()->latitude), js(parkingPin()->longitude))
                          : QString("velmoraPin(null, null);");
    case Shown::Type:
      return QString("velmoraMapType(%1);").arg(mapType() == MapType::Satellite ? "true" : "false");
    case Shown::Distance:
      break;  // the toolbar shows it
  }
  return QString();
}

void LeafletMapView::shownChanged(Shown what, bool animated) {
  const QString s = script(what, animated);
  if (!s.isEmpty()) run(s);
}

void LeafletMapView::setContentRotation(int degrees) {
  mRotation = degrees;
  run(QString("velmoraRotate(%1);").arg(degrees));
}
