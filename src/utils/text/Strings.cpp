#include "utils/text/Strings.h"

#include <algorithm>
#include <cstdint>

#include "utils/error/KelExcept.h"

namespace keldb {
namespace {

using platform::CharClass;
using platform::CurrentLocale;
using platform::LocaleOrCurrent;

std::string_view UpToZero(std::string_view text) { return text.substr(0, text.find('\0')); }

[[noreturn]] void ThrowBeyondText(std::string_view text, size_t position) {
  throw KelExceptBaseArg(kValueTooLarge, StrVector(text, "\r\npos, size: ", static_cast<int32_t>(position),
                                                   static_cast<int32_t>(text.size())));
}

bool IsWholeWord(std::string_view text, size_t start, size_t length) {
  const auto isWordCharacter = [&](size_t at) {
    return at < text.size() && CurrentLocale().Is(CharClass::kAlnum, text[at]);
  };
  return (start == 0 || !isWordCharacter(start - 1)) && !isWordCharacter(start + length);
}

// Runs `search` over a range of the text, upper-cased when asked, and answers the position within the whole text.
template <class Search>
size_t SearchRange(std::string_view text, std::string_view pattern, size_t start, size_t length, bool ignoreCase,
                   const Locale* locale, Search search) {
  const std::string_view range = text.substr(start, length);
  const Locale& cases = LocaleOrCurrent(locale);
  const size_t found =
      ignoreCase ? search(ToUpperLocale(range, cases), ToUpperLocale(pattern, cases)) : search(range, pattern);
  return found == kNpos ? kNpos : start + found;
}

template <class Take>
void ForEachPiece(std::string_view text, std::string_view separator, Take take) {
  for (size_t at; !separator.empty() && (at = text.find(separator)) != kNpos;
       text.remove_prefix(at + separator.size())) {
    take(text.substr(0, at));
  }
  take(text);
}

struct Wrapping {
  size_t width;
  size_t tolerance;                  // How far before the width a blank may lie and still end the line.
  size_t (*skip)(std::string_view);  // How much of the rest to drop at a break.
};

bool SplitAndWrap(std::string_view text, std::vector<std::string>& list, std::string_view separator, bool upper,
                  const Wrapping& wrap) {
  if (text.empty()) return false;
  const auto add = [&](std::string_view line) { list.push_back(upper ? ToUpper(line) : std::string(line)); };
  ForEachPiece(text, separator, [&](std::string_view piece) {
    while (wrap.width != 0 && piece.size() > wrap.width) {
      const size_t blank = piece.rfind(' ', wrap.width);
      const size_t end = blank != kNpos && blank + wrap.tolerance >= wrap.width ? blank : wrap.width;
      add(piece.substr(0, end));
      piece.remove_prefix(end);
      piece.remove_prefix(wrap.skip(piece));
    }
    add(piece);
  });
  return true;
}

}  // namespace

std::string ToUpper(std::string_view text) {
  const std::string_view head = UpToZero(text);
  std::string result = ToUpperLocale(head, CurrentLocale());
  result += text.substr(head.size());
  return result;
}

std::string ToLower(std::string_view text) {
  const std::string_view head = UpToZero(text);
  std::string result = ToLowerLocale(head, CurrentLocale());
  result += text.substr(head.size());
  return result;
}

char* StrUpperInPlace(char* text) {
  const Locale& locale = CurrentLocale();
  for (char* c = text; c != nullptr && *c != '\0'; ++c) *c = locale.ToUpper(*c);
  return text;
}

std::string ToUpperLocale(std::string_view text, const Locale& locale) {
  std::string result(text);
  for (char& c : result) c = locale.ToUpper(c);
  return result;
}

std::string ToLowerLocale(std::string_view text, const Locale& locale) {
  std::string result(text);
  for (char& c : result) c = locale.ToLower(c);
  return result;
}

int CompareStr(std::string_view a, std::string_view b, bool ignoreCase) {
  if (a.empty() || b.empty()) return b.empty() - a.empty();
  if (ignoreCase) return CompareStr(ToUpper(a), ToUpper(b));
  return std::clamp(UpToZero(a).compare(UpToZero(b)), -1, 1);
}

int CompareStrLocale(std::string_view a, std::string_view b, const Locale& locale, bool ignoreCase) {
  return ignoreCase ? locale.Collate(ToUpperLocale(a, locale), ToUpperLocale(b, locale)) : locale.Collate(a, b);
}

int CompareNoCase(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const int order = static_cast<uint8_t>(ToUpperAscii(a[i])) - static_cast<uint8_t>(ToUpperAscii(b[i]));
    if (order != 0) return order;
  }
  return (a.size() > common) - (b.size() > common);
}

