#pragma once

#include <compare>
#include <concepts>
#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Locale.h"
#include "utils/text/Numbers.h"
#include "utils/text/Strings.h"

namespace keldb {

// A std::string that may carry a locale, which decides its case mapping and its order. Without one it follows the
// current locale. Ranges and their errors are as in Strings.h, and an operation that fails changes nothing.
//
// An operation changes the string and answers it; its ...Copy form answers a changed copy with the same locale.
class keString : public std::string {
 public:
  keString() = default;
  keString(const std::string& text) : std::string(text) {}                                 // NOLINT: implicit
  keString(const keString& other) : std::string(other.c_str()), locale_(other.locale_) {}  // Up to the first zero byte.
  keString(keString&& other) = default;
  explicit keString(char c) : std::string(1, c) {}
  keString(const Locale* locale, char c) : std::string(1, c), locale_(locale) {}
  keString(const Locale* locale, std::string text) : std::string(std::move(text)), locale_(locale) {}
  keString(const Locale* locale, int32_t value, int radix) : keString(locale, IntToString(value, radix)) {}
  keString(const Locale* locale, uint32_t value, int radix) : keString(locale, ULongToString(value, radix)) {}
  keString(const Locale* locale, double value, int precision)
      : keString(locale, ToStringLocale(value, precision, locale)) {}

  // Null takes the string's own locale away. The other two answer the locale in effect before the call.
  void SetLocale(const Locale* locale) { locale_ = locale; }
  const Locale& GetLocale() const { return platform::LocaleOrCurrent(locale_); }
  const Locale& ExchangeLocale(const Locale& locale);

  // Only another keString brings its locale along, and its text only up to the first zero byte.
  keString& operator=(const keString& other);
  keString& operator=(const std::string& text) { return Set(text); }
  keString& operator=(const char* text) { return Set(text); }
  keString& operator=(char c) { return Set({&c, 1}); }
  keString& operator=(bool flag) { return *this = flag ? '\1' : '\0'; }

  // Numbers are appended in decimal, a double with the current locale's separator.
  keString& operator+=(std::string_view text);
  keString& operator+=(char c) { return *this += std::string_view(&c, 1); }
  keString& operator+=(std::integral auto value) { return *this += std::to_string(value); }
  keString& operator+=(double value) { return *this += ToStringLocale(value); }

  [[gnu::format(printf, 2, 3)]] keString& Format(const char* format, ...);
  [[gnu::format(printf, 2, 3)]] keString& AppendFormat(const char* format, ...);
  [[gnu::format(printf, 2, 0)]] keString& FormatV(const char* format, va_list args);
  [[gnu::format(printf, 2, 0)]] keString& AppendFormatV(const char* format, va_list args);

  // `useLocale` maps by the string's locale rather than the current one. A count of 0 checks nothing.
  keString& MakeUpper(size_t pos, size_t count, bool useLocale);
  keString& MakeLower(size_t pos, size_t count, bool useLocale);
  keString& MakeUpper(iterator first, iterator last, bool useLocale);
  keString& MakeLower(iterator first, iterator last, bool useLocale);
  keString& MakeUpper(bool useLocale) { return MakeUpper(0, npos, useLocale); }
  keString UpperCopy(size_t pos, size_t count, bool useLocale) const {
    return Copy().MakeUpper(pos, count, useLocale).Take();
  }
  keString LowerCopy(size_t pos, size_t count, bool useLocale) const {
    return Copy().MakeLower(pos, count, useLocale).Take();
  }
  keString UpperCopy(bool useLocale) const { return UpperCopy(0, npos, useLocale); }

  // Case mapping of characters and plain strings.
  static void ToUpper(iterator first, iterator last, const Locale& locale = platform::CurrentLocale());
  static void ToLower(iterator first, iterator last, const Locale& locale = platform::CurrentLocale());
  static char ToUpper(char c, const Locale& locale) { return locale.ToUpper(c); }
  static char ToLower(char c, const Locale& locale) { return locale.ToLower(c); }
  static std::string& ToUpper(std::string& text, size_t pos, size_t count);
  static std::string ToUpperCopy(std::string text, size_t pos, size_t count,
                                 const Locale& locale = platform::CurrentLocale());
  static std::string ToLowerCopy(std::string text, size_t pos, size_t count,
                                 const Locale& locale = platform::CurrentLocale());

  size_t Find(std::string_view what, size_t pos = 0, bool ignoreCase = false) const;
  size_t RFind(std::string_view what, size_t pos = npos, bool ignoreCase = false) const;
  size_t FindWord(std::string_view word, size_t pos = 0, size_t count = npos) const {
    return keldb::FindWord(*this, word, pos, count);
  }
  size_t RFindWord(std::string_view word, size_t pos = npos, size_t count = npos) const {
    return keldb::RFindWord(*this, word, pos, count);
  }
  size_t Count(char c) const { return CountChar(*this, c); }
  size_t Count(std::string_view what) const { return CountStr(*this, what); }

  keString& TrimCharLeft(char c) { return Set(keldb::TrimCharLeft(*this, c)); }
  keString& TrimCharRight(char c) { return Set(keldb::TrimCharRight(*this, c)); }
  keString& TrimChar(char c) { return Set(keldb::TrimChar(*this, c)); }
  keString TrimCharLeftCopy(char c) const { return Copy().TrimCharLeft(c).Take(); }
  keString TrimCharRightCopy(char c) const { return Copy().TrimCharRight(c).Take(); }
  keString TrimCharCopy(char c) const { return Copy().TrimChar(c).Take(); }

