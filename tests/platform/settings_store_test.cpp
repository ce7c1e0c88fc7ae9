/*
 * Tests platform::SettingsStore against real files, each case in a fresh temporary folder. It
 * covers typed reads of stored texts, numbers and flags, and round trips through synchronize and a
 * new store. It also covers symlinked files and files that are corrupt, too large, too deep or
 * unreadable. The local BinaryPlist helper builds hostile binary property lists byte by byte, and
 * valueXml reads files back through libplist to compare values the store never interprets. Tests
 * that loop over cases call TearDown and then SetUp for each one, so every case starts with an
 * empty folder and a new settings path.
 */
#include "platform/settings_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <plist/plist.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/log.h"
#include "tests/platform/decimal_comma_locale.h"
#include "tests/platform/fifo_guard.h"
#include "tests/platform/temp_folder.h"

namespace {

// A binary property list built object by object: ASCII strings, arrays and
// dictionaries that refer to other objects by their number.
class BinaryPlist {
 public:
  // Each builder appends one object and returns its index, which later objects and bytes() use as
  // its reference number. The marker passed in is the kind bytes() writes: 0x50 for an ASCII
  // string, 0xA0 for an array, 0xD0 for a dictionary.
  int string(const std::string& text) { return add(0x50, text, {}); }
  int array(const std::vector<int>& items) { return add(0xA0, "", items); }
  // Keys come first and values after them in one reference list, so a dictionary's entry count is
  // half its references and pairs are matched by position.
  int dict(const std::vector<int>& keys, const std::vector<int>& values) {
    std::vector<int> refs = keys;
    refs.insert(refs.end(), values.begin(), values.end());
    return add(0xD0, "", refs);
  }
  // Lets an object refer to one made after it (to close a cycle).
  void setItems(int object, const std::vector<int>& items) { mObjects[object].refs = items; }

  // Writes the header, then every object in creation order while noting its offset, then the
  // offset table and a 32-byte trailer naming `top` as the root. Offsets and references are all
  // four bytes wide, as the trailer records.
  std::string bytes(int top) const {
    std::string out = "bplist00";
    std::vector<uint32_t> offsets;
    for (const Object& o : mObjects) {
      offsets.push_back(static_cast<uint32_t>(out.size()));
      // A dictionary's count is its key-value pairs, an array's its references and a string's its
      // bytes; e.g. dict({k1,k2},{v1,v2}) holds four refs and writes a count of 2.
      const size_t count = o.marker == 0xD0 ? o.refs.size() / 2 : o.marker == 0xA0 ? o.refs.size()
                                                                                      : o.text.size();
      // Counts up to 14 fit in the marker's low four bits. From 15 up those bits are set to 0x0F,
      // and an integer object follows whose marker 0x12 announces four bytes, then the count
      // itself.
      if (count < 15) {
        out.push_back(static_cast<char>(o.marker | count));
      } else {
        out.push_back(static_cast<char>(o.marker | 0x0F));
        out.push_back(static_cast<char>(0x12));
        putBigEndian(out, count, 4);
      }
      out += o.text;
      for (int r : o.refs) putBigEndian(out, static_cast<uint64_t>(r), 4);
    }
    // The offset table starts right after the last object, and the trailer's final field points
    // here.
    const uint64_t tableAt = out.size();
    for (uint32_t offset : offsets) putBigEndian(out, offset, 4);
    // The trailer holds six unused bytes and the two width bytes, then the object count, root
    // index and table offset, each eight bytes big-endian.
    out.append(6, '\0');
    out.push_back(4);  // offset size
    out.push_back(4);  // reference size
    putBigEndian(out, mObjects.size(), 8);
    putBigEndian(out, static_cast<uint64_t>(top), 8);
    putBigEndian(out, tableAt, 8);
    return out;
  }

