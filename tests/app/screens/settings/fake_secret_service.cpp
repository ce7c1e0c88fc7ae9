#include "fake_secret_service.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QUuid>
#include <algorithm>
#include <utility>

// The secret as the Secret Service carries it: "(oayays)".
struct FakeKeyringSecret {
  QDBusObjectPath session;
  QByteArray parameters;
  QByteArray value;
  QString contentType;
};
Q_DECLARE_METATYPE(FakeKeyringSecret)

QDBusArgument& operator<<(QDBusArgument& out, const FakeKeyringSecret& s) {
  out.beginStructure();
  out << s.session << s.parameters << s.value << s.contentType;
  out.endStructure();
  return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, FakeKeyringSecret& s) {
  in.beginStructure();
  in >> s.session >> s.parameters >> s.value >> s.contentType;
  in.endStructure();
  return in;
}

namespace {

const QString kFakeRoot = QStringLiteral("/org/freedesktop/secrets");
const QString kFakeCollection = QStringLiteral("/org/freedesktop/secrets/collection/login");
const QString kFakeNoObject = QStringLiteral("/");
const QString kFakeService = QStringLiteral("org.freedesktop.Secret.Service");
const QString kFakeCollectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");
const QString kFakeItemInterface = QStringLiteral("org.freedesktop.Secret.Item");
const QString kFakeSessionInterface = QStringLiteral("org.freedesktop.Secret.Session");
const QString kFakePromptInterface = QStringLiteral("org.freedesktop.Secret.Prompt");
const QString kFakeProperties = QStringLiteral("org.freedesktop.DBus.Properties");

template <class T>
T fakeArgument(const QVariant& v) {
  T out;
  if (v.canConvert<QDBusArgument>())
    v.value<QDBusArgument>() >> out;
  else
    out = v.value<T>();
  return out;
}

}  // namespace

class FakeSecretServiceObject : public QDBusVirtualObject {
 public:
  explicit FakeSecretServiceObject(QString address) : mAddress(std::move(address)) {}

  mutable QMutex lock;
  FakeSecretService::State state;
  bool registered = false;

  void start() {
    qDBusRegisterMetaType<FakeKeyringSecret>();
    qDBusRegisterMetaType<QMap<QString, QString>>();
    mBus = QDBusConnection::connectToBus(mAddress,
                                         "velmora-fake-keyring-" + QUuid::createUuid().toString());
    registered = mBus.isConnected() &&
                 mBus.registerVirtualObject(kFakeRoot, this, QDBusConnection::SubPath) &&
                 mBus.registerService(QStringLiteral("org.freedesktop.secrets"));
  }
  void stop() {
    mBus.unregisterService(QStringLiteral("org.freedesktop.secrets"));
    mBus.unregisterObject(kFakeRoot, QDBusConnection::UnregisterTree);
    QDBusConnection::disconnectFromBus(mBus.name());
  }

  QString introspect(const QString&) const override { return QString(); }

  bool handleMessage(const QDBusMessage& m, const QDBusConnection& bus) override {
    QMutexLocker l(&lock);
    if (state.holdCalls) {
      mHeld << m;
      state.held = static_cast<int>(mHeld.size());
      return true;
    }
    return answer(m, bus);
  }

  // In the service's thread.
  void answerHeld(bool newestFirst) {
    QMutexLocker l(&lock);
    state.holdCalls = false;
    QList<QDBusMessage> held = std::exchange(mHeld, {});
    if (newestFirst) std::reverse(held.begin(), held.end());
    state.held = 0;
    for (const QDBusMessage& m : held) answer(m, mBus);
  }

 private:
  bool answer(const QDBusMessage& m, const QDBusConnection& bus) {
    const QString call = m.interface().section('.', -1) + "." + m.member();
    const QList<QVariant> args = m.arguments();
    state.calls << (args.isEmpty() || args[0].typeId() != QMetaType::QString
                        ? call
                        : call + " " + args[0].toString());
    if (m.interface() == kFakeService) return service(m, bus);
    if (m.path() == kFakeCollection && m.interface() == kFakeProperties) {
      if (args.value(1).toString() != QStringLiteral("Locked")) return error(m, bus, "UnknownProperty");
      return reply(m, bus, {QVariant::fromValue(QDBusVariant(state.locked))});
    }
    if (m.path() == kFakeCollection && m.member() == QStringLiteral("CreateItem"))
      return createItem(m, bus);
    if (m.interface() == kFakeItemInterface) return item(m, bus);
    if (m.interface() == kFakeSessionInterface) {
      mSessions.removeAll(m.path());
      return reply(m, bus, {});
    }
    if (m.interface() == kFakePromptInterface) return prompt(m, bus);
    return error(m, bus, "UnknownMethod");
  }

