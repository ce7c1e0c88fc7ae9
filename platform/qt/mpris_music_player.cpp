// The system music player over MPRIS (org.mpris.MediaPlayer2 on D-Bus).
//
// No call here waits for the player. Another process may hang, crash or
// sit in a debugger while keeping its bus name, and the screens read the
// player several times a second on the main thread. So the player's state is
// kept here: filled by asynchronous reads, kept current by the player's own
// PropertiesChanged announcements, and read back without touching the bus.
// Commands go out without waiting for their reply. A call left unanswered
// for kPatienceMs marks the player as not answering until it answers again.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include "platform/log.h"
#include "platform/music_player.h"
#include "platform/qt/session_bus.h"

namespace platform {
namespace {

const char* const kPrefix = "org.mpris.MediaPlayer2.";
const char* const kPath = "/org/mpris/MediaPlayer2";
const char* const kRoot = "org.mpris.MediaPlayer2";
const char* const kPlayer = "org.mpris.MediaPlayer2.Player";
const char* const kTrackList = "org.mpris.MediaPlayer2.TrackList";
const char* const kProperties = "org.freedesktop.DBus.Properties";
const char* const kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";
const char* const kDaemon = "org.freedesktop.DBus";
const char* const kDaemonPath = "/org/freedesktop/DBus";
// How long an unanswered call may wait before the screen hears that the
// player does not answer.
constexpr int kPatienceMs = 2000;
// How long a call is kept waiting for its reply at all; a command sent to a
// player that hangs stays queued in that player until it recovers.
constexpr int kCallTimeoutMs = 10000;

// A value as it arrives inside a variant: plain, or still marshalled.
QStringList textList(const QVariant& v) {
  if (v.canConvert<QDBusArgument>()) {
    QStringList out;
    v.value<QDBusArgument>() >> out;
    return out;
  }
  if (v.typeId() == QMetaType::QStringList) return v.toStringList();
  return v.isValid() ? QStringList{v.toString()} : QStringList();
}

QVariantMap variantMap(const QVariant& v) {
  if (v.canConvert<QDBusArgument>()) {
    QVariantMap out;
    v.value<QDBusArgument>() >> out;
    return out;
  }
  return v.toMap();
}

QList<QDBusObjectPath> pathList(const QVariant& v) {
  QList<QDBusObjectPath> out;
  if (v.canConvert<QDBusArgument>()) v.value<QDBusArgument>() >> out;
  return out;
}

class MprisMusicPlayer : public QObject, public MusicPlayer {
  Q_OBJECT

 public:
  MprisMusicPlayer(const std::string& preferred, const std::string& busAddress)
      : mPreferred(QString::fromStdString(preferred)) {
    mPatience.setSingleShot(true);
    mPatience.setInterval(kPatienceMs);
    connect(&mPatience, &QTimer::timeout, this, [this] {
      if (mPending > 0) setAnswering(false);
    });
    // Until the bus is there (it is connected off this thread), there is no
    // player; a bus given up on leaves it so.
    SessionBus::at(busAddress).whenReady(this, [this](const QDBusConnection& bus) {
      if (!bus.isConnected()) return;
      mBus = bus;
      // Players coming and going: the daemon announces every change of owner.
      mBus.connect(kDaemon, kDaemonPath, kDaemon, "NameOwnerChanged", this,
                   SLOT(onNameOwnerChanged(QString, QString, QString)));
      // Every player's changes, each checked against the driven one's
      // owner: naming the player here would have Qt ask the bus for its
      // owner and wait for the answer on this thread.
      mBus.connect(QString(), kPath, kProperties, "PropertiesChanged", this,
                   SLOT(onPropertiesChanged(QString, QVariantMap, QStringList, QDBusMessage)));
      choose();
    });
  }
  ~MprisMusicPlayer() override {
    // Replies still in flight go with their watchers, which are children.
    if (!mBus.isConnected()) return;
    mBus.disconnect(kDaemon, kDaemonPath, kDaemon, "NameOwnerChanged", this,
                    SLOT(onNameOwnerChanged(QString, QString, QString)));
    mBus.disconnect(QString(), kPath, kProperties, "PropertiesChanged", this,
                    SLOT(onPropertiesChanged(QString, QVariantMap, QStringList, QDBusMessage)));
  }

  bool available() override {
    if (mService.isEmpty()) choose();
    return !mService.isEmpty();
  }
  bool answering() override { return mAnswering; }
  std::string name() override {
    return available() ? mService.mid(int(strlen(kPrefix))).toStdString() : "";
  }