 private:
  struct Object {
    uint8_t marker;
    std::string text;
    std::vector<int> refs;
  };
  // Objects are only appended, so an index once returned stays valid both for setItems and as a
  // reference.
  int add(uint8_t marker, const std::string& text, const std::vector<int>& refs) {
    mObjects.push_back(Object{marker, text, refs});
    return static_cast<int>(mObjects.size()) - 1;
  }
  // Writes the low `bytes` bytes of v, most significant first; bytes() uses 4 for offsets and
  // references and 8 for trailer fields.
  static void putBigEndian(std::string& out, uint64_t v, int bytes) {
    for (int k = bytes - 1; k >= 0; --k) out.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
  }
  std::vector<Object> mObjects;
};

// Settings holding "Temprature" = "Celsius" and, under "deep", arrays nested
// so that the deepest value sits at `depth` (the top dictionary is 1).
std::string xmlNestedTo(int depth) {
  // Each <array> opened from level 2 on adds one level under the dictionary: xmlNestedTo(3) gives
  // a dict holding an array that holds an empty array.
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                    "<key>Temprature</key><string>Celsius</string><key>deep</key>";
  for (int d = 2; d <= depth; ++d) xml += "<array>";
  for (int d = 2; d <= depth; ++d) xml += "</array>";
  return xml + "</dict></plist>";
}

// Builds the same shape as xmlNestedTo in binary form, innermost first. For depth 3 that is an
// empty array, one array around it, then the top dictionary: three levels. For depth 2 the loop
// does not run and the empty array sits directly under "deep".
std::string binaryNestedTo(int depth) {
  BinaryPlist b;
  int inner = b.array({});
  for (int d = 3; d <= depth; ++d) inner = b.array({inner});
  return b.bytes(b.dict({b.string("Temprature"), b.string("deep")}, {b.string("Celsius"), inner}));
}

// Arrays that each hold the next one twice: few bytes, shallow, but 2^levels
// values once every shared array is copied out.
std::string binaryDoubling(int levels) {
  // Each level's array refers twice to the same previous array, so every level adds one small
  // object while the values double. binaryDoubling(20) holds 21 arrays, but 2^20 empty arrays at
  // the bottom once expanded.
  BinaryPlist b;
  int inner = b.array({});
  for (int l = 0; l < levels; ++l) inner = b.array({inner, inner});
  return b.bytes(b.dict({b.string("Temprature"), b.string("wide")}, {b.string("Celsius"), inner}));
}

// The first array starts empty so that the second can refer to it. setItems then points the first
// back at the second, giving first -> second -> first with no end when followed.
std::string binaryCycle() {
  BinaryPlist b;
  const int first = b.array({});
  const int second = b.array({first});
  b.setItems(first, {second});
  return b.bytes(b.dict({b.string("Temprature"), b.string("loop")}, {b.string("Celsius"), first}));
}

}  // namespace

namespace {

// Gives each test a fresh TempFolder and a settings path inside it; tests that loop over cases
// call TearDown and SetUp themselves to give each case an empty folder.
class SettingsFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = std::make_unique<TempFolder>();
    // Stops the test when no temporary folder could be made; otherwise file() would yield
    // "/settings.plist".
    ASSERT_FALSE(folder->path().empty());
    dir = folder->path();
    path = folder->file("settings.plist");
  }
  void TearDown() override { folder.reset(); }
  std::vector<std::string> names() const { return folder->names(); }
  std::unique_ptr<TempFolder> folder;
  std::string dir, path;
};

// Each value is set through a typed setter and read back as text, truth and integer. "  -12abc"
// skips the leading spaces and reads -12, stopping at the first letter. "YES" is true but has
// integer 0. A stored true reads as the text "1", and the real 2.5 reads as "2.5" and integer 2.
TEST_F(SettingsFolder, TypedReadsConvertLikeThePhoneStore) {
  platform::SettingsStore store(path);
  store.setString("yesText", "YES");
  store.setString("trueText", "true");
  store.setString("oneText", "1");
  store.setString("noText", "NO");
  store.setString("wordText", "maybe");
  store.setString("numberText", "110 km/h");
  store.setString("signedText", "  -12abc");
  store.setString("emptyText", "");
  store.setBool("flag", true);
  store.setInteger("count", 70);
  store.setDouble("ratio", 2.5);
  struct Case { const char* key; const char* text; bool truth; long long integer; };
  const Case cases[] = {
      {"yesText", "YES", true, 0},     {"trueText", "true", true, 0},
      {"oneText", "1", true, 1},       {"noText", "NO", false, 0},
      {"wordText", "maybe", false, 0}, {"numberText", "110 km/h", true, 110},
      {"signedText", "  -12abc", true, -12}, {"emptyText", "", false, 0},
      {"flag", "1", true, 1},          {"count", "70", true, 70},
      {"ratio", "2.5", true, 2},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(store.stringForKey(c.key)) << c.key;
    EXPECT_EQ(*store.stringForKey(c.key), c.text) << c.key;
    EXPECT_EQ(store.boolForKey(c.key), c.truth) << c.key;
    EXPECT_EQ(store.integerForKey(c.key), c.integer) << c.key;
  }
  // Absent keys give no text, false and 0 instead of failing.
  EXPECT_EQ(store.stringForKey("missing"), std::nullopt);
  EXPECT_FALSE(store.boolForKey("missing"));
  EXPECT_EQ(store.integerForKey("missing"), 0);
  EXPECT_DOUBLE_EQ(store.doubleForKey("ratio"), 2.5);
  // doubleForKey also reads the leading number of a text: "110 km/h" gives 110.0.
  EXPECT_DOUBLE_EQ(store.doubleForKey("numberText"), 110.0);
}

