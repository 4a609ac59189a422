#include "utils/text/TextTools.h"

#include <algorithm>
#include <charconv>

#include "utils/container/Bytes.h"
#include "utils/error/KelExcept.h"

namespace keldb {
namespace {

CharClass UnionOf(const std::vector<CharClass>& classes) {
  uint16_t bits = 0;
  for (const CharClass each : classes) bits |= static_cast<uint16_t>(each);
  return static_cast<CharClass>(bits);
}

// The first position in [start, end) whose character is (`ofClass`) or is not of the class; `end` when there is none.
size_t Scan(std::string_view text, size_t start, size_t end, CharClass wanted, const Locale* locale, bool ofClass) {
  const Locale& classes = platform::LocaleOrCurrent(locale);
  while (start < end && classes.Is(wanted, text[start]) != ofClass) ++start;
  return start;
}

void AppendHex(std::string& text, uint8_t byte) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  text += kDigits[byte >> 4];
  text += kDigits[byte & 0xF];
}

}  // namespace

bool IsClass(CharClass wanted, std::string_view text, size_t position, size_t length, const Locale* locale) {
  CheckRange(text, position, length);
  return length != 0 && Scan(text, position, position + length, wanted, locale, false) == position + length;
}

bool IsClasses(const std::vector<CharClass>& wanted, std::string_view text, size_t position, size_t length,
               const Locale* locale) {
  CheckRange(text, position, length);
  return length == 0 || IsClass(UnionOf(wanted), text, position, length, locale);
}

size_t FindClass(std::string_view text, CharClass wanted, size_t position, size_t length, const Locale* locale,
                 bool ofClass, size_t* runLength) {
  CheckRange(text, position, length);
  const size_t end = position + length;
  const size_t stop = Scan(text, position, end, wanted, locale, ofClass);
  if (runLength != nullptr) *runLength = Scan(text, stop, end, wanted, locale, !ofClass) - stop;
  return stop == text.size() ? kNpos : stop;
}

size_t FindClasses(const std::vector<CharClass>& wanted, std::string_view text, size_t position, size_t length,
                   const Locale* locale, bool ofClass, size_t* runLength) {
  return FindClass(text, UnionOf(wanted), position, length, locale, ofClass, runLength);
}

void SplitByClass(std::string_view text, std::vector<std::string>& list, CharClass wanted, size_t position,
                  size_t length, const Locale* locale, bool clearFirst) {
  CheckRange(text, position, length);
  if (clearFirst) list.clear();
  const size_t end = position + length;
  while ((position = Scan(text, position, end, wanted, locale, true)) < end) {
    list.emplace_back(text.substr(position, Scan(text, position, end, wanted, locale, false) - position));
    position += list.back().size();
  }
}

bool WildcardMatch(std::string_view pattern, std::string_view text, char one, char many) {
  const auto isWildcard = [&](char c) { return c == one || c == many; };
  bool floating = false;  // The next literal part may start anywhere.
  while (!pattern.empty() && !text.empty()) {
    for (; !pattern.empty() && isWildcard(pattern.front()); pattern.remove_prefix(1)) {
      if (pattern.front() != one) {
        floating = true;
      } else if (text.empty()) {
        return false;
      } else {
        text.remove_prefix(1);
      }
    }
    if (pattern.empty()) break;

    const std::string_view literal(pattern.begin(), std::ranges::find_if(pattern, isWildcard));
    pattern.remove_prefix(literal.size());
    if (floating && pattern.empty() && text.ends_with(literal)) return true;
    const size_t at = floating ? text.find(literal) : text.starts_with(literal) ? 0 : kNpos;
    if (at == kNpos) return false;
    text.remove_prefix(at + literal.size());
    floating = false;
  }
  return text.empty() ? pattern.find_first_not_of(many) == kNpos : floating;
}

std::string ExpandTabsRange(std::string_view text, size_t width, size_t start, size_t end) {
  size_t length = end - std::min(start, end);
  CheckRange(text, start, length);
  std::string result;
  for (const char c : text.substr(start, length)) {
    if (c != '\t') {
      result += c;
    } else if (width != 0) {
      result.append(width - result.size() % width, ' ');
    }
  }
  return result;
}

std::string ExpandTabs(std::string_view text, size_t width, std::string_view lineSeparator) {
  std::vector<std::string> lines;
  SplitString(text, lines, lineSeparator);
  std::string result;
  for (const std::string& line : lines) {
    if (&line != &lines.front()) result += lineSeparator;
    result += ExpandTabsRange(line, width, 0, line.size());
  }
  return result;
}

std::string BytesToHex(std::span<const uint8_t> bytes) {
  std::string text;
  text.reserve(2 * bytes.size());
  for (const uint8_t byte : bytes) AppendHex(text, byte);
  return text;
}

std::string BytesToHex(std::string_view bytes) { return BytesToHex(AsBytes(bytes)); }

std::string BytesToHexWrapped(std::span<const uint8_t> bytes, size_t width, std::string_view separator,
                              size_t indentation) {
  std::string text(indentation, ' ');
  size_t lineStart = 0;
  for (const uint8_t byte : bytes) {
    AppendHex(text, byte);
    if (text.size() - lineStart + separator.size() + 2 <= width) {
      text += separator;
      continue;
    }
    text += "\r\n";
    lineStart = text.size();
    text.append(indentation, ' ');
  }
  return text;
}

std::string HexToString(std::string_view text, std::string_view extraSeparators) {
  const std::string separators = std::string(extraSeparators) + "\r\n \t";
  std::string bytes;
  for (size_t at = 0; (at = text.find_first_not_of(separators, at)) != kNpos; at += 2) {
    const std::string_view pair = text.substr(at, 2);
    uint8_t byte = 0;
    const char* end = std::from_chars(pair.data(), pair.data() + pair.size(), byte, 16).ptr;
    if (end - pair.data() != 2 || separators.find(pair[1]) != kNpos) Throw<KelExceptBase>(kInvalidData);
    bytes += static_cast<char>(byte);
  }
  return bytes;
}

void HexToBuf(std::string_view text, KelBuf& out, std::string_view extraSeparators) {
  const std::string bytes = HexToString(text, extraSeparators);
  if (!bytes.empty()) out.Assign(bytes.data(), bytes.size());
}

MallocBuffer HexToBytes(std::string_view text, std::string_view extraSeparators) {
  return MallocBuffer::Copy(AsBytes(HexToString(text, extraSeparators)));
}

}  // namespace keldb
