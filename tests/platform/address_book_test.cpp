// The address book read from vCard files: the three versions' ways of
// writing names, numbers and pictures, and a folder of cards.

#include <gtest/gtest.h>

#include "platform/address_book.h"
#include "platform/log.h"
#include "temp_folder.h"
#include "tests/platform/media/picture_bombs.h"

namespace {

using platform::parseVCards;
using platform::Person;

TEST(VCard, Version3WithFoldingEscapesAndGroups) {
  // The card uses CRLF line ends. The TEL line is folded, and the continuation line loses its
  // leading space when joined, so the number reads back whole. Lines sharing a group prefix
  // (item1., item2.) tie a TEL to the X-ABLabel of the same group.
  const std::vector<Person> people = parseVCards(
      "BEGIN:VCARD\r\n"
      "VERSION:3.0\r\n"
      "N:Levi;Dana;;;\r\n"
      "FN:Dana Levi\r\n"
      "TEL;TYPE=CELL,VOICE:+972 (54) 123-\r\n"
      " 4567\r\n"
      "item1.TEL:03-5551234\r\n"
      "item1.X-ABLabel:_$!<Mobile>!$_\r\n"
      "item2.TEL;type=WORK:*31#1\r\n"
      "item2.X-ABLabel:Desk\\, 2nd floor\r\n"
      "NOTE:one\\; two\\nthree\r\n"
      "END:VCARD\r\n");
  ASSERT_EQ(people.size(), 1u);
  const Person& p = people[0];
  EXPECT_EQ(p.firstName, "Dana");
  EXPECT_EQ(p.lastName, "Levi");
  EXPECT_EQ(p.displayName, "Dana Levi");
  // The first phone's CELL type gives "mobile". item1's label is its X-ABLabel with the wrapping
  // marker characters removed. item2's label gets its escaped comma back as a plain comma.
  ASSERT_EQ(p.phones.size(), 3u);
  EXPECT_EQ(p.phones[0].value, "+972 (54) 123-4567");
  EXPECT_EQ(p.phones[0].label, "mobile");
  EXPECT_EQ(p.phones[1].label, "Mobile");
  EXPECT_EQ(p.phones[2].value, "*31#1");
  EXPECT_EQ(p.phones[2].label, "Desk, 2nd floor");
  // Identifiers follow the order of the TEL lines, from 0 to 2.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(p.phones[static_cast<size_t>(i)].identifier, i);
  EXPECT_TRUE(p.photo.empty());
}

TEST(VCard, Version21QuotedPrintableAndBareTypes) {
  // Version 2.1 style: LF line ends, a quoted-printable N continued across a trailing = soft
  // break, types written bare without TYPE=, and a base64 picture whose data runs on folded lines
  // up to a blank line.
  const std::vector<Person> people = parseVCards(
      "BEGIN:VCARD\n"
      "VERSION:2.1\n"
      "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=C3=9Cnal;Ay=\n"
      "=C5=9Fe;;;\n"
      "TEL;HOME;VOICE:555 0101\n"
      "PHOTO;ENCODING=BASE64;TYPE=JPEG:/9j/\n"
      " 2wBD\n"
      "\n"
      "AGENT:\n"
      "BEGIN:VCARD\n"
      "TEL:999\n"
      "END:VCARD\n"
      "END:VCARD\n");
  ASSERT_EQ(people.size(), 1u);  // the agent's card inside is not a person
  const Person& p = people[0];
  // N is decoded from UTF-8 quoted-printable across the soft break. Its first component is the
  // last name and its second is the first name.
  EXPECT_EQ(p.lastName, "Ünal");
  EXPECT_EQ(p.firstName, "Ayşe");
  // With no FN line, displayName is built as the first name, a space, then the last name.
  EXPECT_EQ(p.displayName, "Ayşe Ünal");
  ASSERT_EQ(p.phones.size(), 1u);
  EXPECT_EQ(p.phones[0].label, "home");
  // Both folded pieces of the picture are joined before they are base64-decoded.
  EXPECT_EQ(p.photo, (std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43}));
}

