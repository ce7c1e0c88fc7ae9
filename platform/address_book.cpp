#include "platform/address_book.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/media/picture_size.h"

namespace platform {
namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool endsWithNoCase(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && lower(s.substr(s.size() - tail.size())) == tail;
}

// Splits at `sep` outside double quotes and not escaped by a backslash.
std::vector<std::string> splitUnescaped(const std::string& s, char sep, bool quotes) {
  std::vector<std::string> parts(1);
  bool quoted = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\\' && i + 1 < s.size()) {
      parts.back() += c;
      parts.back() += s[++i];
    } else if (quotes && c == '"') {
      quoted = !quoted;
    } else if (c == sep && !quoted) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

std::string unescapeValue(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      const char n = s[++i];
      out += n == 'n' || n == 'N' ? '\n' : n;
    } else {
      out += s[i];
    }
  }
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes `mark` and two hexadecimal digits into that byte: "=41" in
// quoted-printable text, "%41" in a URI.
std::string decodeHexEscapes(const std::string& s, char mark) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == mark && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
      out += static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Standard Base64, blanks ignored; false on any other stray character.
bool decodeBase64(const std::string& s, std::vector<uint8_t>& out) {
  out.clear();
  uint32_t acc = 0;
  int bits = 0;
  for (char c : s) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+' || c == '-') v = 62;
    else if (c == '/' || c == '_') v = 63;
    else if (c == '=') break;
    else if (std::isspace(static_cast<unsigned char>(c))) continue;
    else return false;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>((acc >> bits) & 0xFF));
      if (out.size() > kMaxPhotoBytes) return false;
    }
  }
  return true;
}

struct Property {
  std::string group;  // "item1" of "item1.TEL", lower case
  std::string name;   // upper case
  std::map<std::string, std::vector<std::string>> params;  // upper-case keys, lower-case values
  std::string value;  // raw
};

bool hasParam(const Property& p, const std::string& key, const std::string& value) {
  auto it = p.params.find(key);
  return it != p.params.end() && std::find(it->second.begin(), it->second.end(), value) != it->second.end();
}

bool parseLine(const std::string& line, Property& p) {
  // The name and parameters end at the first colon outside quotes.
  bool quoted = false;
  size_t colon = std::string::npos;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == ':' && !quoted) {
      colon = i;
      break;
    }
  }
  if (colon == std::string::npos) return false;
  std::vector<std::string> head = splitUnescaped(line.substr(0, colon), ';', true);
  std::string name = head[0];
  const size_t dot = name.find('.');
  if (dot != std::string::npos) {
    p.group = lower(name.substr(0, dot));
    name = name.substr(dot + 1);
  }
  p.name = upper(name);
  for (size_t k = 1; k < head.size(); ++k) {
    const size_t eq = head[k].find('=');
    // A bare parameter ("TEL;CELL:") is a vCard 2.1 type.
    const std::string key = eq == std::string::npos ? "TYPE" : upper(head[k].substr(0, eq));
    const std::string values = eq == std::string::npos ? head[k] : head[k].substr(eq + 1);
    for (const std::string& v : splitUnescaped(values, ',', false)) p.params[key].push_back(lower(v));
  }
  p.value = line.substr(colon + 1);
  return true;
}

std::string phoneLabel(const Property& p) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {"cell", "mobile"}, {"iphone", "iPhone"}, {"main", "main"}, {"home", "home"},
      {"work", "work"},   {"pager", "pager"},   {"fax", "fax"},   {"other", "other"}};
  for (const auto& [type, label] : kTypes)
    if (hasParam(p, "TYPE", type)) return label;
  return "phone";
}

// An address-book label as some writers store it: "_$!<Mobile>!$_".
std::string cleanLabel(std::string s) {
  const size_t b = s.find("_$!<");
  const size_t e = s.find(">!$_");
  if (b == 0 && e != std::string::npos && e > 4) s = s.substr(4, e - 4);
  return s;
}

