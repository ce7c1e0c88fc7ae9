// The desktop's keyring through the Secret Service API
// (org.freedesktop.secrets on the session bus).
//
// Each secret is an item of the keyring's default collection whose
// attributes name this app and the settings key; storing replaces the item
// with the same attributes. Calls wait for their reply, at most
// kCallTimeoutMs each: the settings screen reads a secret as it opens, and
// its writer stores one on a thread of its own. A locked collection or item
// is unlocked through the service's prompt (the keyring asks the user for
// its password), waited for at most kPromptTimeoutMs; a dismissed prompt is
// a failure, reported as "not kept".
//
// The session uses the "plain" algorithm: the secret crosses the session
// bus unencrypted. That bus is this user's own (only their processes reach
// it), and the keyring stores the secret encrypted.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QEventLoop>
#include <QMap>
#include <QObject>
#include <QTimer>
#include <QUuid>
#include <mutex>

#include "platform/log.h"
#include "platform/secret_store.h"

namespace platform {

// The Secret Service's secret: session, algorithm parameters, value and
// content type, "(oayays)" on the bus.
struct SecretServiceSecret {
  QDBusObjectPath session;
  QByteArray parameters;
  QByteArray value;
  QString contentType;
};

}  // namespace platform

Q_DECLARE_METATYPE(platform::SecretServiceSecret)

namespace platform {

QDBusArgument& operator<<(QDBusArgument& out, const SecretServiceSecret& s) {
  out.beginStructure();
  out << s.session << s.parameters << s.value << s.contentType;
  out.endStructure();
  return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, SecretServiceSecret& s) {
  in.beginStructure();
  in >> s.session >> s.parameters >> s.value >> s.contentType;
  in.endStructure();
  return in;
}

namespace {

using SecretAttributes = QMap<QString, QString>;

const char* const kSecretsName = "org.freedesktop.secrets";
const char* const kSecretsPath = "/org/freedesktop/secrets";
const char* const kServiceInterface = "org.freedesktop.Secret.Service";
const char* const kCollectionInterface = "org.freedesktop.Secret.Collection";
const char* const kItemInterface = "org.freedesktop.Secret.Item";
const char* const kSessionInterface = "org.freedesktop.Secret.Session";
const char* const kPromptInterface = "org.freedesktop.Secret.Prompt";
const char* const kPropertiesInterface = "org.freedesktop.DBus.Properties";
// The path the service answers with where no object (no prompt, no
// collection) is meant.
const char* const kNoObject = "/";
const char* const kAppName = "velmora";
const char* const kContentType = "text/plain; charset=utf8";

constexpr int kCallTimeoutMs = 5000;
// A person types the keyring's password in this time.
constexpr int kPromptTimeoutMs = 120000;

QList<QDBusObjectPath> secretPathList(const QVariant& v) {
  QList<QDBusObjectPath> out;
  if (v.canConvert<QDBusArgument>())
    v.value<QDBusArgument>() >> out;
  else
    out = v.value<QList<QDBusObjectPath>>();
  return out;
}

QString secretPath(const QVariant& v) { return v.value<QDBusObjectPath>().path(); }

bool isObject(const QString& path) { return !path.isEmpty() && path != kNoObject; }

// Waits in the calling thread for a prompt's Completed signal.
class SecretPromptWaiter : public QObject {
  Q_OBJECT

 public:
  bool completed = false;
  bool dismissed = true;
  QVariant result;
  QEventLoop loop;

 public slots:
  void onCompleted(const QDBusMessage& signal) {
    const QList<QVariant> args = signal.arguments();
    completed = true;
    dismissed = args.value(0).toBool();
    result = args.value(1).value<QDBusVariant>().variant();
    loop.quit();
  }
};

class SecretServiceStore : public SecretStore {
 public:
  explicit SecretServiceStore(const std::string& busAddress)
      : mBus(busAddress.empty()
                 ? QDBusConnection::sessionBus()
                 : QDBusConnection::connectToBus(QString::fromStdString(busAddress),
                                                 "velmora-secrets-" +
                                                     QUuid::createUuid().toString())),
        mPrivateBus(!busAddress.empty()) {
    qDBusRegisterMetaType<SecretServiceSecret>();
    qDBusRegisterMetaType<SecretAttributes>();
  }

