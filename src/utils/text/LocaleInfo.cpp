#include "utils/text/LocaleInfo.h"

#include <algorithm>
#include <optional>
#include <span>

#include "platform/SystemError.h"
#include "utils/error/KelExcept.h"
#include "utils/text/Numbers.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

std::optional<std::string> CalendarName(const Locale& locale, LocaleItem item) {
  const std::pair<LocaleItem, std::span<const std::string>> lists[] = {
      {LocaleItem::kFirstDayName, locale.dayNames},
      {LocaleItem::kFirstShortDayName, locale.shortDayNames},
      {LocaleItem::kFirstMonthName, locale.monthNames},
      {LocaleItem::kFirstShortMonthName, locale.shortMonthNames},
  };
  for (const auto& [first, names] : lists) {
    const uint32_t index = static_cast<uint32_t>(item) - static_cast<uint32_t>(first);
    if (index < names.size()) return names[index];
  }
  return std::nullopt;
}

std::optional<std::string> ItemText(const Locale& locale, LocaleItem item) {
  using enum LocaleItem;
  switch (item) {
    case kAbbreviatedLanguage:
      return locale.abbreviation;
    case kIsoLanguage:
      return locale.isoName;
    case kLanguage:
      return locale.language;
    case kCountry:
      return locale.country;
    case kDecimalSeparator:
    case kMonetaryDecimalSeparator:
      return std::string(1, locale.decimalSeparator);
    case kThousandsSeparator:
    case kMonetaryThousandsSeparator:
      return std::string(1, locale.thousandsSeparator);
    case kGrouping:
    case kMonetaryGrouping:
      return locale.grouping;
    case kPositiveSign:
      return locale.positiveSign;
    case kNegativeSign:
      return locale.negativeSign;
    case kDateSeparator:
      return locale.dateSeparator;
    case kTimeSeparator:
      return locale.timeSeparator;
    case kShortDatePattern:
      return locale.shortDatePattern;
    case kLongDatePattern:
      return locale.longDatePattern;
    case kYearMonthPattern:
      return locale.yearMonthPattern;
    case kTimePattern:
      return locale.timePattern;
    case kAmDesignator:
      return locale.amDesignator;
    case kPmDesignator:
      return locale.pmDesignator;
    case kUses24HourClock:
      return locale.uses24HourClock ? "1" : "0";
    case kFirstDayOfWeek:
      return IntToString(locale.firstDayOfWeek);
    default:
      return CalendarName(locale, item);
  }
}

uint32_t Failure(CodeAt error, bool throwOnError) {
  if (throwOnError) Throw<KelExceptSys>(error);
  return error.code;
}

NumberFormatInfo NumberFormatOf(const Locale& locale) {
  const NumberFormatInfo::Punctuation punctuation = {locale.decimalSeparator, locale.thousandsSeparator,
                                                     locale.grouping};
  return {punctuation, punctuation, "true", "false", locale.positiveSign, locale.negativeSign};
}

}  // namespace

Lcid GetLcidByName(const char* name) {
  if (name == nullptr) return platform::kUserDefaultLcid;
  const std::string_view text = name;
  const auto [first, last] = platform::MatchLocales(text);
  const bool isShortName = text.size() == 2 || text.size() == 3;
  return last != nullptr && (isShortName || first == last) ? last->id : 0;
}

uint32_t GetLocaleInfoStr(Lcid id, LocaleItem item, std::string& out, bool throwOnError) {
  const Locale* locale = platform::FindLocaleById(id);
  if (locale == nullptr) return Failure(platform::kInvalidParameter, throwOnError);
  const auto text = ItemText(*locale, item);
  if (!text) return Failure(platform::kInvalidFlags, throwOnError);
  out = *text;
  return platform::kNoError;
}

uint32_t GetLocaleInfoChar(Lcid id, LocaleItem item, char& out, bool throwOnError) {
  std::string text;
  if (const uint32_t error = GetLocaleInfoStr(id, item, text, throwOnError)) return error;
  if (text.size() > 1) return Failure(platform::kInsufficientBuffer, throwOnError);
  out = text[0];
  return platform::kNoError;
}

uint32_t GetLocaleInfoBuf(Lcid id, LocaleItem item, uint32_t& out, bool throwOnError) {
  std::string text;
  if (const uint32_t error = GetLocaleInfoStr(id, item, text, throwOnError)) return error;
  if (text.empty() || !std::ranges::all_of(text, IsAsciiDigit)) return Failure(platform::kInvalidFlags, throwOnError);
  out = StringToLong(text);
  return platform::kNoError;
}

std::string GetLocaleLangName(Lcid id, bool iso, bool throwOnError) {
  std::string name;
  GetLocaleInfoStr(id, iso ? LocaleItem::kIsoLanguage : LocaleItem::kAbbreviatedLanguage, name, throwOnError);
  return name;
}

std::string DefaultLangName(bool user, bool iso, bool throwOnError) {
  return GetLocaleLangName(user ? platform::kUserDefaultLcid : platform::kSystemDefaultLcid, iso, throwOnError);
}

void SetDefaultNumberFormat(NumberFormatInfo& info, NumberCategory category) {
  const NumberFormatInfo classic = NumberFormatOf(platform::ClassicLocale());
  if (category != NumberCategory::kMonetary) {
    info.numeric = classic.numeric;
    info.trueName = classic.trueName;
    info.falseName = classic.falseName;
  }
  if (category != NumberCategory::kNumeric) {
    info.monetary = classic.monetary;
    info.positiveSign = classic.positiveSign;
    info.negativeSign = classic.negativeSign;
  }
}

NumberFormatInfo NumberFormatInfoByName(const std::string& name) {
  if (name == platform::ClassicLocale().name) return NumberFormatOf(platform::ClassicLocale());
  const Lcid id = GetLcidByName(name.c_str());
  return NumberFormatOf(id == 0 ? platform::DefaultLocale() : *platform::FindLocaleById(id));
}

NumberFormatInfo GetNumberFormatInfo(const Locale* locale, std::string_view name) {
  if (locale == nullptr) locale = name.empty() ? &platform::CurrentLocale() : platform::FindLocale(name);
  if (locale == nullptr) Throw<KelExceptBaseArg>(kInvalidParameter, name);
  return NumberFormatOf(*locale);
}

}  // namespace keldb