  bool reply(const QDBusMessage& m, const QDBusConnection& bus, const QList<QVariant>& out) {
    QDBusMessage r = m.createReply();
    r.setArguments(out);
    bus.send(r);
    return true;
  }
  bool error(const QDBusMessage& m, const QDBusConnection& bus, const char* name) {
    bus.send(m.createErrorReply(QStringLiteral("org.freedesktop.Secret.Error.") + name, name));
    return true;
  }

  bool service(const QDBusMessage& m, const QDBusConnection& bus) {
    const QList<QVariant> args = m.arguments();
    const QString member = m.member();
    if (member == "OpenSession") {
      if (args.value(0).toString() != "plain")
        return error(m, bus, "NotSupported");
      const QString session = QString("%1/session/s%2").arg(kFakeRoot).arg(++mNext);
      mSessions << session;
      return reply(m, bus, {QVariant::fromValue(QDBusVariant(QString())),
                            QVariant::fromValue(QDBusObjectPath(session))});
    }
    if (member == "SearchItems") {
      if (state.otherTypes == FakeSecretService::State::OtherTypes::FoundAsNumbers)
        return reply(m, bus, {QVariant::fromValue(QList<int>{1, 2}), QVariant::fromValue(QList<int>{3})});
      const auto wanted = fakeArgument<QMap<QString, QString>>(args.value(0));
      QList<QDBusObjectPath> found;
      for (const FakeSecretService::Item& i : state.items) {
        bool match = true;
        for (auto a = wanted.begin(); a != wanted.end(); ++a)
          match = match && i.attributes.value(a.key()) == a.value();
        if (match) found << QDBusObjectPath(i.path);
      }
      const QList<QDBusObjectPath> none;
      return reply(m, bus, {QVariant::fromValue(state.locked ? none : found),
                            QVariant::fromValue(state.locked ? found : none)});
    }
    if (member == "Unlock") {
      const auto objects = fakeArgument<QList<QDBusObjectPath>>(args.value(0));
      if (!state.locked)
        return reply(m, bus, {QVariant::fromValue(objects),
                              QVariant::fromValue(QDBusObjectPath(kFakeNoObject))});
      const QString prompt = QString("%1/prompt/p%2").arg(kFakeRoot).arg(++mNext);
      mPrompts[prompt] = objects;
      return reply(m, bus, {QVariant::fromValue(QList<QDBusObjectPath>()),
                            QVariant::fromValue(QDBusObjectPath(prompt))});
    }
    if (member == "ReadAlias") {
      const bool known = args.value(0).toString() == "default" && state.hasDefault;
      return reply(m, bus, {QVariant::fromValue(QDBusObjectPath(known ? kFakeCollection
                                                                      : kFakeNoObject))});
    }
    if (member == "CreateCollection") {
      state.hasDefault = true;
      return reply(m, bus, {QVariant::fromValue(QDBusObjectPath(kFakeCollection)),
                            QVariant::fromValue(QDBusObjectPath(kFakeNoObject))});
    }
    return error(m, bus, "UnknownMethod");
  }

  bool createItem(const QDBusMessage& m, const QDBusConnection& bus) {
    if (state.locked) return error(m, bus, "IsLocked");
    const QList<QVariant> args = m.arguments();
    const QVariantMap properties = fakeArgument<QVariantMap>(args.value(0));
    const auto attributes = fakeArgument<QMap<QString, QString>>(
        properties.value("org.freedesktop.Secret.Item.Attributes"));
    const auto secret = fakeArgument<FakeKeyringSecret>(args.value(1));
    if (!mSessions.contains(secret.session.path())) return error(m, bus, "NoSession");
    const bool replace = args.value(2).toBool();
    FakeSecretService::Item* target = nullptr;
    for (FakeSecretService::Item& i : state.items)
      if (replace && i.attributes == attributes) target = &i;
    if (!target) {
      state.items.push_back({QString("%1/i%2").arg(kFakeCollection).arg(++mNext), {}, {}, {}});
      target = &state.items.back();
    }
    target->label = properties.value("org.freedesktop.Secret.Item.Label").toString();
    target->attributes = attributes;
    target->secret = secret.value;
    return reply(m, bus, {QVariant::fromValue(QDBusObjectPath(target->path)),
                          QVariant::fromValue(QDBusObjectPath(kFakeNoObject))});
  }

