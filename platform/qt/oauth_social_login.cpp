// The social login as an OAuth 2.0 authorisation-code login for a native
// app: the user's own browser signs in at the provider, which sends the
// browser back to a one-off listener on the loopback interface; the code
// that comes back is exchanged for a token only together with the PKCE
// verifier that never left this process, and the login's random `state`
// must come back unchanged, so a redirect the app did not ask for is
// refused. The code, the verifier and the token are never logged, and the
// token is dropped once the user's record has been read with it.

#include <QCryptographicHash>
#include <QHash>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <cmath>

#include "platform/log.h"
#include "platform/social_login.h"
#include "platform/url_opener.h"

namespace platform {
namespace {

const char* const kRedirectPath = "/callback";
// The whole login, from opening the browser to the user's record.
constexpr int kLoginTimeoutMs = 5 * 60 * 1000;
constexpr int kRequestTimeoutMs = 30 * 1000;
// A browser's request for the redirect is a line and a few headers.
constexpr qsizetype kMaxRequestBytes = 16 * 1024;

QByteArray randomText(int bytes) {
  QByteArray raw(bytes, Qt::Uninitialized);
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), bytes / 4);
  return raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// The same length and bytes, in a time that does not depend on where they
// first differ.
bool sameText(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// Tokens and codes travel only encrypted, or inside this machine.
bool safeEndpoint(const std::string& address) {
  const QUrl u(QString::fromStdString(address));
  if (!u.isValid() || u.host().isEmpty()) return false;
  if (u.scheme() == "https") return true;
  return u.scheme() == "http" && QHostAddress(u.host()).isLoopback();
}

QByteArray formBody(const std::vector<std::pair<const char*, QString>>& fields) {
  QByteArray body;
  for (const auto& [name, value] : fields) {
    if (!body.isEmpty()) body += '&';
    body += name;
    body += '=';
    body += QUrl::toPercentEncoding(value);
  }
  return body;
}

// An error code as the provider names it, kept to the characters such codes
// use, so nothing else it sends ends up in the log.
std::string errorCode(const QString& code) {
  std::string out;
  for (QChar c : code.left(40))
    if (c.isLetterOrNumber() || c == '_' || c == '-') out += static_cast<char>(c.toLatin1());
  return out.empty() ? "unnamed" : out;
}

class OAuthSocialLogin : public QObject, public SocialLogin {
 public:
  OAuthSocialLogin(const std::string& provider, const OAuthProvider& oauth, UrlOpener& opener)
      : mScheme(provider.empty() ? std::string() : provider + "://"), mOAuth(oauth), mOpener(opener) {
    mDeadline.setSingleShot(true);
    mDeadline.setInterval(kLoginTimeoutMs);
    connect(&mDeadline, &QTimer::timeout, this, [this] { fail("no answer from the provider in time"); });
  }
  ~OAuthSocialLogin() override { reset(); }

  bool available() const override {
    return mOAuth.complete() && safeEndpoint(mOAuth.authorizationUrl) &&
           safeEndpoint(mOAuth.tokenUrl) && safeEndpoint(mOAuth.userInfoUrl);
  }
  void applicationDidBecomeActive() override {}
  void close() override { reset(); }
  bool handleOpenURL(const std::string& url) override {
    return !mScheme.empty() && url.compare(0, mScheme.size(), mScheme) == 0;
  }

  bool logIn(std::function<void(const SocialUser&)> fetched,
             std::function<void(const std::string&)> failed, std::string& unavailable) override {
    reset();
    if (!available()) {
      unavailable = mOAuth.complete()
                        ? "the login service is unavailable: its addresses must be https"
                        : "the login service is unavailable: its addresses and client id are not set";
      return false;
    }
    mServer = new QTcpServer(this);
    if (!mServer->listen(QHostAddress::LocalHost, 0)) {
      unavailable = "the login service is unavailable: no loopback port to listen on";
      reset();
      return false;
    }
    connect(mServer, &QTcpServer::newConnection, this, &OAuthSocialLogin::onConnection);
    mRedirect = QString("http://127.0.0.1:%1%2").arg(mServer->serverPort()).arg(kRedirectPath);
    mState = randomText(32);
    mVerifier = randomText(48);  // 64 characters, within the 43 to 128 allowed
    const QByteArray challenge =
        QCryptographicHash::hash(mVerifier, QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);

    QUrl authorize(QString::fromStdString(mOAuth.authorizationUrl));
    QUrlQuery q(authorize);
    q.addQueryItem("response_type", "code");
    q.addQueryItem("client_id", QString::fromStdString(mOAuth.clientId));
    q.addQueryItem("redirect_uri", mRedirect);
    if (!mOAuth.scope.empty()) q.addQueryItem("scope", QString::fromStdString(mOAuth.scope));
    q.addQueryItem("state", QString::fromLatin1(mState));
    q.addQueryItem("code_challenge", QString::fromLatin1(challenge));
    q.addQueryItem("code_challenge_method", "S256");
    authorize.setQuery(q);
    if (!mOpener.openURL(authorize.toString(QUrl::FullyEncoded).toStdString())) {
      unavailable = "the login service is unavailable: no browser to open the provider's page";
      reset();
      return false;
    }
    mFetched = std::move(fetched);
    mFailed = std::move(failed);
    mDeadline.start();
    return true;
  }

 private:
  // ---- the browser coming back ----

  void onConnection() {
    while (QTcpSocket* s = mServer ? mServer->nextPendingConnection() : nullptr) {
      s->setParent(this);
      connect(s, &QTcpSocket::disconnected, this, [this, s] {
        mRequests.remove(s);
        s->deleteLater();
      });
      connect(s, &QTcpSocket::readyRead, this, [this, s] { onRequestBytes(s); });
    }
  }

  void onRequestBytes(QTcpSocket* s) {
    QByteArray& got = mRequests[s];
    got += s->readAll();
    const qsizetype end = got.indexOf("\r\n\r\n");
    if (end < 0) {
      if (got.size() > kMaxRequestBytes) answer(s, "400 Bad Request", "The request was too long.");
      return;
    }
    const QList<QByteArray> line = got.left(got.indexOf("\r\n")).split(' ');
    mRequests.remove(s);
    if (line.size() != 3 || line[0] != "GET") return answer(s, "405 Method Not Allowed", "");
    const QUrl target(QString::fromLatin1(line[1]));
    if (target.path() != kRedirectPath) return answer(s, "404 Not Found", "");
    const QUrlQuery q(target);
    // Only the redirect this login asked for ends it: its state comes back.
    if (!sameText(q.queryItemValue("state", QUrl::FullyDecoded).toLatin1(), mState)) {
      answer(s, "400 Bad Request", "This sign-in was not started here.");
      return fail("a redirect whose state this login did not send");
    }
    if (q.hasQueryItem("error")) {
      answer(s, "200 OK", "Sign-in was refused. You may close this window.");
      return fail("the provider refused the login (" +
                  errorCode(q.queryItemValue("error", QUrl::FullyDecoded)) + ")");
    }
    const QString code = q.queryItemValue("code", QUrl::FullyDecoded);
    if (code.isEmpty()) {
      answer(s, "400 Bad Request", "The sign-in answer held no code.");
      return fail("the provider's redirect held no code");
    }
    answer(s, "200 OK", "Signed in. You may close this window and return to Velmora.");
    // One redirect per login: nothing more is listened for.
    mServer->close();
    requestToken(code);
  }

  void answer(QTcpSocket* s, const char* status, const QString& text) {
    const QByteArray body = ("<!doctype html><meta charset=\"utf-8\"><title>Velmora</title><p>" +
                             text.toHtmlEscaped() + "</p>")
                                .toUtf8();
    s->write(QByteArray("HTTP/1.1 ") + status +
             "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
             "Connection: close\r\nContent-Length: " +
             QByteArray::number(body.size()) + "\r\n\r\n" + body);
    s->disconnectFromHost();
  }

  // ---- the code for a token, the token for the user ----

  QNetworkRequest request(const std::string& address) {
    QNetworkRequest r(QUrl(QString::fromStdString(address)));
    r.setRawHeader("Accept", "application/json");
    r.setTransferTimeout(kRequestTimeoutMs);
    return r;
  }

  void requestToken(const QString& code) {
    QNetworkRequest r = request(mOAuth.tokenUrl);
    r.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    const QByteArray body = formBody({{"grant_type", "authorization_code"},
                                      {"code", code},
                                      {"redirect_uri", mRedirect},
                                      {"client_id", QString::fromStdString(mOAuth.clientId)},
                                      {"code_verifier", QString::fromLatin1(mVerifier)}});
    mReply = network().post(r, body);
    connect(mReply, &QNetworkReply::finished, this, [this] {
      QJsonObject json;
      std::string why;
      if (!takeJson("token", json, why)) return fail(why);
      const QString token = json.value("access_token").toString();
      const QString type = json.value("token_type").toString("Bearer");
      if (token.isEmpty()) return fail("the token answer held no access token");
      if (type.compare("Bearer", Qt::CaseInsensitive) != 0)
        return fail("the token answer's type is not a bearer token");
      requestUser(token);
    });
  }

  void requestUser(const QString& token) {
    QNetworkRequest r = request(mOAuth.userInfoUrl);
    r.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    mReply = network().get(r);
    connect(mReply, &QNetworkReply::finished, this, [this] {
      QJsonObject json;
      std::string why;
      if (!takeJson("user-info", json, why)) return fail(why);
      SocialUser user;
      const QJsonValue id = json.value("id");
      if (id.isString()) {
        user.id = id.toString().toStdString();
      } else if (id.isDouble() && std::floor(id.toDouble()) == id.toDouble() &&
                 std::fabs(id.toDouble()) < 9007199254740992.0) {
        user.id = std::to_string(static_cast<long long>(id.toDouble()));
      }
      if (user.id.empty()) return fail("the user-info answer held no id");
      const QJsonValue birthday = json.value("birthday");
      if (!birthday.isUndefined() && !birthday.isNull() && !birthday.isString())
        return fail("the user-info answer's birthday is not text");
      user.birthday = birthday.toString().toStdString();
      succeed(user);
    });
  }

  // The finished reply's JSON object; false with the reason (the HTTP status
  // and the provider's error code, never its body) otherwise.
  bool takeJson(const char* what, QJsonObject& out, std::string& why) {
    QNetworkReply* reply = mReply;
    mReply = nullptr;
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->read(1 << 20);
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parse);
    if (reply->error() != QNetworkReply::NoError || status != 200) {
      std::string code;
      if (doc.isObject() && doc.object().value("error").isString())
        code = ", " + errorCode(doc.object().value("error").toString());
      why = std::string("the ") + what + " request was refused (HTTP " + std::to_string(status) + code + ")";
      return false;
    }
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
      why = std::string("the ") + what + " answer is not a JSON object";
      return false;
    }
    out = doc.object();
    return true;
  }