// Texts as a user or an older version may have stored them. A text of
// zeros alone (one or several) is false, as "no" and an empty text are.
TEST_F(SettingsFolder, TextTruthAndLeadingInteger) {
  // '-0y' is true although its integer is 0, while texts of zeros alone are false. Twenty nines
  // exceed long long and clamp to its maximum. "x12", which does not start with a sign or digit,
  // gives 0 and false.
  struct Case { std::string text; bool truth; long long integer; };
  const std::string oneZero(1, '0'), threeZeros(3, '0');
  const Case cases[] = {
      {"Y", true, 0},        {"t", true, 0},      {"  +007", true, 7}, {"-0y", true, 0},
      {threeZeros, false, 0}, {oneZero, false, 0}, {"no", false, 0},  {"", false, 0},
      {"99999999999999999999", true, 9223372036854775807LL},
      {"-3 lanes", true, -3}, {"x12", false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::textBoolValue(c.text), c.truth) << "'" << c.text << "'";
    EXPECT_EQ(platform::textIntegerValue(c.text), c.integer) << "'" << c.text << "'";
  }
}

// The first store lives in its own block, so it is gone before the reread, and every value must
// come from the file synchronize wrote. The text with & and < checks that XML escaping survives
// the round trip.
TEST_F(SettingsFolder, ValuesSurviveAWriteAndAReload) {
  {
    platform::SettingsStore store(path);
    store.setString("Temprature", "C");
    store.setInteger("DrivingSpeedG", 1);
    store.setBool("SendStatistics", false);
    store.setDouble("SpeedAlertValue", 112.5);
    store.setString("Text", "a & b <c>");
    ASSERT_TRUE(store.synchronize());
  }
  platform::SettingsStore again(path);
  EXPECT_EQ(again.stringForKey("Temprature"), std::string("C"));
  EXPECT_EQ(again.integerForKey("DrivingSpeedG"), 1);
  EXPECT_TRUE(again.hasKey("SendStatistics"));
  EXPECT_FALSE(again.boolForKey("SendStatistics"));
  EXPECT_DOUBLE_EQ(again.doubleForKey("SpeedAlertValue"), 112.5);
  EXPECT_EQ(again.stringForKey("Text"), std::string("a & b <c>"));
  // removeObject takes effect in memory at once, without a synchronize.
  again.removeObject("Temprature");
  EXPECT_FALSE(again.hasKey("Temprature"));
  EXPECT_EQ(names(), std::vector<std::string>{"settings.plist"});  // no temporary left behind
}

// The link is relative, so it resolves against the folder that holds the link. After a save
// through the link, the link must still be a link, the target file must hold the new value, and
// nothing else may be left in the folder.
TEST_F(SettingsFolder, ALinkedSettingsFileStaysALinkAndItsTargetGetsTheNewValue) {
  std::filesystem::create_directory(folder->file("synced"));
  const std::string target = folder->file("synced/settings.plist");
  {
    platform::SettingsStore first(target);
    first.setString("Temprature", "C");
    ASSERT_TRUE(first.synchronize());
  }
  std::filesystem::create_symlink("synced/settings.plist", path);
  {
    platform::SettingsStore store(path);
    EXPECT_EQ(store.stringForKey("Temprature"), std::string("C"));
    store.setString("Temprature", "F");
    ASSERT_TRUE(store.synchronize());
  }
  EXPECT_TRUE(std::filesystem::is_symlink(path));
  EXPECT_EQ(platform::SettingsStore(target).stringForKey("Temprature"), std::string("F"));
  EXPECT_EQ(names(), (std::vector<std::string>{"settings.plist", "synced"}));
}

