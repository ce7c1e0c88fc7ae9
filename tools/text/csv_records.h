#ifndef VELMORA_TOOLS_TEXT_CSV_RECORDS_H
#define VELMORA_TOOLS_TEXT_CSV_RECORDS_H

// CSV as spreadsheets save it: its lines' fields, its records, and its
// numbers.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "tools/text/text_file.h"

namespace velmora {

// The fields of one CSV line, each trimmed; ';' separates them in a line
// that holds no ',', a tab in a line that holds neither (a spreadsheet's
// "Text (Tab delimited)" or "Unicode Text").
std::vector<std::string> splitCsvFields(const std::string& line);

// The records of a CSV text as spreadsheets save them, each a list of
// fields, trimmed. Lines that are blank or start with '#' are skipped. A
// first line "sep=X" (Excel's) names the separator; else the first record
// decides it: ';' when it has one outside quotes, else a tab when it has
// one, else ','. A field in double quotes may hold
// the separator, line ends and doubled quotes (RFC 4180); a quote inside a
// field that does not start with one, or text after a closing one, is an
// error naming the line, as is a NUL byte anywhere (saying so where the
// text looks like UTF-16 without its byte order mark).
class CsvRecords {
 public:
  explicit CsvRecords(TextPieces& in);
  ~CsvRecords();
  CsvRecords(const CsvRecords&) = delete;
  CsvRecords& operator=(const CsvRecords&) = delete;

  // The next record's fields; false at the end, or with `error` set.
  bool next(std::vector<std::string>& fields, std::string& error);
  // The line the last record starts on.
  long line() const { return mLine; }
  char separator() const { return mSeparator; }
  // A field of the last record as a number, with a decimal point or a
  // decimal comma (digits on both sides): a text's numbers all use the
  // same one. False when it is no number; then `error` is set (naming
  // the line) where it is a number written in a way that cannot be read
  // for certain: both marks (digits grouped), or the other mark than an
  // earlier number's.
  bool number(const std::string& field, double& out, std::string& error);
  // False, with `error` naming the line, when the last record has more
  // fields than `named` (a header's): in a comma-separated text that is
  // what a decimal comma outside quotes makes.
  bool fieldsWithin(const std::vector<std::string>& fields, size_t named,
                    std::string& error) const;

 private:
  class Lines;
  std::unique_ptr<Lines> mLines;
  // Takes the separator a "sep=X" line names; false, with `error` set,
  // where it names none a field can be told from.
  bool namedSeparator(const std::string& line, std::string& error);

  long mLine = 0;
  char mSeparator = 0;  // 0 until the first record, or a line naming it
  bool mNamed = false;  // the line just read named the separator
  char mMark = 0;       // the decimal mark numbers use so far
  long mMarkLine = 0;   // where it was first seen
};

}  // namespace velmora

#endif
