#include "test_mpris_player.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QUuid>

// ---- the player ----

class TestMprisPlayerObject : public QObject {
  Q_OBJECT

 public:
  TestMprisPlayerObject(QString address, QString name, bool trackList)
      : mAddress(std::move(address)), mName(std::move(name)), mTrackList(trackList) {}

  mutable QMutex lock;
  TestMprisPlayer::State state;
  bool hasTrackList() const { return mTrackList; }
  bool registered = false;

  static QString trackId(int id) { return QString("/org/velmora/test/track%1").arg(id); }
  int nextId = 1;
  // Under the lock.
  QString currentTrackId() const {
    if (state.current < 0 || state.current >= static_cast<int>(state.tracks.size())) return QString();
    return trackId(state.tracks[static_cast<size_t>(state.current)].id);
  }

  QVariantMap metadata() const {
    QMutexLocker l(&lock);
    return metadataLocked();
  }
  QVariantMap metadataLocked() const {
    QVariantMap m;
    if (state.current < 0 || state.current >= static_cast<int>(state.tracks.size())) return m;
    const TestTrack& t = state.tracks[static_cast<size_t>(state.current)];
    m["mpris:trackid"] = QVariant::fromValue(QDBusObjectPath(trackId(t.id)));
    m["mpris:length"] = t.lengthMicros;
    m["xesam:title"] = t.title;
    m["xesam:artist"] = QStringList{t.artist};
    m["xesam:album"] = t.album;
    m["xesam:url"] = t.uri;
    return m;
  }

  void announce(const QString& interface, const QVariantMap& changed) {
    QDBusMessage signal = QDBusMessage::createSignal("/org/mpris/MediaPlayer2",
                                                     "org.freedesktop.DBus.Properties",
                                                     "PropertiesChanged");
    signal << interface << changed << QStringList();
    mBus.send(signal);
  }
  void announceTrack() { announce("org.mpris.MediaPlayer2.Player", {{"Metadata", metadata()}}); }
  void announceStatus() {
    QString s;
    {
      QMutexLocker l(&lock);
      s = state.status;
    }
    announce("org.mpris.MediaPlayer2.Player", {{"PlaybackStatus", s}});
  }
  void note(const QString& call) {
    QMutexLocker l(&lock);
    state.calls << call;
  }

 public slots:
  void start();
  void stop() {
    if (registered) mBus.unregisterService("org.mpris.MediaPlayer2." + mName);
    QDBusConnection::disconnectFromBus(mBus.name());
  }

 private:
  QString mAddress, mName;
  bool mTrackList;
  QDBusConnection mBus{QString()};
};

namespace {

class RootAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
  Q_PROPERTY(QString Identity READ identity)
  Q_PROPERTY(bool CanQuit READ no)
  Q_PROPERTY(bool CanRaise READ no)
  Q_PROPERTY(bool HasTrackList READ hasTrackList)
  Q_PROPERTY(QStringList SupportedUriSchemes READ schemes)
  Q_PROPERTY(QStringList SupportedMimeTypes READ mimeTypes)

 public:
  explicit RootAdaptor(TestMprisPlayerObject* p) : QDBusAbstractAdaptor(p), mP(p) {}
  QString identity() const { return "Velmora test player"; }
  bool no() const { return false; }
  bool hasTrackList() const { return mP->hasTrackList(); }
  QStringList schemes() const { return {"file"}; }
  QStringList mimeTypes() const { return {"audio/mpeg", "audio/ogg"}; }

 public slots:
  void Raise() {}
  void Quit() {}

 private:
  TestMprisPlayerObject* mP;
};

class PlayerAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
  Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
  Q_PROPERTY(QVariantMap Metadata READ metadata)
  Q_PROPERTY(double Volume READ volume WRITE setVolume)
  Q_PROPERTY(qlonglong Position READ position)
  Q_PROPERTY(double Rate READ one)
  Q_PROPERTY(double MinimumRate READ one)
  Q_PROPERTY(double MaximumRate READ one)
  Q_PROPERTY(bool CanGoNext READ yes)
  Q_PROPERTY(bool CanGoPrevious READ yes)
  Q_PROPERTY(bool CanPlay READ yes)
  Q_PROPERTY(bool CanPause READ yes)
  Q_PROPERTY(bool CanSeek READ yes)
  Q_PROPERTY(bool CanControl READ yes)

 public:
  explicit PlayerAdaptor(TestMprisPlayerObject* p) : QDBusAbstractAdaptor(p), mP(p) {}
  QString playbackStatus() const {
    QMutexLocker l(&mP->lock);
    return mP->state.status;
  }
  QVariantMap metadata() const { return mP->metadata(); }
  double volume() const {
    QMutexLocker l(&mP->lock);
    return mP->state.volume;
  }
  void setVolume(double v) {
    {
      QMutexLocker l(&mP->lock);
      mP->state.volume = v;
      mP->state.calls << "Volume";
    }
    mP->announce("org.mpris.MediaPlayer2.Player", {{"Volume", v}});
  }
  qlonglong position() const {
    QMutexLocker l(&mP->lock);
    return mP->state.positionMicros;
  }
  double one() const { return 1.0; }
  bool yes() const { return true; }

 signals:
  void Seeked(qlonglong position);

 public slots:
  void Play() { setStatus("Play", "Playing"); }
  void Pause() { setStatus("Pause", "Paused"); }
  void Stop() { setStatus("Stop", "Stopped"); }
  void PlayPause() {
    const bool playing = playbackStatus() == "Playing";
    setStatus("PlayPause", playing ? "Paused" : "Playing");
  }
  void Next() { step("Next", +1); }
  void Previous() { step("Previous", -1); }
  void Seek(qlonglong offset) {
    qlonglong at;
    {
      QMutexLocker l(&mP->lock);
      mP->state.calls << "Seek";
      at = mP->state.positionMicros = std::max<qlonglong>(0, mP->state.positionMicros + offset);
    }
    emit Seeked(at);
  }
  void SetPosition(const QDBusObjectPath& track, qlonglong at) {
    {
      QMutexLocker l(&mP->lock);
      mP->state.calls << "SetPosition";
      if (track.path() != mP->currentTrackId()) return;
      mP->state.positionMicros = at;
    }
    emit Seeked(at);
  }
  void OpenUri(const QString& uri) {
    {
      QMutexLocker l(&mP->lock);
      mP->state.calls << "OpenUri " + uri;
      mP->state.opened << uri;
    }
  }

 private:
  void setStatus(const char* call, const QString& status) {
    {
      QMutexLocker l(&mP->lock);
      mP->state.calls << call;
      if (mP->state.current < 0 && status == "Playing") return;  // nothing to play
      if (mP->state.status == status) return;
      mP->state.status = status;
    }
    mP->announceStatus();
  }
  void step(const char* call, int by) {
    {
      QMutexLocker l(&mP->lock);
      mP->state.calls << call;
      const int next = mP->state.current + by;
      if (next < 0 || next >= static_cast<int>(mP->state.tracks.size())) return;
      mP->state.current = next;
      mP->state.positionMicros = 0;
    }
    mP->announceTrack();
  }

  TestMprisPlayerObject* mP;
};

class TrackListAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.TrackList")
  Q_PROPERTY(QList<QDBusObjectPath> Tracks READ tracks)
  Q_PROPERTY(bool CanEditTracks READ yes)

 public:
  explicit TrackListAdaptor(TestMprisPlayerObject* p) : QDBusAbstractAdaptor(p), mP(p) {}
  QList<QDBusObjectPath> tracks() const {
    QMutexLocker l(&mP->lock);
    QList<QDBusObjectPath> out;
    for (const TestTrack& t : mP->state.tracks) out << QDBusObjectPath(TestMprisPlayerObject::trackId(t.id));
    return out;
  }
  bool yes() const { return true; }

 public slots:
  void AddTrack(const QString& uri, const QDBusObjectPath& after, bool setAsCurrent) {
    {
      QMutexLocker l(&mP->lock);
      mP->state.calls << "AddTrack " + uri;
      TestTrack t;
      t.uri = uri;
      t.title = uri.section('/', -1);
      t.lengthMicros = 180000000;
      t.id = mP->nextId++;
      auto& tracks = mP->state.tracks;
      size_t at = 0;
      for (size_t i = 0; i < tracks.size(); ++i)
        if (TestMprisPlayerObject::trackId(tracks[i].id) == after.path()) at = i + 1;
      tracks.insert(tracks.begin() + static_cast<long>(at), t);
      if (setAsCurrent || mP->state.current < 0) mP->state.current = static_cast<int>(at);
    }
    mP->announceTrack();
  }
  void RemoveTrack(const QDBusObjectPath& track) {
    {
      QMutexLocker l(&mP->lock);
      mP->state.calls << "RemoveTrack";
      auto& tracks = mP->state.tracks;
      for (size_t i = 0; i < tracks.size(); ++i) {
        if (TestMprisPlayerObject::trackId(tracks[i].id) != track.path()) continue;
        tracks.erase(tracks.begin() + static_cast<long>(i));
        if (mP->state.current > static_cast<int>(i) ||
            mP->state.current >= static_cast<int>(tracks.size()))
          --mP->state.current;
        break;
      }
    }
  }
  void GoTo(const QDBusObjectPath&) {}

 private:
  TestMprisPlayerObject* mP;
};

}  // namespace