// Three kinds of unusable content: XML cut off mid-key, non-XML bytes (the explicit length 11
// keeps the embedded NUL), and a well-formed plist whose root is a string instead of a dictionary.
TEST_F(SettingsFolder, CorruptFileIsKeptAsideAndTheStoreStartsEmpty) {
  const std::string bytes[] = {
      std::string("<?xml version=\"1.0\"?><plist><dict><key>Temp"),  // cut short
      std::string("\x00\x01garbage\xff", 11),
      std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><string>x</string></plist>"),
  };
  // In each case the bad file is moved aside unchanged and the store starts empty with the file
  // marked unread, yet it can still save. Afterwards the folder holds exactly the new file and the
  // kept copy.
  for (const std::string& content : bytes) {
    TearDown();
    SetUp();
    std::ofstream(path, std::ios::binary) << content;
    platform::SettingsStore store(path);
    EXPECT_FALSE(store.hasKey("Temprature"));
    EXPECT_TRUE(store.fileUnread());
    ASSERT_FALSE(store.movedAsidePath().empty());
    EXPECT_EQ(fileText(store.movedAsidePath()), content);
    store.setString("Temprature", "F");
    ASSERT_TRUE(store.synchronize());
    platform::SettingsStore reread(path);
    EXPECT_EQ(reread.stringForKey("Temprature"), std::string("F"));
    EXPECT_EQ(fileText(store.movedAsidePath()), content) << "the kept copy is never overwritten";
    EXPECT_EQ(names().size(), 2u);
  }
}

// Each case must be refused without being loaded into the store: nesting far past kMaxDepth and
// exactly one level past it, a reference cycle, a small file whose shared arrays expand to 2^20
// values, and a file over kMaxFileBytes. The refused file is moved aside unchanged, which leaves
// the store free to write a new one.
TEST_F(SettingsFolder, FilesTooLargeOrNestedTooDeeplyAreRefusedUnparsedAndKeptAside) {
  const int limit = platform::SettingsStore::kMaxDepth;
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"XML 60000 deep", xmlNestedTo(60000)},
      {"XML one level too deep", xmlNestedTo(limit + 1)},
      {"binary 100000 deep", binaryNestedTo(100000)},
      {"binary one level too deep", binaryNestedTo(limit + 1)},
      {"binary reference cycle", binaryCycle()},
      {"binary expanding to a million values", binaryDoubling(20)},
      {"larger than a settings file",
       "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Temprature</key><string>" +
           std::string(platform::SettingsStore::kMaxFileBytes, 'C') + "</string></dict></plist>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    folder->writeText("settings.plist", c.bytes);
    platform::SettingsStore store(path);
    EXPECT_FALSE(store.hasKey("Temprature"));
    EXPECT_TRUE(store.fileUnread());
    ASSERT_FALSE(store.movedAsidePath().empty());
    EXPECT_TRUE(fileText(store.movedAsidePath()) == c.bytes) << "kept byte for byte";
    EXPECT_TRUE(store.writable());
    store.setString("Temprature", "Fahrenheit");
    ASSERT_TRUE(store.synchronize());
    EXPECT_EQ(platform::SettingsStore(path).stringForKey("Temprature"), std::string("Fahrenheit"));
  }
}

// The other side of the refusal test: the deepest allowed nesting in both formats, and doubling to
// 4096 values, must load normally. The nested value must survive a save, and the rewritten file
// must load again without being moved aside.
TEST_F(SettingsFolder, FilesAtTheDepthLimitAreReadAndWrittenBackWhole) {
  const int limit = platform::SettingsStore::kMaxDepth;
  for (const std::string& bytes : {xmlNestedTo(limit), binaryNestedTo(limit), binaryDoubling(12)}) {
    TearDown();
    SetUp();
    folder->writeText("settings.plist", bytes);
    {
      platform::SettingsStore store(path);
      EXPECT_TRUE(store.movedAsidePath().empty());
      EXPECT_FALSE(store.fileUnread());
      EXPECT_EQ(store.stringForKey("Temprature"), std::string("Celsius"));
      store.setString("Bubble", "Headway");
      ASSERT_TRUE(store.synchronize());
    }
    platform::SettingsStore again(path);
    EXPECT_EQ(again.stringForKey("Bubble"), std::string("Headway"));
    EXPECT_TRUE(again.hasKey("deep") || again.hasKey("wide"));
    EXPECT_TRUE(again.movedAsidePath().empty()) << "the rewritten file is within the limits too";
  }
}

