// The driving-analytics page: which addresses it tries on the statistics
// server, the page itself loaded from a small server of the test's own on
// this machine, the page without a server, and how it follows the device
// and lets go of it when it closes. Suites that make a web view carry
// "WebEngine" in their name (the sanitizer build runs them with one check
// of Chromium's allocator off).

#include <gtest/gtest.h>

#include <QLabel>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <cstdlib>

#include "app/screens/web/analytics_view_controller.h"
#include "platform/ui/navigation_bar.h"
#include "app/telemetry/server_connection.h"
#include "tests/app/screens/companion_test_support.h"
#include "tests/platform/ui/engine_view.h"

namespace {

TEST(DashboardAddress, HttpsFirstAndNothingOfTheUserInTheQuery) {
  const struct {
    const char* scheme;
    const char* host;
    int port;
    std::vector<std::string> addresses;
  } cases[] = {
      {"http",
       "stats.example.org",
       0,
       {"https://stats.example.org/VelmoraServer/DashBoard/mdash.jsp?email=",
        "http://stats.example.org/VelmoraServer/DashBoard/mdash.jsp?email="}},
      {"https",
       "stats.example.org",
       0,
       {"https://stats.example.org/VelmoraServer/DashBoard/mdash.jsp?email="}},
      {"http",
       "127.0.0.1",
       8080,
       {"https://127.0.0.1:8080/VelmoraServer/DashBoard/mdash.jsp?email=",
        "http://127.0.0.1:8080/VelmoraServer/DashBoard/mdash.jsp?email="}},
      {"http", "", 0, {}},
      {"http", "stats.example.org/x?email=me@example.org#", 0, {}},
      {"ftp", "stats.example.org", 0, {}},
      {"http", "stats.example.org", -1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.scheme) + " " + c.host);
    ServerAddress a;
    a.scheme = c.scheme;
    a.host = c.host;
    a.port = c.port;
    EXPECT_EQ(AnalyticsViewController::dashboardAddresses(a), c.addresses);
  }
}

// A plain-HTTP server on this machine: what each connection began with,
// the request lines it read, and a dashboard page whose script names it.
class DashboardServer : public QObject {
 public:
  // How a TLS hello is answered: the connection dropped, or, as many plain
  // servers do, a "400 Bad Request" page in plain http.
  bool answerTlsWith400 = false;

  bool listen() {
    connect(&mServer, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = mServer.nextPendingConnection()) {
        s->setParent(this);
        connect(s, &QTcpSocket::readyRead, this, [this, s] { read(s); });
      }
    });
    return mServer.listen(QHostAddress::LocalHost, 0);
  }
  int port() const { return mServer.serverPort(); }

  std::vector<char> firstBytes;       // one per connection
  std::vector<std::string> requests;  // request lines

 private:
  void read(QTcpSocket* s) {
    QByteArray& buffer = mBuffers[s];
    if (buffer.isEmpty()) {
      const QByteArray start = s->peek(1);
      if (!start.isEmpty()) firstBytes.push_back(start[0]);
    }
    buffer += s->readAll();
    if (buffer.startsWith('\x16')) {  // a TLS hello: this server has no TLS
      if (answerTlsWith400) {
        const QByteArray body = "<html><body>plain http on a TLS port</body></html>";
        s->write("HTTP/1.1 400 Bad Request\r\nContent-Type: text/html\r\nConnection: close\r\n"
                 "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        s->disconnectFromHost();
      } else {
        s->abort();
      }
      return;
    }
    if (!buffer.contains("\r\n\r\n")) return;
    const QByteArray line = buffer.left(buffer.indexOf("\r\n"));
    requests.push_back(line.toStdString());
    const bool dashboard = line.contains("/VelmoraServer/DashBoard/mdash.jsp");
    const QByteArray body =
        dashboard ? "<html><head><title>loading</title></head><body style=\"background:#e8f1ff\">"
                    "<h2>Your driving</h2><p>12 drives, 3 warnings</p>"
                    "<script>document.title = 'Velmora dashboard';</script></body></html>"
                  : "";
    s->write((dashboard ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n") +
             QByteArray("Content-Type: text/html\r\nConnection: close\r\nContent-Length: ") +
             QByteArray::number(body.size()) + "\r\n\r\n" + body);
    s->disconnectFromHost();
  }

  QTcpServer mServer;
  std::map<QTcpSocket*, QByteArray> mBuffers;
};

class AnalyticsPageWebEngine : public CompanionTest {
 protected:
  void SetUp() override {
    // Chromium's sandbox refuses to run as root, and there is no GPU here.
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 0);
    CompanionTest::SetUp();
    Statistics::NewInstance();
  }
  AnalyticsViewController* openPage() {
    TestViewController* menu = openMenu();
    if (!menu) return nullptr;
    tap(menu, "analyticsButton");
    return shown<AnalyticsViewController>();
  }
  std::string plainText(WebView* web) {
    std::string text;
    bool done = false;
    engineOf(web)->page()->toPlainText([&](const QString& t) {
      text = t.toStdString();
      done = true;
    });
    spinUntil([&] { return done; });
    return text;
  }
  // Chromium paints a page some time after it loaded: waits until the web
  // view shows the page's background `colour` with something written on it,
  // for the pictures.
  static bool painted(WebView* web, QRgb colour) {
    return spinUntil(
        [&] {
          const QImage shot = web->grab().toImage();
          if (shot.isNull() || shot.pixel(4, 4) != colour) return false;
          for (int y = 0; y < shot.height(); y += 2)
            for (int x = 0; x < shot.width(); x += 2)
              if (shot.pixel(x, y) != colour) return true;
          return false;
        },
        30000);
  }
  // The size of the box the page's document covers in the web view.
  QSize documentBox(WebView* web) {
    QVariant box;
    bool done = false;
    engineOf(web)->page()->runJavaScript(
        "(function () { var r = document.documentElement.getBoundingClientRect();"
        " return [Math.round(r.width), Math.round(r.height)]; })()",
        [&](const QVariant& v) {
          box = v;
          done = true;
        });
    spinUntil([&] { return done; });
    const QVariantList l = box.toList();
    return l.size() == 2 ? QSize(l[0].toInt(), l[1].toInt()) : QSize();
  }
  static constexpr QRgb kDashboardColour = 0xffe8f1ff;
  static constexpr QRgb kNoServerColour = 0xff1e2126;
};