void TestMprisPlayerObject::start() {
  mBus = QDBusConnection::connectToBus(mAddress, "velmora-test-player-" + QUuid::createUuid().toString());
  new RootAdaptor(this);
  new PlayerAdaptor(this);
  if (mTrackList) new TrackListAdaptor(this);
  registered = mBus.isConnected() &&
               mBus.registerObject("/org/mpris/MediaPlayer2", this) &&
               mBus.registerService("org.mpris.MediaPlayer2." + mName);
}

TestMprisPlayer::TestMprisPlayer(const QString& address, const QString& name, bool trackList)
    : mObject(new TestMprisPlayerObject(address, name, trackList)) {
  mObject->moveToThread(&mThread);
  QObject::connect(&mThread, &QThread::finished, mObject, &QObject::deleteLater);
  mThread.start();
  QMetaObject::invokeMethod(mObject, "start", Qt::BlockingQueuedConnection);
}

TestMprisPlayer::~TestMprisPlayer() {
  answerAgain();
  QMetaObject::invokeMethod(mObject, "stop", Qt::BlockingQueuedConnection);
  mThread.quit();
  mThread.wait();
}

bool TestMprisPlayer::registered() const { return mObject->registered; }

TestMprisPlayer::State TestMprisPlayer::state() const {
  QMutexLocker l(&mObject->lock);
  return mObject->state;
}

void TestMprisPlayer::setTracks(const std::vector<TestTrack>& tracks, int current) {
  QMetaObject::invokeMethod(
      mObject,
      [this, tracks, current] {
        {
          QMutexLocker l(&mObject->lock);
          mObject->state.tracks = tracks;
          for (TestTrack& t : mObject->state.tracks) t.id = mObject->nextId++;
          mObject->state.current = current;
          mObject->state.positionMicros = 0;
        }
        mObject->announceTrack();
      },
      Qt::BlockingQueuedConnection);
}

void TestMprisPlayer::setStatus(const QString& status) {
  QMetaObject::invokeMethod(
      mObject,
      [this, status] {
        {
          QMutexLocker l(&mObject->lock);
          mObject->state.status = status;
        }
        mObject->announceStatus();
      },
      Qt::BlockingQueuedConnection);
}

void TestMprisPlayer::setPosition(qlonglong micros) {
  QMutexLocker l(&mObject->lock);
  mObject->state.positionMicros = micros;
}

void TestMprisPlayer::setVolume(double volume) {
  QMetaObject::invokeMethod(
      mObject,
      [this, volume] {
        {
          QMutexLocker l(&mObject->lock);
          mObject->state.volume = volume;
        }
        mObject->announce("org.mpris.MediaPlayer2.Player", {{"Volume", volume}});
      },
      Qt::BlockingQueuedConnection);
}

void TestMprisPlayer::hang() {
  if (mHanging) return;
  mHanging = true;
  QSemaphore entered;
  QMetaObject::invokeMethod(
      mObject,
      [this, &entered] {
        entered.release();
        mHangs.acquire();
      },
      Qt::QueuedConnection);
  // Returns once the player's thread is held.
  entered.acquire();
}

void TestMprisPlayer::answerAgain() {
  if (!mHanging) return;
  mHanging = false;
  mHangs.release();
}

#include "test_mpris_player.moc"
