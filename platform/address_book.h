#ifndef VELMORA_PLATFORM_ADDRESS_BOOK_H
#define VELMORA_PLATFORM_ADDRESS_BOOK_H

// The address book: the vCard files (".vcf", versions 2.1, 3.0 and 4.0) of a
// folder, as desktop address books export and sync them. Read-only; a
// person's phone numbers keep the exact text the card holds.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct PhoneEntry {
  int identifier = 0;  // unique within its person, stable for one reading
  std::string label;   // "mobile", "home", "work", ... or the card's own label
  std::string value;   // as the card holds it
};

struct Person {
  std::optional<std::string> firstName;  // given name; absent when the card has none
  std::optional<std::string> lastName;   // family name
  std::string displayName;               // the card's formatted name, else made from the parts
  std::vector<PhoneEntry> phones;
  std::vector<uint8_t> photo;            // the embedded picture's bytes; empty when none
};

// Files larger than this are skipped unread; a folder with more .vcf files
// than kMaxVCardFiles is read up to that many (in name order).
constexpr size_t kMaxVCardFileBytes = 16u << 20;
constexpr size_t kMaxVCardFiles = 5000;
// An embedded picture larger than this (decoded) is dropped.
constexpr size_t kMaxPhotoBytes = 4u << 20;
// So is one whose header announces more pixels than this (a contact's
// picture is shown the size of a book; a phone keeps them far smaller), and
// a line is logged; the card keeps its names and numbers.
constexpr int64_t kMaxPhotoPixels = 4096LL * 4096;

// Every card in a text, in order. Unknown properties are ignored; pictures
// given only by an address are never fetched.
std::vector<Person> parseVCards(const std::string& text);

// Every person of the ".vcf" files (any case) in `folder`, sorted by display
// name. A missing folder is an empty address book.
std::vector<Person> readAddressBook(const std::string& folder);

// $XDG_DATA_HOME/contacts, or ~/.local/share/contacts.
std::string defaultContactsFolder();

}  // namespace platform

#endif
