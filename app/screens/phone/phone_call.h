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
// LC_ALL, LC_TELEPHONE and LANG that is set.
std::string systemDialRegion();

// "tel://" and the number as written, without what is not dialled, "#"
// written "%23" so that it is part of the number rather than a fragment;
// `region` is where a number without a country code belongs ("US", "ZZ"
// when unknown). Empty when there is nothing to dial.
//
// - What is dialled once the call connects goes after the number as the
//   URI's ";ext=7": an extension ("ext. 7", "extn 7", "Ext# 7", "poste 7",
//   "x7", a tel URI's ";ext=7") or the digits after a pause or wait
//   ("555-0101,7", "555-0101;7", "555-0101p7", "555-0101w7"; "p" and "w"
//   only standing alone after a digit, never inside a vanity word). Such a
//   mark ends the number whatever follows it, and the extension ends at the
//   next pause or mark ("ext. 7,2" is 7).
// - Letters joined to the number's digits are a vanity number's, dialled as
//   the keys they are on ("1-800-FLOWERS", "1-800-WWW"). A word standing
//   apart ("555-0101 (home)", "Home: 555-0101") is a label and never
//   dialled; a word between the number and more digits ("555-0101 lokal 7")
//   says that those digits are an extension. Only where the phone-number
//   tables show that the number is possible with a word's keys and not
//   without them is a word apart a vanity one ("1 800 FLOWERS" in the US).
// - In a number in international form, a national trunk prefix ("+44 (0)20
//   ...") is not dialled; where the country keeps its zero ("+39 06 ...") it
//   stays.
// - A "tel:" URI gives its number and extension; a URI of another kind
//   ("sip:555-0101@example.com"), or text that is no phone number
//   ("?x=1&y=2", "555-0101@example.com"), is not dialled.
// - Fullwidth forms ("５", "，") count as their ASCII forms. A number that
//   holds a digit of another script ("555-٠١٠١") is not dialled: the rest
//   alone is another number.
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
