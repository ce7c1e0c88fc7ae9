#ifndef VELMORA_PLATFORM_SECRET_STORE_H
#define VELMORA_PLATFORM_SECRET_STORE_H

// Secrets (the account password) are never kept in a file of ours: they go
// to the desktop's keyring, named by the app and their settings key. Where
// no keyring answers they are kept in memory for this run only.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform {

// Every call hands its answer to `done` without waiting for it: on the
// thread that asked (which runs an event loop) and never after the store is
// gone; at once from a store that answers at once, later from one that asks
// another process (which may hang, or ask its user first).
class SecretStore {
 public:
  virtual ~SecretStore() = default;

  // `answered` false when the store did not answer; otherwise `secret` is
  // the value kept under `key`, or nothing when none is.
  using LookupDone = std::function<void(bool answered, std::optional<std::string> secret)>;
  virtual void lookupLater(const std::string& key, LookupDone done) = 0;

  // Keeps `secret` under `key`, replacing what was there; `kept` false when
  // it was not kept where it outlives this run. `send` hands the secret to
  // the store. A `gate` runs it and answers true, or answers false, without
  // running it, when the secret is no longer to be stored; it is asked as
  // late as possible, after any prompt, so that the caller can order it
  // against newer writes. `done` then gets false.
  using SendGate = std::function<bool(const std::function<void()>& send)>;
  using StoreDone = std::function<void(bool kept)>;
  virtual void storeLater(const std::string& key, const std::string& secret, StoreDone done,
                          SendGate gate = {}) = 0;
  // Removes `key` as storeLater() stores it: the `gate` is asked before
  // anything is removed. `kept` false when the store did not answer;
  // removing a key that is not there succeeds.
  virtual void removeLater(const std::string& key, StoreDone done, SendGate gate = {}) = 0;
};

// Secrets in this process's memory, answering at once. Safe to use from
// several threads.
class MemorySecretStore : public SecretStore {
 public:
  void lookupLater(const std::string& key, LookupDone done) override;
  void storeLater(const std::string& key, const std::string& secret, StoreDone done,
                  SendGate gate = {}) override;
  void removeLater(const std::string& key, StoreDone done, SendGate gate = {}) override;

  // The same for whoever holds the store itself (this run's memory).
  void store(const std::string& key, const std::string& secret);
  std::optional<std::string> lookup(const std::string& key);
  void remove(const std::string& key);

 private:
  std::mutex mLock;
  std::map<std::string, std::string> mSecrets;
};

// The keyring, and where it does not answer, this run's memory: a secret the
// keyring would not take is kept in memory (its write then answers "not
// kept") and the log says once that secrets are kept for this run only (never the secret).
// A secret kept in memory is looked up there first, so what the user last
// entered is what is shown. Safe to use from several threads.
//
// A store or removal takes effect in this run's memory at once, and stays
// there until the keyring has taken it (for the rest of the run when it
// does not); it is handed to the keyring without waiting. Of several writes
// of one key still on their way, only the newest is sent: an older one that
// has not gone yet never goes after it. Ending the store while a write has
// not been answered does not wait for it; the log says once that the
// password could not be kept.
class KeyringOrThisRun : public SecretStore {
 public:
  explicit KeyringOrThisRun(std::unique_ptr<SecretStore> keyring);
  ~KeyringOrThisRun() override;
  void lookupLater(const std::string& key, LookupDone done) override;
  void storeLater(const std::string& key, const std::string& secret, StoreDone done,
                  SendGate gate = {}) override;
  void removeLater(const std::string& key, StoreDone done, SendGate gate = {}) override;

  // Moves the secrets an earlier version kept in the clear (a property-list
  // file of texts) into the keyring, key by key, without waiting for it.
  // Until the keyring has them they are shown from this run's memory. The
  // file is removed only once the keyring holds every value in it (or a
  // newer one); otherwise it stays for the next start, and this store keeps
  // it in step from then on: a key stored or removed later leaves the file,
  // so a later start cannot bring the old value back over the newer one
  // (the file only ever loses keys; nothing is written to it in the clear).
  // A newer value stored while the move runs is never overwritten by the
  // old one. `done` (optional) gets true when the file is gone.
  void adoptOldClearFile(const std::string& path, std::function<void(bool removed)> done = {});

 private:
  struct Move;
  void keyringDidNotAnswer();
  // Puts a write of `key` (a secret, or its removal) in memory now and
  // gives it its number; written() then takes the keyring's answer, which
  // counts only while no newer write of the key was made.
  unsigned long long beginWrite(const std::string& key, const std::optional<std::string>& secret);
  void written(const std::string& key, unsigned long long write, bool kept);
  void writeLater(const std::string& key, const std::optional<std::string>& secret,
                  StoreDone done, SendGate gate);
  void dropOldClearCopy(const std::string& key);
  void moved(const std::shared_ptr<Move>& move, const std::string& key, bool kept);

  std::unique_ptr<SecretStore> mKeyring;  // may be null: no keyring at all
  MemorySecretStore mThisRun;
  std::mutex mLock;  // guards the set below and the one-time notice
  std::map<std::string, bool> mInMemory;
  bool mSaidSo = false;
  // The newest write of each key that the keyring has not answered yet.
  std::map<std::string, unsigned long long> mUnanswered;
  unsigned long long mWrites = 0;
  // Held while a write is checked for being the newest and sent, so that
  // writes reach the keyring in the order they were made.
  std::mutex mSendLock;
  std::mutex mOldFileLock;  // guards the path and set below and the file's rewrites
  std::string mOldClearFile;  // empty once nothing is left in the clear
  // Keys of the old file on their way into the keyring; a key leaves when
  // a newer value is stored or removed, and the old one is then not sent.
  std::map<std::string, bool> mMoving;
};

// The desktop's keyring: the Secret Service (org.freedesktop.secrets) on the
// session bus, or on the bus at `busAddress`, connected on the first call
// without waiting; over a bus that does not answer, every call ends
// unanswered. Its calls are to be made on the thread that made it (one
// from another thread is logged and answered as unanswered). Needs a
// running QCoreApplication; built with the screens.
std::unique_ptr<SecretStore> makeSecretServiceStore(const std::string& busAddress = std::string());

}  // namespace platform

#endif