TEST(VCard, Version4UrisAndPictures) {
  // Three cards in one text: a 4.0 card with a tel: URI and a data: URI picture, a 4.0 card with
  // an empty N and a picture given by address, and a 3.0 card whose b-encoded picture is not valid
  // base64.
  const std::vector<Person> people = parseVCards(
      "BEGIN:VCARD\nVERSION:4.0\nFN:Front Desk\nTEL;VALUE=uri;TYPE=work:tel:+1-555-0100\n"
      "PHOTO:data:image/png;base64,iVBORw0K\nEND:VCARD\n"
      "BEGIN:VCARD\nVERSION:4.0\nN:;;;;\nTEL:050-1112222\n"
      "PHOTO;VALUE=uri:http://example.invalid/me.jpg\nEND:VCARD\n"
      "BEGIN:VCARD\nVERSION:3.0\nN:Solo;;;;\nPHOTO;ENCODING=b:not*base64\nEND:VCARD\n");
  ASSERT_EQ(people.size(), 3u);
  // The names test false when the card has only an FN line, so they stay unset rather than empty.
  EXPECT_FALSE(people[0].firstName);
  EXPECT_FALSE(people[0].lastName);
  EXPECT_EQ(people[0].displayName, "Front Desk");
  ASSERT_EQ(people[0].phones.size(), 1u);
  // The tel: scheme is removed from a URI value, and TYPE=work becomes the label.
  EXPECT_EQ(people[0].phones[0].value, "+1-555-0100");
  EXPECT_EQ(people[0].phones[0].label, "work");
  EXPECT_EQ(people[0].photo, (std::vector<uint8_t>{0x89, 'P', 'N', 'G', 0x0D, 0x0A}));
  // No names: titled by the number; a picture by address is never fetched.
  EXPECT_EQ(people[1].displayName, "050-1112222");
  EXPECT_TRUE(people[1].photo.empty());
  // An N with only a last name also gives that name as displayName.
  EXPECT_EQ(people[2].lastName, "Solo");
  EXPECT_EQ(people[2].displayName, "Solo");
  EXPECT_TRUE(people[2].photo.empty());  // a damaged picture is dropped, the card kept
}

// A picture whose header announces more pixels than a contact picture may
// have is dropped unread with a line in the log; its card keeps its names
// and numbers, and a picture of sane size beside it is kept.
TEST(VCard, PicturesAnnouncingTooManyPixelsAreDroppedTheCardKept) {
  // The sink collects log lines so the test can check that both dropped pictures are reported. It
  // is set back to nullptr right after parsing.
  std::vector<std::string> logged;
  platform::setLogSink([&](const std::string& line) { logged.push_back(line); });
  const std::vector<uint8_t> small = picture_bombs::greyPng(16, 77);
  // The first two pictures are headers built to claim huge sizes, one JPEG and one PNG. The third
  // is a small real grey PNG that must survive byte for byte.
  const std::vector<Person> people = parseVCards(
      "BEGIN:VCARD\nVERSION:3.0\nN:Bomb;Jay;;;\nTEL:050-1\nPHOTO;ENCODING=b;TYPE=JPEG:" +
      picture_bombs::base64(picture_bombs::jpegClaiming(20000, 20000)) +
      "\nEND:VCARD\n"
      "BEGIN:VCARD\nVERSION:4.0\nFN:Png Bomb\nTEL:050-2\nPHOTO:data:image/png;base64," +
      picture_bombs::base64(picture_bombs::pngClaiming(65500, 65500)) +
      "\nEND:VCARD\n"
      "BEGIN:VCARD\nVERSION:3.0\nFN:Small\nTEL:050-3\nPHOTO;ENCODING=b:" +
      picture_bombs::base64(small) + "\nEND:VCARD\n");
  platform::setLogSink(nullptr);
  ASSERT_EQ(people.size(), 3u);
  EXPECT_EQ(people[0].firstName, "Jay");
  EXPECT_EQ(people[0].lastName, "Bomb");
  ASSERT_EQ(people[0].phones.size(), 1u);
  EXPECT_EQ(people[0].phones[0].value, "050-1");
  EXPECT_TRUE(people[0].photo.empty());
  EXPECT_EQ(people[1].displayName, "Png Bomb");
  ASSERT_EQ(people[1].phones.size(), 1u);
  EXPECT_TRUE(people[1].photo.empty());
  EXPECT_EQ(people[2].photo, small);
  // Each message gives the size the header announced. For example, 20000x20000 is 400 million
  // pixels, far over the 4096x4096 limit. The small picture adds no line.
  EXPECT_EQ(logged, (std::vector<std::string>{
                        "Contact picture of 20000x20000 pixels dropped: more than the 16.7 "
                        "million (4096x4096) a contact picture may have",
                        "Contact picture of 65500x65500 pixels dropped: more than the 16.7 "
                        "million (4096x4096) a contact picture may have"}));
}

TEST(VCard, ATelUriGivesTheNumberAndItsExtension) {
  // Each case is a TEL value given with VALUE=uri, together with the number the phone should hold,
  // or null when no phone may be made.
  const struct {
    const char* value;
    const char* number;
  } cases[] = {
      {"tel:+1-555-0101;ext=7", "+1-555-0101;ext=7"},
      {"TEL:+1-555-0101;EXT=7", "+1-555-0101;ext=7"},
      {"tel:7042;phone-context=example.com", "7042"},  // says where, not what is dialled
      {"tel:7042;phone-context=+1-555;ext=9", "+1-5557042;ext=9"},  // a global context goes before it
      {"tel:%2B1-555-0101;ext=%37", "+1-555-0101;ext=7"},
      {"+1-555-0101", "+1-555-0101"},  // plain text stays as written
      {"sip:desk@example.com", nullptr},  // an address of another kind is no number
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const std::vector<Person> people = parseVCards(
        std::string("BEGIN:VCARD\nVERSION:4.0\nFN:Desk\nTEL;VALUE=uri:") + c.value + "\nEND:VCARD\n");
    ASSERT_EQ(people.size(), 1u);
    // A URI of another scheme gives no phone, but the card is still kept.
    if (!c.number) {
      EXPECT_TRUE(people[0].phones.empty());
      continue;
    }
    ASSERT_EQ(people[0].phones.size(), 1u);
    // Taken together, the cases show these rules: the scheme and ext are matched without regard to
    // case, and ext is written lowercase; percent escapes are decoded; a phone-context that starts
    // with + is put in front of the local number, and any other context is dropped.
    EXPECT_EQ(people[0].phones[0].value, c.number);
  }
}