// The number of a vCard 4 TEL that is a tel URI ("tel:+1-555-0101;ext=7",
// any case): the number with its percent escapes decoded, and its extension
// kept as ";ext=7" (the keypad's form). A local number's global context
// ("tel:7042;phone-context=+1-555") is the country and area code that go
// before it (RFC 3966); a domain context and the other parameters ("isub")
// say nothing that is dialled and are dropped. A value that is not a tel URI
// is the number as written.
std::string numberFromTel(const std::string& value) {
  if (lower(value.substr(0, 4)) != "tel:") return value;
  const std::vector<std::string> parts = splitUnescaped(value.substr(4), ';', false);
  std::string number = decodeHexEscapes(parts[0], '%');
  std::string extension;
  for (size_t k = 1; k < parts.size(); ++k) {
    const std::string name = lower(parts[k].substr(0, parts[k].find('=') + 1));
    const std::string parameter = decodeHexEscapes(parts[k].substr(name.size()), '%');
    if (name == "ext=" && !parameter.empty() && extension.empty()) extension = ";ext=" + parameter;
    if (name == "phone-context=" && parameter.compare(0, 1, "+") == 0 && number.compare(0, 1, "+") != 0)
      number = parameter + number;
  }
  return number + extension;
}

// The scheme of a URI ("sip" of "sip:desk@example.com"), lower case; empty
// when the text does not begin with one.
std::string uriScheme(const std::string& s) {
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return std::string();
  for (size_t i = 1; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == ':') return lower(s.substr(0, i));
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') break;
  }
  return std::string();
}

void applyProperty(const Property& p, Person& person, std::map<std::string, size_t>& phoneGroups,
                   std::map<std::string, std::string>& groupLabels) {
  std::string value = p.value;
  if (hasParam(p, "ENCODING", "quoted-printable")) value = decodeHexEscapes(value, '=');
  if (p.name == "N") {
    std::vector<std::string> parts = splitUnescaped(value, ';', false);
    const std::string family = unescapeValue(parts[0]);
    const std::string given = parts.size() > 1 ? unescapeValue(parts[1]) : std::string();
    if (!family.empty()) person.lastName = family;
    if (!given.empty()) person.firstName = given;
  } else if (p.name == "FN") {
    person.displayName = unescapeValue(value);
  } else if (p.name == "TEL") {
    const std::string uri = unescapeValue(value);
    // A SIP or other address: its letters are no vanity number to dial.
    const std::string scheme = hasParam(p, "VALUE", "uri") ? uriScheme(uri) : std::string();
    if (!scheme.empty() && scheme != "tel") return;
    const std::string number = numberFromTel(uri);
    if (number.empty()) return;
    PhoneEntry e;
    e.identifier = static_cast<int>(person.phones.size());
    e.label = phoneLabel(p);
    e.value = number;
    if (!p.group.empty()) phoneGroups[p.group] = person.phones.size();
    person.phones.push_back(e);
  } else if (p.name == "X-ABLABEL" && !p.group.empty()) {
    groupLabels[p.group] = cleanLabel(unescapeValue(value));
  } else if (p.name == "PHOTO") {
    std::string data;
    if (hasParam(p, "ENCODING", "b") || hasParam(p, "ENCODING", "base64")) {
      data = value;
    } else if (lower(value.substr(0, 5)) == "data:") {
      const size_t comma = value.find(',');
      if (comma == std::string::npos || lower(value.substr(0, comma)).find(";base64") == std::string::npos)
        return;
      data = value.substr(comma + 1);
    } else {
      return;  // a picture by address: never fetched
    }
    std::vector<uint8_t> bytes;
    if (!decodeBase64(data, bytes) || bytes.empty()) return;
    PictureSize size;
    if (readPictureSize(bytes.data(), bytes.size(), size) && size.pixels() > kMaxPhotoPixels) {
      logLine("Contact picture of %s pixels dropped: more than the 16.7 million (4096x4096) "
              "a contact picture may have",
              describePictureSize(size).c_str());
      return;
    }
    person.photo = std::move(bytes);
  }
}

