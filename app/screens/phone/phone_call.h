#ifndef VELMORA_APP_SCREENS_PHONE_PHONE_CALL_H
#define VELMORA_APP_SCREENS_PHONE_PHONE_CALL_H

// Placing a call from the keypad or a favourite: the number becomes a
// "tel://" URL that the desktop's handler opens; once it opened, the return
// reminder is scheduled, else an alert says the call failed or that the
// number is none that can be dialled.

#include <string>

#include "app/screens/companion_services.h"

class QWidget;

// The characters of a number that are dialled: digits, "+", "*", "#" and
// hyphens, and letters as the keypad digit they stand on ("FLOWERS" is
// 3569377). Blanks, brackets and everything else are dropped.
std::string dialableCharacters(const std::string& number);

// The region ("GB") that numbers without a country code belong to, from a
// locale name such as "en_GB.UTF-8"; "ZZ", the unknown region, when the name
// gives no territory the phone-number tables know ("C", "POSIX", "en").
std::string dialRegionOfLocale(const std::string& localeName);
// The region of the system's locale for telephone numbers: the first of
// LC_ALL, LC_TELEPHONE and LANG that is set and not empty.
std::string systemDialRegion();

// "tel://" and the one number the field holds, as written, without what is
// not dialled, "#" written "%23" so that it is part of the number rather
// than a fragment; `region` is where a number without a country code
// belongs ("US", "ZZ" when unknown). Empty when the field holds no number,
// or two or more ("555-0101 or 555-0102"): which one was meant is never
// guessed.
//
// - libphonenumber finds the numbers; digits joined to a word ("2nd",
//   "9am-5pm") or no number of the region ("Office 2:") are a label's; a
//   short or emergency number of the region ("NHS 111") is one, its words a
//   label.
// - Letters are keypad digits only for a vanity number: the fewest words
//   whose keys make a valid number where the digits alone make none ("1 800
//   CALL ATT").
// - What is dialled once the call connects goes after the number as the
//   URI's ";ext=7": an extension ("ext. 7", "extn 7", "Ext# 7", "poste 7",
//   "Durchwahl 7", "x7", a tel URI's ";ext=7") or the digits after a pause
//   or wait ("555-0101,7", "555-0101;7", "555-0101p7", "555-0101w7").
// - The national trunk prefix written after an international prefix ("+44
//   (0)20 ...", "0044 (0)20 ...") is not dialled; where the country keeps
//   its zero ("+39 06 ...") it stays.
// - A "tel:" URI gives its number, with a global context before it, and its
//   extension; a URI of another kind ("sip:555-0101@example.com"), text
//   that is no phone number ("555-0101@example.com") or a field longer than
//   any number is not dialled.
// - Fullwidth forms and digits of other scripts count as their ASCII forms;
//   format characters (direction marks) are ignored.
std::string telUrlForNumber(const std::string& number, const std::string& region);
// The same for a number of the system's region.
std::string telUrlForNumber(const std::string& number);

// The reminder a call schedules, 10 s after the call.
extern const char* const kCallReminderText;
constexpr double kCallReminderSeconds = 10.0;

// Opens the number's URL. True when it opened (the reminder is then
// scheduled); false otherwise, with an alert over `alertParent` that says
// whether the number could not be dialled or the call could not be placed.
bool placeCall(const CompanionServices& services, const std::string& number, QWidget* alertParent);

#endif