TEST_F(AnalyticsPageWebEngine, LoadsTheDashboardAndFallsBackToHttpWhereTheServerHasNoHttps) {
  DashboardServer server;
  ASSERT_TRUE(server.listen());
  defaults.setString(ServerAddress::kSchemeKey, "http");
  defaults.setString(ServerAddress::kHostKey, "127.0.0.1");
  defaults.setInteger(ServerAddress::kPortKey, server.port());
  // The page's loading traces are debug lines.
  platform::setDebugLogging(true);
  AnalyticsViewController* page = openPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(eventCount("Analytics"), 1);
  EXPECT_TRUE(app->bDontShowOrientationAlert);
  EXPECT_TRUE(Statistics::GetInstance()->mAccessories);
  EXPECT_EQ(page->navigationBar()->titleLabel()->text(), "DRIVING ANALYTICS");

  ASSERT_TRUE(spinUntil([&] { return page->webView()->title() == "Velmora dashboard"; }, 60000))
      << "title: " << page->webView()->title().toStdString();
  // First the https address (this server answers no TLS), then http.
  ASSERT_GE(server.firstBytes.size(), 2u);
  EXPECT_EQ(server.firstBytes.front(), '\x16');
  ASSERT_FALSE(server.requests.empty());
  EXPECT_EQ(server.requests.front(), "GET /VelmoraServer/DashBoard/mdash.jsp?email= HTTP/1.1");
  EXPECT_EQ(page->currentAddress(), "http://127.0.0.1:" + std::to_string(server.port()) +
                                        AnalyticsViewController::kDashboardPath);
  EXPECT_NE(std::find(logged.begin(), logged.end(), "Start Loading..."), logged.end());
  EXPECT_NE(std::find(logged.begin(), logged.end(), "Finished Loading..."), logged.end());
  settle();
  ASSERT_TRUE(painted(page->webView(), kDashboardColour));
  keepPicture("analytics-page");

  // Done: the page lets go of the device and is dropped.
  QPointer<AnalyticsViewController> guard(page);
  tap(page->navigationBar(), "leftBarButton");
  EXPECT_FALSE(page->isObservingOrientation());
  EXPECT_FALSE(app->bDontShowOrientationAlert);
  settle();
  EXPECT_TRUE(guard.isNull());
  EXPECT_EQ(orientation.listenerCount(), 0u);  // nobody is listening
  orientation.turn(platform::DeviceOrientation::Portrait);
  EXPECT_TRUE(menuAndAlertsCloses().empty());
}

