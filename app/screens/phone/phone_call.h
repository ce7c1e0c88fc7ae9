#ifndef VELMORA_APP_SCREENS_PHONE_PHONE_CALL_H
#define VELMORA_APP_SCREENS_PHONE_PHONE_CALL_H

// Placing a call from the keypad or a favourite: the number becomes a
// "tel://" URL that the desktop's handler opens; once it opened, the return
// reminder is scheduled, else an alert says the call failed.

#include <string>

#include "app/screens/companion_services.h"

class QWidget;

// The characters of a number that are dialled: digits, "+", "*", "#" and
// hyphens, and letters as the keypad digit they stand on ("FLOWERS" is
// 3569377). Blanks, brackets and everything else are dropped.
std::string dialableCharacters(const std::string& number);

// "tel://" and the dialable characters, "#" written "%23" so that it is part
// of the number rather than a fragment. What is dialled once the call
// connects goes after it as the URI's ";ext=7" rather than into the number:
// an extension ("ext. 7", "x7", a tel URI's ";ext=7") or the digits after a
// pause or wait ("555-0101,7", "555-0101;7", "555-0101p7", "555-0101w7"; "p"
// and "w" only standing alone after a digit, never inside a vanity word).
// Such a mark ends the number whatever follows it ("555-0101 ext" calls
// 555-0101), its letters are never dialled, and the extension ends at the
// next pause or mark ("ext. 7,2" is 7). Fullwidth forms ("５", "，") count
// as their ASCII forms. Empty when no digit remains before the mark, or when
// the number holds a digit of another script ("555-٠١٠١"), which is not
// dialled: the rest alone is another number.
std::string telUrlForNumber(const std::string& number);

// The reminder a call schedules, 10 s after the call.
extern const char* const kCallReminderText;
constexpr double kCallReminderSeconds = 10.0;

// Opens the number's URL. True when it opened (the reminder is then
// scheduled); false otherwise, with an alert over `alertParent`.
bool placeCall(const CompanionServices& services, const std::string& number, QWidget* alertParent);

#endif
