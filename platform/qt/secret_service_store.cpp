// The desktop's keyring through the Secret Service API
// (org.freedesktop.secrets on the session bus).
//
// Each secret is an item of the keyring's default collection whose
// attributes name this app and the settings key; storing replaces the item
// with the same attributes. A conversation is a chain of calls, each sent
// without waiting: the next step runs when its reply arrives (at most
// kStoreCallTimeoutMs later), on the store's thread. The screens' thread never
// waits for the keyring, which may hang or wait for its user. A locked
// collection or item is unlocked through the service's prompt (the keyring
// asks the user for its password), given at most kPromptTimeoutMs; a
// dismissed prompt is a failure, reported as "not kept".
//
// The session uses the "plain" algorithm: the secret crosses the session
// bus unencrypted. That bus is this user's own (only their processes reach
// it), and the keyring stores it encrypted.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <functional>
#include <utility>

#include "platform/log.h"
#include "platform/qt/session_bus.h"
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

constexpr int kStoreCallTimeoutMs = 5000;
// A person types the keyring's password in this time.
constexpr int kPromptTimeoutMs = 120000;

// The object paths of a list of them; empty for a value of another type
// (read as paths, a list of numbers would never end).
QList<QDBusObjectPath> secretPathList(const QVariant& v) {
  if (!v.canConvert<QDBusArgument>()) return v.value<QList<QDBusObjectPath>>();
  QList<QDBusObjectPath> out;
  const QDBusArgument list = v.value<QDBusArgument>();
  if (list.currentSignature() == QLatin1String("ao")) list >> out;
  return out;
}

QString secretPath(const QVariant& v) { return v.value<QDBusObjectPath>().path(); }

bool isObject(const QString& path) { return !path.isEmpty() && path != kNoObject; }

using Reply = std::function<void(const QDBusMessage& reply)>;
using Paths = QList<QDBusObjectPath>;

// One prompt of the service: ends once, with its Completed signal, or
// dismissed when kPromptTimeoutMs pass first.
class SecretPrompt : public QObject {
  Q_OBJECT

 public:
  using Ended = std::function<void(bool done, const QVariant& result)>;
  // `service`: the keyring's own name on the bus (its unique one), whose
  // prompt this is.
  SecretPrompt(QObject* context, QDBusConnection bus, QString service, QString path, Ended ended)
      : QObject(context),
        mBus(std::move(bus)),
        mService(std::move(service)),
        mPath(std::move(path)),
        mEnded(std::move(ended)) {
    mLimit.setSingleShot(true);
    connect(&mLimit, &QTimer::timeout, this, [this] {
      QDBusMessage dismiss =
          QDBusMessage::createMethodCall(kSecretsName, mPath, kPromptInterface, "Dismiss");
      mBus.send(dismiss);
      logLine("The keyring's prompt was not answered in time");
      end(false, QVariant());
    });
  }

  // False when its end cannot be heard (it then never shows). The signal
  // is heard from any sender and checked against the keyring's name: naming
  // the keyring here would have Qt ask the bus for its owner and wait for
  // the answer on this thread.
  bool listen() {
    mListening = mBus.connect(QString(), mPath, kPromptInterface, QStringLiteral("Completed"),
                              this, SLOT(onCompleted(QDBusMessage)));
    if (mListening) mLimit.start(kPromptTimeoutMs);
    return mListening;
  }

  void end(bool done, const QVariant& result) {
    if (mEnded == nullptr) return;
    if (mListening)
      mBus.disconnect(QString(), mPath, kPromptInterface, QStringLiteral("Completed"), this,
                      SLOT(onCompleted(QDBusMessage)));
    mLimit.stop();
    const Ended ended = std::exchange(mEnded, nullptr);
    deleteLater();
    ended(done, result);
  }

 public slots:
  void onCompleted(const QDBusMessage& signal) {
    if (signal.service() != mService) return;
    const QList<QVariant> args = signal.arguments();
    const bool dismissed = args.value(0).toBool();
    end(!dismissed, args.value(1).value<QDBusVariant>().variant());
  }

 private:
  QDBusConnection mBus;
  QString mService;
  QString mPath;
  Ended mEnded;
  QTimer mLimit;
  bool mListening = false;
};

class SecretServiceStore : public QObject, public SecretStore {
 public:
  explicit SecretServiceStore(std::string busAddress) : mBusAddress(std::move(busAddress)) {
    qDBusRegisterMetaType<SecretServiceSecret>();
    qDBusRegisterMetaType<SecretAttributes>();
  }

  // ---- on the thread that made the store ----

  void lookupLater(const std::string& key, LookupDone done) override {
    if (!onOwnThread()) return done(false, std::nullopt);
    lookupIn(key, std::move(done));
  }

  void storeLater(const std::string& key, const std::string& secret, StoreDone done,
                  SendGate gate) override {
    if (!onOwnThread()) return done(false);
    storeIn(key, secret, std::move(gate), std::move(done));
  }

  void removeLater(const std::string& key, StoreDone done, SendGate gate) override {
    if (!onOwnThread()) return done(false);
    removeIn(key, std::move(gate), std::move(done));
  }

