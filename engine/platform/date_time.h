#pragma once
// Calendar date and time: ticks of 100 ns since 0001-01-01 00:00:00 (proleptic Gregorian),
// tagged as local wall-clock time or UTC. Local conversions follow the system's time zone rules
// (TZ / tzdata) at the moment they run.
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mt {

class TimeSpan {
 public:
  static constexpr int64_t TicksPerMillisecond = 10'000;
  static constexpr int64_t TicksPerSecond = 10'000'000;
  static constexpr int64_t TicksPerMinute = 60 * TicksPerSecond;
  static constexpr int64_t TicksPerHour = 60 * TicksPerMinute;
  static constexpr int64_t TicksPerDay = 24 * TicksPerHour;

  constexpr TimeSpan() = default;
  constexpr explicit TimeSpan(int64_t ticks) : ticks_(ticks) {}
  static constexpr TimeSpan FromTicks(int64_t ticks) { return TimeSpan(ticks); }
  // Rounded to the nearest tick.
  static TimeSpan FromSeconds(double seconds);
  static TimeSpan FromMinutes(double minutes) { return FromSeconds(minutes * 60.0); }
  static TimeSpan FromHours(double hours) { return FromSeconds(hours * 3600.0); }
  static TimeSpan FromDays(double days) { return FromSeconds(days * 86400.0); }

  constexpr int64_t Ticks() const { return ticks_; }
  double TotalSeconds() const { return static_cast<double>(ticks_) / TicksPerSecond; }
  double TotalMinutes() const { return static_cast<double>(ticks_) / TicksPerMinute; }
  double TotalHours() const { return static_cast<double>(ticks_) / TicksPerHour; }
  double TotalDays() const { return static_cast<double>(ticks_) / TicksPerDay; }
  // Whole parts; a negative span has negative parts. Hours() is 0..23 in magnitude, etc.
  constexpr int Days() const { return static_cast<int>(ticks_ / TicksPerDay); }
  constexpr int Hours() const { return static_cast<int>(ticks_ / TicksPerHour % 24); }
  constexpr int Minutes() const { return static_cast<int>(ticks_ / TicksPerMinute % 60); }
  constexpr int Seconds() const { return static_cast<int>(ticks_ / TicksPerSecond % 60); }
  constexpr int Milliseconds() const { return static_cast<int>(ticks_ / TicksPerMillisecond % 1000); }

  constexpr TimeSpan operator+(TimeSpan o) const { return TimeSpan(ticks_ + o.ticks_); }
  constexpr TimeSpan operator-(TimeSpan o) const { return TimeSpan(ticks_ - o.ticks_); }
  constexpr TimeSpan operator-() const { return TimeSpan(-ticks_); }
  constexpr auto operator<=>(const TimeSpan&) const = default;

 private:
  int64_t ticks_ = 0;
};

enum class DateTimeKind { Local, Utc };

class DateTime {
 public:
  static constexpr int64_t MinTicks = 0;
  // 9999-12-31 23:59:59.9999999
  static constexpr int64_t MaxTicks = 3'155'378'975'999'999'999;
  // 1970-01-01 00:00:00
  static constexpr int64_t UnixEpochTicks = 621'355'968'000'000'000;

  // 0001-01-01 00:00:00 local.
  constexpr DateTime() = default;
  // An invalid date (e.g. 2023-02-29) logs an error and gives 0001-01-01 00:00:00.
  DateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
           DateTimeKind kind = DateTimeKind::Local);

  // Ticks outside MinTicks..MaxTicks are clamped.
  static DateTime FromTicks(int64_t ticks, DateTimeKind kind = DateTimeKind::Local);
  // The current time, or the pinned time when an override is set.
  static DateTime Now();
  static DateTime UtcNow();
  // Pins "now" for tests and headless runs; nullopt returns to the system clock.
  static void SetNowOverride(std::optional<DateTime> now);
  // The device clock, injectable in this one place: from now on Now() reads `localStart` plus the
  // seconds that `elapsedSeconds` reports (a headless run passes its frame clock). AdvanceClock
  // moves whichever clock is in use forward (or back, when negative). A pinned override wins over
  // both. The clock, the offset and the override are the current service context's: a fresh
  // context reads the system clock with no offset.
  static void StartClock(DateTime localStart, std::function<double()> elapsedSeconds);
  static void AdvanceClock(double seconds);
  // "YYYY-MM-DD HH:MM:SS" as a local time; nullopt when the text is not such a valid moment.
  static std::optional<DateTime> ParseLocal(std::string_view text);

  // The 64-bit persisted form. Local: bit 63 set, the low 62 bits the same instant in UTC as
  // ticks (2^62 added first when that count is negative). Utc: bit 62 set and the ticks.
  int64_t ToBinary() const;
  // Reverses ToBinary; the local form is converted back with the current zone rules. A value
  // with neither flag is taken as local ticks as they are.
  static DateTime FromBinary(int64_t data);

  int64_t Ticks() const { return ticks_; }
  DateTimeKind Kind() const { return kind_; }
  int Year() const;
  int Month() const;
  int Day() const;
  int Hour() const;
  int Minute() const;
  int Second() const;
  int Millisecond() const;

  DateTime ToUniversalTime() const;
  DateTime ToLocalTime() const;

  // Tokens: yyyy, yy, MM, dd, HH (00..23), hh (01..12), mm, ss; any other character is copied.
  std::string Format(std::string_view pattern) const;

  // Values of the same kind compare their ticks; mixed kinds compare the UTC instants.
  TimeSpan operator-(const DateTime& other) const;
  DateTime operator+(TimeSpan span) const;
  DateTime operator-(TimeSpan span) const;
  bool operator==(const DateTime& other) const;
  std::strong_ordering operator<=>(const DateTime& other) const;

 private:
  constexpr DateTime(int64_t ticks, DateTimeKind kind) : ticks_(ticks), kind_(kind) {}
  int64_t UtcTicksUnclamped() const;

  int64_t ticks_ = 0;
  DateTimeKind kind_ = DateTimeKind::Local;
};

}  // namespace mt
