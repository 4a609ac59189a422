/*
 * Builds a map of sort codes from the lines of a text file and orders texts by it. FromText hands
 * the lines to ReadLine and applies the case rule last; Compare and CompareChar then read only the
 * map. Both weigh the first sort character, then the second, then the sub-sort digit, and the
 * first difference decides.
 */
#include "dictionary/KelCountryTable.h"

#include <algorithm>
#include <new>
#include <utility>

#include "platform/File.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

constexpr std::string_view kIgnoreCase = "ignorecase";
constexpr std::string_view kLineEnds = "\r\n";

// Positions beyond the end count as zero.
char At(std::string_view text, size_t position) { return position < text.size() ? text[position] : '\0'; }

int16_t Difference(uint8_t a, uint8_t b) { return static_cast<int16_t>(a - b); }

}  // namespace

KelCountryTable::KelCountryTable(std::string_view directory) {
  try {
    if (auto text = platform::ReadFile(std::string(directory).append(kFileName))) *this = FromText(std::move(*text));
  } catch (const std::bad_alloc&) {
    // Running out of memory leaves the same state as a missing file: bytes compare by their codes.
    Free();
  }
}

KelCountryTable KelCountryTable::FromText(std::string text) {
  KelCountryTable table;
  // The lines are views into the table's own copy of the text, so `text_` must not change during
  // the loop.
  const std::string_view lines = table.text_.emplace(std::move(text));
  bool ignoreCase = false;
  for (size_t start = lines.find_first_not_of(kLineEnds); start != kNpos;) {
    const size_t end = lines.find_first_of(kLineEnds, start);
    const std::string_view line = lines.substr(start, end - start);
    if (line.starts_with(kIgnoreCase)) {
      ignoreCase = true;
    } else {
      table.ReadLine(line);
    }
    start = lines.find_first_not_of(kLineEnds, end);
  }
  // Applied after all lines are read, so it overrides the first sort character of 'a' to 'z'
  // wherever the "ignorecase" line stands. Sub-sort digits are kept and can still tell 'a' from
  // 'A'.
  if (ignoreCase) {
    for (char c = 'a'; c <= 'z'; ++c) table.map_[static_cast<uint8_t>(c)].firstSort = ToUpperAscii(c);
  }
  return table;
}

// A line is "c,m,d,pq": the character, its mapped character, the sub-sort digit and up to two sort characters.
void KelCountryTable::ReadLine(std::string_view line) {
  // `front` needs a line that is not empty, which FromText ensures by skipping runs of line ends.
  Entry& described = map_[static_cast<uint8_t>(line.front())];
  described.mapped = At(line, 2);
  described.subSort = static_cast<uint8_t>(At(line, 4) - '0');
  described.firstSort = At(line, 6);
  described.secondSort = described.firstSort != 0 ? At(line, 7) : '\0';
}

// The map must go too, since comparisons consult it and not `text_`.
void KelCountryTable::Free() {
  map_ = {};
  text_.reset();
}

// An empty map makes every character sort as itself, so the same walk serves without a table.
int16_t KelCountryTable::Compare(std::string_view a, std::string_view b, uint32_t count) const {
  size_t i = 0;
  size_t j = 0;
  for (; count > 0 && At(a, i) != 0 && At(b, j) != 0; ++i, ++j, --count) {
    if (const int16_t order = Difference(Primary(a[i]), Primary(b[j]))) return order;
    const uint8_t secondA = entry(a[i]).secondSort;
    const uint8_t secondB = entry(b[j]).secondSort;
    if (secondA != 0 || secondB != 0) {
      // A character that sorts as two is matched against two of the other text.
      const uint8_t nextA = secondA != 0 ? secondA : Primary(At(a, ++i));
      // The index moves on here as well as in the loop header, so one count may use up two
      // characters. A character sorting as 'S','S' against "SS" ends with `i` at 1 and `j` at 2.
      const uint8_t nextB = secondB != 0 ? secondB : Primary(At(b, ++j));
      if (const int16_t order = Difference(nextA, nextB)) return order;
      if (secondA != 0 && secondB != 0) continue;
    }
    // A sub-sort difference decides at once, before any later character is looked at.
    if (const int16_t order = Difference(entry(At(a, i)).subSort, entry(At(b, j)).subSort)) return order;
  }
  if (count == 0) return 0;
  if (At(a, i) != 0) return 1;
  return At(b, j) == 0 ? 0 : -1;
}

int16_t KelCountryTable::CompareChar(char a, char b) const {
  if (const int16_t order = Difference(Primary(a), Primary(b))) return order;
  const uint8_t secondA = entry(a).secondSort;
  const uint8_t secondB = entry(b).secondSort;
  if (secondA != 0 && secondB != 0) return Difference(secondA, secondB);
  // There is no next character to draw on, so one that sorts singly stands in twice: 'S','E'
  // against 'S' compares 'E' with 'S' and gives -14.
  if (const int16_t order = Difference(secondA != 0 ? secondA : Primary(a), secondB != 0 ? secondB : Primary(b))) {
    return order;
  }
  return Difference(entry(a).subSort, entry(b).subSort);
}

void KelCountryTable::UpperNoAccent(char* text) {
  // The two strings are paired by position and must stay equally long.
  constexpr std::string_view kAccented = "\xC1\xE1\xC9\xE9\xCD\xED\xD3\xF3\xD5\xD6\xF5\xF6\xDA\xDB\xDC\xFA\xFB\xFC";
  constexpr std::string_view kPlain = "AAEEIIOOOOOOUUUUUU";
  for (char* c = text; *c != '\0'; ++c) {
    if (const size_t found = kAccented.find(*c); found != kNpos) *c = kPlain[found];
  }
  StrUpperInPlace(text);
}

}  // namespace keldb
