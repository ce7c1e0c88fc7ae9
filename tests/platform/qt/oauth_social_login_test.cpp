// The social login's OAuth 2.0 authorisation-code flow against a provider
// the test runs on the loopback interface. The test plays the browser: it
// reads the authorisation address the login opened, and sends the browser
// back to the login's redirect address as the provider would. The provider
// checks the code, its age and the PKCE verifier as a real one does.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>
#include <functional>
#include <optional>

#include "platform/log.h"
#include "platform/social_login.h"
#include "platform/url_opener.h"
#include "tests/platform/qt/spin_until.h"

namespace {

const char* const kClientId = "velmora-test-client";
const char* const kCode = "code-4f2a9c";
const char* const kToken = "token-93be7d";

// The provider's token and user-info endpoints, answering one request per
// connection.
class FakeProvider {
 public:
  FakeProvider() {
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* s = server.nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::readyRead, [this, s] { onBytes(s); });
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }
  QString base() const { return QString("http://127.0.0.1:%1").arg(server.serverPort()); }
  platform::OAuthProvider settings() const {
    return {(base() + "/authorize").toStdString(), (base() + "/token").toStdString(),
            (base() + "/me").toStdString(), kClientId, "public_profile user_birthday"};
  }

  // What the provider does.
  bool codeExpired = false;
  QByteArray tokenStatus = "200 OK";
  QByteArray tokenBody = QByteArray("{\"access_token\":\"") + kToken + "\",\"token_type\":\"bearer\"}";
  QByteArray userBody = "{\"id\":\"100004211\",\"birthday\":\"07/14/1985\",\"name\":\"A Driver\"}";
  // What it saw.
  QString challenge;  // from the authorisation address
  QString redirect;
  int tokenRequests = 0, userRequests = 0;
  bool verifierMatched = false;
  QByteArray bearer;

 private:
  void onBytes(QTcpSocket* s) {
    QByteArray& got = pending[s];
    got += s->readAll();
    const qsizetype head = got.indexOf("\r\n\r\n");
    if (head < 0) return;
    qsizetype length = 0;
    for (const QByteArray& line : got.left(head).split('\n'))
      if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
    if (got.size() < head + 4 + length) return;
    const QByteArray request = got;
    pending.remove(s);
    const QList<QByteArray> first = request.left(request.indexOf("\r\n")).split(' ');
    const QByteArray body = request.mid(head + 4, length);
    if (first.value(1) == "/token") return reply(s, token(body));
    if (first.value(1) == "/me") {
      ++userRequests;
      for (const QByteArray& line : request.left(head).split('\n'))
        if (line.toLower().startsWith("authorization:")) bearer = line.mid(14).trimmed();
      if (bearer != QByteArray("Bearer ") + kToken) return reply(s, {"401 Unauthorized", "{}"});
      return reply(s, {"200 OK", userBody});
    }
    reply(s, {"404 Not Found", "{}"});
  }

  std::pair<QByteArray, QByteArray> token(const QByteArray& body) {
    ++tokenRequests;
    const QUrlQuery form(QString::fromUtf8(body));
    auto field = [&](const char* n) { return form.queryItemValue(n, QUrl::FullyDecoded); };
    const QString verifier = field("code_verifier");
    verifierMatched = QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                          .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) ==
                      challenge.toLatin1();
    const bool valid = field("grant_type") == "authorization_code" && field("code") == kCode &&
                       field("client_id") == kClientId && field("redirect_uri") == redirect &&
                       verifierMatched && verifier.size() >= 43 && verifier.size() <= 128;
    if (!valid || codeExpired)
      return {"400 Bad Request",
              "{\"error\":\"invalid_grant\",\"error_description\":\"code " + QByteArray(kCode) + " expired\"}"};
    return {tokenStatus, tokenBody};
  }

  void reply(QTcpSocket* s, const std::pair<QByteArray, QByteArray>& r) {
    s->write("HTTP/1.1 " + r.first + "\r\nContent-Type: application/json\r\nConnection: close\r\n"
             "Content-Length: " + QByteArray::number(r.second.size()) + "\r\n\r\n" + r.second);
    s->disconnectFromHost();
  }

  QTcpServer server;
  QHash<QTcpSocket*, QByteArray> pending;
};