void finishPerson(Person& person, const std::map<std::string, size_t>& phoneGroups,
                  const std::map<std::string, std::string>& groupLabels) {
  for (const auto& [group, index] : phoneGroups) {
    auto it = groupLabels.find(group);
    if (it != groupLabels.end() && !it->second.empty()) person.phones[index].label = it->second;
  }
  if (person.displayName.empty()) {
    if (person.firstName && person.lastName)
      person.displayName = *person.firstName + " " + *person.lastName;
    else if (person.firstName)
      person.displayName = *person.firstName;
    else if (person.lastName)
      person.displayName = *person.lastName;
    else if (!person.phones.empty())
      person.displayName = person.phones.front().value;
  }
}

// Logical lines: CR LF or LF line ends, folded lines joined (a line that
// starts with a blank continues the one before), and quoted-printable soft
// line breaks ("=" at a line's end) joined too. A logical line's head (up to
// its first colon) is looked at once, when its colon comes: a line folded
// many times is read in one pass.
std::vector<std::string> logicalLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  bool softBreak = false;
  size_t colonSearchedTo = 0;  // of the last logical line
  bool colonSeen = false;
  bool quotedPrintable = false;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    pos = end + 1;
    if (softBreak && !lines.empty()) {
      lines.back() += line;
    } else if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !lines.empty()) {
      lines.back() += line.substr(1);
    } else {
      lines.push_back(line);
      colonSearchedTo = 0;
      colonSeen = false;
      quotedPrintable = false;
    }
    const std::string& last = lines.back();
    if (!colonSeen) {
      const size_t colon = last.find(':', colonSearchedTo);
      colonSearchedTo = last.size();
      colonSeen = colon != std::string::npos;
      if (colonSeen)
        quotedPrintable = upper(last.substr(0, colon)).find("QUOTED-PRINTABLE") != std::string::npos;
    }
    softBreak = quotedPrintable && !last.empty() && last.back() == '=';
    if (softBreak) lines.back().pop_back();
    if (end == text.size()) break;
  }
  return lines;
}

}  // namespace

std::vector<Person> parseVCards(const std::string& text) {
  std::vector<Person> people;
  int depth = 0;  // cards inside a card (vCard 2.1 agents) are skipped
  Person person;
  std::map<std::string, size_t> phoneGroups;
  std::map<std::string, std::string> groupLabels;
  for (const std::string& line : logicalLines(text)) {
    Property p;
    if (!parseLine(line, p)) continue;
    if (p.name == "BEGIN" && upper(p.value) == "VCARD") {
      if (depth++ == 0) {
        person = Person();
        phoneGroups.clear();
        groupLabels.clear();
      }
      continue;
    }
    if (p.name == "END" && upper(p.value) == "VCARD") {
      if (depth > 0 && --depth == 0) {
        finishPerson(person, phoneGroups, groupLabels);
        people.push_back(std::move(person));
      }
      continue;
    }
    if (depth == 1) applyProperty(p, person, phoneGroups, groupLabels);
  }
  return people;
}

std::vector<Person> readAddressBook(const std::string& folder) {
  std::vector<Person> people;
  std::vector<std::string> names;
  if (!listFolder(folder, names)) return people;
  std::sort(names.begin(), names.end());
  size_t files = 0;
  for (const std::string& name : names) {
    if (!endsWithNoCase(name, ".vcf")) continue;
    if (++files > kMaxVCardFiles) break;
    std::vector<uint8_t> bytes;
    const ReadStatus status = readRegularFile(joinPath(folder, name), kMaxVCardFileBytes,
                                              Links::Follow, bytes);
    if (status != ReadStatus::Ok) {
      if (status != ReadStatus::NotRegular) logLine("Contacts file %s skipped", name.c_str());
      continue;
    }
    for (Person& p : parseVCards(std::string(bytes.begin(), bytes.end())))
      people.push_back(std::move(p));
  }
  std::stable_sort(people.begin(), people.end(), [](const Person& a, const Person& b) {
    return lower(a.displayName) < lower(b.displayName);
  });
  return people;
}

std::string defaultContactsFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg == '/') return joinPath(xdg, "contacts");
  const char* home = std::getenv("HOME");
  return joinPath(joinPath(home && *home ? home : "/", ".local/share"), "contacts");
}

}  // namespace platform
