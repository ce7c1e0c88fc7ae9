/*
 * Picks the text for a contact's book from whichever names and number are present, treating an
 * empty string as missing.
 */
#include "app/screens/phone/contact_model.h"

namespace {

bool present(const std::optional<std::string>& s) { return s && !s->empty(); }

}  // namespace

std::string bookTitle(const ContactModel& c) {
  if (present(c.firstName)) {
    if (present(c.lastName)) return *c.firstName + " " + *c.lastName;
    return *c.firstName;
  }
  if (present(c.lastName)) return *c.lastName;
  if (present(c.phoneNumber)) return *c.phoneNumber;
  return std::string();
}
