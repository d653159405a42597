/*
 * Turns calendar fields, clock readings, text and persisted integers into tick counts and back.
 * Calendar arithmetic goes through std::chrono, while the zone rules come from the C library's
 * localtime_r and mktime. Public results pass through FromTicks, which clamps, or the checked
 * constructor, so ticks_ stays within MinTicks..MaxTicks and the field getters can use plain
 * division. The current time comes from a pinned value first, then a started clock, then the
 * system clock, all held in one mutex-guarded state per service context.
 */
#include "engine/platform/date_time.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <mutex>

#include "engine/core/log.h"
#include "engine/core/service_context.h"

namespace mt {
namespace {

namespace chr = std::chrono;

constexpr int64_t kTicksPerSecond = TimeSpan::TicksPerSecond;
constexpr int64_t kTicksPerDay = TimeSpan::TicksPerDay;
constexpr int64_t kDaysToUnixEpoch = DateTime::UnixEpochTicks / kTicksPerDay;  // 719162
constexpr uint64_t kLocalFlag = uint64_t{1} << 63;
constexpr uint64_t kUtcFlag = uint64_t{1} << 62;
// 2^62 lies above MaxTicks (about 3.16e18 against 4.61e18), so a valid tick count leaves both flag
// bits clear.
constexpr int64_t kTicksCeiling = int64_t{1} << 62;
constexpr uint64_t kTicksMask = kUtcFlag - 1;

// The device clock of the run, in the current service context: a fresh context reads the system
// clock.
struct NowState : ServiceContext::State {
  // Guards the fields below. It is not recursive, so no callback may run while it is held.
  std::mutex mutex;
  std::optional<DateTime> override;
  std::optional<DateTime> clockStart;  // local
  std::function<double()> clockElapsed;
  double clockOffset = 0;  // seconds moved by AdvanceClock
};

NowState& TheNow() { return ServiceContext::Get<NowState>(); }

// Rounds towards negative infinity where C++ division truncates towards zero. One tick before 1970
// is -1, and -1 / 10,000,000 must give second -1, not 0.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int64_t Clamp(int64_t ticks) {
  if (ticks < DateTime::MinTicks) return DateTime::MinTicks;
  if (ticks > DateTime::MaxTicks) return DateTime::MaxTicks;
  return ticks;
}

// Addition can only overflow when both operands have the same sign, so the sign of b alone tells
// which end to stick to. FromTicks then clamps that to the calendar range.
int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r))
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return r;
}

// The zone's offset from UTC, in ticks, at the UTC instant `utcTicks`.
int64_t LocalOffsetAt(int64_t utcTicks) {
  time_t t = static_cast<time_t>(FloorDiv(utcTicks - DateTime::UnixEpochTicks, kTicksPerSecond));
  struct tm local {};
  // If the C library cannot convert the instant, local time is treated as UTC.
  if (!localtime_r(&t, &local)) return 0;
  return static_cast<int64_t>(local.tm_gmtoff) * kTicksPerSecond;
}

// The UTC instant of a local wall-clock time; may fall before 0001-01-01 UTC.
int64_t LocalToUtc(int64_t localTicks) {
  // mktime works in whole seconds, so the part below a second is split off here and added back at
  // the end. Floor division keeps that part non-negative before 1970 too.
  int64_t wallSeconds = FloorDiv(localTicks - DateTime::UnixEpochTicks, kTicksPerSecond);
  int64_t fraction = localTicks - DateTime::UnixEpochTicks - wallSeconds * kTicksPerSecond;
  time_t wall = static_cast<time_t>(wallSeconds);
  struct tm fields {};
  // gmtime_r serves only to split the wall-clock count into calendar fields without applying a
  // zone; mktime then reads those fields as local time.
  if (!gmtime_r(&wall, &fields)) return localTicks;
  fields.tm_isdst = -1;  // let the zone rules decide whether summer time applies
  errno = 0;
  time_t utc = mktime(&fields);
  // -1 is also the valid result for 1969-12-31 23:59:59 UTC, so only a changed errno marks a
  // failure. That is why errno is cleared before the call.
  if (utc == static_cast<time_t>(-1) && errno != 0) return localTicks;
  return static_cast<int64_t>(utc) * kTicksPerSecond + DateTime::UnixEpochTicks + fraction;
}