// The XML text of one value of a settings file, for comparing values of
// kinds the store does not read.
std::string valueXml(const std::string& file, const std::string& key) {
  // plist_from_memory takes XML or binary content. An empty or unparsable file leaves root null
  // and gives "(no file)", and an absent key gives "(missing)". The value is rendered as a whole
  // XML document, so equal strings mean equal values of any kind.
  const std::string bytes = fileText(file);
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  if (!root) return "(no file)";
  std::string out = "(missing)";
  if (plist_t node = plist_dict_get_item(root, key.c_str())) {
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(node, &xml, &length);
    // The buffer from plist_to_xml is copied out, then released with libplist's own free function.
    out.assign(xml, length);
    plist_to_xml_free(xml);
  }
  plist_free(root);
  return out;
}

// The store holds dates, data, arrays and dictionaries but does not read them as text or integers.
// Each must come back with identical XML after the store rewrites the file for another key. The
// expected values are taken before the store opens the file.
TEST_F(SettingsFolder, ValuesOfKindsTheStoreDoesNotUseSurviveAWrite) {
  folder->writeText("settings.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>Temprature</key><string>Celsius</string>
<key>LastParked</key><date>2024-03-01T12:30:00Z</date>
<key>Token</key><data>AAECA/8=</data>
<key>Recent</key><array><string>waze</string><integer>3</integer><array><true/></array></array>
<key>Window</key><dict><key>x</key><real>1.5</real></dict>
</dict></plist>)");
  const std::vector<std::string> kept = {"LastParked", "Token", "Recent", "Window"};
  std::vector<std::string> before;
  for (const auto& key : kept) before.push_back(valueXml(path, key));
  platform::SettingsStore store(path);
  for (const auto& key : kept) {
    EXPECT_TRUE(store.hasKey(key)) << key;
    EXPECT_EQ(store.stringForKey(key), std::nullopt) << key;
    EXPECT_EQ(store.integerForKey(key), 0) << key;
  }
  store.setString("Temprature", "Fahrenheit");
  ASSERT_TRUE(store.synchronize());
  for (size_t k = 0; k < kept.size(); ++k) {
    // A value from a real parse contains the XML header, which rules out two "(missing)" or "(no
    // file)" results comparing equal.
    EXPECT_NE(before[k].find("<plist"), std::string::npos) << kept[k];
    EXPECT_EQ(valueXml(path, kept[k]), before[k]) << kept[k];
  }
  // The user's own changes still win over a kept value.
  store.setString("Recent", "maps");
  store.removeObject("Token");
  ASSERT_TRUE(store.synchronize());
  platform::SettingsStore again(path);
  EXPECT_EQ(again.stringForKey("Recent"), std::string("maps"));
  EXPECT_FALSE(again.hasKey("Token"));
  EXPECT_EQ(valueXml(path, "LastParked"), before[0]);
}

