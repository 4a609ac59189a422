/*
 * Reads a date from text by a mask, and writes a date or a number by one. ParseDateByMask walks
 * value and mask in step, one character each, and validates the parts before it builds the date.
 * FormatToChar first rejects anything but a plain decimal number, then lets the value's shape and
 * the mask together choose the date or the number path. On the number path the whole mask becomes
 * output positions before a digit is placed, since alignment and overflow depend on the total
 * width. The two directions spell their masks differently: a minute is "m" when parsing and "MI"
 * when writing.
 */
#include "sql/exec/Masks.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>
#include <vector>

#include "sql/exec/SqlError.h"
#include "utils/text/Calculator.h"
#include "utils/text/Format.h"
#include "utils/text/Numbers.h"

namespace keldb {
namespace {

constexpr size_t kMaxDecimals = 9;  // All that a Calculator keeps.
// The first match wins, so "YYYY" must stand before "YY"; otherwise the mask "YYYY" would write
// 2024 as "2424".
constexpr auto kDateElements = std::to_array<std::string_view>({"YYYY", "YY", "MM", "DD", "HH", "MI", "SS"});

// Takes the text in double quotes off the front of the mask.
std::string_view TakeQuoted(std::string_view& mask, Cursor call) {
  // The search starts behind the opening quote, which the caller has already seen at the front.
  // There is no escape: the next quote closes the text.
  const size_t close = mask.find('"', 1);
  if (close == kNpos) ThrowRowColumnError(kBadSqlStatement, "Bad format string in to_char!", call);
  const std::string_view quoted = mask.substr(1, close - 1);
  mask.remove_prefix(close + 1);
  return quoted;
}

bool IsDate(std::string_view value, std::string_view mask) {
  // Six digits are a time, eight a date and fourteen both. The length alone does not decide:
  // 20240131 is a date under "DD.MM.YYYY" but a number under "99999999".
  const bool hasDateLength = value.empty() || value.size() == 6 || value.size() == 8 || value.size() == 14;
  return (hasDateLength || value == "0") && value.find('.') == kNpos &&
         std::ranges::any_of(kDateElements, [mask](std::string_view element) { return mask.find(element) != kNpos; });
}

std::string DateElement(const kelDate::KelDateTime& moment, std::string_view element) {
  if (element == "YYYY") return IntToString(moment.GetYear());
  if (element == "YY") return FormatStr("%02i", moment.GetYear() % 100);
  if (element == "MM") return FormatStr("%02i", moment.GetMonth());
  if (element == "DD") return FormatStr("%02i", moment.GetDay());
  if (element == "HH") return FormatStr("%02i", moment.GetHour());
  // Whatever is not matched above ends here, so a new entry in kDateElements needs its own branch,
  // or it would be written as the seconds.
  return FormatStr("%02i", element == "MI" ? moment.GetMinute() : moment.GetSecond());
}

std::string FormatDate(std::string value, std::string_view mask, Cursor call) {
  // Both steps lead to fourteen digits, date before time: "123456" becomes "19000101123456", and
  // "20240131" becomes "20240131000000".
  if (value.size() == 6) value.insert(0, "19000101");
  if (value.size() == 8) value += "000000";
  kelDate::KelDateTime moment;
  moment.SetNumberStored(StrToDoubleSep(value, "."), /*local=*/false, /*throwOnError=*/true);

  std::string text;
  while (!mask.empty()) {
    const auto element = std::ranges::find_if(kDateElements, [mask](auto each) { return mask.starts_with(each); });
    if (mask.front() == '"') {
      text += TakeQuoted(mask, call);
    } else if (element != kDateElements.end()) {
      text += DateElement(moment, *element);
      mask.remove_prefix(element->size());
    } else {
      text += mask.front();
      mask.remove_prefix(1);
    }
  }
  return text;
}

// A number mask as a row of output positions.
class NumberMask {
 public:
  NumberMask(std::string_view mask, Cursor call) {
    while (!mask.empty()) {
      if (mask.front() == '"') {
        for (const char c : TakeQuoted(mask, call)) Add(Slot::kLiteral, c);
        continue;
      }
      AddElement(mask.front(), call);
      mask.remove_prefix(1);
    }
  }

  size_t decimals() const { return decimals_; }

  // `whole` has no leading zero, and `fraction` has at least decimals() digits.
  std::string Fill(bool negative, std::string whole, std::string_view fraction) const {
    // A lone zero gives way where it has no position or where the minus sign needs the only one:
    // 0.5 under ".99" gives ".50", and -0.5 under "9.99" gives "-.50".
    if (whole == "0" && (wholeDigits_ == 0 || (negative && !hasSign_ && wholeDigits_ == 1))) whole.clear();
    const size_t signWidth = negative && !hasSign_ ? 1 : 0;
    // Without an "S" the minus sign takes up a digit position, so -123 overflows "999" just as
    // 1234 does. Every digit then shows as "#", while the point stays.
    const bool overflow = whole.size() + signWidth > wholeDigits_;
    const std::string digits =
        overflow ? std::string(wholeDigits_ + decimals_, '#') : Align(whole, signWidth).append(fraction);

    std::string text = pattern_;
    size_t next = 0;
    for (size_t at = 0; at < text.size(); ++at) {
      if (slots_[at] == Slot::kDigit) text[at] = digits[next++];
      if (slots_[at] == Slot::kSign) text[at] = negative ? '-' : '+';
      // A group comma appears only behind a written digit: "9,999" gives "1,234" for 1234, but
      // three blanks and "12" for 12.
      if (slots_[at] == Slot::kGroup && (next == 0 || digits[next - 1] == ' ' || digits[next - 1] == '-'))
        text[at] = ' ';
    }
    return text;
  }

