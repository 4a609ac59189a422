#include "utils/date/KelDateLocale.h"

#include <map>
#include <mutex>

#include "platform/Immortal.h"
#include "platform/SystemError.h"
#include "utils/error/KelExcept.h"
#include "utils/text/LocaleInfo.h"
#include "utils/text/Strings.h"

namespace keldb::kelDate {
namespace {

DateForm FormOf(const std::string& pattern) { return {pattern, KelDateWinPatternToMask(pattern)}; }

// Seconds go only from the ends of the pattern, so "h:mm:ss tt" keeps them.
std::string WithoutSeconds(const std::string& pattern, const std::string& separator) {
  return TrimStr(pattern, separator + (pattern.find("ss") != std::string::npos ? "ss" : "s"));
}

KelDateLocaleInfo Describe(const platform::Locale& locale) {
  return {.name = locale.abbreviation,
          .shortDayNames = locale.shortDayNames,
          .dayNames = locale.dayNames,
          .shortMonthNames = locale.shortMonthNames,
          .monthNames = locale.monthNames,
          .shortDesignators = {locale.amDesignator.substr(0, 1), locale.pmDesignator.substr(0, 1)},
          .designators = {locale.amDesignator, locale.pmDesignator},
          .uses24HourClock = locale.uses24HourClock,
          .dateSeparator = locale.dateSeparator,
          .timeSeparator = locale.timeSeparator,
          .shortDate = FormOf(locale.shortDatePattern),
          .longDate = FormOf(locale.longDatePattern),
          .yearMonth = FormOf(locale.yearMonthPattern),
          .shortTime = FormOf(WithoutSeconds(locale.timePattern, locale.timeSeparator)),
          .longTime = FormOf(locale.timePattern),
          .firstDayOfWeek = static_cast<uint16_t>(locale.firstDayOfWeek + 1)};
}

KelDateLocaleInfo BuiltInEnglish() {
  const platform::Locale& classic = platform::ClassicLocale();
  KelDateLocaleInfo info;
  info.name = "C";
  info.shortDayNames = classic.shortDayNames;
  info.dayNames = classic.dayNames;
  info.shortMonthNames = classic.shortMonthNames;
  info.monthNames = classic.monthNames;
  info.designators = {"AM", "PM"};
  info.shortDate = FormOf("MM/dd/yy");
  info.longDate = FormOf("dddd, MMMM dd, yyyy");
  info.shortTime = FormOf("HH:mm");
  info.longTime = FormOf("HH:mm:ss");
  return info;
}

std::string Joined(const std::string& date, const std::string& time) {
  return date.empty() || time.empty() ? date + time : date + " " + time;
}

}  // namespace

const KelDateLocaleInfo& KelDateGetLocaleInfo(platform::Lcid lcid, bool throwOnError) {
  static std::mutex mutex;
  static platform::Immortal<std::map<platform::Lcid, KelDateLocaleInfo>> cache;
  const std::lock_guard lock(mutex);
  const auto [entry, isNew] = cache->try_emplace(lcid);
  if (!isNew) return entry->second;
  if (lcid == platform::kClassicLcid) {
    entry->second = BuiltInEnglish();
  } else if (const platform::Locale* locale = platform::FindLocaleById(lcid)) {
    entry->second = Describe(*locale);
  } else if (throwOnError) {
    Throw<KelExceptSys>(platform::kInvalidParameter);
  }
  return entry->second;
}

const KelDateLocaleInfo& KelDateGetDefaultLocaleInfo(bool user) {
  return KelDateGetLocaleInfo(user ? platform::kUserDefaultLcid : platform::kSystemDefaultLcid);
}

const KelDateLocaleInfo& KelDateGetLocaleInfoByName(const std::string& name, bool throwOnError) {
  if (name.empty()) return KelDateGetDefaultLocaleInfo();
  if (name == "C") return KelDateGetLocaleInfo(platform::kClassicLcid);
  const platform::Lcid lcid = GetLcidByName(name.c_str());
  if (lcid != 0) return KelDateGetLocaleInfo(lcid, throwOnError);
  if (throwOnError) Throw<KelExceptBaseArg>(kInvalidParameter, name);
  return KelDateGetDefaultLocaleInfo();
}

std::string KelDateWin32LocaleString(platform::Lcid lcid, bool shortForm, Notation notation, bool throwOnError) {
  const KelDateLocaleInfo& locale = KelDateGetLocaleInfo(lcid, throwOnError);
  return KelDateWin32ConvertPattern(notation, KelDateLocaleDatePattern(locale, shortForm));
}

std::string KelDateWin32YearMonthPattern(platform::Lcid lcid, Notation notation, bool throwOnError) {
  return KelDateWin32ConvertPattern(notation, KelDateGetLocaleInfo(lcid, throwOnError).yearMonth.pattern);
}

std::string KelDateWin32TimePattern(platform::Lcid lcid, bool shortForm, Notation notation, bool throwOnError) {
  const KelDateLocaleInfo& locale = KelDateGetLocaleInfo(lcid, throwOnError);
  return KelDateWin32ConvertPattern(notation, KelDateLocaleTimePattern(locale, shortForm));
}

std::string KelDateLocaleDatePattern(const KelDateLocaleInfo& locale, bool shortForm) {
  return (shortForm ? locale.shortDate : locale.longDate).pattern;
}

std::string KelDateLocaleTimePattern(const KelDateLocaleInfo& locale, bool shortForm) {
  return (shortForm ? locale.shortTime : locale.longTime).pattern;
}

std::string KelDateLocaleDateTimePattern(const KelDateLocaleInfo& locale, bool shortTime, bool shortDate) {
  return KelDateLocaleDatePattern(locale, shortDate) + " " + KelDateLocaleTimePattern(locale, shortTime);
}

std::string KelDateLocaleDatePatternParts(uint16_t parts, const KelDateLocaleInfo& locale, bool shortForm) {
  return KelDateRestrictPattern(parts, KelDateLocaleDatePattern(locale, shortForm), Notation::kPattern, true);
}

std::string KelDateLocaleTimePatternParts(uint16_t parts, const KelDateLocaleInfo& locale, bool shortForm) {
  return KelDateRestrictPattern(parts, KelDateLocaleTimePattern(locale, shortForm), Notation::kPattern, false);
}

std::string KelDateLocaleDateTimePatternParts(uint16_t parts, const KelDateLocaleInfo& locale, bool shortTime,
                                              bool shortDate) {
  return Joined(KelDateLocaleDatePatternParts(parts, locale, shortDate),
                KelDateLocaleTimePatternParts(parts, locale, shortTime));
}

std::string KelDateLocaleDateMask(bool longForm) {
  const KelDateLocaleInfo& locale = KelDateGetDefaultLocaleInfo();
  return (longForm ? locale.longDate : locale.shortDate).mask;
}

std::string KelDateLocaleTimeMask(bool longForm) {
  const KelDateLocaleInfo& locale = KelDateGetDefaultLocaleInfo();
  return (longForm ? locale.longTime : locale.shortTime).mask;
}

std::string KelDateLocaleDateTimeMask(bool longTime, bool longDate) {
  return KelDateLocaleDateMask(longDate) + " " + KelDateLocaleTimeMask(longTime);
}

std::string KelDateLocaleDateMaskParts(uint16_t parts, bool longForm) {
  return KelDateRestrictPattern(parts, KelDateLocaleDateMask(longForm), Notation::kMask, true);
}

std::string KelDateLocaleTimeMaskParts(uint16_t parts, bool longForm) {
  return KelDateRestrictPattern(parts, KelDateLocaleTimeMask(longForm), Notation::kMask, true);
}

std::string KelDateLocaleDateTimeMaskParts(uint16_t parts, bool longTime, bool longDate) {
  return Joined(KelDateLocaleDateMaskParts(parts, longDate),
                KelDateRestrictPattern(parts, KelDateLocaleTimeMask(longTime), Notation::kMask, false));
}

}  // namespace keldb::kelDate