  bool item(const QDBusMessage& m, const QDBusConnection& bus) {
    auto found = std::find_if(state.items.begin(), state.items.end(),
                              [&](const FakeSecretService::Item& i) { return i.path == m.path(); });
    if (found == state.items.end()) return error(m, bus, "NoSuchObject");
    if (state.locked) return error(m, bus, "IsLocked");
    if (m.member() == "Delete") {
      state.items.erase(found);
      return reply(m, bus, {QVariant::fromValue(QDBusObjectPath(kFakeNoObject))});
    }
    if (m.member() == "GetSecret") {
      const QString session = fakeArgument<QDBusObjectPath>(m.arguments().value(0)).path();
      if (!mSessions.contains(session)) return error(m, bus, "NoSession");
      if (state.otherTypes == FakeSecretService::State::OtherTypes::SecretAsNumbers) {
        QDBusArgument numbers;  // "(oiis)" where "(oayays)" is meant
        numbers.beginStructure();
        numbers << QDBusObjectPath(session) << 1 << 2 << QStringLiteral("text/plain");
        numbers.endStructure();
        return reply(m, bus, {QVariant::fromValue(numbers)});
      }
      FakeKeyringSecret s{QDBusObjectPath(session), QByteArray(), found->secret,
                          QStringLiteral("text/plain")};
      return reply(m, bus, {QVariant::fromValue(s)});
    }
    return error(m, bus, "UnknownMethod");
  }

  bool prompt(const QDBusMessage& m, const QDBusConnection& bus) {
    if (!mPrompts.contains(m.path())) return error(m, bus, "NoSuchObject");
    // A prompt never ended stays until it is dismissed.
    const QList<QDBusObjectPath> objects = state.promptsNeverEnd && m.member() != "Dismiss"
                                               ? mPrompts.value(m.path())
                                               : mPrompts.take(m.path());
    reply(m, bus, {});
    if (state.promptsNeverEnd && m.member() != "Dismiss") return true;
    const bool dismissed = state.dismissPrompts || m.member() == "Dismiss";
    const bool unlocks = !dismissed && !state.promptsUnlockNothing;
    if (unlocks) state.locked = false;
    QDBusMessage done = QDBusMessage::createSignal(m.path(), kFakePromptInterface, "Completed");
    done << dismissed
         << QVariant::fromValue(QDBusVariant(
                dismissed ? QVariant(QString())
                          : QVariant::fromValue(unlocks ? objects : QList<QDBusObjectPath>())));
    bus.send(done);
    return true;
  }

  QString mAddress;
  QDBusConnection mBus{QString()};
  int mNext = 0;
  QStringList mSessions;
  QMap<QString, QList<QDBusObjectPath>> mPrompts;
  QList<QDBusMessage> mHeld;
};

FakeSecretService::FakeSecretService(const QString& busAddress)
    : mObject(new FakeSecretServiceObject(busAddress)) {
  mObject->moveToThread(&mThread);
  QObject::connect(&mThread, &QThread::finished, mObject, &QObject::deleteLater);
  mThread.start();
  QMetaObject::invokeMethod(mObject, [o = mObject] { o->start(); }, Qt::BlockingQueuedConnection);
}

FakeSecretService::~FakeSecretService() {
  QMetaObject::invokeMethod(mObject, [o = mObject] { o->stop(); }, Qt::BlockingQueuedConnection);
  mThread.quit();
  mThread.wait();
}

bool FakeSecretService::registered() const { return mObject->registered; }

FakeSecretService::State FakeSecretService::state() const {
  QMutexLocker l(&mObject->lock);
  return mObject->state;
}

void FakeSecretService::setLocked(bool locked) {
  QMutexLocker l(&mObject->lock);
  mObject->state.locked = locked;
}

void FakeSecretService::setDismissPrompts(bool dismiss) {
  QMutexLocker l(&mObject->lock);
  mObject->state.dismissPrompts = dismiss;
}

void FakeSecretService::setPromptsUnlockNothing(bool nothing) {
  QMutexLocker l(&mObject->lock);
  mObject->state.promptsUnlockNothing = nothing;
}

void FakeSecretService::setHasDefault(bool hasDefault) {
  QMutexLocker l(&mObject->lock);
  mObject->state.hasDefault = hasDefault;
}

void FakeSecretService::setHoldCalls(bool hold) {
  QMutexLocker l(&mObject->lock);
  mObject->state.holdCalls = hold;
}

void FakeSecretService::setPromptsNeverEnd(bool never) {
  QMutexLocker l(&mObject->lock);
  mObject->state.promptsNeverEnd = never;
}

void FakeSecretService::setOtherTypes(State::OtherTypes types) {
  QMutexLocker l(&mObject->lock);
  mObject->state.otherTypes = types;
}

void FakeSecretService::answerHeldCalls(bool newestFirst) {
  QMetaObject::invokeMethod(
      mObject, [o = mObject, newestFirst] { o->answerHeld(newestFirst); },
      Qt::BlockingQueuedConnection);
}