  PlaybackState playbackState() override {
    if (mStatus == "Playing") return PlaybackState::Playing;
    if (mStatus == "Paused") return PlaybackState::Paused;
    return PlaybackState::Stopped;
  }

  std::optional<MediaItem> nowPlayingItem() override {
    const QVariantMap& m = mMetadata;
    if (m.isEmpty()) return std::nullopt;
    MediaItem item;
    item.title = m.value("xesam:title").toString().toStdString();
    item.artist = textList(m.value("xesam:artist")).join(", ").toStdString();
    item.albumTitle = m.value("xesam:album").toString().toStdString();
    item.playbackDuration = std::max(0.0, m.value("mpris:length").toLongLong() / 1e6);
    if (item.title.empty() && item.artist.empty() && item.albumTitle.empty() &&
        !m.contains("mpris:trackid") && !m.contains("xesam:url"))
      return std::nullopt;
    return item;
  }

  // The player does not announce its position as it moves, so each reading
  // asks for the next one: a screen reading once a second lags by a tick.
  double currentPlaybackTime() override {
    if (!mService.isEmpty() && !mPositionAsked) {
      mPositionAsked = true;
      const QString service = mService;
      read(kPlayer, "Position", [this, service](const QVariant& v, bool answered) {
        if (service != mService) return;
        mPositionAsked = false;
        if (answered) mPosition = v.toLongLong();
      });
    }
    return std::max(0.0, mPosition / 1e6);
  }

  void setCurrentPlaybackTime(double seconds) override {
    if (!std::isfinite(seconds) || !available()) return;
    const qlonglong target = static_cast<qlonglong>(std::min(std::max(0.0, seconds), 1e12) * 1e6);
    const QVariant id = mMetadata.value("mpris:trackid");
    if (id.canConvert<QDBusObjectPath>() || id.typeId() == QMetaType::QString) {
      const QString path = id.canConvert<QDBusObjectPath>() ? id.value<QDBusObjectPath>().path()
                                                            : id.toString();
      call(kPlayer, "SetPosition", {QVariant::fromValue(QDBusObjectPath(path)), target});
    } else {
      call(kPlayer, "Seek", {target - mPosition});
    }
    mPosition = target;
  }

  double volume() override { return mVolume; }
  void setVolume(double v) override {
    if (!std::isfinite(v) || !available()) return;
    call(kProperties, "Set",
         {QString(kPlayer), QString("Volume"), QVariant::fromValue(QDBusVariant(std::clamp(v, 0.0, 1.0)))});
  }

  void play() override { call(kPlayer, "Play", {}); }
  void pause() override { call(kPlayer, "Pause", {}); }
  void stop() override { call(kPlayer, "Stop", {}); }
  void skipToNextItem() override { call(kPlayer, "Next", {}); }
  void skipToPreviousItem() override { call(kPlayer, "Previous", {}); }

  // True when a player was asked; what it refuses is logged, since waiting
  // for its answers here could freeze the screen. Without a player the
  // files wait for the first that comes.
  bool setQueue(const std::vector<std::string>& files) override {
    if (files.empty()) return false;
    QStringList uris;
    for (const std::string& f : files)
      uris << QUrl::fromLocalFile(QString::fromStdString(f)).toString(QUrl::FullyEncoded);
    if (!available()) {
      mWaiting = files;
      mWaitingUris = uris;
      return false;
    }
    mWaiting.clear();
    mWaitingUris.clear();
    sendQueue(uris);
    return true;
  }
  std::vector<std::string> waitingQueue() override { return mWaiting; }

 private slots:
  void onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated, const QDBusMessage& signal) {
    if (interface != kPlayer || mOwner.isEmpty() || signal.service() != mOwner) return;
    heard();
    for (auto it = changed.cbegin(); it != changed.cend(); ++it) store(it.key(), it.value());
    for (const QString& name : invalidated) {
      const QString service = mService;
      const QByteArray n = name.toUtf8();
      read(kPlayer, n.constData(), [this, service, name](const QVariant& v, bool answered) {
        if (service == mService && answered) store(name, v);
      });
    }
  }

  void onNameOwnerChanged(const QString& name, const QString& /*from*/, const QString& to) {
    if (!name.startsWith(kPrefix)) return;
    if (name == mService && to.isEmpty()) {
      // The player left: another is chosen, if there is one.
      drop();
      notify(Change::Player);
      choose();
    } else if (name == mService) {
      mOwner = to;  // the same player on another connection
    } else if (mService.isEmpty() && !to.isEmpty()) {
      choose();
    }
  }

 private:
  using Done = std::function<void(const QVariant& value, bool answered)>;

