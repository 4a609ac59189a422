#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

// Locales describe their forms by patterns of letter runs ("dddd, MMMM dd, yyyy"); the formatter takes masks
// ("%A, %B %d, %Y"). These functions translate between the two and cut either down to some of its parts.
namespace keldb::kelDate {

enum DatePart : uint16_t {
  kPartYear = 1,
  kPartMonth = 2,
  kPartDay = 4,
  kPartHour = 8,
  kPartMinute = 16,
  kPartSecond = 32,
  kPartAmPm = 64,
  kDateParts = kPartYear | kPartMonth | kPartDay,
  kTimeParts = kPartHour | kPartMinute | kPartSecond | kPartAmPm,
};

enum class Notation { kPattern = 0, kMask = 1 };

// Quotes mean nothing here: a letter inside them is translated like any other.
std::string KelDateWinPatternToMask(std::string_view pattern);
std::string KelDateMaskToWinPattern(std::string_view mask);

// The pattern in the wanted notation.
std::string KelDateWin32ConvertPattern(Notation wanted, std::string_view pattern);

// At each position the first pair whose first text stands there is replaced by its second.
std::string KelDateReplaceTokenPairs(std::span<const std::pair<std::string_view, std::string_view>> pairs,
                                     std::string_view text);

// Keeps the tokens of the given DatePart bits, each with the literal text that followed it. After the last token that
// text stays only with `keepTrailing`.
std::string KelDateRestrictPattern(uint16_t parts, std::string_view pattern, Notation notation, bool keepTrailing);

}  // namespace keldb::kelDate
