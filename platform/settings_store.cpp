/*
 * Keeps user settings in a map of typed values, loaded once from a property-list file and written
 * back whole by synchronize(). load() passes the file through size and shape checks, parses it
 * under the C locale, and turns each dictionary entry into a Value; kinds the store does not read
 * are copied and carried back out unchanged. Typed getters convert between kinds under the store's
 * mutex, setters replace an entry, and synchronize() rebuilds a dictionary and writes it
 * atomically unless load() marked the file unreadable. A process-wide instance is built lazily
 * from a settable path under its own lock.
 */
#include "platform/settings_store.h"

#include <locale.h>
#include <plist/plist.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/plist_shape.h"

namespace platform {
namespace {

// Guards gStandardPath and gStandard together, so a path change and the lazy creation in
// standard() never interleave.
std::mutex gStandardLock;
std::string gStandardPath;
std::unique_ptr<SettingsStore> gStandard;

// Picks the folder in order: $XDG_CONFIG_HOME only when it is absolute (begins with '/'), then
// $HOME/.config, then a Preferences folder in the documents folder; a relative or empty XDG value
// is skipped.
std::string defaultSettingsPath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  std::string folder;
  if (xdg && *xdg == '/') {
    folder = joinPath(xdg, "velmora");
  } else if (home && *home) {
    folder = joinPath(joinPath(home, ".config"), "velmora");
  } else {
    folder = joinPath(documentsFolder(), "Preferences");
  }
  return joinPath(folder, "settings.plist");
}

// Whole numbers below 1e15 in magnitude print with no fraction, so 3.0 gives "3"; the bound keeps
// the cast within long long. Others use to_chars' shortest round-trip form: 2.5 gives "2.5" and
// 1e20 gives "1e+20".
std::string numberText(double v) {
  if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15)
    return std::to_string(static_cast<long long>(v));
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Lower-cases and trims white space, then accepts "yes" or "true"; anything else counts by its
// leading integer, so "12abc" is true, while "0", "no" and an all-blank text are false.
bool textTrue(const std::string& text) {
  std::string t;
  for (char c : text) t.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  const size_t b = t.find_first_not_of(" \t\r\n");
  const size_t e = t.find_last_not_of(" \t\r\n");
  if (b == std::string::npos) return false;
  t = t.substr(b, e - b + 1);
  if (t == "yes" || t == "true") return true;
  return textIntegerValue(t) != 0;
}

// libplist reads and writes reals with the C library's locale-dependent
// conversions: under a decimal-comma locale "2.5" would read back as 2. The
// store's file is always in the C locale, for this thread only.
class CLocaleScope {
 public:
  // When newlocale fails, mC stays null; the thread's locale is then left as it was and the
  // destructor does nothing.
  CLocaleScope() : mC(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0))) {
    if (mC) mPrevious = uselocale(mC);
  }
  ~CLocaleScope() {
    if (mC) {
      // The earlier locale is restored before the C one is freed, because POSIX does not allow
      // freeing a locale still in use by a thread.
      uselocale(mPrevious);
      freelocale(mC);
    }
  }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t mC;
  locale_t mPrevious = static_cast<locale_t>(0);
};

}  // namespace