class OAuthLogin : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setLogSink([this](const std::string& line) { log += line + "\n"; });
  }
  void TearDown() override { platform::setLogSink({}); }

  // Starts a login; the authorisation address it opened is `authorize`.
  bool start(const platform::OAuthProvider& settings) {
    login = platform::makeOAuthSocialLogin("fb12345", settings, opener);
    std::string why;
    const bool started = login->logIn([this](const platform::SocialUser& u) { user = u; },
                                      [this](const std::string& w) { failure = w; }, why);
    if (!started) unavailable = why;
    if (started && !opener.opened.empty()) {
      authorize = QUrl(QString::fromStdString(opener.opened.back()));
      const QUrlQuery q(authorize);
      provider.challenge = q.queryItemValue("code_challenge");
      provider.redirect = q.queryItemValue("redirect_uri", QUrl::FullyDecoded);
      state = q.queryItemValue("state", QUrl::FullyDecoded);
    }
    return started;
  }
  // The browser comes back to the login's listener with these fields; the
  // page it is shown is `browserStatus`.
  void comeBack(const QString& redirect, const QList<std::pair<QString, QString>>& fields) {
    QUrl back(redirect);
    QUrlQuery q;
    for (const auto& [k, v] : fields) q.addQueryItem(k, QString(QUrl::toPercentEncoding(v)));
    back.setQuery(q);
    QNetworkReply* r = browser.get(QNetworkRequest(back));
    ASSERT_TRUE(spinUntil([&] { return r->isFinished(); }));
    browserStatus = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r->deleteLater();
  }
  bool ended() const { return user.has_value() || failure.has_value(); }

  FakeProvider provider;
  platform::RecordingUrlOpener opener;
  std::unique_ptr<platform::SocialLogin> login;
  QNetworkAccessManager browser;
  QUrl authorize;
  QString state;
  std::optional<platform::SocialUser> user;
  std::optional<std::string> failure;
  std::string unavailable;
  int browserStatus = 0;
  std::string log;
};

TEST_F(OAuthLogin, TheBrowserIsSentToTheProviderWithPkceAndAState) {
  ASSERT_TRUE(start(provider.settings()));
  ASSERT_EQ(opener.opened.size(), 1u);
  EXPECT_EQ(authorize.toString(QUrl::RemoveQuery), provider.base() + "/authorize");
  const QUrlQuery q(authorize);
  EXPECT_EQ(q.queryItemValue("response_type"), "code");
  EXPECT_EQ(q.queryItemValue("client_id"), kClientId);
  EXPECT_EQ(q.queryItemValue("scope", QUrl::FullyDecoded), "public_profile user_birthday");
  EXPECT_EQ(q.queryItemValue("code_challenge_method"), "S256");
  EXPECT_EQ(provider.challenge.size(), 43);  // a SHA-256 in unpadded base64url
  EXPECT_GE(state.size(), 32);
  const QUrl redirect(provider.redirect);
  EXPECT_EQ(redirect.scheme(), "http");
  EXPECT_EQ(redirect.host(), "127.0.0.1");
  EXPECT_GT(redirect.port(), 0);
  // A second login has a state and a challenge of its own.
  const QString firstState = state, firstChallenge = provider.challenge;
  ASSERT_TRUE(start(provider.settings()));
  EXPECT_NE(state, firstState);
  EXPECT_NE(provider.challenge, firstChallenge);
}

TEST_F(OAuthLogin, ACodeBecomesTheUsersRecord) {
  ASSERT_TRUE(start(provider.settings()));
  comeBack(provider.redirect, {{"code", kCode}, {"state", state}});
  EXPECT_EQ(browserStatus, 200);
  ASSERT_TRUE(spinUntil([&] { return ended(); }));
  ASSERT_TRUE(user) << failure.value_or("");
  EXPECT_EQ(user->id, "100004211");
  EXPECT_EQ(user->birthday, "07/14/1985");
  EXPECT_TRUE(provider.verifierMatched);
  EXPECT_EQ(provider.bearer, QByteArray("Bearer ") + kToken);
  // Neither the code nor the token nor the verifier is logged.
  EXPECT_EQ(log.find(kCode), std::string::npos);
  EXPECT_EQ(log.find(kToken), std::string::npos);
  // The listener took one redirect and is gone.
  QTcpSocket again;
  again.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(QUrl(provider.redirect).port()));
  EXPECT_FALSE(again.waitForConnected(2000));
}

