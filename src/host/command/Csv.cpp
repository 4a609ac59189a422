/*
 * Turns a list of values into one CSV line and splits a text back into such lists. Reading runs
 * from Next through ReadValue, once for each value, and on to ReadQuoted where the value opens
 * with a quote. These share the position and its line number, and whoever steps over a line end
 * must count it, because the errors carry that number.
 */
#include "host/command/Csv.h"

#include <algorithm>

namespace keldb::host {
namespace {

constexpr char kSeparator = ',';
constexpr char kQuote = '"';
// What makes a value stand between quotes, and what ends one that does not.
constexpr std::string_view kSpecial = ",\"\r\n";

// A CR LF is one line end, and so is a CR or an LF alone.
size_t LineEndsIn(std::string_view text) {
  size_t count = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    // A CR before an LF is left for the LF to count, so "a\r\nb\rc" has two line ends.
    if (text[at] == '\n' || (text[at] == '\r' && (at + 1 == text.size() || text[at + 1] != '\n'))) ++count;
  }
  return count;
}

}  // namespace

std::string CsvLine(const std::vector<std::string>& values) {
  std::string line;
  for (const std::string& value : values) {
    if (&value != &values.front()) line += kSeparator;
    if (value.find_first_of(kSpecial) == std::string::npos && (values.size() > 1 || !value.empty())) {
      line += value;
      continue;
    }
    line += kQuote;
    for (const char c : value) {
      if (c == kQuote) line += kQuote;
      line += c;
    }
    line += kQuote;
  }
  return line;
}

bool CsvReader::Next(std::vector<std::string>& values) {
  // Tested only where a record begins: "a\n" is one record, while "a," still yields a second,
  // empty value at the end of the text.
  if (at_ == text_.size()) return false;
  recordLine_ = line_;
  if (SkipLineEnd()) {
    values.clear();
    return true;
  }
  size_t count = 0;
  for (bool more = true; more;) {
    // Strings left from the last record are reused; the resize below drops those that this record
    // did not fill.
    if (count == values.size()) values.emplace_back();
    more = ReadValue(values[count++]);
  }
  values.resize(count);
  return true;
}

bool CsvReader::ReadValue(std::string& value) {
  if (at_ < text_.size() && text_[at_] == kQuote) {
    ReadQuoted(value);
  } else {
    const size_t end = std::min(text_.find_first_of(kSpecial, at_), text_.size());
    if (end < text_.size() && text_[end] == kQuote) {
      throw CsvError(line_,
                     "a double quote inside a value that does not begin with one; a value that holds double quotes "
                     "stands between double quotes, and its own are doubled");
    }
    value.assign(text_.substr(at_, end - at_));
    at_ = end;
  }
  // The end must be tested first, because SkipLineEnd reads the character at the position.
  if (at_ == text_.size() || SkipLineEnd()) return false;
  if (text_[at_] == kSeparator) {
    ++at_;
    return true;
  }
  throw CsvError(line_,
                 "the value goes on after its closing double quote; a double quote inside a quoted value is doubled");
}

void CsvReader::ReadQuoted(std::string& value) {
  // Kept because line_ moves on with each line end inside the quotes.
  const size_t opened = line_;
  value.clear();
  for (++at_;;) {
    const size_t quote = text_.find(kQuote, at_);
    if (quote == std::string_view::npos) {
      throw CsvError(opened, "the double quote that opens a value here is never closed");
    }
    const std::string_view part = text_.substr(at_, quote - at_);
    line_ += LineEndsIn(part);
    value.append(part);
    at_ = quote + 1;
    // For "a""b" the first pass appends a and one quote, and the second appends b and returns.
    if (at_ == text_.size() || text_[at_] != kQuote) return;
    value += kQuote;
    ++at_;
  }
}

bool CsvReader::SkipLineEnd() {
  if (text_[at_] == '\r') {
    ++at_;
    if (at_ < text_.size() && text_[at_] == '\n') ++at_;
  } else if (text_[at_] == '\n') {
    ++at_;
  } else {
    return false;
  }
  ++line_;
  return true;
}

}  // namespace keldb::host