  // Sends `m` and hands its reply to `done` (answered false: an error or no
  // reply in time). Counts towards the player's patience when `toPlayer`.
  void send(const QDBusMessage& m, bool toPlayer, std::function<void(const QDBusMessage&)> done) {
    QDBusPendingCall pending = mBus.asyncCall(m, toPlayer ? kCallTimeoutMs : kPatienceMs);
    auto* watcher = new QDBusPendingCallWatcher(pending, this);
    if (toPlayer && mPending++ == 0) mPatience.start();
    const QString service = m.service();
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, toPlayer, service, done = std::move(done)] {
              watcher->deleteLater();
              const QDBusMessage reply = watcher->reply();
              if (toPlayer) {
                if (--mPending == 0) mPatience.stop();
                const bool silent = reply.type() == QDBusMessage::ErrorMessage &&
                                    (reply.errorName() == "org.freedesktop.DBus.Error.NoReply" ||
                                     reply.errorName() == "org.freedesktop.DBus.Error.Timeout");
                if (!silent && service == mService) heard();
                // Its answers come from its owner, whose announcements are
                // then the driven player's.
                if (reply.type() == QDBusMessage::ReplyMessage && service == mService)
                  mOwner = reply.service();
              }
              done(reply);
            });
  }

  void readFrom(const QString& service, const char* interface, const char* name, Done done) {
    QDBusMessage m = QDBusMessage::createMethodCall(service, kPath, kProperties, "Get");
    m << QString(interface) << QString(name);
    send(m, service == mService, [done = std::move(done)](const QDBusMessage& reply) {
      if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return done(QVariant(), false);
      done(reply.arguments().front().value<QDBusVariant>().variant(), true);
    });
  }
  void read(const char* interface, const char* name, Done done) {
    if (!mService.isEmpty()) readFrom(mService, interface, name, std::move(done));
  }

  void call(const char* interface, const char* method, const QVariantList& args) {
    if (!available()) return;
    QDBusMessage m = QDBusMessage::createMethodCall(mService, kPath, interface, method);
    m.setArguments(args);
    const QByteArray what(method);
    send(m, true, [what](const QDBusMessage& reply) {
      if (reply.type() == QDBusMessage::ErrorMessage)
        logLine("Music player refused %s: %s", what.constData(),
                reply.errorMessage().toUtf8().constData());
    });
  }

  // The driven player's queue becomes `uris`: its track list replaced
  // where it has one that may be edited, else each opened.
  void sendQueue(const QStringList& uris) {
    const QString service = mService;
    read(kRoot, "HasTrackList", [this, service, uris](const QVariant& has, bool) {
      if (service != mService) return;
      if (!has.toBool()) return openEach(uris);
      read(kTrackList, "CanEditTracks", [this, service, uris](const QVariant& can, bool) {
        if (service != mService) return;
        if (!can.toBool()) return openEach(uris);
        read(kTrackList, "Tracks", [this, service, uris](const QVariant& tracks, bool) {
          if (service != mService) return;
          for (const QDBusObjectPath& t : pathList(tracks))
            call(kTrackList, "RemoveTrack", {QVariant::fromValue(t)});
          // Each goes in at the front, so the last added (the first file)
          // leads.
          for (auto it = uris.crbegin(); it != uris.crend(); ++it)
            call(kTrackList, "AddTrack", {*it, QVariant::fromValue(QDBusObjectPath(kNoTrack)), false});
        });
      });
    });
  }

  void openEach(const QStringList& uris) {
    // Without an editable track list the player can only be asked to open
    // them, which most players take as a command to play.
    for (const QString& u : uris) call(kPlayer, "OpenUri", {u});
  }

  void store(const QString& name, const QVariant& v) {
    if (name == "Metadata") {
      mMetadata = variantMap(v);
      notify(Change::NowPlayingItem);
    } else if (name == "PlaybackStatus") {
      mStatus = v.toString();
      notify(Change::PlaybackState);
    } else if (name == "Volume") {
      mVolume = v.toDouble();
      notify(Change::Volume);
    } else if (name == "Position") {
      mPosition = v.toLongLong();
    }
  }

  void heard() {
    mPatience.stop();
    if (mPending > 0) mPatience.start();
    setAnswering(true);
  }
  void setAnswering(bool on) {
    if (mAnswering == on) return;
    mAnswering = on;
    // What was missed while it was silent is read again, and the change is
    // told once that is known.
    if (on)
      refresh(true);
    else
      notify(Change::Player);
  }

  // Reads all the player's state the screens show; with `announce`, a
  // Player change follows the answer.
  void refresh(bool announce) {
    if (mService.isEmpty()) return;
    QDBusMessage m = QDBusMessage::createMethodCall(mService, kPath, kProperties, "GetAll");
    m << QString(kPlayer);
    const QString service = mService;
    send(m, true, [this, service, announce](const QDBusMessage& reply) {
      if (service != mService || reply.type() != QDBusMessage::ReplyMessage ||
          reply.arguments().isEmpty())
        return;
      const QVariantMap all = variantMap(reply.arguments().front());
      for (const char* name : {"Metadata", "PlaybackStatus", "Volume", "Position"})
        if (all.contains(name)) store(name, all.value(name));
      if (announce) notify(Change::Player);
    });
  }

  // The player to drive: the preferred one, else the first that is playing,
  // else the first (names in sorted order). Asked of the bus without
  // waiting; one choice at a time.
  void choose() {
    if (!mService.isEmpty() || !mBus.isConnected()) return;
    // A player that comes while the bus's list is asked for may be missing
    // from its answer: the list is asked for again once that answer is in.
    if (mChoosing) {
      mChooseAgain = true;
      return;
    }
    mChoosing = true;
    mChooseAgain = false;
    QDBusMessage m = QDBusMessage::createMethodCall(kDaemon, kDaemonPath, kDaemon, "ListNames");
    send(m, false, [this](const QDBusMessage& reply) {
      QStringList players;
      if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        for (const QString& n : reply.arguments().front().toStringList())
          if (n.startsWith(kPrefix)) players << n;
      std::sort(players.begin(), players.end());
      if (players.isEmpty()) {
        mChoosing = false;
        if (mChooseAgain) choose();
        return;
      }
      if (!mPreferred.isEmpty()) {
        const QString wanted = mPreferred.startsWith(kPrefix) ? mPreferred : kPrefix + mPreferred;
        if (players.contains(wanted)) return take(wanted);
      }
      // Every player is asked at once; a silent one is passed over when its
      // time is up.
      auto playing = std::make_shared<std::vector<int>>(players.size(), -1);
      for (int i = 0; i < players.size(); ++i) {
        readFrom(players[i], kPlayer, "PlaybackStatus",
                 [this, players, playing, i](const QVariant& v, bool) {
                   (*playing)[size_t(i)] = v.toString() == "Playing" ? 1 : 0;
                   if (std::count(playing->begin(), playing->end(), -1) > 0) return;
                   const auto first = std::find(playing->begin(), playing->end(), 1);
                   take(first == playing->end() ? players.front()
                                                : players[int(first - playing->begin())]);
                 });
      }
    });
  }

  void take(const QString& service) {
    mChoosing = false;
    mChooseAgain = false;
    mService = service;
    mAnswering = true;
    // Songs picked while there was no player are this one's queue.
    if (!mWaitingUris.isEmpty()) {
      logLine("Music player %s came: the %d song(s) that waited go to it",
              service.mid(int(strlen(kPrefix))).toUtf8().constData(), int(mWaitingUris.size()));
      const QStringList uris = mWaitingUris;
      mWaiting.clear();
      mWaitingUris.clear();
      sendQueue(uris);
    }
    refresh(true);
  }

  void drop() {
    mService.clear();
    mOwner.clear();
    mMetadata.clear();
    mStatus.clear();
    mVolume = 0.0;
    mPosition = 0;
    mPositionAsked = false;
    mAnswering = true;
  }

  QString mPreferred;
  // Songs picked while no player was there, for the first that comes.
  std::vector<std::string> mWaiting;
  QStringList mWaitingUris;
  QDBusConnection mBus{QString()};  // connected once the bus answered
  QString mService;  // the player driven
  // Its owner's unique name on the bus, once it answered: the sender of its
  // announcements.
  QString mOwner;
  bool mChoosing = false;
  bool mChooseAgain = false;  // a player came while a choice was under way
  // What is known of the driven player.
  QVariantMap mMetadata;
  QString mStatus;
  double mVolume = 0.0;
  qlonglong mPosition = 0;  // microseconds
  bool mPositionAsked = false;
  // Calls to the player still waiting for a reply, and whether it answered
  // within its patience.
  int mPending = 0;
  QTimer mPatience;
  bool mAnswering = true;
};

}  // namespace

std::unique_ptr<MusicPlayer> makeMprisMusicPlayer(const std::string& preferred,
                                                  const std::string& busAddress) {
  return std::make_unique<MprisMusicPlayer>(preferred, busAddress);
}

}  // namespace platform

#include "mpris_music_player.moc"
