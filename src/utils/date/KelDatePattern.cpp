#include "utils/date/KelDatePattern.h"

#include <algorithm>

#include "utils/text/Strings.h"

namespace keldb::kelDate {
namespace {

struct KelDateWin32Token {
  std::string_view pattern;
  std::string_view mask;
  DatePart part;
};

// The first match wins, so longer runs of a letter come before shorter ones.
constexpr KelDateWin32Token kTokens[] = {
    {"yyyy", "%Y", kPartYear}, {"MMMM", "%B", kPartMonth}, {"MMM", "%b", kPartMonth}, {"dddd", "%A", kPartDay},
    {"ddd", "%a", kPartDay},   {"yy", "%y", kPartYear},    {"MM", "%m", kPartMonth},  {"dd", "%d", kPartDay},
    {"HH", "%H", kPartHour},   {"hh", "%I", kPartHour},    {"mm", "%M", kPartMinute}, {"ss", "%S", kPartSecond},
    {"tt", "%p", kPartAmPm},   {"M", "%#m", kPartMonth},   {"d", "%#d", kPartDay},    {"H", "%#H", kPartHour},
    {"h", "%#I", kPartHour},   {"m", "%#M", kPartMinute},  {"s", "%#S", kPartSecond}, {"t", "%#p", kPartAmPm},
};

template <class Rows, class Column>
std::string Translate(const Rows& rows, Column from, Column to, std::string_view text) {
  std::string translated;
  while (!text.empty()) {
    const auto row = std::ranges::find_if(
        rows, [text](std::string_view token) { return !token.empty() && text.starts_with(token); }, from);
    const bool found = row != std::ranges::end(rows);
    translated += found ? (*row).*to : text.substr(0, 1);
    text.remove_prefix(found ? ((*row).*from).size() : 1);
  }
  return translated;
}

}  // namespace

std::string KelDateWinPatternToMask(std::string_view pattern) {
  return Translate(kTokens, &KelDateWin32Token::pattern, &KelDateWin32Token::mask, pattern);
}

std::string KelDateMaskToWinPattern(std::string_view mask) {
  return Translate(kTokens, &KelDateWin32Token::mask, &KelDateWin32Token::pattern, mask);
}

std::string KelDateWin32ConvertPattern(Notation wanted, std::string_view pattern) {
  return wanted == Notation::kMask ? KelDateWinPatternToMask(pattern) : std::string(pattern);
}

std::string KelDateReplaceTokenPairs(std::span<const std::pair<std::string_view, std::string_view>> pairs,
                                     std::string_view text) {
  using Pair = std::pair<std::string_view, std::string_view>;
  return Translate(pairs, &Pair::first, &Pair::second, text);
}

std::string KelDateRestrictPattern(uint16_t parts, std::string_view pattern, Notation notation, bool keepTrailing) {
  std::string kept;
  std::string_view literal;  // What followed the latest kept token, up to the next token of any part.
  bool literalIsOpen = false;
  while (!pattern.empty()) {
    bool wanted = false;
    for (const KelDateWin32Token& row : kTokens) {
      const std::string_view token = notation == Notation::kMask ? row.mask : row.pattern;
      if (!pattern.starts_with(token)) continue;
      if (literalIsOpen) literal.remove_suffix(pattern.size());
      pattern.remove_prefix(token.size());
      literalIsOpen = wanted = (parts & row.part) != 0;
      if (wanted) {
        kept.append(literal).append(token);
        literal = pattern;
        break;
      }
    }
    if (!wanted && !pattern.empty()) pattern.remove_prefix(1);
  }
  if (keepTrailing) kept += literal;
  return TrimChar(kept, ' ');
}

}  // namespace keldb::kelDate
