#ifndef VELMORA_PLATFORM_SETTINGS_STORE_H
#define VELMORA_PLATFORM_SETTINGS_STORE_H

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform {

// The user-defaults store: a property-list file of keys and values (texts,
// booleans, integers, reals) kept in memory and written back atomically by
// synchronize(). Safe to use from several threads.
//
// Typed reads convert like the phone's store: a number read as text gives
// its decimal text, a boolean "1" or "0"; a text read as a boolean is true
// for "true"/"yes" (any case) or a non-zero leading integer; a text read as
// an integer gives its leading integer (0 when there is none).
//
// A file that cannot be parsed is moved aside (never overwritten) to a name
// beginning with the store's file name and ".corrupt-", and the store starts
// empty.
class SettingsStore {
 public:
  explicit SettingsStore(std::string path);
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // The process-wide store: $XDG_CONFIG_HOME/velmora/settings.plist (or
  // ~/.config/velmora/settings.plist) unless a path was set.
  static SettingsStore& standard();
  // Tests: make the process-wide store use this file (empty: the default).
  static void setStandardPath(const std::string& path);

  bool hasKey(const std::string& key) const;
  std::optional<std::string> stringForKey(const std::string& key) const;
  bool boolForKey(const std::string& key) const;
  long long integerForKey(const std::string& key) const;
  double doubleForKey(const std::string& key) const;

  void setString(const std::string& key, const std::string& value);
  void setBool(const std::string& key, bool value);
  void setInteger(const std::string& key, long long value);
  void setDouble(const std::string& key, double value);
  void removeObject(const std::string& key);

  // Writes the store to its file. False when the write failed (the file
  // then keeps its previous content).
  bool synchronize();

  const std::string& path() const { return mPath; }
  // Where a corrupt file found at load was moved (empty when none).
  const std::string& movedAsidePath() const { return mMovedAside; }

  struct Value {
    enum Kind { Text, Bool, Integer, Real } kind;
    std::string text;
    long long integer;
    double real;
  };

 private:
  void load();

  std::string mPath;
  std::string mMovedAside;
  mutable std::mutex mLock;
  std::map<std::string, Value> mValues;
};

// Truth of a text as the phone's text classes read it: after leading white
// space, signs and zeros it begins with Y, y, T, t or a digit 1 to 9.
bool textBoolValue(const std::string& text);

// Leading decimal integer of a text after white space and one sign; 0 when
// there is none; saturates instead of overflowing.
long long textIntegerValue(const std::string& text);

}  // namespace platform

#endif