size_t HashNoCase::operator()(std::string_view text) const {
  // FNV-1a.
  uint64_t hash = 0xCBF29CE484222325;
  for (const char c : text) hash = (hash ^ static_cast<uint8_t>(ToUpperAscii(c))) * 0x100000001B3;
  return hash;
}

size_t CountChar(std::string_view text, char c) { return c == '\0' ? 0 : std::ranges::count(text, c); }

size_t CountStr(std::string_view text, std::string_view pattern) {
  size_t pieces = 0;
  ForEachPiece(text, pattern, [&](std::string_view) { ++pieces; });
  return pieces - 1;
}

size_t CountAnyOf(std::string_view text, std::string_view set) {
  return std::ranges::count_if(text, [&](char c) { return set.find(c) != kNpos; });
}

void CheckRange(std::string_view text, size_t position, size_t& length) {
  if (position > text.size()) ThrowBeyondText(text, position);
  length = std::min(length, text.size() - position);
}

void CheckRangeBack(std::string_view text, size_t& end, size_t& length) {
  if (end == kNpos) end = text.size();
  if (end > text.size()) ThrowBeyondText(text, end);
  length = std::min(length, end);
}

std::string::const_iterator CheckIterators(const std::string& text, std::string::const_iterator first,
                                           std::string::const_iterator last, std::string_view owner) {
  const auto refuse = [&](ResultCode code, const char* left, const char* right) {
    throw KelExceptBaseArg(code, StrVector(left + std::string(owner) + right));
  };
  if (first < text.begin()) refuse(kValueTooSmall, "startIt < ", "begin()");
  if (first > text.end()) refuse(kValueTooLarge, "startIt > ", "end()");
  if (last > text.end()) refuse(kValueTooLarge, "endIt > ", "end()");
  if (last < first) throw KelExceptBaseArg(kValueTooLarge, StrVector("endIt < startIt"));
  return last;
}

size_t FindStr(std::string_view text, std::string_view pattern, size_t position, size_t length, bool ignoreCase,
               const Locale* locale) {
  CheckRange(text, position, length);
  return SearchRange(text, pattern, position, length, ignoreCase, locale,
                     [](std::string_view range, std::string_view wanted) { return range.find(wanted); });
}

size_t RFindStr(std::string_view text, std::string_view pattern, size_t end, size_t length, bool ignoreCase,
                const Locale* locale) {
  CheckRangeBack(text, end, length);
  return SearchRange(text, pattern, end - length, length, ignoreCase, locale,
                     [](std::string_view range, std::string_view wanted) { return range.rfind(wanted); });
}

size_t FindWord(std::string_view text, std::string_view word, size_t position, size_t length, bool ignoreCase,
                const Locale* locale) {
  if (word.empty()) return kNpos;
  CheckRange(text, position, length);
  if (ignoreCase) {
    return SearchRange(text, word, position, length, true, locale,
                       [](std::string_view range, std::string_view wanted) { return FindWord(range, wanted); });
  }
  for (size_t at = text.find(word, position); at < position + length; at = text.find(word, at + word.size())) {
    if (IsWholeWord(text, at, word.size())) return at;
  }
  return kNpos;
}