  ~SecretServiceStore() override {
    if (mPrivateBus) QDBusConnection::disconnectFromBus(mBus.name());
  }

  bool store(const std::string& key, const std::string& secret) override {
    std::lock_guard<std::mutex> lock(mLock);
    const QString collection = defaultCollection();
    if (!isObject(collection)) return false;
    QDBusMessage reply = call(collection, kPropertiesInterface, "Get",
                              {QString(kCollectionInterface), QStringLiteral("Locked")});
    if (!answered(reply)) return false;
    if (reply.arguments().value(0).value<QDBusVariant>().variant().toBool()) {
      // A collection the prompt left locked refuses the item below.
      QList<QDBusObjectPath> unlocked;
      if (!unlock({QDBusObjectPath(collection)}, &unlocked)) return false;
    }
    const QString session = openSession();
    if (session.isEmpty()) return false;
    QVariantMap properties;
    properties.insert(QStringLiteral("org.freedesktop.Secret.Item.Label"),
                      QStringLiteral("Velmora: %1").arg(QString::fromStdString(key)));
    properties.insert(QStringLiteral("org.freedesktop.Secret.Item.Attributes"),
                      QVariant::fromValue(attributesFor(key)));
    SecretServiceSecret value{QDBusObjectPath(session), QByteArray(),
                              QByteArray::fromStdString(secret), QString(kContentType)};
    reply = call(collection, kCollectionInterface, "CreateItem",
                 {properties, QVariant::fromValue(value), true});
    bool kept = answered(reply);
    if (kept) {
      const QString prompt = secretPath(reply.arguments().value(1));
      if (isObject(prompt)) kept = runPrompt(prompt, nullptr);
    }
    closeSession(session);
    return kept;
  }

  bool lookup(const std::string& key, std::optional<std::string>* secret) override {
    std::lock_guard<std::mutex> lock(mLock);
    *secret = std::nullopt;
    QList<QDBusObjectPath> unlocked, locked;
    if (!findItems(key, &unlocked, &locked)) return false;
    if (unlocked.isEmpty() && locked.isEmpty()) return true;
    if (unlocked.isEmpty() && (!unlock(locked, &unlocked) || unlocked.isEmpty())) return false;
    const QString session = openSession();
    if (session.isEmpty()) return false;
    const QDBusMessage reply = call(unlocked.first().path(), kItemInterface, "GetSecret",
                                    {QVariant::fromValue(QDBusObjectPath(session))});
    closeSession(session);
    if (!answered(reply) || !reply.arguments().value(0).canConvert<QDBusArgument>()) return false;
    SecretServiceSecret value;
    reply.arguments().value(0).value<QDBusArgument>() >> value;
    *secret = value.value.toStdString();
    return true;
  }

  bool remove(const std::string& key) override {
    std::lock_guard<std::mutex> lock(mLock);
    QList<QDBusObjectPath> unlocked, locked;
    if (!findItems(key, &unlocked, &locked)) return false;
    if (!locked.isEmpty()) {
      // Every item must be unlocked to go: one left locked stays behind.
      QList<QDBusObjectPath> nowUnlocked;
      if (!unlock(locked, &nowUnlocked) || nowUnlocked.size() < locked.size()) return false;
      unlocked += nowUnlocked;
    }
    bool removed = true;
    for (const QDBusObjectPath& item : unlocked) {
      const QDBusMessage reply = call(item.path(), kItemInterface, "Delete", {});
      if (!answered(reply)) {
        removed = false;
        continue;
      }
      const QString prompt = secretPath(reply.arguments().value(0));
      if (isObject(prompt) && !runPrompt(prompt, nullptr)) removed = false;
    }
    return removed;
  }

 private:
  QDBusMessage call(const QString& path, const char* interface, const char* method,
                    const QVariantList& args) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(kSecretsName, path, interface, method);
    message.setArguments(args);
    return mBus.call(message, QDBus::Block, kCallTimeoutMs);
  }

  static bool answered(const QDBusMessage& reply) {
    return reply.type() == QDBusMessage::ReplyMessage;
  }