 private:
  // The chains' watchers, prompts and answers live on the store's thread.
  bool onOwnThread() const {
    if (QThread::currentThread() == thread()) return true;
    logLine("The keyring was asked from another thread: not answered");
    return false;
  }

  // Connected on the first call.
  SessionBus& bus() const { return SessionBus::at(mBusAddress); }

  // Sends a call; `next` gets its reply (an error one when none came in
  // time, or when the bus was given up on), never after the store is gone.
  void call(const QString& path, const char* interface, const char* method,
            const QVariantList& args, Reply next) {
    QDBusMessage message = QDBusMessage::createMethodCall(kSecretsName, path, interface, method);
    message.setArguments(args);
    bus().whenReady(this, [this, message, next](const QDBusConnection& bus) {
      if (!bus.isConnected())
        return next(message.createErrorReply(QDBusError::Disconnected, "no session bus"));
      auto* watcher =
          new QDBusPendingCallWatcher(bus.asyncCall(message, kStoreCallTimeoutMs), this);
      QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, next] {
        watcher->deleteLater();
        next(watcher->reply());
      });
    });
  }

  // A reply with the values the call promises: a keyring that answers with
  // other types has not answered (its values are never read as ours).
  static bool answered(const QDBusMessage& reply, const char* signature) {
    return reply.type() == QDBusMessage::ReplyMessage &&
           reply.signature() == QLatin1String(signature);
  }

  // Runs `send` unless the gate holds it back; `refused` is told then.
  static void sendThrough(const SendGate& gate, const std::function<void()>& send,
                          const std::function<void()>& refused) {
    if (!gate) return send();
    if (!gate(send)) refused();
  }

  static SecretAttributes attributesFor(const std::string& key) {
    return {{QStringLiteral("application"), QString(kAppName)},
            {QStringLiteral("key"), QString::fromStdString(key)}};
  }

  // Shows the prompt at `path` that the service's `reply` named, if there
  // is one; `next` gets whether it ended done (not dismissed, not timed
  // out) and its result.
  void prompt(const QDBusMessage& reply, const QString& path, SecretPrompt::Ended next) {
    if (!isObject(path)) return next(true, QVariant());
    auto* p = new SecretPrompt(this, bus().connection(), reply.service(), path, std::move(next));
    if (!p->listen()) return p->end(false, QVariant());
    QPointer<SecretPrompt> shown(p);
    call(path, kPromptInterface, "Prompt", {QString()}, [shown](const QDBusMessage& r) {
      // What the call answers says nothing: its end comes as the signal.
      if (shown && r.type() != QDBusMessage::ReplyMessage) shown->end(false, QVariant());
    });
  }

  void lookupIn(const std::string& key, LookupDone done) {
    findItems(key, [this, done](bool ok, const Paths& unlocked, const Paths& locked) {
      if (!ok) return done(false, std::nullopt);
      if (unlocked.isEmpty() && locked.isEmpty()) return done(true, std::nullopt);
      auto read = [this, done](const Paths& items) {
        if (items.isEmpty()) return done(false, std::nullopt);
        readSecret(items.first().path(), done);
      };
      if (!unlocked.isEmpty()) return read(unlocked);
      unlock(locked, [read, done](bool unlockedOk, const Paths& nowUnlocked) {
        if (!unlockedOk) return done(false, std::nullopt);
        read(nowUnlocked);
      });
    });
  }

  void readSecret(const QString& item, LookupDone done) {
    openSession([this, item, done](const QString& session) {
      if (session.isEmpty()) return done(false, std::nullopt);
      call(item, kItemInterface, "GetSecret",
           {QVariant::fromValue(QDBusObjectPath(session))},
           [this, session, done](const QDBusMessage& reply) {
             closeSession(session, [reply, done] {
               if (!answered(reply, "(oayays)")) return done(false, std::nullopt);
               SecretServiceSecret value;
               reply.arguments().value(0).value<QDBusArgument>() >> value;
               done(true, value.value.toStdString());
             });
           });
    });
  }

  void storeIn(const std::string& key, const std::string& secret,
               SendGate gate, StoreDone done) {
    defaultCollection([=](const QString& collection) {
      if (!isObject(collection)) return done(false);
      auto create = [=] { createItem(collection, key, secret, gate, done); };
      call(collection, kPropertiesInterface, "Get",
           {QString(kCollectionInterface), QStringLiteral("Locked")},
           [=](const QDBusMessage& reply) {
             if (!answered(reply, "v")) return done(false);
             if (!reply.arguments().value(0).value<QDBusVariant>().variant().toBool())
               return create();
             // A collection the prompt left locked refuses the item below.
             unlock({QDBusObjectPath(collection)}, [=](bool ok, const Paths&) {
               if (!ok) return done(false);
               create();
             });
           });
    });
  }

  void createItem(const QString& collection, const std::string& key,
                  const std::string& secret, const SendGate& gate, const StoreDone& done) {
    openSession([=](const QString& session) {
      if (session.isEmpty()) return done(false);
      auto finish = [=](bool kept) { closeSession(session, [done, kept] { done(kept); }); };
      QVariantMap properties;
      properties.insert(QStringLiteral("org.freedesktop.Secret.Item.Label"),
                        QStringLiteral("Velmora: %1").arg(QString::fromStdString(key)));
      properties.insert(QStringLiteral("org.freedesktop.Secret.Item.Attributes"),
                        QVariant::fromValue(attributesFor(key)));
      const SecretServiceSecret value{QDBusObjectPath(session), QByteArray(),
                                      QByteArray::fromStdString(secret), QString(kContentType)};
      auto send = [=] {
        call(collection, kCollectionInterface, "CreateItem",
             {properties, QVariant::fromValue(value), true}, [=](const QDBusMessage& reply) {
               if (!answered(reply, "oo")) return finish(false);
               prompt(reply, secretPath(reply.arguments().value(1)),
                      [finish](bool ok, const QVariant&) { finish(ok); });
             });
      };
      sendThrough(gate, send, [finish] { finish(false); });
    });
  }

  void removeIn(const std::string& key, SendGate gate, StoreDone done) {
    findItems(key, [=](bool ok, const Paths& unlocked, const Paths& locked) {
      if (!ok) return done(false);
      auto deleteAll = [=](const Paths& items) {
        sendThrough(gate, [=] { deleteEach(items, 0, true, done); },
                    [done] { done(false); });
      };
      if (locked.isEmpty()) return deleteAll(unlocked);
      // Every item must be unlocked to go: one left locked stays behind.
      unlock(locked, [=](bool unlockedOk, const Paths& nowUnlocked) {
        if (!unlockedOk || nowUnlocked.size() < locked.size()) return done(false);
        deleteAll(unlocked + nowUnlocked);
      });
    });
  }

  void deleteEach(const Paths& items, int i, bool removed, StoreDone done) {
    if (i == items.size()) return done(removed);
    auto next = [=](bool ok) { deleteEach(items, i + 1, removed && ok, done); };
    call(items[i].path(), kItemInterface, "Delete", {}, [=](const QDBusMessage& reply) {
      if (!answered(reply, "o")) return next(false);
      prompt(reply, secretPath(reply.arguments().value(0)),
             [next](bool ok, const QVariant&) { next(ok); });
    });
  }

  // The collection the "default" alias names, made when there is none;
  // empty when none could be had.
  void defaultCollection(std::function<void(const QString&)> next) {
    call(kSecretsPath, kServiceInterface, "ReadAlias", {QStringLiteral("default")},
         [=](const QDBusMessage& reply) {
           if (!answered(reply, "o")) return next(QString());
           const QString collection = secretPath(reply.arguments().value(0));
           if (isObject(collection)) return next(collection);
           QVariantMap properties;
           properties.insert(QStringLiteral("org.freedesktop.Secret.Collection.Label"),
                             QStringLiteral("Default keyring"));
           call(kSecretsPath, kServiceInterface, "CreateCollection",
                {properties, QStringLiteral("default")}, [=](const QDBusMessage& made) {
                  if (!answered(made, "oo")) return next(QString());
                  const QString path = secretPath(made.arguments().value(0));
                  const QString p = secretPath(made.arguments().value(1));
                  if (!isObject(p)) return next(path);
                  prompt(made, p, [next](bool ok, const QVariant& result) {
                    next(ok ? secretPath(result) : QString());
                  });
                });
         });
  }

  void findItems(const std::string& key,
                 std::function<void(bool ok, const Paths& unlocked, const Paths& locked)> next) {
    call(kSecretsPath, kServiceInterface, "SearchItems",
         {QVariant::fromValue(attributesFor(key))}, [next](const QDBusMessage& reply) {
           if (!answered(reply, "aoao")) return next(false, {}, {});
           next(true, secretPathList(reply.arguments().value(0)),
                secretPathList(reply.arguments().value(1)));
         });
  }

  void unlock(const Paths& objects,
              std::function<void(bool ok, const Paths& unlocked)> next) {
    call(kSecretsPath, kServiceInterface, "Unlock", {QVariant::fromValue(objects)},
         [=](const QDBusMessage& reply) {
           if (!answered(reply, "aoo")) return next(false, {});
           const QString p = secretPath(reply.arguments().value(1));
           if (!isObject(p)) return next(true, secretPathList(reply.arguments().value(0)));
           prompt(reply, p, [next](bool ok, const QVariant& result) {
             if (!ok) return next(false, {});
             next(true, secretPathList(result));
           });
         });
  }

  void openSession(std::function<void(const QString& session)> next) {
    call(kSecretsPath, kServiceInterface, "OpenSession",
         {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))},
         [next](const QDBusMessage& reply) {
           next(answered(reply, "vo") ? secretPath(reply.arguments().value(1)) : QString());
         });
  }

  void closeSession(const QString& session, std::function<void()> next) {
    call(session, kSessionInterface, "Close", {},
         [next](const QDBusMessage&) { next(); });
  }

  std::string mBusAddress;
};

}  // namespace

std::unique_ptr<SecretStore> makeSecretServiceStore(const std::string& busAddress) {
  return std::make_unique<SecretServiceStore>(busAddress);
}

}  // namespace platform

#include "secret_service_store.moc"