// Skips white space, then any run of signs and zeros, so "+-007" reaches '7' and is true, while
// "000" or "" runs out and is false.
bool textBoolValue(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  while (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  while (i < text.size() && text[i] == '0') ++i;
  if (i >= text.size()) return false;
  const char c = text[i];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// Accumulates digits left to right; the check before each step keeps v*10+d within LLONG_MAX, and
// on overflow the result saturates to LLONG_MAX or LLONG_MIN by sign. "-42x" gives -42; "x" gives
// 0.
long long textIntegerValue(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  // Only one sign is taken; a second one stops the digits, so "--5" gives 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long v = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    const int d = text[i] - '0';
    if (v > (LLONG_MAX - d) / 10) return negative ? LLONG_MIN : LLONG_MAX;
    v = v * 10 + d;
  }
  return negative ? -v : v;
}

void PropertyListFree::operator()(void* node) const {
  if (node) plist_free(static_cast<plist_t>(node));
}

// Applies the same refusals as load() before libplist sees the bytes: null or empty input, more
// than kMaxFileBytes, or a shape too deep or expanding too far all return null without parsing.
PropertyList parsePropertyList(const uint8_t* bytes, size_t size) {
  if (!bytes || size == 0 || size > SettingsStore::kMaxFileBytes ||
      !plistShapeWithin(bytes, size, SettingsStore::kMaxDepth, SettingsStore::kMaxValues))
    return nullptr;
  plist_t root = nullptr;
  CLocaleScope cLocale;
  // A failed parse leaves root null, which becomes an empty PropertyList; the size fits in 32 bits
  // because it was capped at kMaxFileBytes above.
  plist_from_memory(reinterpret_cast<const char*>(bytes), static_cast<uint32_t>(size), &root);
  return PropertyList(root);
}

// Reads the file at once; every later read and write works on the in-memory map until
// synchronize().
SettingsStore::SettingsStore(std::string path) : mPath(std::move(path)) { load(); }

SettingsStore::~SettingsStore() = default;

// Built on first use from the set path, or the default when none was set. A later
// setStandardPath() destroys this instance, so a reference kept from before then must not be used.
SettingsStore& SettingsStore::standard() {
  std::lock_guard<std::mutex> lock(gStandardLock);
  if (!gStandard)
    gStandard.reset(new SettingsStore(gStandardPath.empty() ? defaultSettingsPath()
                                                            : gStandardPath));
  return *gStandard;
}

// Names the path without creating the store, so no file is read.
std::string SettingsStore::standardPath() {
  std::lock_guard<std::mutex> lock(gStandardLock);
  if (gStandard) return gStandard->path();
  return gStandardPath.empty() ? defaultSettingsPath() : gStandardPath;
}

// Splits at the last slash; a path with none, or with only a leading one, removes nothing and
// returns 0. The test handed on accepts only the settings file's own name.
int SettingsStore::removeStaleTemporaries(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return 0;
  const std::string file = path.substr(slash + 1);
  return platform::removeStaleTemporaries(
      path.substr(0, slash), [&file](const std::string& name) { return name == file; });
}

// Dropping the instance makes the next standard() call build and load a new store from the new
// path; an empty path returns to the default.
void SettingsStore::setStandardPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(gStandardLock);
  gStandardPath = path;
  gStandard.reset();
}

// Marks the file unread either way; the store stays writable only when moveAside() returned a new
// name, since the original place is then free.
void SettingsStore::moveCorruptFileAside(const char* reason) {
  mFileUnread = true;
  mMovedAside = moveAside(mPath, "corrupt");
  // A file that could not be moved keeps its place and is never written over.
  if (mMovedAside.empty()) mUnreadFile = true;
  if (mMovedAside.empty())
    logLine("Settings file %s could not be read (%s) nor moved aside; it will not be written over",
            mPath.c_str(), reason);
  else
    logLine("Settings file %s could not be read (%s); kept as %s", mPath.c_str(), reason,
            mMovedAside.c_str());
}