size_t RFindWord(std::string_view text, std::string_view word, size_t end, size_t length, bool ignoreCase,
                 const Locale* locale) {
  if (word.empty()) return kNpos;
  CheckRangeBack(text, end, length);
  if (ignoreCase) {
    return SearchRange(text, word, end - length, length, true, locale,
                       [](std::string_view range, std::string_view wanted) { return RFindWord(range, wanted); });
  }
  for (size_t at = text.rfind(word, end); at != kNpos && at >= end - length; at = text.substr(0, at).rfind(word)) {
    if (IsWholeWord(text, at, word.size())) return at;
  }
  return kNpos;
}

std::string TrimCharLeft(std::string_view text, char c) { return TrimAnyLeft(text, {&c, 1}); }

std::string TrimCharRight(std::string_view text, char c) { return TrimAnyRight(text, {&c, 1}); }

std::string TrimChar(std::string_view text, char c) { return TrimAny(text, {&c, 1}); }

std::string TrimAnyLeft(std::string_view text, std::string_view set) {
  return std::string(text.substr(std::min(text.find_first_not_of(set), text.size())));
}

std::string TrimAnyRight(std::string_view text, std::string_view set) {
  // When nothing is to stay, kNpos + 1 is 0.
  return std::string(text.substr(0, text.find_last_not_of(set) + 1));
}

std::string TrimAny(std::string_view text, std::string_view set) { return TrimAnyRight(TrimAnyLeft(text, set), set); }

std::string TrimStrLeft(std::string_view text, std::string_view pattern) {
  while (!pattern.empty() && text.starts_with(pattern)) text.remove_prefix(pattern.size());
  return std::string(text);
}

std::string TrimStrRight(std::string_view text, std::string_view pattern) {
  while (!pattern.empty() && text.ends_with(pattern)) text.remove_suffix(pattern.size());
  return std::string(text);
}

std::string TrimStr(std::string_view text, std::string_view pattern) {
  return TrimStrRight(TrimStrLeft(text, pattern), pattern);
}

std::string ReplaceStr(std::string_view text, std::string_view from, std::string_view to, size_t position,
                       size_t length) {
  if (from == to) return std::string(text);
  CheckRange(text, position, length);
  std::string result(text.substr(0, position));
  std::string_view between;
  ForEachPiece(text.substr(position, length), from, [&](std::string_view piece) {
    result.append(between).append(piece);
    between = to;
  });
  result += text.substr(position + length);
  return result;
}

std::string RemoveChars(std::string_view text, std::string_view set, size_t position, size_t length) {
  if (set.empty()) return std::string(text);
  CheckRange(text, position, length);
  std::string result(text.substr(0, position));
  for (const char c : text.substr(position, length)) {
    if (set.find(c) == kNpos) result += c;
  }
  result += text.substr(position + length);
  return result;
}

bool SplitChar(std::string_view text, std::vector<std::string>& list, char separator, bool upper) {
  return SplitCharWrap(text, list, separator, upper, 0);
}

bool SplitString(std::string_view text, std::vector<std::string>& list, std::string_view separator, bool upper) {
  return SplitStringWrap(text, list, separator, upper, 0);
}

bool SplitCharWrap(std::string_view text, std::vector<std::string>& list, char separator, bool upper, size_t width) {
  const auto oneSpace = [](std::string_view rest) -> size_t { return IsAsciiSpace(rest.front()) ? 1 : 0; };
  return SplitAndWrap(text, list, UpToZero({&separator, 1}), upper, {width, width / 5, oneSpace});
}

bool SplitStringWrap(std::string_view text, std::vector<std::string>& list, std::string_view separator, bool upper,
                     size_t width) {
  const auto allBlanks = [](std::string_view rest) { return std::min(rest.find_first_not_of(" \t"), rest.size()); };
  return SplitAndWrap(text, list, separator, upper, {width, (width * 3 + 5) / 10, allBlanks});
}

}  // namespace keldb
