#ifndef VELMORA_TESTS_APP_SCREENS_MUSIC_TEST_MPRIS_PLAYER_H
#define VELMORA_TESTS_APP_SCREENS_MUSIC_TEST_MPRIS_PLAYER_H

// A small MPRIS music player on a private session bus (PrivateSessionBus),
// running on a thread of its own as a real player runs in a process of its
// own. The player holds a queue of tracks and answers the MPRIS calls a
// music screen makes; time stands still unless the test moves the position.

#include <QDBusObjectPath>
#include <QMutex>
#include <QObject>
#include <QSemaphore>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariantMap>
#include <memory>
#include <vector>

#include "tests/platform/qt/private_session_bus.h"

struct TestTrack {
  QString uri, title, artist, album;
  qlonglong lengthMicros = 0;
  int id = 0;  // given by the player: its track id names it
};

class TestMprisPlayerObject;

class TestMprisPlayer {
 public:
  // Registers "org.mpris.MediaPlayer2.<name>" on the bus at `address`; with
  // `trackList` it offers an editable MPRIS track list, else only OpenUri.
  TestMprisPlayer(const QString& address, const QString& name, bool trackList = true);
  ~TestMprisPlayer();
  bool registered() const;

  struct State {
    QString status = "Stopped";  // "Playing", "Paused", "Stopped"
    std::vector<TestTrack> tracks;
    int current = -1;
    double volume = 0.5;
    qlonglong positionMicros = 0;
    QStringList calls;   // every method called, in order ("Play", "OpenUri file:///...")
    QStringList opened;  // OpenUri's addresses
  };
  State state() const;

  // Changes made as the player would make them, announced on the bus.
  void setTracks(const std::vector<TestTrack>& tracks, int current);
  void setStatus(const QString& status);
  void setPosition(qlonglong micros);
  void setVolume(double volume);

  // The player keeps its name on the bus but stops answering anything (its
  // thread waits) until answerAgain(); calls sent meanwhile wait in its
  // queue. The setters above must not be used while it hangs.
  void hang();
  void answerAgain();

 private:
  QThread mThread;
  QSemaphore mHangs;
  bool mHanging = false;
  TestMprisPlayerObject* mObject;
};

#endif
