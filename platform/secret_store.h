#ifndef VELMORA_PLATFORM_SECRET_STORE_H
#define VELMORA_PLATFORM_SECRET_STORE_H

// Secrets (the account password) are never kept in a file of ours: they go
// to the desktop's keyring, named by the app and their settings key. Where
// no keyring answers they are kept in memory for this run only.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform {

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // Keeps `secret` under `key`, replacing what was there. False when it was
  // not kept where it outlives this run.
  virtual bool store(const std::string& key, const std::string& secret) = 0;
  // False when the store did not answer; otherwise `secret` is the value
  // kept under `key`, or nothing when none is.
  virtual bool lookup(const std::string& key, std::optional<std::string>* secret) = 0;
  // False when the store did not answer; removing a key that is not there
  // succeeds.
  virtual bool remove(const std::string& key) = 0;
};

// Secrets in this process's memory. Safe to use from several threads.
class MemorySecretStore : public SecretStore {
 public:
  bool store(const std::string& key, const std::string& secret) override;
  bool lookup(const std::string& key, std::optional<std::string>* secret) override;
  bool remove(const std::string& key) override;

 private:
  std::mutex mLock;
  std::map<std::string, std::string> mSecrets;
};

// The keyring, and where it does not answer, this run's memory: a secret the
// keyring would not take is kept in memory (store() is then false) and the
// log says once that secrets are kept for this run only (never the secret).
// A secret kept in memory is looked up there first, so what the user last
// entered is what is shown. Safe to use from several threads.
class KeyringOrThisRun : public SecretStore {
 public:
  explicit KeyringOrThisRun(std::unique_ptr<SecretStore> keyring);
  bool store(const std::string& key, const std::string& secret) override;
  bool lookup(const std::string& key, std::optional<std::string>* secret) override;
  bool remove(const std::string& key) override;

  // Moves the secrets of an earlier version's clear file (see
  // moveClearSecretsInto). Where the file has to stay, this store keeps it
  // in step from then on: a key stored or removed later leaves the file, so
  // a later start cannot bring the old value back over the newer one (the
  // file only ever loses keys; nothing is written to it in the clear).
  bool adoptOldClearFile(const std::string& path);

 private:
  void keyringDidNotAnswer();
  void dropOldClearCopy(const std::string& key);

  std::unique_ptr<SecretStore> mKeyring;  // may be null: no keyring at all
  MemorySecretStore mThisRun;
  std::mutex mLock;  // guards the set below and the one-time notice
  std::map<std::string, bool> mInMemory;
  bool mSaidSo = false;
  std::mutex mOldFileLock;  // guards the path below and the file's rewrites
  std::string mOldClearFile;  // empty once nothing is left in the clear
};

// Moves the secrets an earlier version kept in the clear (a property-list
// file of texts) into `store`, key by key. The file is removed only once
// every value in it was kept (store() true); otherwise it stays as it was,
// for the next start. Every value is handed to `store` either way, so it
// is still shown in this run. False when the file stays.
bool moveClearSecretsInto(const std::string& path, SecretStore& store);

// The desktop's keyring: the Secret Service (org.freedesktop.secrets) on the
// session bus, or on the bus at `busAddress`. Needs a running
// QCoreApplication; built with the screens.
std::unique_ptr<SecretStore> makeSecretServiceStore(const std::string& busAddress = std::string());

}  // namespace platform

#endif
