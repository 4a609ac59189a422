#pragma once

// Character classes, wildcards, tabs and hexadecimal dumps. Ranges are as in Strings.h, and a null locale means the
// current one.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Locale.h"
#include "utils/container/KelBuf.h"
#include "utils/text/Strings.h"

namespace keldb {

using platform::CharClass;

// Whether a character belongs to the class in the current locale.
inline bool ClassTest(CharClass wanted, char c) { return platform::CurrentLocale().Is(wanted, c); }

// Whether every character of the range is of the class, or of one of the classes. An empty range answers false in the
// first form and true in the second.
bool IsClass(CharClass wanted, std::string_view text, size_t position = 0, size_t length = kNpos,
             const Locale* locale = nullptr);
bool IsClasses(const std::vector<CharClass>& wanted, std::string_view text, size_t position = 0, size_t length = kNpos,
               const Locale* locale = nullptr);

// The position of the first character that is (`ofClass`) or is not of the class, and the length of the run that it
// starts. When there is none the answer is the end of the range, or kNpos if that is also the end of the text.
size_t FindClass(std::string_view text, CharClass wanted, size_t position = 0, size_t length = kNpos,
                 const Locale* locale = nullptr, bool ofClass = true, size_t* runLength = nullptr);
size_t FindClasses(const std::vector<CharClass>& wanted, std::string_view text, size_t position = 0,
                   size_t length = kNpos, const Locale* locale = nullptr, bool ofClass = true,
                   size_t* runLength = nullptr);

// Appends each run of the class.
void SplitByClass(std::string_view text, std::vector<std::string>& list, CharClass wanted, size_t position = 0,
                  size_t length = kNpos, const Locale* locale = nullptr, bool clearFirst = false);

// Case matters. A literal part that follows `many` is taken at its first occurrence and never tried elsewhere, unless
// it ends both the pattern and the text: "*a?c" does not match "abac".
bool WildcardMatch(std::string_view pattern, std::string_view text, char one, char many);
inline bool MatchFilePattern(std::string_view pattern, std::string_view text) {
  return WildcardMatch(pattern, text, '?', '*');
}
inline bool MatchSqlPattern(std::string_view pattern, std::string_view text) {
  return WildcardMatch(pattern, text, '_', '%');
}

// Replaces each tab by blanks up to the next multiple of `width`. A width of 0 drops the tabs.
std::string ExpandTabsRange(std::string_view text, size_t width, size_t start, size_t end);
std::string ExpandTabs(std::string_view text, size_t width, std::string_view lineSeparator);

// Two upper-case digits for each byte.
std::string BytesToHex(std::span<const uint8_t> bytes);
std::string BytesToHex(std::string_view bytes);

// The same in indented lines of at most `width`. Every byte is followed by the separator or by CR LF.
std::string BytesToHexWrapped(std::span<const uint8_t> bytes, size_t width, std::string_view separator,
                              size_t indentation);

// Read pairs of digits, which white space and `extraSeparators` may part. Anything else raises kInvalidData. A text
// without digits leaves `out` as it is.
void HexToBuf(std::string_view text, KelBuf& out, std::string_view extraSeparators = {});
MallocBuffer HexToBytes(std::string_view text, std::string_view extraSeparators = {});
std::string HexToString(std::string_view text, std::string_view extraSeparators = {});

}  // namespace keldb
