#pragma once

// Locales by name and by id. The table behind these functions never changes, so none of them takes a lock.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Locale.h"

namespace keldb {

using platform::Lcid;
using platform::Locale;

// The values that can be asked of a locale. The names of days (Monday first) and months follow their first item.
enum class LocaleItem : uint32_t {
  kAbbreviatedLanguage = 0x03,
  kDecimalSeparator = 0x0E,
  kThousandsSeparator = 0x0F,
  kGrouping = 0x10,
  kMonetaryDecimalSeparator = 0x16,
  kMonetaryThousandsSeparator = 0x17,
  kMonetaryGrouping = 0x18,
  kDateSeparator = 0x1D,
  kTimeSeparator = 0x1E,
  kShortDatePattern = 0x1F,
  kLongDatePattern = 0x20,
  kAmDesignator = 0x28,
  kPmDesignator = 0x29,
  kFirstDayName = 0x2A,
  kFirstShortDayName = 0x31,
  kFirstMonthName = 0x38,
  kFirstShortMonthName = 0x44,
  kPositiveSign = 0x52,
  kNegativeSign = 0x53,
  kIsoLanguage = 0x59,
  kLanguage = 0x1001,
  kCountry = 0x1002,
  kTimePattern = 0x1003,
  kUses24HourClock = 0x1005,
  kYearMonthPattern = 0x1006,
  kFirstDayOfWeek = 0x100C,
};

// The id of the installed locale that the name means (see platform::MatchLocales), or 0 when it fits none or several.
// Of several that share a two- or three-letter name, the last is meant. Null answers kUserDefaultLcid.
Lcid GetLcidByName(const char* name);

// One value as text, as a single character or as a number. A failure leaves `out` alone and answers the system error
// number, or raises it as KelExceptSys.
uint32_t GetLocaleInfoStr(Lcid id, LocaleItem item, std::string& out, bool throwOnError = false);
uint32_t GetLocaleInfoChar(Lcid id, LocaleItem item, char& out, bool throwOnError = false);
uint32_t GetLocaleInfoBuf(Lcid id, LocaleItem item, uint32_t& out, bool throwOnError = false);

// "hu" or "HUN"; empty for an unknown id.
std::string GetLocaleLangName(Lcid id, bool iso = false, bool throwOnError = false);
std::string DefaultLangName(bool user = true, bool iso = false, bool throwOnError = false);

struct NumberFormatInfo {
  struct Punctuation {
    char decimalSeparator = 0;
    char thousandsSeparator = 0;
    std::string grouping;
  };

  Punctuation numeric;
  Punctuation monetary;
  std::string trueName;
  std::string falseName;
  std::string positiveSign;
  std::string negativeSign;
};

enum class NumberCategory { kNumeric, kMonetary, kBoth };

// Gives one part of the record the values of "C".
void SetDefaultNumberFormat(NumberFormatInfo& info, NumberCategory category);

// A name without an id gets the default locale's record.
NumberFormatInfo NumberFormatInfoByName(const std::string& name);

// The record of the locale, else of the named locale, else of the current one. A name that means no locale raises
// kInvalidParameter.
NumberFormatInfo GetNumberFormatInfo(const Locale* locale = nullptr, std::string_view name = {});

}  // namespace keldb