// Shifts the day number from year 1 to chrono's 1970 epoch: tick 0 becomes day -719162, which is
// 0001-01-01. Truncating division suffices because ticks are never negative here.
chr::year_month_day YearMonthDay(int64_t ticks) {
  return chr::year_month_day{chr::sys_days{chr::days{ticks / kTicksPerDay - kDaysToUnixEpoch}}};
}

// The width is a minimum: 7 at width 2 gives "07", and a longer number is not cut.
void AppendPadded(std::string& out, int value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), '0');
  out += digits;
}

}  // namespace

TimeSpan TimeSpan::FromSeconds(double seconds) {
  // The limits sit just inside the int64_t range, since casting a double beyond it is undefined.
  // The negated comparisons also catch NaN, which fails the first test and becomes the minimum
  // span. 1.5 seconds gives 15,000,000 ticks.
  double ticks = std::round(seconds * static_cast<double>(TicksPerSecond));
  if (!(ticks > -9.2e18)) return TimeSpan(std::numeric_limits<int64_t>::min());
  if (!(ticks < 9.2e18)) return TimeSpan(std::numeric_limits<int64_t>::max());
  return TimeSpan(static_cast<int64_t>(ticks));
}

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second, DateTimeKind kind) : kind_(kind) {
  chr::year_month_day ymd{chr::year{year}, chr::month{static_cast<unsigned>(month)},
                          chr::day{static_cast<unsigned>(day)}};
  // Month and day are range-checked as ints too: chrono keeps them in a byte, where 257 wraps to 1.
  bool valid = ymd.ok() && year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= 31 &&
               hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60;
  if (!valid) {
    Log::Error("DateTime: invalid date " + std::to_string(year) + "-" + std::to_string(month) + "-" +
               std::to_string(day) + " " + std::to_string(hour) + ":" + std::to_string(minute) + ":" +
               std::to_string(second));
    // ticks_ keeps its initial 0, while the requested kind stays set.
    return;
  }
  // For 1970-01-02 chrono counts 1 day, giving 719163 days since year 1.
  int64_t days = chr::sys_days{ymd}.time_since_epoch().count() + kDaysToUnixEpoch;
  ticks_ = days * kTicksPerDay + (hour * 3600LL + minute * 60LL + second) * kTicksPerSecond;
}

DateTime DateTime::FromTicks(int64_t ticks, DateTimeKind kind) { return DateTime(Clamp(ticks), kind); }

DateTime DateTime::UtcNow() {
  std::optional<DateTime> start;
  std::function<double()> elapsed;
  double offset = 0;
  {
    // Everything needed is copied under the lock and the elapsed callback runs after it is
    // released, so a callback that itself uses this clock cannot deadlock.
    std::lock_guard lock(TheNow().mutex);
    if (TheNow().override) return TheNow().override->ToUniversalTime();
    start = TheNow().clockStart;
    elapsed = TheNow().clockElapsed;
    offset = TheNow().clockOffset;
  }
  if (start) {
    const double seconds = (elapsed ? elapsed() : 0.0) + offset;
    return (*start + TimeSpan::FromSeconds(seconds)).ToUniversalTime();
  }
  auto ns = chr::duration_cast<chr::nanoseconds>(chr::system_clock::now().time_since_epoch());
  // System time is in nanoseconds and a tick is 100 of them. The offset applies here as well, so
  // AdvanceClock works without a started clock.
  return FromTicks(UnixEpochTicks + FloorDiv(ns.count(), 100), DateTimeKind::Utc) + TimeSpan::FromSeconds(offset);
}

