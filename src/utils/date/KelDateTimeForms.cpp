// The number, seconds and text forms of KelDateTime.

#include <cmath>

#include "platform/Clock.h"
#include "utils/date/KelDateConversions.h"
#include "utils/date/KelDateLocale.h"
#include "utils/date/KelDateMask.h"
#include "utils/date/KelDateTime.h"
#include "utils/date/KelDateZone.h"
#include "utils/error/KelExcept.h"

namespace keldb::kelDate {
namespace {

// The time of day takes the last six digits of the number form.
constexpr int64_t kDateScale = 1'000'000;

// Splits a number by quotient and remainder: 20240131123045 gives date 20240131 and time 123045.
// What KelDateCheckNumber refuses never reaches llrint, whose result is unspecified for NaN or a
// value out of its range. On false, `value` may be partly written.
bool SplitNumber(double number, KelDateTimeDataType& value) {
  if (!KelDateCheckNumber(number)) return false;
  const int64_t digits = std::llrint(number);
  value.time = static_cast<int32_t>(digits % kDateScale);
  return KelDateSetNumber(value, static_cast<int32_t>(digits / kDateScale)) && KelDateValidateTimeNumber(value.time);
}

}  // namespace

KelDateTime::KelDateTime(double number, bool local) { SetNumberStored(number, local, true); }

KelDateTime::KelDateTime(int32_t seconds, bool local) { SetTime_t(seconds, local, true); }

KelDateTime::KelDateTime(const char* text, const char* mask, bool local) {
  // An empty mask counts as none, and both get the locale's mask with long time and short date.
  // The temporary string behind c_str() lives until Parse returns.
  Parse(text, mask != nullptr && *mask != '\0' ? mask : DefaultDateTimeMask(true, false).c_str(), local);
}

KelDateTime& KelDateTime::operator=(double number) {
  SetNumberStored(number, false, true);
  return *this;
}

// value_ is replaced only once the whole number has been split, so a refused number leaves the old
// value in place. With `store` set the result is StoreHook's, and value_ has already changed by
// then.
bool KelDateTime::SetNumber(double number, bool store, bool local, bool throwOnError) {
  // Zero clears the value and succeeds without going through SplitNumber.
  if (number == 0) {
    Clear();
    return true;
  }
  KelDateTimeDataType given;
  if (!SplitNumber(number, given)) {
    if (throwOnError) Throw<KelExceptDateTime>(kInvalidData, number);
    return false;
  }
  value_ = local ? KelDateLocalToUtc(given) : given;
  return !store || StoreHook();
}

double KelDateTime::ToNumber(bool local) const {
  if (!Load()) return -1;
  const KelDateTimeDataType shown = Shown(local);
  // kDateScale is 64 bits wide, so the product does not overflow: 20240131 * 1000000 + 123045 =
  // 20240131123045.
  return static_cast<double>(shown.date * kDateScale + shown.time);
}

// Changes the date in the form that the caller sees, then converts back. With a bias of -60 and no
// daylight saving, local 10 March 00:30 is 9 March 23:30 in UTC, so a local date put straight into
// value_ could be a day off.
bool KelDateTime::SetDateNumber(int32_t number, bool local, bool keepTime) {
  KelDateTimeDataType changed = Shown(local);
  if (!KelDateSetNumber(changed, number)) return false;
  // Zeroed before the conversion, so that with `local` set it means local midnight.
  if (!keepTime) changed.time = 0;
  value_ = local ? KelDateLocalToUtc(changed) : changed;
  return true;
}

int32_t KelDateTime::GetDateNumber(bool local) const { return Load() ? Shown(local).date : 0; }

KelDateTime& KelDateTime::SetNow() { return *this = KelDateFromSeconds(platform::CurrentTime()); }

KelDateTime& KelDateTime::SetTime_t(int32_t seconds) {
  SetTime_t(seconds, false, true);
  return *this;
}

bool KelDateTime::SetTime_t(int32_t seconds, bool local, bool throwOnError) {
  const KelDateTimeDataType given = KelDateFromTimeT(seconds);
  // kFailedDate marks a failed conversion and must be caught here, before Store would take it for
  // a date.
  if (given.date != kFailedDate) return Store(given, local);
  if (throwOnError) Throw<KelExceptBaseArg>(kInvalidData, seconds);
  return false;
}

int32_t KelDateTime::ToTime_t(bool local) const { return Load() ? KelDateTimeToTimeT(Shown(local)) : -1; }

bool KelDateTime::ToTm(std::tm& parts) const { return Load() && KelDateTimeToTm(value_, parts); }

std::string KelDateTime::DefaultDateMask(bool longForm) { return KelDateLocaleDateMask(longForm); }

std::string KelDateTime::DefaultTimeMask(bool longForm) { return KelDateLocaleTimeMask(longForm); }

// The time flag comes before the date flag. Both are bool, so swapped arguments still compile.
std::string KelDateTime::DefaultDateTimeMask(bool longTime, bool longDate) {
  return KelDateLocaleDateTimeMask(longTime, longDate);
}

std::string KelDateTime::DatePatternMask(uint16_t parts, bool longForm) {
  return KelDateLocaleDateMaskParts(parts, longForm);
}

std::string KelDateTime::TimePatternMask(uint16_t parts, bool longForm) {
  return KelDateLocaleTimeMaskParts(parts, longForm);
}

std::string KelDateTime::PatternMask(uint16_t parts, bool longTime, bool longDate) {
  return KelDateLocaleDateTimeMaskParts(parts, longTime, longDate);
}

// The other Format methods only choose a mask and end here, so the empty text for a failed Load is
// settled in one place.
std::string KelDateTime::Format(const std::string& mask, bool local) const {
  return Load() ? KelDateFormatDateTime(Shown(local), mask, IfInvalid::kFormat) : "";
}

std::string KelDateTime::FormatDate(bool local, bool longForm) const {
  return Format(DefaultDateMask(longForm), local);
}

std::string KelDateTime::FormatTime(bool local, bool longForm) const {
  return Format(DefaultTimeMask(longForm), local);
}

std::string KelDateTime::FormatDateTime(bool local, bool longTime, bool longDate) const {
  return Format(DefaultDateTimeMask(longTime, longDate), local);
}

std::string KelDateTime::FormatDatePattern(uint16_t parts, bool local, bool longForm) const {
  return Format(DatePatternMask(parts, longForm), local);
}

std::string KelDateTime::FormatTimePattern(uint16_t parts, bool local, bool longForm) const {
  return Format(TimePatternMask(parts, longForm), local);
}

std::string KelDateTime::FormatPattern(uint16_t parts, bool local, bool longTime, bool longDate) const {
  return Format(PatternMask(parts, longTime, longDate), local);
}

bool KelDateTime::Parse(const char* text, const char* mask, bool local, bool throwOnError, const char** end) {
  if (!IsValid()) return false;
  // Filled from the current value, in the same local or UTC form as the text, so a field that
  // KelDateParseMask does not write keeps what it had.
  SystemTime parts = KelDateToSystemTime(Shown(local));
  KelDateTimeDataType read;
  // The parts are checked in `read`, and Store comes last, so a text that fails at an earlier step
  // leaves the value alone.
  return KelDateParseMask(text, mask, &parts.year, &parts.month, &parts.day, &parts.hour, &parts.minute, &parts.second,
                          throwOnError, end) &&
         KelDateSetDateParts(read, parts.year, parts.month, parts.day, true, throwOnError) &&
         KelDateSetTimeParts(read, parts.hour, parts.minute, parts.second, true, throwOnError) && Store(read, local);
}

std::string KelDateTime::DayName(bool longForm) const { return KelDateDayName(Loaded(), longForm); }

std::string KelDateTime::MonthName(bool longForm) const { return KelDateMonthName(Loaded(), longForm); }

}  // namespace keldb::kelDate
