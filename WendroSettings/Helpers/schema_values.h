#ifndef VELMORA_WENDROSETTINGS_HELPERS_SCHEMA_VALUES_H
#define VELMORA_WENDROSETTINGS_HELPERS_SCHEMA_VALUES_H

// The settings schema as Qt values, and its values read as the phone's
// value classes read them: a text or a number asked for as a boolean, a
// whole number or a decimal.

#include <QString>
#include <QVariant>
#include <optional>
#include <string>

// The dictionary at the top of a property-list file (compiled-in or on
// disk; XML or binary): dictionaries, arrays, texts, booleans, integers and
// reals as QVariantMap, QVariantList, QString, bool, qlonglong and double;
// dates and data as an empty QVariant. Nothing when the file is missing,
// unreadable, too large, malformed or not a dictionary.
std::optional<QVariantMap> readPlistDictionary(const QString& path);

// A boolean as it is; a number when not 0; a text when it begins (after
// white space, signs and zeros) with Y, y, T, t or 1 to 9; else false.
bool valueBool(const QVariant& v);
// A whole number as it is; a real cut towards zero (0 when not finite or
// out of range); a text's leading whole number; a boolean as 1 or 0.
long long valueInteger(const QVariant& v);
// A number as it is (0 when not finite); a text's leading decimal number;
// a boolean as 1 or 0.
float valueFloat(const QVariant& v);
// A text as it is; anything else is a null QString.
QString valueText(const QVariant& v);

// The leading decimal number of a text: white space, a sign, digits with
// at most one point, an exponent; 0 when it does not begin with one, never
// infinite or NaN.
float textFloatValue(const std::string& text);

#endif