  static SecretAttributes attributesFor(const std::string& key) {
    return {{QStringLiteral("application"), QString(kAppName)},
            {QStringLiteral("key"), QString::fromStdString(key)}};
  }

  // The collection the "default" alias names, made when there is none.
  QString defaultCollection() {
    QDBusMessage reply =
        call(kSecretsPath, kServiceInterface, "ReadAlias", {QStringLiteral("default")});
    if (!answered(reply)) return QString();
    QString collection = secretPath(reply.arguments().value(0));
    if (isObject(collection)) return collection;
    QVariantMap properties;
    properties.insert(QStringLiteral("org.freedesktop.Secret.Collection.Label"),
                      QStringLiteral("Default keyring"));
    reply = call(kSecretsPath, kServiceInterface, "CreateCollection",
                 {properties, QStringLiteral("default")});
    if (!answered(reply)) return QString();
    collection = secretPath(reply.arguments().value(0));
    const QString prompt = secretPath(reply.arguments().value(1));
    if (isObject(prompt)) {
      QVariant made;
      if (!runPrompt(prompt, &made)) return QString();
      collection = secretPath(made);
    }
    return collection;
  }

  bool findItems(const std::string& key, QList<QDBusObjectPath>* unlocked,
                 QList<QDBusObjectPath>* locked) {
    const QDBusMessage reply = call(kSecretsPath, kServiceInterface, "SearchItems",
                                    {QVariant::fromValue(attributesFor(key))});
    if (!answered(reply)) return false;
    *unlocked = secretPathList(reply.arguments().value(0));
    *locked = secretPathList(reply.arguments().value(1));
    return true;
  }

  bool unlock(const QList<QDBusObjectPath>& objects, QList<QDBusObjectPath>* unlocked) {
    const QDBusMessage reply =
        call(kSecretsPath, kServiceInterface, "Unlock", {QVariant::fromValue(objects)});
    if (!answered(reply)) return false;
    *unlocked = secretPathList(reply.arguments().value(0));
    const QString prompt = secretPath(reply.arguments().value(1));
    if (!isObject(prompt)) return true;
    QVariant result;
    if (!runPrompt(prompt, &result)) return false;
    *unlocked = secretPathList(result);
    return true;
  }

  QString openSession() {
    const QDBusMessage reply =
        call(kSecretsPath, kServiceInterface, "OpenSession",
             {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
    return answered(reply) ? secretPath(reply.arguments().value(1)) : QString();
  }

  void closeSession(const QString& session) { call(session, kSessionInterface, "Close", {}); }

  // Shows the service's prompt and waits for its end. False when it was
  // dismissed, not shown or not finished in time (it is then dismissed).
  bool runPrompt(const QString& prompt, QVariant* result) {
    SecretPromptWaiter waiter;
    if (!mBus.connect(kSecretsName, prompt, kPromptInterface, QStringLiteral("Completed"), &waiter,
                      SLOT(onCompleted(QDBusMessage))))
      return false;
    if (answered(call(prompt, kPromptInterface, "Prompt", {QString()}))) {
      QTimer limit;
      limit.setSingleShot(true);
      QObject::connect(&limit, &QTimer::timeout, &waiter.loop, &QEventLoop::quit);
      limit.start(kPromptTimeoutMs);
      if (!waiter.completed) waiter.loop.exec();
    }
    mBus.disconnect(kSecretsName, prompt, kPromptInterface, QStringLiteral("Completed"), &waiter,
                    SLOT(onCompleted(QDBusMessage)));
    if (!waiter.completed) {
      call(prompt, kPromptInterface, "Dismiss", {});
      logLine("The keyring's prompt was not answered in time");
      return false;
    }
    if (result) *result = waiter.result;
    return !waiter.dismissed;
  }

  std::mutex mLock;  // one conversation with the service at a time
  QDBusConnection mBus;
  bool mPrivateBus;
};

}  // namespace

std::unique_ptr<SecretStore> makeSecretServiceStore(const std::string& busAddress) {
  return std::make_unique<SecretServiceStore>(busAddress);
}

}  // namespace platform

#include "secret_service_store.moc"
