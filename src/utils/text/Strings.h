#pragma once

// Case, comparison, searching, trimming, replacing and splitting of texts in code page 1250. Nothing here keeps state.
// A null or omitted locale means the current one.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Ascii.h"
#include "platform/Locale.h"

namespace keldb {

using platform::EqualsNoCase;
using platform::Locale;
using platform::ToUpperAscii;

// As a length: up to the end. As a result: not found.
inline constexpr size_t kNpos = std::string_view::npos;

// These map by the current locale (in "C", only a-z and A-Z) and stop at the first zero byte.
std::string ToUpper(std::string_view text);
std::string ToLower(std::string_view text);
char* StrUpperInPlace(char* text);  // Null stays null.

// These map the whole text.
std::string ToUpperLocale(std::string_view text, const Locale& locale);
std::string ToLowerLocale(std::string_view text, const Locale& locale);

constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Negative, 0 or positive: as strcmp, and by the locale's collation.
int CompareStr(std::string_view a, std::string_view b, bool ignoreCase = false);
int CompareStrLocale(std::string_view a, std::string_view b, const Locale& locale, bool ignoreCase = false);

// Comparisons for names and keywords. They fold only ASCII letters, so their order holds when the locale changes.
int CompareNoCase(std::string_view a, std::string_view b);
inline bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// For containers whose keys are names. Each lets a std::string_view be looked up without a copy.
struct LessNoCase {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return CompareNoCase(a, b) < 0; }
};
struct EqualNoCase {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return EqualsNoCase(a, b); }
};
struct HashNoCase {
  using is_transparent = void;
  size_t operator()(std::string_view text) const;
};
// Where case counts.
struct HashExact : std::hash<std::string_view> {
  using is_transparent = void;
};

// The zero character, an empty pattern and an empty set count 0. Occurrences do not overlap.
size_t CountChar(std::string_view text, char c);
size_t CountStr(std::string_view text, std::string_view pattern);
size_t CountAnyOf(std::string_view text, std::string_view set);

// A function that takes (position, length) works on [position, position + length), and one that takes (end, length)
// on [end - length, end). These two clip such a range to the text, and raise kValueTooLarge for a position or an end
// beyond it. An end of kNpos is the end of the text.
void CheckRange(std::string_view text, size_t position, size_t& length);
void CheckRangeBack(std::string_view text, size_t& end, size_t& length);

// Answers `last`. Raises kValueTooSmall or kValueTooLarge unless [first, last) lies in the text; the exception's
// argument says which end is wrong, with `owner` in front of "begin()" and "end()".
std::string::const_iterator CheckIterators(const std::string& text, std::string::const_iterator first,
                                           std::string::const_iterator last, std::string_view owner = "target.");

// The first or last occurrence that lies wholly in the range.
size_t FindStr(std::string_view text, std::string_view pattern, size_t position = 0, size_t length = kNpos,
               bool ignoreCase = false, const Locale* locale = nullptr);
size_t RFindStr(std::string_view text, std::string_view pattern, size_t end = kNpos, size_t length = kNpos,
                bool ignoreCase = false, const Locale* locale = nullptr);

// The first or last occurrence that starts in the range and has no letter or digit on either side. With `ignoreCase`
// the search sees only the range, whose edges then count as word boundaries.
size_t FindWord(std::string_view text, std::string_view word, size_t position = 0, size_t length = kNpos,
                bool ignoreCase = false, const Locale* locale = nullptr);
size_t RFindWord(std::string_view text, std::string_view word, size_t end = kNpos, size_t length = kNpos,
                 bool ignoreCase = false, const Locale* locale = nullptr);

// The text without a character, the characters of a set, or repetitions of a pattern at its ends.
std::string TrimCharLeft(std::string_view text, char c);
std::string TrimCharRight(std::string_view text, char c);
std::string TrimChar(std::string_view text, char c);
std::string TrimAnyLeft(std::string_view text, std::string_view set);
std::string TrimAnyRight(std::string_view text, std::string_view set);
std::string TrimAny(std::string_view text, std::string_view set);
std::string TrimStrLeft(std::string_view text, std::string_view pattern);
std::string TrimStrRight(std::string_view text, std::string_view pattern);
std::string TrimStr(std::string_view text, std::string_view pattern);

// Replaces the occurrences that lie wholly in the range, from left to right. An empty `from` replaces nothing.
std::string ReplaceStr(std::string_view text, std::string_view from, std::string_view to, size_t position = 0,
                       size_t length = kNpos);
std::string RemoveChars(std::string_view text, std::string_view set, size_t position = 0, size_t length = kNpos);

// Append the pieces between the separators to the list, empty ones included, and answer whether the list holds
// anything. An empty text gives false and no piece; a zero or empty separator leaves the text in one piece.
bool SplitChar(std::string_view text, std::vector<std::string>& list, char separator, bool upper = false);
bool SplitString(std::string_view text, std::vector<std::string>& list, std::string_view separator, bool upper = false);

// The same, with pieces longer than `width` broken into lines, at a blank when one is near. Width 0 breaks nothing.
bool SplitCharWrap(std::string_view text, std::vector<std::string>& list, char separator, bool upper, size_t width);
bool SplitStringWrap(std::string_view text, std::vector<std::string>& list, std::string_view separator, bool upper,
                     size_t width);

inline bool Split(std::string_view text, std::vector<std::string>& list, char separator, bool upper = false,
                  size_t width = 0) {
  return SplitCharWrap(text, list, separator, upper, width);
}
inline bool Split(std::string_view text, std::vector<std::string>& list, std::string_view separator, bool upper = false,
                  size_t width = 0) {
  return SplitStringWrap(text, list, separator, upper, width);
}

}  // namespace keldb