DateTime DateTime::Now() {
  {
    std::lock_guard lock(TheNow().mutex);
    if (TheNow().override) return TheNow().override->ToLocalTime();
    // A started clock that has not moved is returned as stored. Going through UTC and back would
    // shift a wall time that a summer-time change skips.
    if (TheNow().clockStart && !TheNow().clockElapsed && TheNow().clockOffset == 0) return *TheNow().clockStart;
  }
  return UtcNow().ToLocalTime();
}

void DateTime::StartClock(DateTime localStart, std::function<double()> elapsedSeconds) {
  std::lock_guard lock(TheNow().mutex);
  TheNow().clockStart = localStart.ToLocalTime();
  TheNow().clockElapsed = std::move(elapsedSeconds);
  // Moves made on the previous clock do not carry over to the new one.
  TheNow().clockOffset = 0;
}

void DateTime::AdvanceClock(double seconds) {
  std::lock_guard lock(TheNow().mutex);
  // A NaN or infinity would stay in the running sum for good, so such input is ignored.
  if (std::isfinite(seconds)) TheNow().clockOffset += seconds;
}

std::optional<DateTime> DateTime::ParseLocal(std::string_view text) {
  // Exactly "YYYY-MM-DD HH:MM:SS".
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':')
    return std::nullopt;
  // Reads a fixed-width run of digits and fails on anything else, so signs and spaces are rejected
  // where stoi would accept them.
  auto number = [&](size_t at, size_t width, int& out) {
    out = 0;
    for (size_t i = at; i < at + width; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      out = out * 10 + (text[i] - '0');
    }
    return true;
  };
  int y, mo, d, h, mi, s;
  if (!number(0, 4, y) || !number(5, 2, mo) || !number(8, 2, d) || !number(11, 2, h) || !number(14, 2, mi) ||
      !number(17, 2, s))
    return std::nullopt;
  const chr::year_month_day ymd{chr::year{y}, chr::month{static_cast<unsigned>(mo)},
                                chr::day{static_cast<unsigned>(d)}};
  // Checked before constructing, so "2023-02-29 10:00:00" yields nullopt without the constructor's
  // error log. Two digits reach at most 99, so month and day cannot wrap in chrono's byte.
  if (y < 1 || !ymd.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;
  return DateTime(y, mo, d, h, mi, s, DateTimeKind::Local);
}

// The started clock and its offset are left alone, so clearing the pin resumes them.
void DateTime::SetNowOverride(std::optional<DateTime> now) {
  std::lock_guard lock(TheNow().mutex);
  TheNow().override = now;
}

int64_t DateTime::ToBinary() const {
  if (kind_ == DateTimeKind::Utc) return static_cast<int64_t>(static_cast<uint64_t>(ticks_) | kUtcFlag);
  int64_t utc = LocalToUtc(ticks_);
  // In a UTC+3 zone, local 0001-01-01 00:00 is -108,000,000,000 UTC ticks. Adding 2^62 keeps the
  // sign bits out of the flag positions, and FromBinary subtracts it again.
  if (utc < 0) utc += kTicksCeiling;
  return static_cast<int64_t>(static_cast<uint64_t>(utc) | kLocalFlag);
}

DateTime DateTime::FromBinary(int64_t data) {
  uint64_t bits = static_cast<uint64_t>(data);
  if (bits & kLocalFlag) {
    int64_t utc = static_cast<int64_t>(bits & kTicksMask);
    // Only a negative count (an instant shortly before 0001-01-01 UTC) lands this high.
    if (utc >= kTicksCeiling - kTicksPerDay) utc -= kTicksCeiling;
    // The offset is looked up at the stored instant, so the wall time may differ from the saved
    // one if the zone has changed since.
    return FromTicks(utc + LocalOffsetAt(utc), DateTimeKind::Local);
  }
  if (bits & kUtcFlag) return FromTicks(static_cast<int64_t>(bits & kTicksMask), DateTimeKind::Utc);
  return FromTicks(data, DateTimeKind::Local);
}

