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

namespace platform {
namespace {

std::mutex gStandardLock;
std::string gStandardPath;
std::unique_ptr<SettingsStore> gStandard;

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

std::string numberText(double v) {
  if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15)
    return std::to_string(static_cast<long long>(v));
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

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
  CLocaleScope() : mC(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0))) {
    if (mC) mPrevious = uselocale(mC);
  }
  ~CLocaleScope() {
    if (mC) {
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

// --- Shape of a property list, from its bytes alone -----------------------
//
// Depth counts values: the top dictionary is 1, a value in it 2. Nothing is
// parsed into nodes; every step below is a loop over the bytes, so no file
// can make these checks recurse.

bool startsWith(const uint8_t* p, size_t n, size_t at, const char* text) {
  for (size_t k = 0; text[k]; ++k)
    if (at + k >= n || p[at + k] != static_cast<uint8_t>(text[k])) return false;
  return true;
}

// Position of `text` at or after `from`, or n when it does not occur.
size_t findText(const uint8_t* p, size_t n, size_t from, const char* text) {
  for (size_t i = from; i < n; ++i)
    if (startsWith(p, n, i, text)) return i;
  return n;
}

// XML: the deepest element nesting, tags recognised the way libplist's
// reader does (a start tag ends at the first '>' or '<'; "/>" makes it
// empty; comments, CDATA, declarations and DOCTYPE hold no elements). The
// <plist> wrapper is one element more than the values it holds.
bool xmlShapeWithin(const uint8_t* p, size_t n, int maxDepth) {
  const int maxElements = maxDepth + 1;
  int depth = 0;
  size_t i = 0;
  while (i < n) {
    if (p[i] != '<') {
      ++i;
      continue;
    }
    if (startsWith(p, n, i, "<?")) {
      i = findText(p, n, i + 2, "?>") + 2;
    } else if (startsWith(p, n, i, "<!--")) {
      i = findText(p, n, i + 4, "-->") + 3;
    } else if (startsWith(p, n, i, "<![CDATA[")) {
      i = findText(p, n, i + 9, "]]>") + 3;
    } else if (startsWith(p, n, i, "<!")) {
      // A DOCTYPE; one with an internal subset ("[ ... ]>") ends after it.
      const size_t close = findText(p, n, i + 2, ">");
      const uint8_t* subset = std::find(p + i + 2, p + close, '[');
      i = subset != p + close ? findText(p, n, static_cast<size_t>(subset - p), "]>") + 2
                              : close + 1;
    } else if (startsWith(p, n, i, "</")) {
      if (depth > 0) --depth;
      i = findText(p, n, i + 2, ">") + 1;
    } else {
      size_t j = i + 1;
      while (j < n && p[j] != '>' && p[j] != '<') ++j;
      const bool empty = j < n && p[j] == '>' && p[j - 1] == '/';
      if (!empty && ++depth > maxElements) return false;
      i = j < n && p[j] == '>' ? j + 1 : j;
    }
  }
  return true;
}

uint64_t bigEndian(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int k = 0; k < bytes; ++k) v = (v << 8) | p[k];
  return v;
}

// Binary: walks the object graph from the top object with an explicit
// stack, each object once (a shared object's height and size are kept), and
// refuses a reference cycle, a malformed table, a graph deeper than
// `maxDepth` or one that would expand to more than `maxValues` values once
// every shared object is copied out, as the parser does.
bool binaryShapeWithin(const uint8_t* p, size_t n, int maxDepth, uint64_t maxValues) {
  constexpr size_t kHeader = 8, kTrailer = 32;
  if (n < kHeader + kTrailer) return false;
  const uint8_t* trailer = p + n - kTrailer;
  const int offsetSize = trailer[6];
  const int refSize = trailer[7];
  const uint64_t count = bigEndian(trailer + 8, 8);
  const uint64_t top = bigEndian(trailer + 16, 8);
  const uint64_t tableAt = bigEndian(trailer + 24, 8);
  const uint64_t dataEnd = n - kTrailer;
  if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8) return false;
  if (tableAt < kHeader || tableAt >= dataEnd || count == 0 || top >= count) return false;
  if (count > (dataEnd - tableAt) / static_cast<uint64_t>(offsetSize)) return false;

  struct Refs {
    uint64_t at = 0;     // first reference
    uint64_t count = 0;  // 0 for a leaf
  };
  // The references an object holds (arrays and sets: its items; dictionaries:
  // keys, then values); false when the object lies outside the data.
  auto refsOf = [&](uint64_t object, Refs& refs) {
    refs = Refs{};
    const uint64_t at = bigEndian(p + tableAt + object * static_cast<uint64_t>(offsetSize),
                                  offsetSize);
    if (at < kHeader || at >= dataEnd) return false;
    const int kind = p[at] >> 4;
    const bool list = kind == 0xA || kind == 0xB || kind == 0xC;
    if (!list && kind != 0xD) return true;
    uint64_t length = p[at] & 0x0F;
    uint64_t pos = at + 1;
    if (length == 0x0F) {  // the length follows as an integer object
      if (pos >= dataEnd || (p[pos] >> 4) != 0x1 || (p[pos] & 0x0F) > 3) return false;
      const int bytes = 1 << (p[pos] & 0x0F);
      if (pos + 1 + static_cast<uint64_t>(bytes) > dataEnd) return false;
      length = bigEndian(p + pos + 1, bytes);
      pos += 1 + static_cast<uint64_t>(bytes);
    }
    const uint64_t room = (dataEnd - pos) / static_cast<uint64_t>(refSize);
    if (length > room || (kind == 0xD && length > room / 2)) return false;
    refs.at = pos;
    refs.count = kind == 0xD ? 2 * length : length;
    return true;
  };

  enum : uint8_t { Unseen, OnPath, Done };
  std::vector<uint8_t> state(count, Unseen);
  std::vector<uint32_t> height(count, 0);  // of a finished object, itself included
  std::vector<uint64_t> size(count, 0);    // values it expands to, itself included
  struct Step {
    uint64_t object;
    Refs refs;
    uint64_t next;
    uint32_t height;
    uint64_t size;
  };
  std::vector<Step> path;
  auto enter = [&](uint64_t object) {
    Refs refs;
    if (!refsOf(object, refs)) return false;
    state[object] = OnPath;
    path.push_back(Step{object, refs, 0, 0, 1});
    return true;
  };
  // Adds a finished child to the object at the end of the path.
  auto addChild = [&](uint64_t child) {
    Step& parent = path.back();
    if (path.size() + height[child] > static_cast<size_t>(maxDepth)) return false;
    parent.height = std::max(parent.height, height[child]);
    parent.size += size[child];
    return parent.size <= maxValues;
  };
  if (!enter(top)) return false;
  while (!path.empty()) {
    Step& step = path.back();
    if (step.next < step.refs.count) {
      const uint64_t child =
          bigEndian(p + step.refs.at + step.next * static_cast<uint64_t>(refSize), refSize);
      ++step.next;
      if (child >= count || state[child] == OnPath) return false;  // dangling, or a cycle
      if (state[child] == Done) {
        if (!addChild(child)) return false;
      } else if (path.size() + 1 > static_cast<size_t>(maxDepth) || !enter(child)) {
        return false;
      }
      continue;
    }
    const Step finished = step;
    path.pop_back();
    state[finished.object] = Done;
    height[finished.object] = finished.height + 1;
    size[finished.object] = finished.size;
    if (!path.empty() && !addChild(finished.object)) return false;
  }
  return true;
}

