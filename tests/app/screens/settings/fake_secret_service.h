#ifndef VELMORA_TESTS_APP_SCREENS_SETTINGS_FAKE_SECRET_SERVICE_H
#define VELMORA_TESTS_APP_SCREENS_SETTINGS_FAKE_SECRET_SERVICE_H

// A small keyring on a test's private session bus: it owns the name
// "org.freedesktop.secrets" and answers the Secret Service calls a client
// makes (sessions with the "plain" algorithm, search, unlock with a prompt,
// create, read and delete items) from a thread of its own, as a keyring
// answers from a process of its own. One collection, under the "default"
// alias; locking it locks every item, and then only a prompt unlocks it.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QThread>
#include <vector>

class FakeSecretServiceObject;

class FakeSecretService {
 public:
  struct Item {
    QString path;
    QString label;
    QMap<QString, QString> attributes;
    QByteArray secret;
  };
  struct State {
    std::vector<Item> items;
    bool locked = false;
    // Prompts end dismissed (the user cancels the keyring's password box).
    bool dismissPrompts = false;
    // Prompts end as done but unlock nothing (the keyring stays locked).
    bool promptsUnlockNothing = false;
    // The "default" alias names a collection; without it ReadAlias answers
    // "/" and CreateCollection makes one.
    bool hasDefault = true;
    // Calls are taken but not answered (a keyring that hangs, or waits for
    // its user) until answerHeldCalls(); their log entries come then too.
    bool holdCalls = false;
    // Prompts are shown but never end (nobody types the keyring's password).
    bool promptsNeverEnd = false;
    // Answers of other types than the Secret Service's, where the client
    // must not read them as its own.
    enum class OtherTypes { None, FoundAsNumbers, SecretAsNumbers };
    OtherTypes otherTypes = OtherTypes::None;
    QStringList calls;  // "Interface.Method [argument]", in order
    int held = 0;       // calls taken and not yet answered
  };

  explicit FakeSecretService(const QString& busAddress);
  ~FakeSecretService();
  bool registered() const;

  State state() const;
  void setLocked(bool locked);
  void setDismissPrompts(bool dismiss);
  void setPromptsUnlockNothing(bool nothing);
  void setHasDefault(bool hasDefault);
  void setHoldCalls(bool hold);
  void setPromptsNeverEnd(bool never);
  void setOtherTypes(State::OtherTypes types);
  // Answers every held call, in the order they came (or the newest first),
  // and stops holding.
  void answerHeldCalls(bool newestFirst = false);

 private:
  QThread mThread;
  FakeSecretServiceObject* mObject;
};

#endif