 private:
  enum class Slot { kLiteral, kDigit, kSign, kGroup };

  void Add(Slot slot, char shown) {
    slots_.push_back(slot);
    pattern_ += shown;
  }

  void AddElement(char c, Cursor call) {
    if (c == '9' || c == '0' || c == 'L') {
      // Remembers the index of the leftmost "0" among the whole digits, which is 2 for "990.00".
      // Zeros behind the point need no note, since the fraction is always written in full.
      if (c == '0' && !hasPoint_) firstZero_ = std::min(firstZero_, wholeDigits_);
      ++(hasPoint_ ? decimals_ : wholeDigits_);
      Add(Slot::kDigit, c);
    } else if (c == '.' || c == 'D') {
      if (std::exchange(hasPoint_, true)) ThrowRowColumnError(kBadSqlStatement, "Multiple decimal point!", call);
      Add(Slot::kLiteral, '.');
    } else if (c == ',' || c == 'G') {
      Add(Slot::kGroup, ',');
    } else {
      hasSign_ = hasSign_ || c == 'S';
      Add(c == 'S' ? Slot::kSign : Slot::kLiteral, c);
    }
  }

  // Right-aligns the digits: zeros from the mask's first "0" on, blanks before it, and a minus sign in between.
  std::string Align(const std::string& whole, size_t signWidth) const {
    // Cannot wrap below zero, because Fill calls this only when digits and sign fit. The sign
    // takes its place from the blanks first: under "990" -5 becomes " -5", and under "0999" it
    // becomes "-005".
    const size_t padding = wholeDigits_ - whole.size() - signWidth;
    const size_t blanks = std::min(padding, firstZero_ - std::min(firstZero_, signWidth));
    return std::string(blanks, ' ').append(signWidth, '-').append(padding - blanks, '0').append(whole);
  }

  std::vector<Slot> slots_;
  std::string pattern_;
  size_t wholeDigits_ = 0;
  size_t decimals_ = 0;
  size_t firstZero_ = kNpos;
  bool hasPoint_ = false;
  bool hasSign_ = false;
};

std::string FormatNumber(std::string_view value, std::string_view maskText, Cursor call) {
  const NumberMask mask(maskText, call);
  const bool negative = value.starts_with('-');
  const auto decimals = static_cast<int16_t>(std::min(mask.decimals(), kMaxDecimals));
  // The "0" in front gives a value such as ".5", or an empty one, a whole part to read.
  const Calculator magnitude("0" + std::string(value.substr(negative ? 1 : 0)), decimals, decimals, '.');
  std::string fraction = decimals == 0 ? "" : FormatStr("%0*i", decimals, magnitude.FractionDigits());
  // Positions beyond kMaxDecimals are filled with zeros, so Fill finds a digit for each of them.
  fraction.resize(mask.decimals(), '0');
  return mask.Fill(negative && !magnitude.IsZero(), Int64ToString(magnitude.IntegerPart()), fraction);
}

}  // namespace

kelDate::KelDateTime ParseDateByMask(std::string_view value, std::string_view mask, Cursor call) {
  if (value.size() != mask.size()) {
    ThrowRowColumnError(kBadFieldOperation,
                        "Cannot convert field value - parameters length is not equal: " + std::string(call->text),
                        call);
  }
  // The order must match the names that `parts` is unpacked into below. Case matters: "M" is the
  // month and "m" the minute. A part whose letter the mask lacks stays 0.
  constexpr std::string_view kLetters = "YMDHmS";
  std::array<int16_t, kLetters.size()> parts{};
  for (size_t at = 0; at < mask.size(); ++at) {
    const size_t part = kLetters.find(mask[at]);
    if (part == kNpos ? value[at] != mask[at] : !IsAsciiDigit(value[at])) {
      const std::string bad = "Bad date time value: " + std::string(value);
      ThrowRowColumnError(kBadFieldOperation,
                          part == kNpos ? FormatStrPrefixed(bad, " - bad character in position %zu", at)
                                        : FormatStrPrefixed(bad, " character in position %zu not a number.", at),
                          call);
    }
    if (part == kNpos) continue;
    // Too many digits stop at a value that no part of a date can have; they must not wrap to one that it can.
    parts[part] =
        static_cast<int16_t>(std::min<int>(parts[part] * 10 + (value[at] - '0'), std::numeric_limits<int16_t>::max()));
  }
  const auto [year, month, day, hour, minute, second] = parts;
  kelDate::KelDateValidateDate(year, month, day, /*throwOnError=*/true);
  kelDate::KelDateValidateTime(hour, minute, second, /*throwOnError=*/true);
  kelDate::KelDateTime moment;
  moment.Set(year, month, day, hour, minute, second);
  return moment;
}

std::string FormatToChar(std::string_view value, std::string_view mask, Cursor call) {
  const std::string_view digits = value.substr(value.starts_with('-') ? 1 : 0);
  if (digits.find_first_not_of("0123456789.") != kNpos || std::ranges::count(digits, '.') > 1) {
    ThrowRowColumnError(kBadSqlStatement, "Unsupported data conversion!", call);
  }
  return IsDate(value, mask) ? FormatDate(std::string(value), mask, call) : FormatNumber(value, mask, call);
}

}  // namespace keldb