int DateTime::Year() const { return static_cast<int>(YearMonthDay(ticks_).year()); }
int DateTime::Month() const { return static_cast<int>(static_cast<unsigned>(YearMonthDay(ticks_).month())); }
int DateTime::Day() const { return static_cast<int>(static_cast<unsigned>(YearMonthDay(ticks_).day())); }
int DateTime::Hour() const { return static_cast<int>(ticks_ % kTicksPerDay / TimeSpan::TicksPerHour); }
int DateTime::Minute() const { return static_cast<int>(ticks_ / TimeSpan::TicksPerMinute % 60); }
int DateTime::Second() const { return static_cast<int>(ticks_ / kTicksPerSecond % 60); }
int DateTime::Millisecond() const { return static_cast<int>(ticks_ / TimeSpan::TicksPerMillisecond % 1000); }

// Left unclamped so that comparisons and differences of mixed kinds stay exact near the ends of
// the range, where a UTC instant can fall outside it.
int64_t DateTime::UtcTicksUnclamped() const { return kind_ == DateTimeKind::Utc ? ticks_ : LocalToUtc(ticks_); }

DateTime DateTime::ToUniversalTime() const {
  if (kind_ == DateTimeKind::Utc) return *this;
  return FromTicks(LocalToUtc(ticks_), DateTimeKind::Utc);
}

DateTime DateTime::ToLocalTime() const {
  if (kind_ == DateTimeKind::Local) return *this;
  return FromTicks(ticks_ + LocalOffsetAt(ticks_), DateTimeKind::Local);
}

std::string DateTime::Format(std::string_view pattern) const {
  std::string out;
  size_t i = 0;
  // Consumes the token if the pattern has it at position i. Longer tokens must be tried first:
  // with "yy" ahead of "yyyy", 2024 would print as "2424".
  auto take = [&](std::string_view token) {
    if (pattern.substr(i, token.size()) != token) return false;
    i += token.size();
    return true;
  };
  while (i < pattern.size()) {
    if (take("yyyy"))
      AppendPadded(out, Year(), 4);
    else if (take("yy"))
      AppendPadded(out, Year() % 100, 2);
    else if (take("MM"))
      AppendPadded(out, Month(), 2);
    else if (take("dd"))
      AppendPadded(out, Day(), 2);
    else if (take("HH"))
      AppendPadded(out, Hour(), 2);
    else if (take("hh"))
      AppendPadded(out, Hour() % 12 == 0 ? 12 : Hour() % 12, 2);
    else if (take("mm"))
      AppendPadded(out, Minute(), 2);
    else if (take("ss"))
      AppendPadded(out, Second(), 2);
    else
      out += pattern[i++];
  }
  return out;
}

TimeSpan DateTime::operator-(const DateTime& other) const {
  // Two local values differ by wall-clock time, so a summer-time change between them is not
  // counted.
  if (kind_ == other.kind_) return TimeSpan(ticks_ - other.ticks_);
  return TimeSpan(UtcTicksUnclamped() - other.UtcTicksUnclamped());
}

DateTime DateTime::operator+(TimeSpan span) const { return FromTicks(SaturatingAdd(ticks_, span.Ticks()), kind_); }

DateTime DateTime::operator-(TimeSpan span) const {
  // The minimum span has no positive counterpart, so negating it would overflow; subtracting it
  // lands past the maximum anyway.
  if (span.Ticks() == std::numeric_limits<int64_t>::min()) return FromTicks(MaxTicks, kind_);
  return *this + (-span);
}

// Defined through the ordering, so a local and a UTC value naming the same instant are equal
// although their ticks differ.
bool DateTime::operator==(const DateTime& other) const { return (*this <=> other) == 0; }

std::strong_ordering DateTime::operator<=>(const DateTime& other) const {
  if (kind_ == other.kind_) return ticks_ <=> other.ticks_;
  return UtcTicksUnclamped() <=> other.UtcTicksUnclamped();
}

}  // namespace mt
