// The favourites file: a keyed archive written and read back, checked by a
// second reader, and damaged archives refused whole, moved aside and never
// overwritten.

#include <gtest/gtest.h>

#include <plist/plist.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>

#include "app/screens/phone/contact_archive.h"
#include "tests/app/screens/phone/shared_contact_archive.h"
#include "tests/app/screens/phone_test_support.h"

namespace {

std::vector<ContactModel> sampleContacts() {
  ContactModel both;
  both.firstName = "Dana";
  both.lastName = "Levi";
  both.phoneNumber = "+972 (54) 123-4567";
  both.imgData = std::vector<uint8_t>{0xFF, 0xD8, 0x00, 0x10, 0xFF, 0xD9};
  ContactModel firstOnly;
  firstOnly.firstName = "Omer";
  firstOnly.phoneNumber = "050-1112222";
  ContactModel bare;  // every value absent
  ContactModel unicode;
  unicode.lastName = "Ünal 名前";
  unicode.phoneNumber = "*31#";
  unicode.imgData = std::vector<uint8_t>{};
  return {both, firstOnly, bare, unicode};
}

// The reason string is streamed into the failure message, so a refused round trip shows the
// decoder's own explanation.
TEST(ContactArchive, RoundTrip) {
  const std::vector<ContactModel> contacts = sampleContacts();
  const std::vector<uint8_t> bytes = archiveContacts(contacts);
  std::vector<ContactModel> back;
  std::string why;
  ASSERT_TRUE(unarchiveContacts(bytes.data(), bytes.size(), back, &why)) << why;
  EXPECT_EQ(back, contacts);
  // Archiving an empty list must still give bytes that decode, and decoding must replace the four
  // contacts already in `back` rather than add to them.
  ASSERT_TRUE(unarchiveContacts(archiveContacts({}).data(), archiveContacts({}).size(), back));
  EXPECT_TRUE(back.empty());
}

// bookTitle joins first and last name with a space when both are non-empty, uses whichever one is
// non-empty alone, then falls back to the number, and gives an empty string when nothing is set.
TEST(ContactTitle, NamesElseTheNumberNeverNull) {
  // A null argument leaves the field absent, which is not the same as an empty string; the paired
  // cases below check that absent and empty names give the same title.
  auto c = [](const char* first, const char* last, const char* number) {
    ContactModel m;
    if (first) m.firstName = first;
    if (last) m.lastName = last;
    if (number) m.phoneNumber = number;
    return m;
  };
  EXPECT_EQ(bookTitle(c("Dana", "Levi", "1")), "Dana Levi");
  EXPECT_EQ(bookTitle(c("Dana", nullptr, "1")), "Dana");
  EXPECT_EQ(bookTitle(c("Dana", "", "1")), "Dana");
  EXPECT_EQ(bookTitle(c(nullptr, "Levi", "1")), "Levi");
  EXPECT_EQ(bookTitle(c("", "Levi", "1")), "Levi");
  EXPECT_EQ(bookTitle(c(nullptr, nullptr, "050-1112222")), "050-1112222");
  EXPECT_EQ(bookTitle(c(nullptr, nullptr, nullptr)), "");
}

// The archive as an independent reader (Python's plistlib, which resolves
// keyed-archive references itself) sees it: one line per contact.
TEST(ContactArchive, ASecondReaderSeesTheSameContacts) {
  TempFolder dir;
  const std::string path = dir.file("favorites.plist");
  ASSERT_TRUE(writeContactsFile(path, sampleContacts()));
  // The script checks the archiver name and the $null at index 0, follows $top's root UID to the
  // list and prints its class name. For each item it follows the UIDs: a UID of 0 points at $null
  // and prints as None, and the picture prints as hex.
  const std::string script =
      "import plistlib, sys\n"
      "a = plistlib.load(open(sys.argv[1], 'rb'))\n"
      "o = a['$objects']\n"
      "assert a['$archiver'] == 'NSKeyedArchiver' and o[0] == '$null'\n"
      "root = o[a['$top']['root'].data]\n"
      "print(o[root['$class'].data]['$classname'])\n"
      "for ref in root['NS.objects']:\n"
      "  c = o[ref.data]\n"
      "  v = lambda k: o[c[k].data] if c[k].data else None\n"
      "  img = v('imgData')\n"
      "  print(o[c['$class'].data]['$classname'], v('firstName'), v('lastName'), v('phoneNumber'),\n"
      "        img.hex() if img is not None else None)\n";
  dir.writeText("read.py", script);
  // Both paths are single-quoted for the shell, and stderr is joined to stdout so a missing
  // interpreter's message lands in `out`.
  FILE* p = ::popen(("python3 '" + dir.file("read.py") + "' '" + path + "' 2>&1").c_str(), "r");
  ASSERT_TRUE(p);
  std::string out;
  char buf[512];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  const int status = ::pclose(p);
  // A nonzero status with "not found" in the output is taken as python3 being absent. The test
  // skips locally, but fails when CI is "true", so the check cannot quietly vanish there.
  if (status != 0 && out.find("not found") != std::string::npos) {
    if (std::getenv("CI") && std::string(std::getenv("CI")) == "true") FAIL() << "python3 missing";
    GTEST_SKIP() << "python3 is not installed";
  }
  ASSERT_EQ(status, 0) << out;
  // Absent fields print as None. The present but empty picture prints as nothing, which leaves the
  // last line ending in a space.
  EXPECT_EQ(out,
            "NSMutableArray\n"
            "ContactModel Dana Levi +972 (54) 123-4567 ffd80010ffd9\n"
            "ContactModel Omer None 050-1112222 None\n"
            "ContactModel None None None None\n"
            "ContactModel None Ünal 名前 *31# \n");
}

// ---- damaged archives ----

using PlistPtr = std::unique_ptr<void, void (*)(plist_t)>;

// These return new nodes that the caller owns until they are placed in a dict or array.
plist_t str(const char* s) { return plist_new_string(s); }
plist_t uid(uint64_t u) { return plist_new_uid(u); }

// The class description that a `$class` UID points at; the decoder reads its `$classname`.
plist_t classDict(const char* name) {
  plist_t c = plist_new_dict();
  plist_dict_set_item(c, "$classname", str(name));
  return c;
}

// An archive whose objects are given: [$null, objects...], root at 1.
std::vector<uint8_t> archiveOf(std::initializer_list<plist_t> objects, uint64_t root = 1,
                               const char* archiver = "NSKeyedArchiver") {
  // The whole tree hangs from `top`, so plist_free releases every node passed in `objects` once
  // the array has taken them. Index 0 is $null, so the first given object has UID 1; `root` and
  // `archiver` can be changed to build broken archives.
  PlistPtr top(plist_new_dict(), plist_free);
  plist_dict_set_item(top.get(), "$archiver", str(archiver));
  plist_dict_set_item(top.get(), "$version", plist_new_uint(100000));
  plist_t t = plist_new_dict();
  plist_dict_set_item(t, "root", uid(root));
  plist_dict_set_item(top.get(), "$top", t);
  plist_t list = plist_new_array();
  plist_array_append_item(list, str("$null"));
  for (plist_t o : objects) plist_array_append_item(list, o);
  plist_dict_set_item(top.get(), "$objects", list);
  return binaryPlist(top.get());
}

// A list in keyed-archive form: `NS.objects` holds UIDs of its items, and `$class` points at a
// class dict.
plist_t listOf(std::initializer_list<uint64_t> items, uint64_t classRef) {
  plist_t d = plist_new_dict();
  plist_t a = plist_new_array();
  for (uint64_t i : items) plist_array_append_item(a, uid(i));
  plist_dict_set_item(d, "NS.objects", a);
  plist_dict_set_item(d, "$class", uid(classRef));
  return d;
}

// A contact that sets a single key to a UID, enough to aim one field at an object of the wrong
// kind or outside the table.
plist_t contactWith(const char* key, uint64_t ref, uint64_t classRef) {
  plist_t d = plist_new_dict();
  plist_dict_set_item(d, key, uid(ref));
  plist_dict_set_item(d, "$class", uid(classRef));
  return d;
}

// Every case must be refused, must leave `out` empty and must give a non-empty reason.
TEST(ContactArchive, RefusesWhatIsNotAListOfContacts) {
  // Objects: 1 list, 2 list class, 3 contact, 4 contact class, 5 a value.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"text", {'h', 'e', 'l', 'l', 'o'}},
      {"xml list",
       std::vector<uint8_t>{'<', '?', 'x', 'm', 'l', ' ', 'v', 'e', 'r', 's', 'i', 'o', 'n', '=', '"',
                            '1', '.', '0', '"', '?', '>', '<', 'p', 'l', 'i', 's', 't', '/', '>'}},
      {"other archiver",
       archiveOf({listOf({}, 2), classDict("NSMutableArray")}, 1, "SomethingElse")},
      {"root no list", archiveOf({contactWith("firstName", 0, 2), classDict("ContactModel")})},
      {"root of unknown class", archiveOf({listOf({}, 2), classDict("NSDictionary")})},
      {"item no contact",
       archiveOf({listOf({3}, 2), classDict("NSMutableArray"), listOf({}, 2)})},
      {"list holding itself", archiveOf({listOf({1}, 2), classDict("NSMutableArray")})},
      {"contact holding the list as a name",
       archiveOf({listOf({3}, 2), classDict("NSMutableArray"), contactWith("firstName", 1, 4),
                  classDict("ContactModel")})},
      {"number as a name",
       archiveOf({listOf({3}, 2), classDict("NSMutableArray"), contactWith("lastName", 5, 4),
                  classDict("ContactModel"), plist_new_uint(7)})},
      {"text as the picture",
       archiveOf({listOf({3}, 2), classDict("NSMutableArray"), contactWith("imgData", 5, 4),
                  classDict("ContactModel"), str("picture")})},
      {"reference past the table",
       archiveOf({listOf({3}, 2), classDict("NSMutableArray"), contactWith("phoneNumber", 99, 4),
                  classDict("ContactModel")})},
      {"root past the table", archiveOf({listOf({}, 2), classDict("NSMutableArray")}, 42)},
      {"value that is no reference",
       [] {
         // Here firstName holds the string itself rather than a UID into `$objects`.
         plist_t c = plist_new_dict();
         plist_dict_set_item(c, "firstName", str("inline"));
         plist_dict_set_item(c, "$class", uid(4));
         return archiveOf({listOf({3}, 2), classDict("NSMutableArray"), c, classDict("ContactModel")});
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // `out` starts with one contact, so the check below sees a refusal clear the output rather
    // than leave it as it was.
    std::vector<ContactModel> out{ContactModel()};
    std::string why;
    EXPECT_FALSE(unarchiveContacts(c.bytes.data(), c.bytes.size(), out, &why));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(why.empty());
  }
}

TEST(ContactArchive, TruncatedAnywhereIsRefused) {
  const std::vector<uint8_t> whole = archiveContacts(sampleContacts());
  // The cut lengths run 0, 7, 14 and so on while staying below the full size. Each cut archive
  // must be refused, including the empty one at length 0.
  for (size_t n = 0; n < whole.size(); n += 7) {
    std::vector<ContactModel> out;
    EXPECT_FALSE(unarchiveContacts(whole.data(), n, out)) << n;
  }
}

// A binary list nested far deeper than any archive, made by hand: each
// array holds the next. Refused before the parser (which recurses) sees it.
TEST(ContactArchive, DeepNestingIsRefusedUnparsed) {
  // Object i is an array whose one item is object i+1; the last object is an empty string, which
  // gives 100000 levels.
  const uint32_t count = 100000;
  std::vector<uint8_t> b = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
  std::vector<uint64_t> offsets;
  for (uint32_t i = 0; i < count; ++i) {
    // Each object's start offset is kept for the offset table written after the objects.
    offsets.push_back(b.size());
    if (i + 1 < count) {
      b.push_back(0xA1);  // an array of one, reference size 4
      // The reference to object i+1 is written as 4 bytes, most significant first; for i = 0 the
      // bytes are 00 00 00 01.
      for (int k = 3; k >= 0; --k) b.push_back(static_cast<uint8_t>((i + 1) >> (8 * k)));
    } else {
      b.push_back(0x50);  // an empty text
    }
  }
  // The offset table starts right after the last object, and the trailer records this position.
  const uint64_t table = b.size();
  for (uint64_t o : offsets)
    for (int k = 3; k >= 0; --k) b.push_back(static_cast<uint8_t>(o >> (8 * k)));
  // In the 32-byte trailer, bytes 8 to 15 hold the object count and bytes 24 to 31 hold the
  // table's offset, both big-endian. Bytes 16 to 23 stay zero, so the top object is object 0, the
  // outermost array.
  uint8_t trailer[32] = {};
  trailer[6] = 4;  // offset size
  trailer[7] = 4;  // reference size
  for (int k = 0; k < 8; ++k) {
    trailer[8 + k] = static_cast<uint8_t>(uint64_t(count) >> (8 * (7 - k)));
    trailer[24 + k] = static_cast<uint8_t>(table >> (8 * (7 - k)));
  }
  b.insert(b.end(), trailer, trailer + 32);
  std::vector<ContactModel> out;
  std::string why;
  // A reason that names nesting shows the depth was refused as such, rather than failing some
  // other way.
  EXPECT_FALSE(unarchiveContacts(b.data(), b.size(), out, &why));
  EXPECT_NE(why.find("nested"), std::string::npos) << why;
}

TEST(ContactArchive, OneContactNamedOftenIsDecodedWithinTheBudget) {
  // Named a few times, it is read, each name a contact of its own.
  const std::vector<uint8_t> few = oneContactNamedOften(1000, 3);
  std::vector<ContactModel> out;
  std::string why;
  ASSERT_TRUE(unarchiveContacts(few.data(), few.size(), out, &why)) << why;
  ASSERT_EQ(out.size(), 3u);
  for (const ContactModel& c : out) EXPECT_EQ(c.imgData, std::vector<uint8_t>(1000, 0x5a));
  // 200 names of a 1 MiB picture decode to more than the budget.
  const std::vector<uint8_t> many = oneContactNamedOften(1u << 20, 200);
  // The archive itself stays under the file size cap. Only its decoded size, 200 copies of 1 MiB
  // or about 200 MiB, can cause the refusal.
  ASSERT_LT(many.size(), kMaxContactsFileBytes);
  EXPECT_FALSE(unarchiveContacts(many.data(), many.size(), out, &why));
  // `out` held three contacts from the earlier decode, and a refusal must still leave it empty.
  EXPECT_TRUE(out.empty());
  EXPECT_NE(why.find("decoded"), std::string::npos) << why;
}

// ---- the file ----

class ContactsFile : public PhoneScreenTest {};

TEST_F(ContactsFile, WrittenForTheUserOnly) {
  const std::string path = dir.file("favorites.plist");
  ASSERT_TRUE(writeContactsFile(path, sampleContacts()));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // Only the owner may read and write the file; group and others get no bits.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const ContactsFileRead r = readContactsFile(path);
  EXPECT_EQ(r.status, ContactsFileStatus::Ok);
  EXPECT_EQ(r.contacts, sampleContacts());
  // A file that does not exist is reported as Missing, not as damaged.
  EXPECT_EQ(readContactsFile(dir.file("absent.plist")).status, ContactsFileStatus::Missing);
}

TEST_F(ContactsFile, ADamagedFileIsMovedAsideWithItsBytes) {
  const std::string path = dir.file("favorites.plist");
  // The text opens with the binary plist header but has nothing valid after it.
  dir.writeText("favorites.plist", "bplist00 but nothing more");
  const ContactsFileRead r = readContactsFile(path);
  EXPECT_EQ(r.status, ContactsFileStatus::MovedAside);
  EXPECT_TRUE(r.contacts.empty());
  ASSERT_FALSE(r.movedAside.empty());
  // rfind with position 0 tests for a prefix: the aside file is named after the original path plus
  // ".damaged-" and some suffix.
  EXPECT_EQ(r.movedAside.rfind(path + ".damaged-", 0), 0u) << r.movedAside;
  EXPECT_EQ(fileText(r.movedAside), "bplist00 but nothing more");
  // The original path is gone, so the next write starts with a fresh file.
  EXPECT_FALSE(platform::fileExists(path));
}

TEST_F(ContactsFile, AFileThatDecodesPastTheBudgetIsMovedAside) {
  const std::string path = dir.file("favorites.plist");
  const std::vector<uint8_t> bytes = oneContactNamedOften(1u << 20, 200);
  // The bytes are written directly, because writeContactsFile builds its archive from a list of
  // contacts.
  ASSERT_TRUE(platform::writeFileAtomically(path, bytes.data(), bytes.size()));
  const ContactsFileRead r = readContactsFile(path);
  EXPECT_EQ(r.status, ContactsFileStatus::MovedAside);
  EXPECT_TRUE(r.contacts.empty());
  EXPECT_FALSE(platform::fileExists(path));
  EXPECT_TRUE(platform::fileExists(r.movedAside));
}

TEST_F(ContactsFile, AListLargerThanTheReaderTakesIsNotWrittenOverTheLastOne) {
  const std::string path = dir.file("favorites.plist");
  ASSERT_TRUE(writeContactsFile(path, sampleContacts()));
  std::vector<ContactModel> larger = sampleContacts();
  // A picture the size of the cap alone makes the archive larger than the reader accepts. The
  // write must be refused, and the earlier file must still read back unchanged.
  larger[0].imgData = std::vector<uint8_t>(kMaxContactsFileBytes, 0x55);
  EXPECT_FALSE(writeContactsFile(path, larger));
  const ContactsFileRead r = readContactsFile(path);
  EXPECT_EQ(r.status, ContactsFileStatus::Ok);
  EXPECT_EQ(r.contacts, sampleContacts());
}

// Each case leaves something at the path that cannot be read as a file. The read must report
// Unreadable and must not move it aside.
TEST_F(ContactsFile, AFileThatCannotBeReadStaysInPlace) {
  const std::string path = dir.file("favorites.plist");
  const struct {
    const char* what;
    std::function<bool()> make;  // false: this user could read it after all
  } cases[] = {
      {"a folder in its place", [&] { return platform::makeFolders(path); }},
      {"a FIFO in its place", [&] { return ::mkfifo(path.c_str(), 0600) == 0; }},
      {"no permission to read",
       [&] {
         dir.writeText("favorites.plist", "bplist00 unread");
         ::chmod(path.c_str(), 0);
         // Returns false when this user can still read the file despite mode 0, so the case is
         // skipped.
         return ::access(path.c_str(), R_OK) != 0;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // remove_all clears the previous case's folder, FIFO or file before the next one is made.
    std::filesystem::remove_all(path);
    if (!c.make()) {
      std::cout << "Skipped \"" << c.what << "\": this user reads files whatever their mode\n";
      continue;
    }
    const ContactsFileRead r = readContactsFile(path);
    EXPECT_EQ(r.status, ContactsFileStatus::Unreadable);
    EXPECT_TRUE(r.movedAside.empty());
    // symlink_status checks that the path still exists without opening or following it, which
    // keeps the FIFO from blocking.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path)));
    // No file whose name starts with the aside prefix may appear for an unreadable file.
    for (const std::string& n : dir.names()) EXPECT_NE(n.rfind("favorites.plist.damaged-", 0), 0u) << n;
  }
  // The folder is left without the last case's file or folder.
  std::filesystem::remove_all(path);
}

TEST_F(ContactsFile, ADamagedFileThatCannotBeMovedStaysInPlace) {
  const std::string folder = dir.file("locked");
  ASSERT_TRUE(platform::makeFolders(folder));
  const std::string path = folder + "/favorites.plist";
  dir.writeText("locked/favorites.plist", "damaged");
  ::chmod(folder.c_str(), 0500);  // nothing can be renamed in it
  // If the folder is still writable at mode 0500, this user ignores modes, and the test is
  // skipped.
  const bool rootIgnoresModes = ::access(folder.c_str(), W_OK) == 0;
  const ContactsFileRead r = readContactsFile(path);
  ::chmod(folder.c_str(), 0700);
  if (rootIgnoresModes) GTEST_SKIP() << "folder modes do not bind this user";
  // A damaged file that cannot be renamed stays where it is, with its bytes untouched.
  EXPECT_EQ(r.status, ContactsFileStatus::LeftInPlace);
  EXPECT_EQ(fileText(path), "damaged");
}

}  // namespace
