#ifndef VELMORA_APP_SCREENS_PHONE_PHONE_CALL_H
#define VELMORA_APP_SCREENS_PHONE_PHONE_CALL_H

// Placing a call from the keypad or a favourite: the number becomes a
// "tel://" URL that the desktop's handler opens; once it opened, the return
// reminder is scheduled, else an alert says why nothing was dialled or that
// the call could not be placed and why.

#include <string>
#include <vector>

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
// it is part of the number rather than a fragment, and an extension or the
// tones after a pause as ";ext=7". A field is dialled only where it is one
// number beyond doubt, as libphonenumber reads it for `region` ("US"; "ZZ"
// when unknown): its matcher finds the number's span, or the field is a
// number alone, a service code, a vanity number in capitals or a "tel:"
// URI; then our own checks on what lies before the span, in it and after
// it run in order. Those checks, each with the form it is for, are the
// table `kChecks` in phone_call.cpp, the one list of them.
// Empty otherwise; `refusal`, when given, then says why, in words that follow
// the field's text: "holds two numbers", "is too long to be a phone number".
std::string telUrlForNumber(const std::string& field, const std::string& region,
                            std::string* refusal = nullptr);
// The same for a number of the system's region.
std::string telUrlForNumber(const std::string& field);

// The checks of a field's reading, in the order they run: each one's name,
// a field it alone decides and the region it is read in. For the tests,
// which also read a field with one check left out.
struct DialCheck {
  std::string name, form, region;
};
std::vector<DialCheck> dialChecks();
std::string telUrlForNumberWithout(const std::string& check, const std::string& field, const std::string& region);

// "tel://" and what the keypad typed, as typed ("#" as "%23").
std::string telUrlForTyped(const std::string& typed);

// The reminder a call schedules, 10 s after the call.
extern const char* const kCallReminderText;
constexpr double kCallReminderSeconds = 10.0;

// Calls the number a contact's field dials. True when the call opened (the
// reminder is then scheduled); false otherwise, with an alert over
// `alertParent` of one line: the field and why it is not dialled, or that
// the call could not be placed and why.
bool placeCall(const CompanionServices& services, const std::string& field, QWidget* alertParent);
// The same for what the keypad typed, which is dialled as typed.
bool placeTypedCall(const CompanionServices& services, const std::string& typed, QWidget* alertParent);

#endif