  keString& TrimAnyLeft(std::string_view set) { return Set(keldb::TrimAnyLeft(*this, set)); }
  keString& TrimAnyRight(std::string_view set) { return Set(keldb::TrimAnyRight(*this, set)); }
  keString& TrimAny(std::string_view set) { return Set(keldb::TrimAny(*this, set)); }
  keString TrimAnyLeftCopy(std::string_view set) const { return Copy().TrimAnyLeft(set).Take(); }
  keString TrimAnyRightCopy(std::string_view set) const { return Copy().TrimAnyRight(set).Take(); }
  keString TrimAnyCopy(std::string_view set) const { return Copy().TrimAny(set).Take(); }

  // The copies of this family alone have no locale.
  keString& TrimStrLeft(std::string_view pattern) { return Set(keldb::TrimStrLeft(*this, pattern)); }
  keString& TrimStrRight(std::string_view pattern) { return Set(keldb::TrimStrRight(*this, pattern)); }
  keString& TrimStr(std::string_view pattern) { return Set(keldb::TrimStr(*this, pattern)); }
  keString TrimStrLeftCopy(std::string_view pattern) const { return keldb::TrimStrLeft(*this, pattern); }
  keString TrimStrRightCopy(std::string_view pattern) const { return keldb::TrimStrRight(*this, pattern); }
  keString TrimStrCopy(std::string_view pattern) const { return keldb::TrimStr(*this, pattern); }

  // Removes every repetition of the first pattern that fits, and starts over, until none fits.
  using Patterns = std::vector<std::string>;
  keString& TrimStrListLeft(const Patterns& patterns);
  keString& TrimStrListRight(const Patterns& patterns);
  keString& TrimStrList(const Patterns& patterns) { return TrimStrListLeft(patterns).TrimStrListRight(patterns); }
  keString TrimStrListLeftCopy(const Patterns& patterns) const { return Copy().TrimStrListLeft(patterns).Take(); }
  keString TrimStrListRightCopy(const Patterns& patterns) const { return Copy().TrimStrListRight(patterns).Take(); }
  keString TrimStrListCopy(const Patterns& patterns) const { return Copy().TrimStrList(patterns).Take(); }

  // Occurrences are taken from left to right in [pos, pos + count) and do not overlap.
  keString& Replace(std::string_view what, std::string_view with, size_t pos = 0, size_t count = npos,
                    bool ignoreCase = false);
  keString ReplaceCopy(std::string_view what, std::string_view with, size_t pos = 0, size_t count = npos,
                       bool ignoreCase = false) const;
  keString& Remove(std::string_view what, size_t pos = 0, size_t count = npos) { return Replace(what, "", pos, count); }
  keString RemoveCopy(std::string_view what, size_t pos = 0, size_t count = npos) const {
    return ReplaceCopy(what, "", pos, count);
  }

  // The same from right to left in [pos - count, pos).
  keString& ReplaceReverse(std::string_view what, std::string_view with, size_t pos = npos, size_t count = npos,
                           bool ignoreCase = false);
  keString ReplaceReverseCopy(std::string_view what, std::string_view with, size_t pos = npos, size_t count = npos,
                              bool ignoreCase = false) const;
  keString& RemoveReverse(std::string_view what, size_t pos = npos, size_t count = npos) {
    return ReplaceReverse(what, "", pos, count);
  }
  keString RemoveReverseCopy(std::string_view what, size_t pos = npos, size_t count = npos) const {
    return ReplaceReverseCopy(what, "", pos, count);
  }
  static std::string ReplaceReverse(const std::string& text, std::string_view what, std::string_view with, size_t pos,
                                    size_t count);

  // Single characters cannot be replaced: these raise kNotImplemented.
  keString& Replace(char, char, size_t, size_t, size_t, bool) { RefuseCharacters(); }
  keString& ReplaceReverse(char, char, size_t, size_t, size_t, bool) { RefuseCharacters(); }
  keString ReplaceCopy(char, char, size_t, size_t, size_t, bool) const { RefuseCharacters(); }
  keString ReplaceReverseCopy(char, char, size_t, size_t, size_t, bool) const { RefuseCharacters(); }

  // By the locale's collation. Strings of different locales are unequal, and ordering them raises kIllegalOperation.
  bool operator==(const keString& other) const { return &GetLocale() == &other.GetLocale() && (*this <=> other) == 0; }
  bool operator==(const std::string& other) const { return (*this <=> other) == 0; }
  bool operator==(const char* other) const { return (*this <=> other) == 0; }
  std::strong_ordering operator<=>(const keString& other) const;
  std::strong_ordering operator<=>(const std::string& other) const { return GetLocale().Collate(*this, other) <=> 0; }
  std::strong_ordering operator<=>(const char* other) const { return GetLocale().Collate(*this, other) <=> 0; }

  static void CheckRange(const keString& text, size_t pos, size_t& count) { keldb::CheckRange(text, pos, count); }
  static void CheckRangeBack(const keString& text, size_t& pos, size_t& count) {
    keldb::CheckRangeBack(text, pos, count);
  }
  void CheckIterators(const_iterator first, const_iterator last) const {
    keldb::CheckIterators(*this, first, last, "");
  }

 private:
  [[noreturn]] static void RefuseCharacters();

  keString& Set(std::string_view text);

  // Unlike the copy constructor, these keep what follows a zero byte.
  keString Copy() const { return {locale_, std::string(*this)}; }
  keString Take() { return std::move(*this); }

  // The text as a search compares it.
  std::string Folded(std::string_view text, bool ignoreCase) const;

  const Locale* locale_ = nullptr;
};

}  // namespace keldb