TEST_F(AnalyticsPageWebEngine, AServerAnsweringTheTlsHelloInPlainHttpShowsTheHttpPage) {
  DashboardServer server;
  server.answerTlsWith400 = true;
  ASSERT_TRUE(server.listen());
  // The page falls back to plain http only where the settings ask for it.
  defaults.setString(ServerAddress::kSchemeKey, "http");
  defaults.setString(ServerAddress::kHostKey, "127.0.0.1");
  defaults.setInteger(ServerAddress::kPortKey, server.port());
  AnalyticsViewController* page = openPage();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(spinUntil([&] { return !server.requests.empty(); }, 60000));
  // The page shown is the dashboard, and stays so once every load settled.
  ASSERT_TRUE(spinUntil([&] { return plainText(page->webView()).find("12 drives") != std::string::npos; },
                        60000))
      << plainText(page->webView());
  QTest::qWait(1000);
  settle();
  EXPECT_NE(plainText(page->webView()).find("12 drives"), std::string::npos)
      << plainText(page->webView());
  EXPECT_EQ(page->webView()->title(), "Velmora dashboard");
}

TEST_F(AnalyticsPageWebEngine, WithoutAServerThePageSaysSoAndFollowsTheDevice) {
  AnalyticsViewController* page = openPage();
  ASSERT_NE(page, nullptr);
  WebView* web = page->webView();
  ASSERT_TRUE(spinUntil(
      [&] {
        return plainText(web).find(AnalyticsViewController::kNoServerText) != std::string::npos;
      },
      60000));
  EXPECT_EQ(page->currentAddress(), "");
  settle();
  ASSERT_TRUE(painted(web, kNoServerColour));
  EXPECT_EQ(page->geometry(), VirtualScreen::tall().fullFrame());
  EXPECT_FLOAT_EQ(page->rotation(), 0.0f);

  // The bar turns to the left edge with the page beside it, the page's
  // document laid out portrait-shaped and turned inside the web view.
  const struct {
    platform::DeviceOrientation turn;
    float rotation;
    platform::DeviceOrientation statusBar;
    QRect web;
    QSize document;  // the box the document covers in the web view (-1: its own height)
    bool barOnTheLeft;
  } turns[] = {
      {platform::DeviceOrientation::Portrait, -1.5707964f, platform::DeviceOrientation::Portrait,
       QRect(44, 0, 524, 320), QSize(524, 320), true},
      {platform::DeviceOrientation::FaceUp, -1.5707964f, platform::DeviceOrientation::Portrait,
       QRect(44, 0, 524, 320), QSize(524, 320), true},
      {platform::DeviceOrientation::LandscapeHomeRight, 0.0f,
       platform::DeviceOrientation::LandscapeHomeRight, QRect(0, 44, 568, 276), QSize(568, -1),
       false},
      {platform::DeviceOrientation::FaceDown, 0.0f, platform::DeviceOrientation::LandscapeHomeRight,
       QRect(0, 44, 568, 276), QSize(568, -1), false},
  };
  for (const auto& t : turns) {
    SCOPED_TRACE(static_cast<int>(t.turn));
    orientation.turn(t.turn);
    settle();
    EXPECT_FLOAT_EQ(page->rotation(), t.rotation);
    EXPECT_EQ(page->statusBarOrientation(), t.statusBar);
    EXPECT_EQ(page->geometry(), QRect(0, 0, 568, 320));
    EXPECT_TRUE(app->bDontShowOrientationAlert);
    EXPECT_DOUBLE_EQ(page->shownContentRotation(), t.rotation == 0.0f ? 0.0 : -90.0);
    EXPECT_EQ(web->geometry(), t.web);
    EXPECT_TRUE(web->isVisible());
    auto boxAsExpected = [&] {
      const QSize box = documentBox(web);
      return box.width() == t.document.width() &&
             (t.document.height() < 0 || box.height() == t.document.height());
    };
    EXPECT_TRUE(spinUntil(boxAsExpected, 30000))
        << documentBox(web).width() << "x" << documentBox(web).height();
    ASSERT_TRUE(painted(web, kNoServerColour));
    // The bar's gradient against the page's colour, at the middle of the
    // left edge and of the top edge.
    const QImage shot = page->grab().toImage();
    EXPECT_EQ(shot.pixel(20, 160) != kNoServerColour, t.barOnTheLeft);
    EXPECT_EQ(shot.pixel(300, 20) != kNoServerColour, !t.barOnTheLeft);
    if (t.turn == platform::DeviceOrientation::Portrait) keepPicture("analytics-page-portrait");
  }
  // Half-way through a turn the content stands part-turned and the web view
  // waits aside.
  orientation.turn(platform::DeviceOrientation::Portrait);
  step(100);
  EXPECT_DOUBLE_EQ(page->shownContentRotation(), -45.0);
  EXPECT_FALSE(web->isVisible());
  step(100);
  EXPECT_DOUBLE_EQ(page->shownContentRotation(), -90.0);
  EXPECT_TRUE(web->isVisible());
  orientation.turn(platform::DeviceOrientation::LandscapeHomeRight);
  settle();
  keepPicture("analytics-page-no-server");
}

}  // namespace