// Missing or empty files leave the store empty and writable; unreadable ones leave it empty and
// never written; oversized, over-nested or non-dictionary ones are moved aside. Entries of a file
// that passes are copied into mValues.
void SettingsStore::load() {
  std::vector<uint8_t> bytes;
  switch (readRegularFile(mPath, kMaxFileBytes, Links::Follow, bytes)) {
    case ReadStatus::Missing:
      return;  // first start
    case ReadStatus::Ok:
      break;
    case ReadStatus::TooLarge:
      moveCorruptFileAside("larger than a settings file");
      return;
    case ReadStatus::NotRegular:
    case ReadStatus::Failed:
      mUnreadFile = mFileUnread = true;
      logLine("Settings file %s is there but could not be read; it will not be written over",
              mPath.c_str());
      return;
  }
  // An empty file is treated like a missing one: nothing is moved aside, and the next save writes
  // over it.
  if (bytes.empty()) return;
  // libplist recurses once per level of nesting, so a deeply nested file
  // would overflow the stack at every start: refuse it before parsing.
  if (!plistShapeWithin(bytes.data(), bytes.size(), kMaxDepth, kMaxValues)) {
    moveCorruptFileAside("nested too deeply or expanding too far");
    return;
  }
  plist_t root = nullptr;
  // The scope lasts to the end of load(), covering both the parse and the real values read out
  // below.
  CLocaleScope cLocale;
  plist_from_memory(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<uint32_t>(bytes.size()), &root);
  // A parse that fails or yields an array or other non-dictionary root is freed and the file moved
  // aside.
  if (!root || plist_get_node_type(root) != PLIST_DICT) {
    if (root) plist_free(root);
    moveCorruptFileAside("not a settings dictionary");
    return;
  }
  plist_dict_iter it = nullptr;
  plist_dict_new_iter(root, &it);
  for (;;) {
    char* key = nullptr;
    plist_t node = nullptr;
    plist_dict_next_item(root, it, &key, &node);
    // A null key marks the end of the dictionary.
    if (!key) break;
    // Starts as an empty text, so a string node whose value cannot be fetched still enters as "".
    Value v{Value::Text, std::string(), 0, 0.0, nullptr};
    switch (plist_get_node_type(node)) {
      case PLIST_STRING: {
        char* s = nullptr;
        plist_get_string_val(node, &s);
        v.text = s ? s : "";
        std::free(s);
        break;
      }
      case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        v.kind = Value::Bool;
        v.integer = b ? 1 : 0;
        break;
      }
      case PLIST_UINT: {
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        v.kind = Value::Integer;
        // A uint64 above LLONG_MAX becomes negative here, and synchronize() casts back to
        // uint64_t, so -1 is written as 18446744073709551615 and reads back as -1.
        v.integer = static_cast<long long>(u);
        break;
      }
      case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        v.kind = Value::Real;
        v.real = d;
        break;
      }
      default:
        // Dates, data, arrays, dictionaries: no setting of ours reads them,
        // but they are the user's and go back into the file as they came.
        v.kind = Value::Kept;
        // The copy is owned by a shared_ptr with plist_free as deleter, so Values copy cheaply and
        // the node is freed once, with the last copy.
        v.kept.reset(plist_copy(node), [](void* n) { plist_free(static_cast<plist_t>(n)); });
    }
    // The key is libplist's malloc'd copy, so it is freed after the map takes its own string.
    mValues[key] = v;
    std::free(key);
  }
  // Kept values hold their own copies, so nothing refers into root once it is freed.
  std::free(it);
  plist_free(root);
}

bool SettingsStore::hasKey(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mLock);
  return mValues.count(key) != 0;
}

// mValues is a std::map, so keys come back sorted by byte order.
std::vector<std::string> SettingsStore::keys() const {
  std::lock_guard<std::mutex> lock(mLock);
  std::vector<std::string> out;
  for (const auto& entry : mValues) out.push_back(entry.first);
  return out;
}

// Kept values and missing keys both give nullopt; a Bool gives "1" or "0", and a Real goes through
// numberText().
std::optional<std::string> SettingsStore::stringForKey(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mLock);
  auto it = mValues.find(key);
  if (it == mValues.end()) return std::nullopt;
  const Value& v = it->second;
  switch (v.kind) {
    case Value::Text: return v.text;
    case Value::Bool:
    case Value::Integer: return std::to_string(v.integer);
    case Value::Real: return numberText(v.real);
    case Value::Kept: return std::nullopt;
  }
  return std::nullopt;
}

// Missing keys and Kept values are false; text goes through textTrue(), so " Yes " is true.
bool SettingsStore::boolForKey(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mLock);
  auto it = mValues.find(key);
  if (it == mValues.end()) return false;
  const Value& v = it->second;
  switch (v.kind) {
    case Value::Text: return textTrue(v.text);
    case Value::Bool:
    case Value::Integer: return v.integer != 0;
    case Value::Real: return v.real != 0.0;
    case Value::Kept: return false;
  }
  return false;
}

long long SettingsStore::integerForKey(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mLock);
  auto it = mValues.find(key);
  if (it == mValues.end()) return 0;
  const Value& v = it->second;
  switch (v.kind) {
    case Value::Text: return textIntegerValue(v.text);
    case Value::Bool:
    case Value::Integer: return v.integer;
    case Value::Real:
      // Reals that are not finite or reach about 9.2e18 give 0 rather than an out-of-range cast;
      // others truncate toward zero, so -2.7 gives -2.
      if (!std::isfinite(v.real) || std::fabs(v.real) >= 9.2e18) return 0;
      return static_cast<long long>(v.real);
    case Value::Kept: return 0;
  }
  return 0;
}