  QNetworkAccessManager& network() {
    if (!mNetwork) mNetwork = new QNetworkAccessManager(this);
    return *mNetwork;
  }

  // ---- the end of a login ----

  void succeed(const SocialUser& user) {
    auto fetched = std::move(mFetched);
    reset();
    if (fetched) fetched(user);
  }
  void fail(const std::string& why) {
    auto failed = std::move(mFailed);
    reset();
    logLine("social login failed: %s", why.c_str());
    if (failed) failed(why);
  }

  // Forgets the login under way: its listener, requests and secrets.
  void reset() {
    mDeadline.stop();
    if (mServer) {
      mServer->close();
      mServer->deleteLater();
      mServer = nullptr;
    }
    for (auto it = mRequests.begin(); it != mRequests.end(); ++it) it.key()->abort();
    mRequests.clear();
    if (mReply) {
      QNetworkReply* r = mReply;
      mReply = nullptr;
      r->disconnect(this);
      r->abort();
      r->deleteLater();
    }
    mState.fill('\0');
    mVerifier.fill('\0');
    mState.clear();
    mVerifier.clear();
    mRedirect.clear();
    mFetched = nullptr;
    mFailed = nullptr;
  }

  std::string mScheme;
  OAuthProvider mOAuth;
  UrlOpener& mOpener;
  QNetworkAccessManager* mNetwork = nullptr;
  QTimer mDeadline;
  // The login under way.
  QPointer<QTcpServer> mServer;
  QHash<QTcpSocket*, QByteArray> mRequests;
  QNetworkReply* mReply = nullptr;
  QString mRedirect;
  QByteArray mState, mVerifier;
  std::function<void(const SocialUser&)> mFetched;
  std::function<void(const std::string&)> mFailed;
};

}  // namespace

std::unique_ptr<SocialLogin> makeOAuthSocialLogin(const std::string& provider,
                                                  const OAuthProvider& oauth, UrlOpener& opener) {
  return std::make_unique<OAuthSocialLogin>(provider, oauth, opener);
}

}  // namespace platform
