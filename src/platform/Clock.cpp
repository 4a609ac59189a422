#include "platform/Clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <forward_list>
#include <mutex>
#include <utility>

#include "platform/Immortal.h"

namespace keldb::platform {
namespace {

constexpr time_t kDay = 24 * 60 * 60;

tm BrokenDown(time_t moment) {
  tm parts{};
  localtime_r(&moment, &parts);
  return parts;
}

// The rule for a change of the clocks that happens in the day after `before`.
TransitionRule RuleOfChangeAfter(time_t before) {
  const long oldOffset = BrokenDown(before).tm_gmtoff;
  time_t after = before + kDay;
  while (after - before > 1) {
    const time_t middle = before + (after - before) / 2;
    (BrokenDown(middle).tm_gmtoff == oldOffset ? before : after) = middle;
  }
  const time_t onOldClock = after + oldOffset;
  const time_t weekLater = onOldClock + 7 * kDay;
  tm change{};
  tm later{};
  gmtime_r(&onOldClock, &change);
  gmtime_r(&weekLater, &later);
  return {.month = change.tm_mon + 1,
          .weekday = change.tm_wday,
          .occurrence = later.tm_mon != change.tm_mon ? 5 : (change.tm_mday - 1) / 7 + 1,
          .hour = change.tm_hour};
}

// The system publishes no rules, only the offset of each moment, so they are read off the current year. Daylight
// saving is whatever lies between a step forward and a step back, also where the zone's own books see it the other way.
TimeZone ReadSystemZone() {
  tzset();
  const time_t now = CurrentTime();
  tm newYear{};
  newYear.tm_year = BrokenDown(now).tm_year;
  newYear.tm_mday = 1;
  const time_t first = timegm(&newYear);

  std::optional<time_t> forward;
  std::optional<time_t> back;
  for (time_t day = first; day < first + 365 * kDay; day += kDay) {
    const long step = BrokenDown(day + kDay).tm_gmtoff - BrokenDown(day).tm_gmtoff;
    if (step != 0) (step > 0 ? forward : back) = day;
  }
  const bool changes = forward && back;
  const tm standard = BrokenDown(changes ? *forward : now);
  const tm daylight = BrokenDown(changes ? *back : now);
  return {.bias = static_cast<int>(-standard.tm_gmtoff / 60),
          .daylightBias = static_cast<int>((standard.tm_gmtoff - daylight.tm_gmtoff) / 60),
          .standardName = standard.tm_zone,
          .daylightName = daylight.tm_zone,
          .daylightStart = changes ? RuleOfChangeAfter(*forward) : TransitionRule{},
          .daylightEnd = changes ? RuleOfChangeAfter(*back) : TransitionRule{}};
}

std::atomic<const TimeZone*> currentZone = nullptr;

// Zones are never dropped, because readers hold references without a lock.
const TimeZone& Publish(std::optional<TimeZone> zone) {
  static std::mutex mutex;
  static Immortal<std::forward_list<TimeZone>> zones;
  const std::lock_guard lock(mutex);
  currentZone = &zones->emplace_front(zone ? std::move(*zone) : ReadSystemZone());
  return zones->front();
}

}  // namespace

int64_t CurrentTime() { return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()); }

CalendarTime LocalTime(int64_t seconds) {
  const tm parts = BrokenDown(seconds);
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec};
}

const TimeZone& GetTimeZone() {
  const TimeZone* zone = currentZone;
  return zone != nullptr ? *zone : Publish(std::nullopt);
}

void ReplaceTimeZone(std::optional<TimeZone> zone) { Publish(std::move(zone)); }

}  // namespace keldb::platform
