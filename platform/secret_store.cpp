#include "platform/secret_store.h"

#include "platform/files.h"
#include "platform/log.h"
#include "platform/settings_store.h"

namespace platform {

// ---------------------------------------------------------------- memory

namespace {

// Runs a write through its gate; `done` gets whether it went.
void writeNow(const std::function<void()>& write, const SecretStore::StoreDone& done,
              const SecretStore::SendGate& gate) {
  bool kept = false;
  auto send = [&] {
    write();
    kept = true;
  };
  if (gate) {
    gate(send);
  } else {
    send();
  }
  if (done) done(kept);
}

}  // namespace

void MemorySecretStore::lookupLater(const std::string& key, LookupDone done) {
  done(true, lookup(key));
}

void MemorySecretStore::storeLater(const std::string& key, const std::string& secret,
                                   StoreDone done, SendGate gate) {
  writeNow([&] { store(key, secret); }, done, gate);
}

void MemorySecretStore::removeLater(const std::string& key, StoreDone done, SendGate gate) {
  writeNow([&] { remove(key); }, done, gate);
}

void MemorySecretStore::store(const std::string& key, const std::string& secret) {
  std::lock_guard<std::mutex> lock(mLock);
  mSecrets[key] = secret;
}

std::optional<std::string> MemorySecretStore::lookup(const std::string& key) {
  std::lock_guard<std::mutex> lock(mLock);
  const auto found = mSecrets.find(key);
  return found == mSecrets.end() ? std::nullopt : std::optional<std::string>(found->second);
}

void MemorySecretStore::remove(const std::string& key) {
  std::lock_guard<std::mutex> lock(mLock);
  mSecrets.erase(key);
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

KeyringOrThisRun::~KeyringOrThisRun() {
  bool unanswered = false;
  {
    std::lock_guard<std::mutex> lock(mLock);
    unanswered = !mUnanswered.empty();
  }
  // The app is ending: nobody waits for a keyring that may never answer.
  if (unanswered)
    logLine("The keyring had not answered: the account password could not be kept in the keyring");
  // Its calls still out end with it, unanswered.
  mKeyring.reset();
}

unsigned long long KeyringOrThisRun::beginWrite(const std::string& key,
                                                const std::optional<std::string>& secret) {
  dropOldClearCopy(key);
  std::lock_guard<std::mutex> lock(mLock);
  if (secret)
    mThisRun.store(key, *secret);
  else
    mThisRun.remove(key);
  mInMemory[key] = true;
  return mUnanswered[key] = ++mWrites;
}

void KeyringOrThisRun::written(const std::string& key, unsigned long long write, bool kept) {
  {
    std::lock_guard<std::mutex> lock(mLock);
    const auto newest = mUnanswered.find(key);
    if (newest == mUnanswered.end() || newest->second != write) return;  // a newer one decides
    mUnanswered.erase(newest);
    // Once the keyring has it, it is looked up there; otherwise memory
    // keeps it for this run.
    if (kept && mInMemory.erase(key)) mThisRun.remove(key);
  }
  if (!kept) keyringDidNotAnswer();
}

void KeyringOrThisRun::storeLater(const std::string& key, const std::string& secret,
                                  StoreDone done, SendGate gate) {
  writeLater(key, secret, std::move(done), std::move(gate));
}

void KeyringOrThisRun::removeLater(const std::string& key, StoreDone done, SendGate gate) {
  writeLater(key, std::nullopt, std::move(done), std::move(gate));
}

void KeyringOrThisRun::writeLater(const std::string& key, const std::optional<std::string>& secret,
                                  StoreDone done, SendGate gate) {
  const unsigned long long write = beginWrite(key, secret);
  auto answered = [this, key, write, done = std::move(done)](bool kept) {
    written(key, write, kept);
    if (done) done(kept);
  };
  if (!mKeyring) return answered(false);
  // Asked as late as the keyring allows (after any prompt): a write made
  // since then has taken this one's place, and this one is not sent.
  auto newest = [this, key, write, gate = std::move(gate)](const std::function<void()>& send) {
    std::lock_guard<std::mutex> sending(mSendLock);
    {
      std::lock_guard<std::mutex> lock(mLock);
      const auto found = mUnanswered.find(key);
      if (found == mUnanswered.end() || found->second != write) return false;
    }
    if (gate) return gate(send);
    send();
    return true;
  };
  if (secret)
    mKeyring->storeLater(key, *secret, std::move(answered), std::move(newest));
  else
    mKeyring->removeLater(key, std::move(answered), std::move(newest));
}

void KeyringOrThisRun::lookupLater(const std::string& key, LookupDone done) {
  auto fromMemory = [this, key](std::optional<std::string>* secret) {
    std::lock_guard<std::mutex> lock(mLock);
    if (mInMemory.count(key) == 0) return false;
    *secret = mThisRun.lookup(key);
    return true;
  };
  std::optional<std::string> secret;
  if (fromMemory(&secret)) return done(true, std::move(secret));
  if (!mKeyring) {
    keyringDidNotAnswer();
    return done(false, std::nullopt);
  }
  mKeyring->lookupLater(key, [this, fromMemory, done](bool answered,
                                                     std::optional<std::string> secret) {
    // What was entered meanwhile and kept in memory is newer than the answer.
    std::optional<std::string> entered;
    if (fromMemory(&entered)) return done(true, std::move(entered));
    if (!answered) keyringDidNotAnswer();
    done(answered, answered ? std::move(secret) : std::nullopt);
  });
}

struct KeyringOrThisRun::Move {
  std::string path;
  std::function<void(bool removed)> done;
  size_t waiting = 0;
  bool allKept = true;
};

void KeyringOrThisRun::adoptOldClearFile(const std::string& path,
                                         std::function<void(bool removed)> done) {
  auto move = std::make_shared<Move>();
  move->path = path;
  move->done = std::move(done);
  std::map<std::string, std::string> values;
  if (fileExists(path)) {
    SettingsStore old(path);
    // A file that could not be read is left for a later start.
    if (!old.writable()) {
      if (move->done) move->done(false);
      return;
    }
    for (const std::string& key : old.keys())
      if (const std::optional<std::string> secret = old.stringForKey(key)) values[key] = *secret;
  }
  {
    std::lock_guard<std::mutex> lock(mOldFileLock);
    mOldClearFile = path;
    for (const auto& entry : values) mMoving[entry.first] = true;
  }
  {
    // Shown from memory until the keyring has them.
    std::lock_guard<std::mutex> lock(mLock);
    for (const auto& [key, secret] : values) {
      mThisRun.store(key, secret);
      mInMemory[key] = true;
    }
  }
  move->waiting = values.size() + 1;  // one more until every value is on its way
  for (const auto& [key, secret] : values) {
    if (!mKeyring) {
      moved(move, key, false);
      continue;
    }
    // Sent only while no newer value was stored or removed: that one took
    // the key out of the move under the same lock, before it was sent.
    auto gate = [this, key = key](const std::function<void()>& send) {
      std::lock_guard<std::mutex> lock(mOldFileLock);
      const auto moving = mMoving.find(key);
      if (moving == mMoving.end() || !moving->second) return false;
      send();
      return true;
    };
    mKeyring->storeLater(key, secret, [this, move, key = key](bool kept) { moved(move, key, kept); },
                         gate);
  }
  moved(move, std::string(), true);
}

void KeyringOrThisRun::moved(const std::shared_ptr<Move>& move, const std::string& key, bool kept) {
  if (!key.empty()) {
    bool stillMoving = false;
    {
      std::lock_guard<std::mutex> lock(mOldFileLock);
      const auto moving = mMoving.find(key);
      stillMoving = moving != mMoving.end() && moving->second;
      if (moving != mMoving.end()) mMoving.erase(moving);
    }
    // A key with a newer value was stored or removed on its own.
    if (stillMoving && kept) {
      std::lock_guard<std::mutex> lock(mLock);
      if (mInMemory.erase(key)) mThisRun.remove(key);
    } else if (stillMoving) {
      move->allKept = false;  // stays in memory, and in the file
    }
  }
  if (--move->waiting > 0) return;
  if (!move->allKept) {
    keyringDidNotAnswer();
    if (move->done) move->done(false);
    return;
  }
  bool removed = true;
  {
    std::lock_guard<std::mutex> lock(mOldFileLock);
    if (!mOldClearFile.empty()) {
      // A damaged file was moved aside by the store (nothing left to remove).
      removed = removeFile(mOldClearFile) || !fileExists(mOldClearFile);
      if (removed)
        mOldClearFile.clear();
      else
        logLine("The old secure settings file could not be removed");
    }
  }
  if (move->done) move->done(removed);
}

void KeyringOrThisRun::dropOldClearCopy(const std::string& key) {
  std::lock_guard<std::mutex> lock(mOldFileLock);
  const auto moving = mMoving.find(key);
  if (moving != mMoving.end()) moving->second = false;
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

}  // namespace platform
