#pragma once

// Comma-separated values in their common form (RFC 4180), as spreadsheets, Python's csv module, sqlite3 and psql write
// them: a value that holds a comma, a double quote or a line end stands between double quotes, inside which a double
// quote is doubled; a backslash is an ordinary character. A record ends at a line end outside quotes: CR LF, LF or CR.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace keldb::host {

// The record as one line, without its line end. A record of one empty value is written `""`, which no blank line
// could be told from.
std::string CsvLine(const std::vector<std::string>& values);

// A text that is not well-formed CSV, at the line where the fault is.
class CsvError : public std::runtime_error {
 public:
  CsvError(size_t line, const std::string& what) : std::runtime_error(what), line_(line) {}
  size_t line() const { return line_; }

 private:
  size_t line_;
};

// Reads the records of a text, which must outlive it. A line end at the very end of the text ends the last record,
// and a blank line is a record without values.
class CsvReader {
 public:
  explicit CsvReader(std::string_view text) : text_(text) {}

  // The next record, whose values take the room of the last one's; false at the end of the text. Raises CsvError for
  // a double quote that is never closed, that stands inside a value not quoted as a whole, or after which the value
  // goes on.
  bool Next(std::vector<std::string>& values);

  // Where the record last read begins, counting from 1.
  size_t line() const { return recordLine_; }

 private:
  // Reads one value, and answers whether another follows it in the record.
  bool ReadValue(std::string& value);
  void ReadQuoted(std::string& value);
  // Steps over a line end at the position, if one is there, and answers whether one was.
  bool SkipLineEnd();

  std::string_view text_;
  size_t at_ = 0;
  size_t line_ = 1;  // Of the position.
  size_t recordLine_ = 0;
};

}  // namespace keldb::host
