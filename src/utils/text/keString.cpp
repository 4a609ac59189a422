#include "utils/text/keString.h"

#include <algorithm>

#include "utils/container/ScopeGuard.h"
#include "utils/error/KelExcept.h"
#include "utils/text/Format.h"

namespace keldb {
namespace {

using platform::CurrentLocale;

std::string Reversed(std::string_view text) { return {text.rbegin(), text.rend()}; }

// Drops patterns from one end of the text for as long as `fits` finds one there.
template <class Fits, class Drop>
void TrimPatterns(const keString::Patterns& patterns, Fits fits, Drop drop) {
  const auto isPresent = [&](const std::string& pattern) { return !pattern.empty() && fits(pattern); };
  for (auto next = patterns.begin(); (next = std::ranges::find_if(patterns, isPresent)) != patterns.end();) {
    while (fits(*next)) drop(next->size());
  }
}

}  // namespace

const Locale& keString::ExchangeLocale(const Locale& locale) {
  return platform::LocaleOrCurrent(std::exchange(locale_, &locale));
}

keString& keString::operator=(const keString& other) {
  if (this == &other) return *this;
  Set(other.c_str());
  locale_ = other.locale_;
  return *this;
}

keString& keString::Set(std::string_view text) {
  assign(text);
  return *this;
}

keString& keString::operator+=(std::string_view text) {
  append(text);
  return *this;
}

keString& keString::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const ScopeGuard endArgs([&] { va_end(args); });
  return FormatV(format, args);
}

keString& keString::AppendFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const ScopeGuard endArgs([&] { va_end(args); });
  return AppendFormatV(format, args);
}

keString& keString::FormatV(const char* format, va_list args) { return Set(VFormatStr(format, args)); }

keString& keString::AppendFormatV(const char* format, va_list args) { return *this += VFormatStr(format, args); }

keString& keString::MakeUpper(size_t pos, size_t count, bool useLocale) {
  return count == 0 ? *this : Set(ToUpperCopy(*this, pos, count, useLocale ? GetLocale() : CurrentLocale()));
}

keString& keString::MakeLower(size_t pos, size_t count, bool useLocale) {
  return count == 0 ? *this : Set(ToLowerCopy(*this, pos, count, useLocale ? GetLocale() : CurrentLocale()));
}

keString& keString::MakeUpper(iterator first, iterator last, bool useLocale) {
  CheckIterators(first, last);
  ToUpper(first, last, useLocale ? GetLocale() : CurrentLocale());
  return *this;
}

keString& keString::MakeLower(iterator first, iterator last, bool useLocale) {
  CheckIterators(first, last);
  ToLower(first, last, useLocale ? GetLocale() : CurrentLocale());
  return *this;
}

void keString::ToUpper(iterator first, iterator last, const Locale& locale) {
  std::transform(first, last, first, [&](char c) { return locale.ToUpper(c); });
}

void keString::ToLower(iterator first, iterator last, const Locale& locale) {
  std::transform(first, last, first, [&](char c) { return locale.ToLower(c); });
}

std::string& keString::ToUpper(std::string& text, size_t pos, size_t count) {
  return text = ToUpperCopy(text, pos, count);
}

std::string keString::ToUpperCopy(std::string text, size_t pos, size_t count, const Locale& locale) {
  keldb::CheckRange(text, pos, count);
  ToUpper(text.begin() + pos, text.begin() + pos + count, locale);
  return text;
}

std::string keString::ToLowerCopy(std::string text, size_t pos, size_t count, const Locale& locale) {
  keldb::CheckRange(text, pos, count);
  ToLower(text.begin() + pos, text.begin() + pos + count, locale);
  return text;
}

std::string keString::Folded(std::string_view text, bool ignoreCase) const {
  return ignoreCase ? ToUpperLocale(text, GetLocale()) : std::string(text);
}

size_t keString::Find(std::string_view what, size_t pos, bool ignoreCase) const {
  return ignoreCase ? Folded(*this, true).find(Folded(what, true), pos) : find(what, pos);
}

size_t keString::RFind(std::string_view what, size_t pos, bool ignoreCase) const {
  return ignoreCase ? Folded(*this, true).rfind(Folded(what, true), pos) : rfind(what, pos);
}

keString& keString::TrimStrListLeft(const Patterns& patterns) {
  std::string_view rest = *this;
  TrimPatterns(
      patterns, [&](std::string_view pattern) { return rest.starts_with(pattern); },
      [&](size_t count) { rest.remove_prefix(count); });
  return Set(rest);
}

keString& keString::TrimStrListRight(const Patterns& patterns) {
  std::string_view rest = *this;
  TrimPatterns(
      patterns, [&](std::string_view pattern) { return rest.ends_with(pattern); },
      [&](size_t count) { rest.remove_suffix(count); });
  return Set(rest);
}

keString& keString::Replace(std::string_view what, std::string_view with, size_t pos, size_t count, bool ignoreCase) {
  return Set(ReplaceCopy(what, with, pos, count, ignoreCase));
}

keString keString::ReplaceCopy(std::string_view what, std::string_view with, size_t pos, size_t count,
                               bool ignoreCase) const {
  CheckRange(*this, pos, count);
  const std::string_view text = *this;
  const std::string searched = Folded(text.substr(0, pos + count), ignoreCase);
  const std::string wanted = Folded(what, ignoreCase);
  std::string result(text.substr(0, pos));
  for (size_t at; !wanted.empty() && (at = searched.find(wanted, pos)) != npos; pos = at + wanted.size()) {
    result.append(text.substr(pos, at - pos)).append(with);
  }
  result += text.substr(pos);
  return {locale_, std::move(result)};
}

keString& keString::ReplaceReverse(std::string_view what, std::string_view with, size_t pos, size_t count,
                                   bool ignoreCase) {
  return Set(ReplaceReverseCopy(what, with, pos, count, ignoreCase));
}

keString keString::ReplaceReverseCopy(std::string_view what, std::string_view with, size_t pos, size_t count,
                                      bool ignoreCase) const {
  CheckRangeBack(*this, pos, count);
  const keString mirror(locale_, Reversed(*this));
  return {locale_, Reversed(mirror.ReplaceCopy(Reversed(what), Reversed(with), size() - pos, count, ignoreCase))};
}

std::string keString::ReplaceReverse(const std::string& text, std::string_view what, std::string_view with, size_t pos,
                                     size_t count) {
  return keString(text).ReplaceReverseCopy(what, with, pos, count);
}

void keString::RefuseCharacters() { Throw<KelExceptBase>(kNotImplemented); }

std::strong_ordering keString::operator<=>(const keString& other) const {
  if (&GetLocale() != &other.GetLocale()) {
    Throw<KelExceptBaseArg>(kIllegalOperation, "value1.locale: ", GetLocale().name,
                            "  value2.locale: ", other.GetLocale().name);
  }
  return GetLocale().Collate(*this, other) <=> 0;
}

}  // namespace keldb
