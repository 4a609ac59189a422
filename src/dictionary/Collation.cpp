#include "dictionary/Collation.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "dictionary/KelCountryTable.h"
#include "utils/container/Bytes.h"

// A character stands for one or two units, each a sort character with a sub-sort value. A unit is written as its rank
// among the table's units, in one byte where they are few enough and else in two. A unit never starts with a zero
// byte, which is therefore free to end the text.

namespace keldb {
namespace {

using Unit = std::pair<uint8_t, uint8_t>;

constexpr size_t kCharacters = 256;

std::vector<Unit> UnitsOf(const KelCountryTable& table, size_t code) {
  const char c = static_cast<char>(code);
  const KelCountryTable::Entry& entry = table.entry(c);
  if (entry.secondSort == 0) return {{table.Primary(c), entry.subSort}};
  return {{table.Primary(c), 0}, {entry.secondSort, 0}};
}

}  // namespace

Collation::Collation(const KelCountryTable& table) {
  std::vector<Unit> ranked;
  for (size_t c = 1; c < kCharacters; ++c) std::ranges::copy(UnitsOf(table, c), std::back_inserter(ranked));
  expands_ = ranked.size() > kCharacters - 1;
  std::ranges::sort(ranked);
  ranked.erase(std::unique(ranked.begin(), ranked.end()), ranked.end());
  unitSize_ = ranked.size() < kCharacters ? 1 : 2;

  for (size_t c = 1; c < kCharacters; ++c) {
    Code& code = codes_[c];
    for (const Unit& unit : UnitsOf(table, c)) {
      const size_t rank = std::ranges::lower_bound(ranked, unit) - ranked.begin() + 1;
      if (unitSize_ == 2) code.bytes[code.size++] = static_cast<char>(rank / kCharacters + 1);
      code.bytes[code.size++] = static_cast<char>(rank);
    }
  }
}

size_t Collation::MaxSize(size_t fieldLength) const {
  // One unit short of the most, a text that expands needs two bytes more for its end and its length.
  return expands_ ? (2 * fieldLength - 1) * unitSize_ + 2 : fieldLength * unitSize_;
}

char* Collation::Encode(std::string_view field, char* out) const {
  const char* const full = out + field.size() * unitSize_ * (expands_ ? 2 : 1);
  size_t length = 0;
  for (; length < field.size() && field[length] != '\0'; ++length) {
    const Code& code = codes_[static_cast<uint8_t>(field[length])];
    for (size_t i = 0; i < code.size; ++i) *out++ = code.bytes[i];
  }
  // Nothing can follow the most units that the field can hold, so those need no end.
  if (out == full) return out;
  *out++ = '\0';
  // A character that sorts as two is still not equal to those two: the shorter text comes first.
  if (expands_) *out++ = static_cast<char>(length);
  return out;
}

std::string_view Collation::Fingerprint() const { return AsText(codes_.data(), sizeof codes_); }

}  // namespace keldb
