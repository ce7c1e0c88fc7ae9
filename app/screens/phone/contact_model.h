#ifndef VELMORA_APP_SCREENS_PHONE_CONTACT_MODEL_H
#define VELMORA_APP_SCREENS_PHONE_CONTACT_MODEL_H

// One favourite contact: the names and picture the address book held when
// the driver picked the number, and the number exactly as it was held there.
// Any of them may be absent.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct BookPicture;  // my_book_view.h

struct ContactModel {
  std::optional<std::string> firstName;
  std::optional<std::string> lastName;
  std::optional<std::string> phoneNumber;
  std::optional<std::vector<uint8_t>> imgData;  // the picture file's bytes (JPEG, PNG)
  // The picture as its book shows it, decoded from imgData on first use and
  // kept, so the shelf's reloads and turns do not decode it again. Shared by
  // copies; neither stored nor compared. Whoever sets imgData anew clears it.
  std::shared_ptr<const BookPicture> bookPicture;

  bool operator==(const ContactModel& o) const {
    return firstName == o.firstName && lastName == o.lastName && phoneNumber == o.phoneNumber &&
           imgData == o.imgData;
  }
};

// The title on the contact's book: "first last" with both names, the first
// name alone without a last name; without a first name the last name, else
// the number; empty when the contact has none of these. An empty name counts
// as absent.
std::string bookTitle(const ContactModel& c);

#endif
