// The system music player over MPRIS (org.mpris.MediaPlayer2 on D-Bus).
// Calls block for at most kCallTimeoutMs, so a hung player cannot freeze a
// screen for long.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/log.h"
#include "platform/music_player.h"

namespace platform {
namespace {

const char* const kPrefix = "org.mpris.MediaPlayer2.";
const char* const kPath = "/org/mpris/MediaPlayer2";
const char* const kRoot = "org.mpris.MediaPlayer2";
const char* const kPlayer = "org.mpris.MediaPlayer2.Player";
const char* const kTrackList = "org.mpris.MediaPlayer2.TrackList";
const char* const kProperties = "org.freedesktop.DBus.Properties";
const char* const kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";
constexpr int kCallTimeoutMs = 2000;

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
      : mPreferred(QString::fromStdString(preferred)),
        mBus(busAddress.empty()
                 ? QDBusConnection::sessionBus()
                 : QDBusConnection::connectToBus(QString::fromStdString(busAddress),
                                                 "velmora-music-" +
                                                     QUuid::createUuid().toString())),
        mPrivateBus(!busAddress.empty()) {
    mWatcher.setConnection(mBus);
    mWatcher.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(&mWatcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
      // The player left: the next call chooses again.
      unsubscribe();
      mService.clear();
    });
  }
  ~MprisMusicPlayer() override {
    unsubscribe();
    if (mPrivateBus) QDBusConnection::disconnectFromBus(mBus.name());
  }

  bool available() override { return choose(); }
  std::string name() override { return choose() ? mService.mid(int(strlen(kPrefix))).toStdString() : ""; }

  PlaybackState playbackState() override {
    const QString s = property(kPlayer, "PlaybackStatus").toString();
    if (s == "Playing") return PlaybackState::Playing;
    if (s == "Paused") return PlaybackState::Paused;
    return PlaybackState::Stopped;
  }

  std::optional<MediaItem> nowPlayingItem() override {
    const QVariantMap m = variantMap(property(kPlayer, "Metadata"));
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

  double currentPlaybackTime() override {
    return std::max(0.0, property(kPlayer, "Position").toLongLong() / 1e6);
  }

  void setCurrentPlaybackTime(double seconds) override {
    if (!std::isfinite(seconds) || !choose()) return;
    const qlonglong target = static_cast<qlonglong>(std::max(0.0, seconds) * 1e6);
    const QVariantMap m = variantMap(property(kPlayer, "Metadata"));
    const QVariant id = m.value("mpris:trackid");
    if (id.canConvert<QDBusObjectPath>() || id.typeId() == QMetaType::QString) {
      const QString path = id.canConvert<QDBusObjectPath>() ? id.value<QDBusObjectPath>().path()
                                                            : id.toString();
      call(kPlayer, "SetPosition", {QVariant::fromValue(QDBusObjectPath(path)), target});
    } else {
      call(kPlayer, "Seek", {target - property(kPlayer, "Position").toLongLong()});
    }
  }

  double volume() override { return property(kPlayer, "Volume").toDouble(); }
  void setVolume(double v) override {
    if (!std::isfinite(v) || !choose()) return;
    call(kProperties, "Set",
         {QString(kPlayer), QString("Volume"), QVariant::fromValue(QDBusVariant(std::clamp(v, 0.0, 1.0)))});
  }

  void play() override { call(kPlayer, "Play", {}); }
  void pause() override { call(kPlayer, "Pause", {}); }
  void stop() override { call(kPlayer, "Stop", {}); }
  void skipToNextItem() override { call(kPlayer, "Next", {}); }
  void skipToPreviousItem() override { call(kPlayer, "Previous", {}); }

  bool setQueue(const std::vector<std::string>& files) override {
    if (files.empty() || !choose()) return false;
    if (property(kRoot, "HasTrackList").toBool() && property(kTrackList, "CanEditTracks").toBool()) {
      for (const QDBusObjectPath& t : pathList(property(kTrackList, "Tracks")))
        call(kTrackList, "RemoveTrack", {QVariant::fromValue(t)});
      // Each goes in at the front, so the last added (the first file) leads.
      bool any = false;
      for (auto it = files.rbegin(); it != files.rend(); ++it)
        any |= call(kTrackList, "AddTrack",
                    {QUrl::fromLocalFile(QString::fromStdString(*it)).toString(QUrl::FullyEncoded),
                     QVariant::fromValue(QDBusObjectPath(kNoTrack)), false});
      return any;
    }
    // Without an editable track list the player can only be asked to open
    // them, which most players take as a command to play.
    bool any = false;
    for (const std::string& f : files)
      any |= call(kPlayer, "OpenUri", {QUrl::fromLocalFile(QString::fromStdString(f)).toString(QUrl::FullyEncoded)});
    return any;
  }

 protected:
  void generatingChanged(bool on) override {
    if (on)
      subscribe();
    else
      unsubscribe();
  }

 private slots:
  void onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated) {
    if (interface != kPlayer) return;
    auto touched = [&](const char* name) {
      return changed.contains(name) || invalidated.contains(name);
    };
    if (touched("Metadata")) notify(Change::NowPlayingItem);
    if (touched("PlaybackStatus")) notify(Change::PlaybackState);
    if (touched("Volume")) notify(Change::Volume);
  }

