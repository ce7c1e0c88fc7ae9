#include "platform/secret_store.h"

#include "platform/files.h"
#include "platform/log.h"
#include "platform/settings_store.h"

namespace platform {

// ---------------------------------------------------------------- memory

bool MemorySecretStore::store(const std::string& key, const std::string& secret) {
  std::lock_guard<std::mutex> lock(mLock);
  mSecrets[key] = secret;
  return true;
}

bool MemorySecretStore::lookup(const std::string& key, std::optional<std::string>* secret) {
  std::lock_guard<std::mutex> lock(mLock);
  const auto found = mSecrets.find(key);
  *secret = found == mSecrets.end() ? std::nullopt : std::optional<std::string>(found->second);
  return true;
}

bool MemorySecretStore::remove(const std::string& key) {
  std::lock_guard<std::mutex> lock(mLock);
  mSecrets.erase(key);
  return true;
}

// ---------------------------------------------------------------- keyring, else this run

KeyringOrThisRun::KeyringOrThisRun(std::unique_ptr<SecretStore> keyring)
    : mKeyring(std::move(keyring)) {}

void KeyringOrThisRun::keyringDidNotAnswer() {
  std::lock_guard<std::mutex> lock(mLock);
  if (mSaidSo) return;
  mSaidSo = true;
  logLine("No keyring answers: secure settings (the account password) are kept for this run only");
}

bool KeyringOrThisRun::store(const std::string& key, const std::string& secret) {
  dropOldClearCopy(key);
  if (mKeyring && mKeyring->store(key, secret)) {
    std::lock_guard<std::mutex> lock(mLock);
    if (mInMemory.erase(key)) mThisRun.remove(key);
    return true;
  }
  keyringDidNotAnswer();
  std::lock_guard<std::mutex> lock(mLock);
  mThisRun.store(key, secret);
  mInMemory[key] = true;
  return false;
}

bool KeyringOrThisRun::lookup(const std::string& key, std::optional<std::string>* secret) {
  {
    std::lock_guard<std::mutex> lock(mLock);
    if (mInMemory.count(key)) return mThisRun.lookup(key, secret);
  }
  if (mKeyring && mKeyring->lookup(key, secret)) return true;
  keyringDidNotAnswer();
  *secret = std::nullopt;
  return false;
}

bool KeyringOrThisRun::remove(const std::string& key) {
  dropOldClearCopy(key);
  {
    std::lock_guard<std::mutex> lock(mLock);
    if (mInMemory.erase(key)) mThisRun.remove(key);
  }
  if (mKeyring && mKeyring->remove(key)) return true;
  keyringDidNotAnswer();
  return false;
}

bool KeyringOrThisRun::adoptOldClearFile(const std::string& path) {
  if (moveClearSecretsInto(path, *this)) return true;
  if (!fileExists(path)) return false;
  std::lock_guard<std::mutex> lock(mOldFileLock);
  mOldClearFile = path;
  return false;
}

void KeyringOrThisRun::dropOldClearCopy(const std::string& key) {
  std::lock_guard<std::mutex> lock(mOldFileLock);
  if (mOldClearFile.empty()) return;
  SettingsStore old(mOldClearFile);
  if (!old.hasKey(key)) return;
  old.removeObject(key);
  if (!old.keys().empty()) {
    if (!old.synchronize()) logLine("The old secure settings file could not be rewritten");
    return;
  }
  if (removeFile(mOldClearFile) || !fileExists(mOldClearFile)) {
    mOldClearFile.clear();
    return;
  }
  // An empty file left behind still holds nothing: write it empty.
  if (!old.synchronize()) logLine("The old secure settings file could not be removed");
}

// ---------------------------------------------------------------- the old clear file

bool moveClearSecretsInto(const std::string& path, SecretStore& store) {
  if (!fileExists(path)) return true;
  SettingsStore old(path);
  // A file that could not be read is left for a later start.
  if (!old.writable()) return false;
  bool allKept = true;
  for (const std::string& key : old.keys()) {
    const std::optional<std::string> secret = old.stringForKey(key);
    if (!secret) continue;
    if (!store.store(key, *secret)) allKept = false;
  }
  if (!allKept) return false;
  // A damaged file was moved aside by the store (nothing left to remove).
  if (!removeFile(path) && fileExists(path)) {
    logLine("The old secure settings file could not be removed");
    return false;
  }
  return true;
}

}  // namespace platform