double SettingsStore::doubleForKey(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mLock);
  auto it = mValues.find(key);
  if (it == mValues.end()) return 0.0;
  const Value& v = it->second;
  switch (v.kind) {
    case Value::Text: {
      const char* s = v.text.c_str();
      while (std::isspace(static_cast<unsigned char>(*s))) ++s;
      double d = 0.0;
      // from_chars accepts neither leading white space nor '+', so both are skipped first;
      // trailing text is ignored, so " +2.5kg" gives 2.5, and a text with no number gives 0.
      const auto r = std::from_chars(s + (*s == '+' ? 1 : 0), v.text.c_str() + v.text.size(), d);
      return r.ec == std::errc() ? d : 0.0;
    }
    case Value::Bool:
    case Value::Integer: return static_cast<double>(v.integer);
    case Value::Real: return v.real;
    case Value::Kept: return 0.0;
  }
  return 0.0;
}

// Each setter replaces the whole entry, so a key takes the kind of its last write and a Kept value
// is dropped.
void SettingsStore::setString(const std::string& key, const std::string& value) {
  std::lock_guard<std::mutex> lock(mLock);
  mValues[key] = Value{Value::Text, value, 0, 0.0, nullptr};
}

void SettingsStore::setBool(const std::string& key, bool value) {
  std::lock_guard<std::mutex> lock(mLock);
  mValues[key] = Value{Value::Bool, std::string(), value ? 1 : 0, 0.0, nullptr};
}

void SettingsStore::setInteger(const std::string& key, long long value) {
  std::lock_guard<std::mutex> lock(mLock);
  mValues[key] = Value{Value::Integer, std::string(), value, 0.0, nullptr};
}

void SettingsStore::setDouble(const std::string& key, double value) {
  std::lock_guard<std::mutex> lock(mLock);
  mValues[key] = Value{Value::Real, std::string(), 0, value, nullptr};
}

void SettingsStore::removeObject(const std::string& key) {
  std::lock_guard<std::mutex> lock(mLock);
  mValues.erase(key);
}

bool SettingsStore::writable() const {
  std::lock_guard<std::mutex> lock(mLock);
  return !mUnreadFile;
}

bool SettingsStore::fileUnread() const {
  std::lock_guard<std::mutex> lock(mLock);
  return mFileUnread;
}

// Refuses while load() left an unread file in place; otherwise rebuilds the dictionary from every
// entry, so removed keys vanish from the file.
bool SettingsStore::synchronize() {
  std::lock_guard<std::mutex> lock(mLock);
  if (mUnreadFile) {
    // The person was told once, at load; every save of the run comes here.
    logDebug("Settings file %s was not read; it is not written over", mPath.c_str());
    return false;
  }
  plist_t root = plist_new_dict();
  for (const auto& [key, v] : mValues) {
    plist_t node = nullptr;
    switch (v.kind) {
      case Value::Text: node = plist_new_string(v.text.c_str()); break;
      case Value::Bool: node = plist_new_bool(v.integer ? 1 : 0); break;
      case Value::Integer: node = plist_new_uint(static_cast<uint64_t>(v.integer)); break;
      case Value::Real: node = plist_new_real(v.real); break;
      case Value::Kept: node = plist_copy(static_cast<plist_t>(v.kept.get())); break;
    }
    plist_dict_set_item(root, key.c_str(), node);
  }
  char* xml = nullptr;
  uint32_t length = 0;
  {
    // The C locale is held only around the XML conversion, and is restored before the folder is
    // made and the file written.
    CLocaleScope cLocale;
    plist_to_xml(root, &xml, &length);
  }
  plist_free(root);
  // A failed conversion leaves xml null, and nothing is written.
  if (!xml) return false;
  const size_t slash = mPath.rfind('/');
  // Creates the parent folder before the first save; a path with no folder part, or in the root,
  // skips this.
  if (slash != std::string::npos && slash > 0) makeFolders(mPath.substr(0, slash));
  // The atomic write's result is the method's answer; the XML buffer is freed with libplist's own
  // call either way.
  const bool ok = writeFileAtomically(mPath, reinterpret_cast<const uint8_t*>(xml), length);
  plist_to_xml_free(xml);
  return ok;
}

}  // namespace platform
