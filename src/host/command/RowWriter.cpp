/*
 * Prints a query result as CSV lines or as an aligned text table. A CSV row goes out as soon as it
 * is added, while a table row is only stored. Finish then measures the columns, puts a rule under
 * the headings and prints everything, so it must be called after the last row or a table shows
 * nothing.
 */
#include "host/command/RowWriter.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <system_error>
#include <utility>

#include "host/command/Console.h"
#include "host/command/Csv.h"
#include "platform/CodePage.h"
#include "utils/text/Format.h"
#include "utils/text/Strings.h"

namespace keldb::host {
namespace {

using Row = RowWriter::Row;

struct Column {
  size_t width = 0;
  // Holds until a value disproves it, so a column of empty values is aligned right.
  bool isNumeric = true;
};

// A number as the table shows it: "-12", "3.25", "1e+300". An empty value goes with numbers too.
bool IsNumber(std::string_view value) {
  if (value.empty()) return true;
  if (!IsAsciiDigit(value.back()) && value.back() != '.') return false;  // Neither "inf" nor "nan".
  double number = 0;
  const char* end = value.data() + value.size();
  // The whole value must be read: "2024-01-15" stops after 2024 and counts as text.
  const std::from_chars_result read = std::from_chars(value.data(), end, number);
  return read.ec == std::errc() && read.ptr == end;
}

std::string TableLine(const Row& row, const std::vector<Column>& columns) {
  std::string line;
  for (size_t i = 0; i < row.size(); ++i) {
    // Finish has made the width at least the size of each value, else this subtraction would wrap
    // around. With width 4, the number "12" gets two spaces before it, a text two after.
    const std::string padding(columns[i].width - row[i].size(), ' ');
    line += (i == 0 ? "" : "  ") + (columns[i].isNumeric ? padding + row[i] : row[i] + padding);
  }
  return TrimCharRight(line, ' ');
}

}  // namespace

// The headings pass through Add, so CSV prints them at once.
RowWriter::RowWriter(RowFormat format, Row headings) : format_(format) { Add(std::move(headings)); }

void RowWriter::Add(Row row) {
  if (format_ == RowFormat::kCsv) return Print(platform::Cp1250ToUtf8(CsvLine(row)));
  // Done before storing, so that Finish measures the text that is printed.
  for (std::string& value : row) value = VisibleValue(value);
  rows_.push_back(std::move(row));
}

void RowWriter::Finish() {
  if (rows_.empty()) return;
  // Sized by the headings; no row may have more values than they do.
  std::vector<Column> columns(rows_.front().size());
  for (const Row& row : rows_) {
    for (size_t i = 0; i < row.size(); ++i) {
      columns[i].width = std::max(columns[i].width, row[i].size());
      // The headings are skipped, as their words would make every column text.
      if (&row != &rows_.front() && !IsNumber(row[i])) columns[i].isNumeric = false;
    }
  }
  Row rule;
  for (const Column& column : columns) rule.emplace_back(column.width, '-');
  // Inserted only after measuring, since dashes are not numbers.
  rows_.insert(rows_.begin() + 1, std::move(rule));
  // Padding counts code page 1250 bytes, one per character, so the conversion to UTF-8 comes last.
  // The exchange leaves no rows, so another Finish prints nothing.
  for (const Row& row : std::exchange(rows_, {})) Print(platform::Cp1250ToUtf8(TableLine(row, columns)));
}

}  // namespace keldb::host
