/*
 * Turns CSV text into trimmed fields. splitCsvFields picks a separator for each line and does no
 * quoting. CsvRecords reads lines through a LineReader over the given TextPieces, fixes the
 * separator once (from a "sep=X" line or from the first record), and runs a per-character state
 * machine that lets quoted fields span lines. number reads fields of the last record and remembers
 * in mMark and mMarkLine which decimal mark the text uses. Call next first: number and
 * fieldsWithin report mLine, the line of the last record.
 */
#include "tools/text/csv_records.h"

#include <algorithm>
#include <cctype>

#include "tools/text/text_values.h"

namespace velmora {

// No quote handling: "1;2,5" holds a comma, so ',' stays the separator and the fields are "1;2"
// and "5".
std::vector<std::string> splitCsvFields(const std::string& line) {
  std::vector<std::string> out;
  std::string cur;
  char sep = ',';
  if (line.find(',') == std::string::npos) {
    if (line.find(';') != std::string::npos)
      sep = ';';
    else if (line.find('\t') != std::string::npos)
      sep = '\t';
  }
  for (char c : line) {
    if (c == sep) {
      out.push_back(trim(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  // The last field is always pushed, so "a," gives two fields and an empty line gives one empty
  // field.
  out.push_back(trim(cur));
  return out;
}

class CsvRecords::Lines : public LineReader {
 public:
  using LineReader::LineReader;
};

CsvRecords::CsvRecords(TextPieces& in) : mLines(std::make_unique<Lines>(in)) {}

// Defaulted here, where Lines is a complete type, because the unique_ptr must see the full type to
// delete it.
CsvRecords::~CsvRecords() = default;

bool CsvRecords::namedSeparator(const std::string& line, std::string& error) {
  // Excel's first line "sep=;" names the separator (it writes one when the
  // list separator of the machine's region is not the one the file uses);
  // another program may quote it.
  // Spaces around it go, not a tab: "sep=\t" names one.
  const size_t from = line.find_first_not_of(' ');
  std::string s = from == std::string::npos ? "" : line.substr(from);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  // One pair of surrounding quotes goes, so "\"sep=;\"" names ';'.
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  // Not a naming line: true with mSeparator still 0, so the caller reads the line as a record.
  if (lower(s.substr(0, 4)) != "sep=") return true;
  std::string named = s.substr(4);
  // A single character stays untrimmed so "sep=\t" keeps its tab; a longer rest is trimmed, so
  // "sep= ;" names ';'.
  if (named.size() != 1) named = trim(named);
  const unsigned char c = named.size() == 1 ? static_cast<unsigned char>(named[0]) : 0;
  // Refused: nothing named, a quote, and characters that can be part of a number, such as digits,
  // '.', '-' and '+'.
  if (c == 0 || c == '"' || c == '.' || c == '-' || c == '+' || std::isalnum(c)) {
    error = "line " + std::to_string(mLines->number()) + ": " + trim(line) +
            " names no separator that fields can have between them";
    return false;
  }
  mSeparator = static_cast<char>(c);
  mNamed = true;
  return true;
}

bool CsvRecords::next(std::vector<std::string>& fields, std::string& error) {
  fields.clear();
  error.clear();
  std::string line;
  // A line of the text, refused when it holds a NUL byte: no spreadsheet
  // writes one, and a number would end at it.
  auto nextLine = [&] {
    if (!mLines->next(line, error)) return false;
    if (line.find('\0') == std::string::npos) return true;
    error = "line " + std::to_string(mLines->number()) + " holds a NUL byte" +
            utf16Hint(mLines->head());
    return false;
  };
  // The "sep=" check only runs while mSeparator is 0, so a later "sep=" line is an ordinary
  // record. The naming line itself is skipped through mNamed.
  for (;;) {
    if (!nextLine()) return false;
    const std::string t = trim(line);
    if (t.empty() || t[0] == '#') continue;
    // The line that names the separator is no record.
    if (mSeparator == 0 && !namedSeparator(line, error)) return false;
    if (!mNamed) break;
    mNamed = false;
  }
  mLine = mLines->number();
  const std::string where = "line " + std::to_string(mLine);
  // Quotes toggle `quoted`, so separators inside quoted text do not count. ';' wins over a tab,
  // and a tab over ','. For example, "\"a;b\",c" gives ','.
  if (mSeparator == 0) {
    bool quoted = false;
    bool semicolon = false, tab = false;
    for (char c : line) {
      if (c == '"') quoted = !quoted;
      if (!quoted) {
        semicolon = semicolon || c == ';';
        tab = tab || c == '\t';
      }
    }
    mSeparator = semicolon ? ';' : tab ? '\t' : ',';
  }
  const char sep = mSeparator;
  // Spaces and tabs around fields are dropped, except a tab when it is the separator.
  auto blank = [sep](char c) { return (c == ' ' || c == '\t') && c != sep; };
  enum class At { Start, Plain, Quoted, QuoteInQuoted, AfterQuoted } at = At::Start;
  std::string field;
  // Counts the bytes of the whole record across its lines. Each added line adds its length plus
  // one for the '\n'.
  size_t held = line.size();
  for (size_t i = 0;; ++i) {
    if (i == line.size()) {
      if (at != At::Quoted) break;
      // A line end inside quotes is part of the field.
      if (!nextLine()) {
        if (error.empty()) error = where + ": a quoted field is not closed";
        return false;
      }
      held += line.size() + 1;
      if (held > kMaxTextLineBytes) {
        error = where + ": a quoted field runs on past " +
                std::to_string(kMaxTextLineBytes) + " bytes";
        return false;
      }
      field += '\n';
      // ++i wraps this to 0, so scanning restarts at the new line's first character.
      i = static_cast<size_t>(-1);
      continue;
    }
    const char c = line[i];
    switch (at) {
      case At::Start:
        if (c == sep) {
          fields.emplace_back();
        } else if (c == '"') {
          at = At::Quoted;
        } else if (!blank(c)) {
          field += c;
          at = At::Plain;
        }
        break;
      case At::Plain:
        if (c == sep) {
          fields.push_back(trim(field));
          field.clear();
          at = At::Start;
        } else if (c == '"') {
          error = where + ": a quote inside a field that does not start with one";
          return false;
        } else {
          field += c;
        }
        break;
      case At::Quoted:
        if (c == '"')
          at = At::QuoteInQuoted;
        else
          field += c;
        break;
      case At::QuoteInQuoted:
        if (c == '"') {
          field += '"';  // a doubled quote
          at = At::Quoted;
          break;
        }
        // A closing quote is followed by something else: this same character is handled as
        // AfterQuoted.
        at = At::AfterQuoted;
        // fall through
      case At::AfterQuoted:
        if (c == sep) {
          fields.push_back(trim(field));
          field.clear();
          at = At::Start;
        } else if (!blank(c)) {
          error = where + ": text after a closing quote";
          return false;
        }
        break;
    }
  }
  fields.push_back(trim(field));
  return true;
}

bool CsvRecords::number(const std::string& field, double& out, std::string& error) {
  error.clear();
  std::string t = trim(field);
  // With both marks the result is false. The error is set only when dropping the commas leaves a
  // number, as in "1,234.5", which shows digit grouping.
  const size_t comma = t.find(','), point = t.find('.');
  const std::string where = "line " + std::to_string(mLine);
  if (comma != std::string::npos && point != std::string::npos) {
    double ignored;
    std::string plain = t;
    plain.erase(std::remove(plain.begin(), plain.end(), ','), plain.end());
    if (parseNumber(plain, ignored)) {
      error = where + ": " + t + " has both a decimal point and a decimal comma (save numbers " +
              "without thousands separators)";
    }
    return false;
  }
  const char mark = comma != std::string::npos ? ',' : point != std::string::npos ? '.' : 0;
  if (mark == ',') {
    auto digit = [&t](size_t i) { return std::isdigit(static_cast<unsigned char>(t[i])) != 0; };
    // A decimal comma needs exactly one comma with a digit on each side: "3,5" becomes "3.5". ",5"
    // and "1,2,3" give false with no error.
    if (t.find(',', comma + 1) != std::string::npos || comma == 0 || comma + 1 == t.size() ||
        !digit(comma - 1) || !digit(comma + 1))
      return false;
    t[comma] = '.';
  }
  double v;
  if (!parseNumber(t, v)) return false;
  // Only numbers with a mark fix mMark, so "7" never conflicts with either mark.
  if (mark != 0) {
    if (mMark != 0 && mark != mMark) {
      auto name = [](char m) { return m == ',' ? "decimal comma" : "decimal point"; };
      error = where + ": " + trim(field) + " has a " + name(mark) + " where line " +
              std::to_string(mMarkLine) + " has a " + name(mMark);
      return false;
    }
    mMark = mark;
    if (mMarkLine == 0) mMarkLine = mLine;
  }
  out = v;
  return true;
}

bool CsvRecords::fieldsWithin(const std::vector<std::string>& fields, size_t named,
                              std::string& error) const {
  // Fewer fields than the header names are accepted; only extra fields are an error.
  if (fields.size() <= named) return true;
  error = "line " + std::to_string(mLine) + " has " + std::to_string(fields.size()) +
          " fields where the header names " + std::to_string(named) +
          (mSeparator == ',' ? " (a decimal comma in a comma-separated line must be in quotes)"
                             : "");
  return false;
}

}  // namespace velmora