TEST(VCard, BrokenTextGivesWhatCanBeRead) {
  // Empty text, stray separators, a card that is never closed and END lines without a BEGIN all
  // give no people.
  EXPECT_TRUE(parseVCards("").empty());
  EXPECT_TRUE(parseVCards("no card here\n:\n;;;").empty());
  EXPECT_TRUE(parseVCards("BEGIN:VCARD\nFN:Never ended\n").empty());
  EXPECT_TRUE(parseVCards("END:VCARD\nEND:VCARD\n").empty());
  // A line with no colon and a TEL with an empty value are skipped without ending the card. The
  // card also has no line break after END:VCARD.
  const std::vector<Person> p = parseVCards("BEGIN:VCARD\nFN\nTEL:\nN:Only\nEND:VCARD");
  ASSERT_EQ(p.size(), 1u);
  EXPECT_TRUE(p[0].phones.empty());
  EXPECT_EQ(p[0].lastName, "Only");
}

TEST(VCard, ALineFoldedAMillionTimesIsReadInOnePass) {
  // A damaged card: a line without its colon, folded at every character,
  // each piece ending as a quoted-printable soft break would. Looked at
  // anew at every fold, it would take hours.
  std::string card = "BEGIN:VCARD\r\nNOTE;ENCODING=QUOTED-PRINTABLE";
  // 1 << 20 is 1,048,576 folds, each adding a CRLF, a space and "x=". The test only finishes in
  // time if joining folds and soft breaks takes time in step with the text's length.
  for (int i = 0; i < (1 << 20); ++i) card += "\r\n x=";
  card += "\r\nTEL:555 0101\r\nEND:VCARD\r\n";
  const std::vector<Person> people = parseVCards(card);
  ASSERT_EQ(people.size(), 1u);
  // The broken NOTE line does not swallow the TEL line that follows it.
  ASSERT_EQ(people[0].phones.size(), 1u);
  EXPECT_EQ(people[0].phones[0].value, "555 0101");
}

TEST(AddressBook, EveryCardOfTheFolderSortedByName) {
  // Lines logged while the folder is read are thrown away.
  platform::setLogSink([](const std::string&) {});
  TempFolder dir;
  // b.vcf holds two cards. A.VCF is read despite its uppercase extension, notes.txt is skipped for
  // its extension, and a folder named folder.vcf is not read as a file.
  dir.writeText("b.vcf", "BEGIN:VCARD\nFN:zoe\nTEL:1\nEND:VCARD\nBEGIN:VCARD\nFN:Adam\nTEL:2\nEND:VCARD\n");
  dir.writeText("A.VCF", "BEGIN:VCARD\nFN:Moshe\nTEL:3\nEND:VCARD\n");
  dir.writeText("notes.txt", "BEGIN:VCARD\nFN:Not read\nEND:VCARD\n");
  std::filesystem::create_directory(dir.file("folder.vcf"));
  const std::vector<Person> people = platform::readAddressBook(dir.path());
  platform::setLogSink({});
  // People are sorted by displayName across all files, not kept in file or card order: zoe came
  // first in b.vcf but ends last.
  ASSERT_EQ(people.size(), 3u);
  EXPECT_EQ(people[0].displayName, "Adam");
  EXPECT_EQ(people[1].displayName, "Moshe");
  EXPECT_EQ(people[2].displayName, "zoe");
  // A folder that does not exist gives an empty list.
  EXPECT_TRUE(platform::readAddressBook(dir.file("absent")).empty());
}

TEST(AddressBook, DefaultFolderFollowsXdg) {
  // The old value is copied before setenv can replace it, so that it can be put back at the end.
  const char* old = std::getenv("XDG_DATA_HOME");
  const std::string saved = old ? old : "";
  ::setenv("XDG_DATA_HOME", "/data/home", 1);
  // An absolute XDG_DATA_HOME gives its contacts subfolder.
  EXPECT_EQ(platform::defaultContactsFolder(), "/data/home/contacts");
  ::setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: ignored, as XDG says
  ::setenv("HOME", "/home/driver", 1);
  // A relative XDG_DATA_HOME falls back to .local/share/contacts under HOME.
  EXPECT_EQ(platform::defaultContactsFolder(), "/home/driver/.local/share/contacts");
  if (old) ::setenv("XDG_DATA_HOME", saved.c_str(), 1); else ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