// Whether libplist may be handed these bytes: a binary list ("bplist")
// within the limits above, or anything else as XML within the depth limit.
bool plistShapeWithin(const uint8_t* p, size_t n, int maxDepth, uint64_t maxValues) {
  if (startsWith(p, n, 0, "bplist")) return binaryShapeWithin(p, n, maxDepth, maxValues);
  return xmlShapeWithin(p, n, maxDepth);
}

}  // namespace

bool textBoolValue(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  while (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  while (i < text.size() && text[i] == '0') ++i;
  if (i >= text.size()) return false;
  const char c = text[i];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

long long textIntegerValue(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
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

PropertyList parsePropertyList(const uint8_t* bytes, size_t size) {
  if (!bytes || size == 0 || size > SettingsStore::kMaxFileBytes ||
      !plistShapeWithin(bytes, size, SettingsStore::kMaxDepth, SettingsStore::kMaxValues))
    return nullptr;
  plist_t root = nullptr;
  CLocaleScope cLocale;
  plist_from_memory(reinterpret_cast<const char*>(bytes), static_cast<uint32_t>(size), &root);
  return PropertyList(root);
}

SettingsStore::SettingsStore(std::string path) : mPath(std::move(path)) { load(); }

SettingsStore::~SettingsStore() = default;

SettingsStore& SettingsStore::standard() {
  std::lock_guard<std::mutex> lock(gStandardLock);
  if (!gStandard)
    gStandard.reset(new SettingsStore(gStandardPath.empty() ? defaultSettingsPath()
                                                            : gStandardPath));
  return *gStandard;
}

void SettingsStore::setStandardPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(gStandardLock);
  gStandardPath = path;
  gStandard.reset();
}

void SettingsStore::moveCorruptFileAside(const char* reason) {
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
      mUnreadFile = true;
      logLine("Settings file %s is there but could not be read; it will not be written over",
              mPath.c_str());
      return;
  }
  if (bytes.empty()) return;
  // libplist recurses once per level of nesting, so a deeply nested file
  // would overflow the stack at every start: refuse it before parsing.
  if (!plistShapeWithin(bytes.data(), bytes.size(), kMaxDepth, kMaxValues)) {
    moveCorruptFileAside("nested too deeply or expanding too far");
    return;
  }
  plist_t root = nullptr;
  CLocaleScope cLocale;
  plist_from_memory(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<uint32_t>(bytes.size()), &root);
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
    if (!key) break;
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
        v.kept.reset(plist_copy(node), [](void* n) { plist_free(static_cast<plist_t>(n)); });
    }
    mValues[key] = v;
    std::free(key);
  }
  std::free(it);
  plist_free(root);
}

bool SettingsStore::hasKey(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mLock);
  return mValues.count(key) != 0;
}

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

bool SettingsStore::synchronize() {
  std::lock_guard<std::mutex> lock(mLock);
  if (mUnreadFile) {
    logLine("Settings file %s was not read; it is not written over", mPath.c_str());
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
    CLocaleScope cLocale;
    plist_to_xml(root, &xml, &length);
  }
  plist_free(root);
  if (!xml) return false;
  const size_t slash = mPath.rfind('/');
  if (slash != std::string::npos && slash > 0) makeFolders(mPath.substr(0, slash));
  const bool ok = writeFileAtomically(mPath, reinterpret_cast<const uint8_t*>(xml), length);
  plist_to_xml_free(xml);
  return ok;
}

}  // namespace platform