 private:
  // The player to drive: kept until the bus says it left, then chosen
  // again.
  bool choose() {
    if (!mService.isEmpty()) return true;
    unsubscribe();
    mService.clear();
    if (!mBus.isConnected() || !mBus.interface()) return false;
    QStringList players;
    for (const QString& n : mBus.interface()->registeredServiceNames().value())
      if (n.startsWith(kPrefix)) players << n;
    std::sort(players.begin(), players.end());
    if (players.isEmpty()) return false;
    QString chosen;
    if (!mPreferred.isEmpty()) {
      const QString wanted = mPreferred.startsWith(kPrefix) ? mPreferred : kPrefix + mPreferred;
      if (players.contains(wanted)) chosen = wanted;
    }
    for (const QString& n : players) {
      if (!chosen.isEmpty()) break;
      if (get(n, kPlayer, "PlaybackStatus").toString() == "Playing") chosen = n;
    }
    if (chosen.isEmpty()) chosen = players.front();
    mService = chosen;
    mWatcher.setWatchedServices({mService});
    if (generatingNotifications()) subscribe();
    return true;
  }

  QVariant get(const QString& service, const char* interface, const char* name) const {
    QDBusMessage m = QDBusMessage::createMethodCall(service, kPath, kProperties, "Get");
    m << QString(interface) << QString(name);
    const QDBusMessage reply = mBus.call(m, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().front().value<QDBusVariant>().variant();
  }

  QVariant property(const char* interface, const char* name) {
    return choose() ? get(mService, interface, name) : QVariant();
  }

  bool call(const char* interface, const char* method, const QVariantList& args) {
    if (!choose()) return false;
    QDBusMessage m = QDBusMessage::createMethodCall(mService, kPath, interface, method);
    m.setArguments(args);
    const QDBusMessage reply = mBus.call(m, QDBus::Block, kCallTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
      logLine("Music player refused %s: %s", method, reply.errorMessage().toUtf8().constData());
      return false;
    }
    return true;
  }

  void subscribe() {
    if (mSubscribed == mService || mService.isEmpty()) return;
    unsubscribe();
    if (mBus.connect(mService, kPath, kProperties, "PropertiesChanged", this,
                     SLOT(onPropertiesChanged(QString, QVariantMap, QStringList))))
      mSubscribed = mService;
  }
  void unsubscribe() {
    if (mSubscribed.isEmpty()) return;
    mBus.disconnect(mSubscribed, kPath, kProperties, "PropertiesChanged", this,
                    SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    mSubscribed.clear();
  }

  QString mPreferred;
  QDBusConnection mBus;
  bool mPrivateBus;
  QDBusServiceWatcher mWatcher;
  QString mService;     // the player driven
  QString mSubscribed;  // whose changes are being listened to
};

}  // namespace

std::unique_ptr<MusicPlayer> makeMprisMusicPlayer(const std::string& preferred,
                                                  const std::string& busAddress) {
  return std::make_unique<MprisMusicPlayer>(preferred, busAddress);
}

}  // namespace platform

#include "mpris_music_player.moc"
