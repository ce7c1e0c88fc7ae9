#ifndef VELMORA_APP_SCREENS_PHONE_PHONE_CALL_H
#define VELMORA_APP_SCREENS_PHONE_PHONE_CALL_H

// Placing a call from the keypad or a favourite: the number becomes a
// "tel://" URL that the desktop's handler opens; once it opened, the return
// reminder is scheduled, else an alert says why nothing was dialled or that
// the call could not be placed.

#include <string>

#include "app/screens/companion_services.h"

class QWidget;

// The region ("GB") that numbers without a country code belong to, from a
// locale name such as "en_GB.UTF-8"; "ZZ", the unknown region, when the name
// gives no territory the phone-number tables know ("C", "POSIX", "en").
std::string dialRegionOfLocale(const std::string& localeName);
// The region of the system's locale for telephone numbers: the first of
// LC_ALL, LC_TELEPHONE and LANG that is set and not empty.
std::string systemDialRegion();

// "tel://" and the number a contact's field dials, "#" written "%23" so that
// it is part of the number rather than a fragment, and an extension as
// ";ext=7". A field is dialled only where it is one number beyond doubt, as
// libphonenumber reads it for `region` ("US"; "ZZ" when unknown); every
// Unicode space is a blank to it, and "Tel:", "Tél :" or "Telefon:" before
// a number is a label:
// 1. Its matcher, at VALID leniency, finds exactly one valid number: that
//    number in E.164 form with the extension the library read, or the pause
//    or wait and digits right after it ("206-684-3272,,15"; nothing where
//    it reads no one extension in them: "212-736-5000,5,3"). Where the
//    matcher at STRICT_GROUPING ends the number before digits the VALID
//    reading took into it ("030 4711 2233 / 2. OG"), the shorter number;
//    where the two readings disagree otherwise, nothing. The digits the
//    strict reading cuts are a label's only where words follow them
//    ("030 4711 2233 - 3. Stock", not "0221 / 123 456 - 0"). Nothing
//    either where the number ends in a lone digit after a blank or " - "
//    and is valid without it ("089 123456 2. OG"), where digits joined
//    before it that begin with an international prefix or stand at the
//    field's start make with it no valid number ("0044 (0)7700 900123" in
//    DE, "1831 (03) 9873 1542" in AU), where the digits after a pause are a
//    valid number of the region or as many digits as the number
//    ("07911123456;07700900461"), or where digits joined to the number
//    could be a second number of the region on their own; a label's
//    digits after a word ("Apt. 5", "- 2 lines") are a label. A service
//    code's "*" or "#" before the number, or at the field's start, makes
//    the field a code (4.). Two or more valid
//    numbers: nothing. A valid number dialled only within the region
//    ("310-1234" in CA) goes out as its digits, and not at all with a
//    country code written before it.
// 2. Otherwise a number alone (digits, a leading "+", blanks, dashes, dots,
//    slashes, brackets, then an extension in a notation the library reads or
//    a pause or wait and its digits) that the library takes as possible in
//    the region, or as a short or emergency number of it without an
//    extension, is dialled as written without its marks; from an
//    international prefix ("+", "00", "011" before a valid number, the
//    region's own), in E.164 form and only where the library reads it valid. Where the region is
//    unknown the library reads no number without a country code, and any
//    length it allows is dialled.
// 3. A vanity number, digits and capitals only ("1-800-FLOWERS"), where the
//    letters' keys make a valid number and the digits before them are no
//    possible number of that kind on their own; lower-case words are labels.
// 4. A service code ("*31#0541234567", "*100#", "*67 (312) 847-2290") only
//    when the field holds nothing else, as written; the number after its
//    last "#", or after the digits of a code that ends in none ("*67"), is
//    judged as a number alone (2.), so two numbers are never one run.
// 5. A field that is a "tel:" URI (RFC 3966), with no blank in it and a
//    number of the characters RFC 3966 writes one with, as the
//    library's parser reads it: a global number or context in E.164 form, a
//    local number with a domain context as written, one with no context as
//    the field without "tel:"; its extension only where the library read it
//    whole. A URI of another kind is refused.
// A calendar date alone with a four-digit year ("12.03.2024", "24-12-2024",
// "2024. 03. 12.") is none of these.
// Empty otherwise; `refusal`, when given, then says why, in words that follow
// the field's text: "holds two numbers", "is too long to be a phone number".
std::string telUrlForNumber(const std::string& field, const std::string& region,
                            std::string* refusal = nullptr);
// The same for a number of the system's region.
std::string telUrlForNumber(const std::string& field);

// "tel://" and what the keypad typed, as typed ("#" as "%23").
std::string telUrlForTyped(const std::string& typed);

// The reminder a call schedules, 10 s after the call.
extern const char* const kCallReminderText;
constexpr double kCallReminderSeconds = 10.0;

// Calls the number a contact's field dials. True when the call opened (the
// reminder is then scheduled); false otherwise, with an alert over
// `alertParent` of one line: the field and why it is not dialled, or that
// the call could not be placed.
bool placeCall(const CompanionServices& services, const std::string& field, QWidget* alertParent);
// The same for what the keypad typed, which is dialled as typed.
bool placeTypedCall(const CompanionServices& services, const std::string& typed, QWidget* alertParent);

#endif