// Three ways a path can exist yet not be readable: a folder, a FIFO, and a normal file opened
// while no descriptor is free. In every case the store must refuse to save and log one line at
// load. The same inode and file type must remain at the path, with nothing created beside it.
TEST_F(SettingsFolder, AFileThatIsThereButUnreadableIsNeverWrittenOver) {
  const std::string saved =
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Temprature</key>"
      "<string>Celsius</string><key>SpeedAlertValue</key><string>70</string></dict></plist>";
  // Out of file descriptors at start: the file is there but cannot be opened.
  auto loadWithoutDescriptors = [this] {
    // Lowers the soft descriptor limit to 64 and opens /dev/null until open fails, so none is left
    // when the store is made; then frees them all and restores the old limit before returning.
    rlimit old{};
    getrlimit(RLIMIT_NOFILE, &old);
    rlimit low = old;
    low.rlim_cur = 64;
    setrlimit(RLIMIT_NOFILE, &low);
    std::vector<int> fds;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fds.push_back(fd);
    auto store = std::make_unique<platform::SettingsStore>(path);
    for (int fd : fds) ::close(fd);
    setrlimit(RLIMIT_NOFILE, &old);
    return store;
  };
  struct Case {
    const char* name;
    std::function<void()> prepare;  // puts something unreadable at the path
    bool runsOutOfDescriptors;
  };
  const Case cases[] = {
      {"a folder", [this] { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); }, false},
      {"a FIFO", [this] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, false},
      {"no descriptor left", [&] { folder->writeText("settings.plist", saved); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    c.prepare();
    struct stat before {};
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);
    std::vector<std::string> log;
    platform::setLogSink([&log](const std::string& line) { log.push_back(line); });
    std::unique_ptr<platform::SettingsStore> store;
    // Opening a FIFO for reading waits for a writer, so the load runs through
    // finishesWithoutBlockingOn with the path.
    EXPECT_TRUE(finishesWithoutBlockingOn(path, [&] {
      store = c.runsOutOfDescriptors ? loadWithoutDescriptors()
                                     : std::make_unique<platform::SettingsStore>(path);
    }));
    ASSERT_TRUE(store);
    EXPECT_FALSE(store->writable());
    EXPECT_TRUE(store->fileUnread());
    EXPECT_TRUE(store->movedAsidePath().empty());
    store->setString("Temprature", "Fahrenheit");
    // Two saves check that each one fails and that a later save adds no log line beyond the one
    // from load.
    EXPECT_FALSE(store->synchronize());
    EXPECT_FALSE(store->synchronize());
    platform::setLogSink(nullptr);
    // One line, at load, however often the run saves.
    ASSERT_EQ(log.size(), 1u) << testing::PrintToString(log);
    EXPECT_NE(log.front().find("could not be read"), std::string::npos) << log.front();
    EXPECT_NE(log.front().find("will not be written over"), std::string::npos) << log.front();
    struct stat after {};
    ASSERT_EQ(::lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the same thing is still there";
    EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
    EXPECT_EQ(names(), std::vector<std::string>{"settings.plist"});
    // With descriptors back, the untouched file still holds both values and a new store reads
    // them.
    if (c.runsOutOfDescriptors) {
      EXPECT_EQ(fileText(path), saved);
      platform::SettingsStore later(path);  // the next start reads it all
      EXPECT_EQ(later.stringForKey("Temprature"), std::string("Celsius"));
      EXPECT_EQ(later.stringForKey("SpeedAlertValue"), std::string("70"));
    }
  }
}

// A missing file is not an error: nothing is marked unread or moved aside, and the first save
// creates the file.
TEST_F(SettingsFolder, AMissingFileIsAFirstStart) {
  platform::SettingsStore store(path);
  EXPECT_TRUE(store.writable());
  EXPECT_FALSE(store.fileUnread());
  EXPECT_TRUE(store.movedAsidePath().empty());
  store.setString("Temprature", "Celsius");
  ASSERT_TRUE(store.synchronize());
  EXPECT_EQ(platform::SettingsStore(path).stringForKey("Temprature"), std::string("Celsius"));
}

// Four threads each write their own key 200 times, read a neighbour's key, and save at i = 0, 50,
// 100 and 150. The last value each wrote, 199, must be in memory and, after a final save, in the
// file.
TEST_F(SettingsFolder, ConcurrentWritersAndReaders) {
  platform::SettingsStore store(path);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&store, t] {
      for (int i = 0; i < 200; ++i) {
        store.setInteger("k" + std::to_string(t), i);
        (void)store.stringForKey("k" + std::to_string((t + 1) % 4));
        if (i % 50 == 0) store.synchronize();
      }
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(store.integerForKey("k" + std::to_string(t)), 199);
  ASSERT_TRUE(store.synchronize());
  platform::SettingsStore reread(path);
  EXPECT_EQ(reread.integerForKey("k3"), 199);
}

// Under a locale whose decimal separator is a comma, a real must still be written as 112.5, not
// 112,5, and read back whole.
TEST_F(SettingsFolder, RealsKeepTheirFractionUnderADecimalCommaLocale) {
  if (!useDecimalCommaLocale(dir)) GTEST_SKIP() << "no decimal-comma locale available";
  {
    platform::SettingsStore store(path);
    store.setDouble("SpeedAlertValue", 112.5);
    ASSERT_TRUE(store.synchronize());
  }
  EXPECT_NE(fileText(path).find("<real>112.5</real>"), std::string::npos);
  platform::SettingsStore again(path);
  EXPECT_DOUBLE_EQ(again.doubleForKey("SpeedAlertValue"), 112.5);
  std::setlocale(LC_ALL, "C");
}

// The standard store is shared by the whole process. setStandardPath points it at this test's file
// and, when called again, reloads from it. Clearing the path at the end stops it pointing into the
// folder TearDown removes.
TEST_F(SettingsFolder, StandardStoreFollowsTheConfiguredPath) {
  platform::SettingsStore::setStandardPath(path);
  platform::SettingsStore::standard().setString("NavigationSoftware", "waze");
  ASSERT_TRUE(platform::SettingsStore::standard().synchronize());
  EXPECT_EQ(platform::SettingsStore::standard().path(), path);
  platform::SettingsStore::setStandardPath(path);  // reloads from the file
  EXPECT_EQ(platform::SettingsStore::standard().stringForKey("NavigationSoftware"),
            std::string("waze"));
  platform::SettingsStore::setStandardPath("");
}

}  // namespace
