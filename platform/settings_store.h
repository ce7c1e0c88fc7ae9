#ifndef VELMORA_PLATFORM_SETTINGS_STORE_H
#define VELMORA_PLATFORM_SETTINGS_STORE_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The user-defaults store: a property-list file of keys and values (texts,
// booleans, integers, reals) kept in memory and written back atomically by
// synchronize(). Safe to use from several threads.
//
// Typed reads convert like the phone's store: a number read as text gives
// its decimal text, a boolean "1" or "0"; a text read as a boolean is true
// for "true"/"yes" (any case) or a non-zero leading integer; a text read as
// an integer gives its leading integer (0 when there is none). Values of
// other kinds (dates, data, arrays, dictionaries) are not read by the store
// but kept: synchronize() writes them back unchanged.
//
// A missing file is a first start: the store starts empty. A file that is
// there but cannot be read (a folder or a FIFO in its place, a read error)
// is never written over: the store starts empty and synchronize() refuses
// (saying so once, at load). A file that cannot be parsed, or is larger
// than kMaxFileBytes, or nests values deeper than kMaxDepth (checked on its
// bytes before any parser sees them) is moved aside (never overwritten) to
// a name beginning with the store's file name and ".corrupt-", and the
// store starts empty. Either way fileUnread() tells the app, which then
// gives its settings their first-run values, as on a first start.
class SettingsStore {
 public:
  // Far above any settings file of ours (a few KB); a larger one is refused
  // unread.
  static constexpr size_t kMaxFileBytes = 1 << 20;
  // Deepest nesting of values accepted (the top dictionary is 1, a value in
  // it 2); a file nested deeper is refused unparsed.
  static constexpr int kMaxDepth = 32;
  // Most values a binary file may expand to when its shared objects are
  // copied out (a file of a few KB can otherwise expand to billions).
  static constexpr uint64_t kMaxValues = 100000;

  explicit SettingsStore(std::string path);
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // The process-wide store: $XDG_CONFIG_HOME/velmora/settings.plist (or
  // ~/.config/velmora/settings.plist) unless a path was set.
  static SettingsStore& standard();
  // Tests: make the process-wide store use this file (empty: the default).
  static void setStandardPath(const std::string& path);
  // The file the process-wide store reads and writes, named without reading
  // it.
  static std::string standardPath();
  // Removes what writes of the settings file at `path` left beside it when
  // their process ended mid-write (its temporaries, of processes no longer
  // running), each removal logged; nothing else in its folder is touched.
  // The number removed.
  static int removeStaleTemporaries(const std::string& path);

  bool hasKey(const std::string& key) const;
  // Every key held, in order.
  std::vector<std::string> keys() const;
  std::optional<std::string> stringForKey(const std::string& key) const;
  bool boolForKey(const std::string& key) const;
  long long integerForKey(const std::string& key) const;
  double doubleForKey(const std::string& key) const;

  void setString(const std::string& key, const std::string& value);
  void setBool(const std::string& key, bool value);
  void setInteger(const std::string& key, long long value);
  void setDouble(const std::string& key, double value);
  void removeObject(const std::string& key);

  // Writes the store to its file. False when the write failed or the file
  // found at load could not be read (the file then keeps its content).
  bool synchronize();
  // False when the file found at load could not be read and must not be
  // written over.
  bool writable() const;
  // True when a file was there at load and none of it was read (it could
  // not be read, or was moved aside): the store began empty although the
  // user had settings.
  bool fileUnread() const;

  const std::string& path() const { return mPath; }
  // Where a corrupt file found at load was moved (empty when none).
  const std::string& movedAsidePath() const { return mMovedAside; }

  struct Value {
    enum Kind { Text, Bool, Integer, Real, Kept } kind;
    std::string text;
    long long integer;
    double real;
    std::shared_ptr<void> kept;  // Kept: the value as read, written back as it was
  };

 private:
  void load();
  void moveCorruptFileAside(const char* reason);

  std::string mPath;
  std::string mMovedAside;
  bool mUnreadFile = false;  // a file is there that was not read: never write over it
  bool mFileUnread = false;  // a file was there at load, and none of it was read
  mutable std::mutex mLock;
  std::map<std::string, Value> mValues;
};

// Truth of a text as the phone's text classes read it: after leading white
// space, signs and zeros it begins with Y, y, T, t or a digit 1 to 9.
bool textBoolValue(const std::string& text);

// Leading decimal integer of a text after white space and one sign; 0 when
// there is none; saturates instead of overflowing.
long long textIntegerValue(const std::string& text);

// A property list (XML or binary) parsed from bytes with the guards the
// store's own file gets: at most SettingsStore::kMaxFileBytes, nested at most
// kMaxDepth, expanding to at most kMaxValues, numbers read in the C locale.
// Null when refused or not a property list. The node is libplist's plist_t.
struct PropertyListFree {
  void operator()(void* node) const;
};
using PropertyList = std::unique_ptr<void, PropertyListFree>;
PropertyList parsePropertyList(const uint8_t* bytes, size_t size);

}  // namespace platform

#endif