// Every way a login can go wrong ends it with a failure and no user, and
// nothing the provider sent in its error reaches the log but its code.
TEST_F(OAuthLogin, EachFailureEndsWithoutAUser) {
  const QByteArray numberBirthday = "{\"id\":\"7\",\"birthday\":19850714}";
  const struct {
    const char* name;
    std::function<void(FakeProvider&)> provider;
    bool refuse, wrongState;
    int tokenRequests, userRequests;
    const char* reason;
  } cases[] = {
      {"refused by the user", {}, true, false, 0, 0, "refused the login (access_denied)"},
      {"a redirect it did not ask for", {}, false, true, 0, 0, "state"},
      {"an expired code", [](FakeProvider& p) { p.codeExpired = true; }, false, false, 1, 0,
       "HTTP 400, invalid_grant"},
      {"a token answer that is not JSON",
       [](FakeProvider& p) { p.tokenBody = "<html>ok</html>"; }, false, false, 1, 0, "not a JSON object"},
      {"a token answer without a token",
       [](FakeProvider& p) { p.tokenBody = "{\"token_type\":\"bearer\"}"; }, false, false, 1, 0,
       "no access token"},
      {"a token server error", [](FakeProvider& p) { p.tokenStatus = "500 Internal Server Error"; },
       false, false, 1, 0, "HTTP 500"},
      {"a user without an id", [](FakeProvider& p) { p.userBody = "{\"name\":\"A Driver\"}"; }, false,
       false, 1, 1, "no id"},
      {"a birthday that is not text", [&](FakeProvider& p) { p.userBody = numberBirthday; }, false,
       false, 1, 1, "birthday"},
      {"a user answer that is a list", [](FakeProvider& p) { p.userBody = "[\"100004211\"]"; }, false,
       false, 1, 1, "not a JSON object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeProvider fresh;
    if (c.provider) c.provider(fresh);
    login = platform::makeOAuthSocialLogin("fb12345", fresh.settings(), opener);
    user.reset();
    failure.reset();
    std::string why;
    ASSERT_TRUE(login->logIn([this](const platform::SocialUser& u) { user = u; },
                             [this](const std::string& w) { failure = w; }, why));
    const QUrlQuery q(QUrl(QString::fromStdString(opener.opened.back())));
    fresh.challenge = q.queryItemValue("code_challenge");
    fresh.redirect = q.queryItemValue("redirect_uri", QUrl::FullyDecoded);
    const QString sent = q.queryItemValue("state", QUrl::FullyDecoded);
    if (c.refuse)
      comeBack(fresh.redirect,
               {{"error", "access_denied"}, {"error_description", "The user said no"}, {"state", sent}});
    else
      comeBack(fresh.redirect, {{"code", kCode}, {"state", c.wrongState ? sent + "x" : sent}});
    ASSERT_TRUE(spinUntil([&] { return ended(); }));
    EXPECT_FALSE(user);
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->find(c.reason), std::string::npos) << *failure;
    EXPECT_EQ(fresh.tokenRequests, c.tokenRequests);
    EXPECT_EQ(fresh.userRequests, c.userRequests);
  }
  EXPECT_EQ(log.find("The user said no"), std::string::npos);
  EXPECT_EQ(log.find(kCode), std::string::npos);
  EXPECT_EQ(log.find(kToken), std::string::npos);
}

TEST_F(OAuthLogin, WithoutItsSettingsOrOverPlainHttpNoLoginStarts) {
  const std::string remote = "http://login.example.com";
  const struct {
    const char* name;
    platform::OAuthProvider settings;
  } cases[] = {
      {"no client id", {"https://a.example/auth", "https://a.example/token", "https://a.example/me", "", ""}},
      {"no token address", {"https://a.example/auth", "", "https://a.example/me", "id", ""}},
      {"a token address in the clear",
       {"https://a.example/auth", remote + "/token", "https://a.example/me", "id", ""}},
      {"an authorisation page in the clear", {remote + "/auth", "https://a.example/token", "https://a.example/me", "id", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    unavailable.clear();
    EXPECT_FALSE(start(c.settings));
    EXPECT_FALSE(login->available());
    EXPECT_FALSE(unavailable.empty());
    EXPECT_TRUE(opener.opened.empty());
  }
  // Without a browser nothing can sign in either.
  opener.answer = false;
  EXPECT_FALSE(start(provider.settings()));
  EXPECT_NE(unavailable.find("browser"), std::string::npos);
  // The provider's own scheme is still taken as handled.
  EXPECT_TRUE(login->handleOpenURL("fb12345://authorize"));
  EXPECT_FALSE(login->handleOpenURL("tel://123"));
}

}  // namespace
