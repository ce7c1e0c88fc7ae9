#ifndef VELMORA_APP_SCREENS_PHONE_CONTACT_ARCHIVE_H
#define VELMORA_APP_SCREENS_PHONE_CONTACT_ARCHIVE_H

// The favourites file "favorites.plist": a keyed archive (binary property
// list, archiver "NSKeyedArchiver") whose root object is the list of
// contacts, each archived under the class name "ContactModel" with the keys
// "firstName", "lastName", "phoneNumber" (texts) and "imgData" (data); an
// absent value is archived as nil.
//
// The reader takes nothing on trust: the file's bytes are checked for
// reference cycles and nesting before they are parsed, and the decoder
// accepts only that one shape, a list of contacts holding texts and data
// (an NSString or NSData wrapper included). It follows references only
// downward through that shape, so no reference can lead it back to an object
// it is decoding; any other type, a dangling reference or a wrong class makes
// the whole file damaged.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/screens/phone/contact_model.h"

// Largest favourites file read (pictures included).
constexpr size_t kMaxContactsFileBytes = 64u << 20;
// Most bytes the decoded list may hold. A list may name one contact many
// times; each name is a copy, so without a budget a small file could decode
// to gigabytes. A file over it counts as damaged.
constexpr uint64_t kMaxContactsDecodedBytes = 128ull << 20;

std::vector<uint8_t> archiveContacts(const std::vector<ContactModel>& contacts);

// False (and `out` empty) when the bytes are not such an archive; `why` then
// says what was wrong.
bool unarchiveContacts(const uint8_t* data, size_t size, std::vector<ContactModel>& out,
                       std::string* why = nullptr);

enum class ContactsFileStatus {
  Ok,           // read (the list may be empty)
  Missing,      // no file
  MovedAside,   // read but damaged (or too large to be a list); moved to `movedAside`
  LeftInPlace,  // damaged, and could not be moved: never write over it
  // There but not readable (no permission, a read error, a folder or other
  // non-file in its place): left as it is, since a later start may read it;
  // never write over it.
  Unreadable,
};

struct ContactsFileRead {
  ContactsFileStatus status = ContactsFileStatus::Missing;
  std::vector<ContactModel> contacts;
  std::string movedAside;
};

// Reads the file at `path`. A file that reads but is damaged is renamed
// aside (a name that begins with the file's own name and ".damaged-"), never
// left to be overwritten by the next write; one that cannot be read is left
// where it is.
ContactsFileRead readContactsFile(const std::string& path);

// Writes the whole list at once, replacing the file; the file is readable
// by the user only. False when the write failed, or when the list would make
// a file larger than the reader takes (kMaxContactsFileBytes): it is then
// not written, and the file keeps the last list that can be read back.
bool writeContactsFile(const std::string& path, const std::vector<ContactModel>& contacts);

#endif
