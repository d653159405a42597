/*
 * Checks DateTime and TimeSpan: ticks, the binary form, zone conversion, arithmetic, comparison,
 * formatting and the clock behind Now. A tick is 100 ns counted from 0001-01-01, and the larger
 * expected numbers are worked out by hand from that. Tests whose results depend on the local zone
 * set it with a ScopedTimeZone. Those that need Berlin skip where its zone file can't be read,
 * while zones written as POSIX rules need no file.
 */
#include "engine/platform/date_time.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/core/log.h"
#include "engine/core/service_context.h"
#include "test_support.h"

namespace mt::testing {
namespace {

constexpr const char* kBerlinFile = "/usr/share/zoneinfo/Europe/Berlin";

// Has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper
// function it would not end the test.
#define SKIP_WITHOUT_BERLIN() \
  if (access(kBerlinFile, R_OK) != 0) GTEST_SKIP() << "no tzdata for Europe/Berlin"

// Each test has a service context of its own: a clock started or pinned in one ends with it.
class DateTimeTest : public ::testing::Test {};

TEST_F(DateTimeTest, TheDeviceClockStartsWhereToldFollowsItsSourceAndMovesByAdvance) {
  // The clock's source reads this by reference, so the test moves time by assigning to it.
  double elapsed = 0;
  // Held in an optional so that the test can end the context early with reset() and look at the
  // clock afterwards.
  std::optional<ServiceContext> run(std::in_place);
  DateTime::StartClock(DateTime(2026, 12, 31, 23, 59, 0), [&] { return elapsed; });
  EXPECT_EQ(DateTime::Now(), DateTime(2026, 12, 31, 23, 59, 0));
  // 23:59:00 plus 90.5 s is 00:00:30.5 on the next day, in the next year.
  elapsed = 90.5;
  EXPECT_EQ(DateTime::Now(), DateTime(2027, 1, 1, 0, 0, 30) + TimeSpan::FromSeconds(0.5));
  DateTime::AdvanceClock(7200);
  EXPECT_EQ(DateTime::Now(), DateTime(2027, 1, 1, 2, 0, 30) + TimeSpan::FromSeconds(0.5));
  // Takes back both the two hours and the 90.5 s; the source still reads 90.5, so the sum is the
  // starting time again.
  DateTime::AdvanceClock(-7200 - 90.5);
  EXPECT_EQ(DateTime::Now(), DateTime(2026, 12, 31, 23, 59, 0));
  DateTime::SetNowOverride(DateTime(2000, 1, 1));  // a pinned time wins
  EXPECT_EQ(DateTime::Now(), DateTime(2000, 1, 1));
  // Removing the pin brings back the started clock, not the system clock.
  DateTime::SetNowOverride(std::nullopt);
  EXPECT_EQ(DateTime::Now(), DateTime(2026, 12, 31, 23, 59, 0));
  run.reset();
  EXPECT_GT(DateTime::Now().Year(), 2020);  // the system clock again once the run's context ends
}

TEST_F(DateTimeTest, ParseLocalTakesOnlyWholeValidMoments) {
  EXPECT_EQ(DateTime::ParseLocal("2026-03-14 10:00:00"), DateTime(2026, 3, 14, 10, 0, 0));
  EXPECT_EQ(DateTime::ParseLocal("2024-02-29 23:59:59"), DateTime(2024, 2, 29, 23, 59, 59));
  // Near misses must fail as a whole. The day is checked against the calendar, 24:00:00 is not
  // taken as the next midnight, and a leading space or one wrong character is not skipped over.
  for (const char* bad : {"2023-02-29 10:00:00", "2026-13-01 10:00:00", "2026-03-14 24:00:00", "2026-03-14 10:60:00",
                          "2026-03-14T10:00:00", "2026-03-14 10:00", "0000-01-01 00:00:00", "2026-03-14 10:00:0x",
                          " 2026-03-14 10:00:00"})
    EXPECT_FALSE(DateTime::ParseLocal(bad)) << bad;
}

// 2024-03-05 14:07:09 UTC by hand:
//   whole years 1..2023: 2023 × 365 = 738395 days, plus leap days 2023/4 − 2023/100 + 2023/400
//   = 505 − 20 + 5 = 490, so 2024-01-01 is day 738885;
//   plus January (31) + February of a leap year (29) + 4 days of March = 64, so day 738949.
//   738949 × 864000000000 = 638451936000000000 ticks to midnight;
//   14:07:09 = 50829 s = 508290000000 ticks; total 638452444290000000.
constexpr int64_t kMarch5Ticks = 638452444290000000;

TEST_F(DateTimeTest, HandComputedTicksAndBinaryForms) {
  // With no offset between local time and UTC, the local form below holds the same ticks as the
  // Utc form.
  ScopedTimeZone tz("UTC");
  DateTime utc(2024, 3, 5, 14, 7, 9, DateTimeKind::Utc);
  EXPECT_EQ(utc.Ticks(), kMarch5Ticks);
  // Utc form: bit 62 (4611686018427387904) plus the ticks.
  EXPECT_EQ(utc.ToBinary(), 5250138462717387904);

  // Local form with UTC as the zone: bit 63 plus the same ticks, negative as a signed number:
  // 638452444290000000 − 2^63 = −8584919592564775808.
  DateTime local(2024, 3, 5, 14, 7, 9, DateTimeKind::Local);
  EXPECT_EQ(local.ToBinary(), -8584919592564775808);
  EXPECT_EQ(DateTime::FromBinary(-8584919592564775808), local);
  // Equality alone would not show this: values of different kinds compare by instant, so in this
  // zone a Utc value with the same ticks would be equal too.
  EXPECT_EQ(DateTime::FromBinary(-8584919592564775808).Kind(), DateTimeKind::Local);
}

TEST_F(DateTimeTest, LocalBinaryFormStoresTheUtcInstantInBerlin) {
  SKIP_WITHOUT_BERLIN();
  ScopedTimeZone tz("Europe/Berlin");
  // 14:07:09 CET is 13:07:09 UTC: one hour (36000000000 ticks) less than above, so
  // 638452408290000000 − 2^63 = −8584919628564775808.
  DateTime local(2024, 3, 5, 14, 7, 9);
  EXPECT_EQ(local.ToBinary(), -8584919628564775808);
  // Reading adds the hour back, so the value is 14:07:09 local again.
  EXPECT_EQ(DateTime::FromBinary(-8584919628564775808), local);

  // Summer time: 12:00 CEST is 10:00 UTC.
  DateTime summer(2024, 7, 1, 12, 0, 0);
  EXPECT_EQ(summer.ToUniversalTime(), DateTime(2024, 7, 1, 10, 0, 0, DateTimeKind::Utc));
  // The comparison above is by instant and would also hold for a value left unconverted; the hour
  // shows that the reading itself has changed.
  EXPECT_EQ(summer.ToUniversalTime().Hour(), 10);
}

TEST_F(DateTimeTest, ReadingTheLocalFormUsesTheCurrentZone) {
  SKIP_WITHOUT_BERLIN();
  int64_t stored = 0;
  {
    // Confined to this block, so Berlin applies while the value is stored and has ended before the
    // UTC zone below begins.
    ScopedTimeZone tz("Europe/Berlin");
    stored = DateTime(2024, 3, 5, 14, 7, 9).ToBinary();
  }
  ScopedTimeZone tz("UTC");
  DateTime read = DateTime::FromBinary(stored);
  EXPECT_EQ(read.Kind(), DateTimeKind::Local);
  // The number holds the instant 13:07:09 UTC, so what was 14 in Berlin reads as 13 here.
  EXPECT_EQ(read.Hour(), 13);
  EXPECT_EQ(read.Minute(), 7);
}

// East of Greenwich the first hours of 0001-01-01 local are before 0001-01-01 UTC.
TEST_F(DateTimeTest, ANegativeUtcCountHas2To62AddedFirst) {
  // A POSIX rule counts hours west of Greenwich, so the minus sign means nine hours ahead of UTC.
  ScopedTimeZone tz("JST-9");
  DateTime local(1, 1, 1, 5, 0, 0);
  // UTC is 0000-12-31 20:00: −4 h = −144000000000 ticks; + 2^62 = 4611685874427387904;
  // with bit 63 set, as a signed number: 4611685874427387904 − 2^63 = −4611686162427387904.
  EXPECT_EQ(local.ToBinary(), -4611686162427387904);
  // Reading has to undo both steps: without bit 63 the number is 4611685874427387904, less 2^62 it
  // is -144000000000, and nine hours (324000000000) more give 180000000000 ticks, which is 05:00.
  EXPECT_EQ(DateTime::FromBinary(-4611686162427387904), local);
}

TEST_F(DateTimeTest, BinaryFormRoundTripsInSeveralZones) {
  // The third rule has summer time of its own, from the second Sunday in March to the first in
  // November. Berlin is added where its file can be read, so the rest of the test runs without it.
  std::vector<std::string> zones = {"UTC", "JST-9", "EST5EDT,M3.2.0,M11.1.0"};
  if (access(kBerlinFile, R_OK) == 0) zones.push_back("Europe/Berlin");
  // Covers both ends of the range, where the UTC instant can fall outside it: the last second of
  // 9999 in the EST zone is already in the year 10000 in UTC. The others include both sides of the
  // Unix epoch, a leap day and a summer date.
  const std::vector<DateTime> dates = {
      DateTime(1, 1, 1, 0, 0, 0),
      DateTime(1969, 12, 31, 23, 59, 59),
      DateTime(1970, 1, 1, 0, 0, 0),
      DateTime(2000, 2, 29, 12, 34, 56),
      DateTime(2024, 3, 5, 14, 7, 9),
      DateTime(2024, 7, 1, 0, 0, 1),
      DateTime(9999, 12, 31, 23, 59, 59),
      DateTime::FromTicks(kMarch5Ticks + 1234567),  // a fraction of a second survives
  };
  for (const std::string& zone : zones) {
    ScopedTimeZone tz(zone);
    for (const DateTime& d : dates) {
      for (DateTimeKind kind : {DateTimeKind::Local, DateTimeKind::Utc}) {
        // Gives the same clock reading each kind in turn, whatever kind the listed date has.
        DateTime value = DateTime::FromTicks(d.Ticks(), kind);
        DateTime back = DateTime::FromBinary(value.ToBinary());
        // Compares ticks and not the values, since a comparison by instant could hide a wrong kind
        // with shifted ticks.
        EXPECT_EQ(back.Ticks(), value.Ticks()) << zone << " " << value.Format("yyyy-MM-dd HH:mm:ss");
        EXPECT_EQ(back.Kind(), kind);
      }
      // The local form has bit 63 set, so it is negative as a signed number for every date here.
      EXPECT_LT(DateTime::FromTicks(d.Ticks(), DateTimeKind::Local).ToBinary(), 0);
    }
  }
}

TEST_F(DateTimeTest, ComponentsOfAValue) {
  DateTime d = DateTime::FromTicks(kMarch5Ticks + 1234567);
  EXPECT_EQ(d.Year(), 2024);
  EXPECT_EQ(d.Month(), 3);
  EXPECT_EQ(d.Day(), 5);
  EXPECT_EQ(d.Hour(), 14);
  EXPECT_EQ(d.Minute(), 7);
  EXPECT_EQ(d.Second(), 9);
  // The extra 1234567 ticks are 0.1234567 s, and the part below a millisecond is dropped.
  EXPECT_EQ(d.Millisecond(), 123);
  EXPECT_EQ(DateTime::FromTicks(DateTime::UnixEpochTicks).Year(), 1970);
  DateTime last = DateTime::FromTicks(DateTime::MaxTicks);
  EXPECT_EQ(last.Format("yyyy-MM-dd HH:mm:ss"), "9999-12-31 23:59:59");
}

TEST_F(DateTimeTest, AnInvalidDateIsLoggedAndGivesTheFirstDay) {
  // Must exist before the dates are built, since it is the constructor that logs.
  LogCapture cap;
  DateTime d(2023, 2, 29, 0, 0, 0);
  EXPECT_TRUE(cap.Contains(LogLevel::Error, "DateTime: invalid date 2023-2-29 0:0:0"));
  // Tick 0 is 0001-01-01: the date is not rolled over to 1 March.
  EXPECT_EQ(d.Ticks(), 0);
  // A month or day past a byte must not wrap round to a valid one.
  EXPECT_EQ(DateTime(2023, 257, 1).Ticks(), 0);
  // 257 cut to eight bits is 1, which would pass as a valid day.
  EXPECT_EQ(DateTime(2023, 1, 257).Ticks(), 0);
  // The message shows the number as it was given, not a shortened one.
  EXPECT_TRUE(cap.Contains(LogLevel::Error, "DateTime: invalid date 2023-257-1 0:0:0"));
  EXPECT_TRUE(cap.Contains(LogLevel::Error, "DateTime: invalid date 2023-1-257 0:0:0"));
}

TEST_F(DateTimeTest, ConversionsFollowSummerTimeRules) {
  SKIP_WITHOUT_BERLIN();
  ScopedTimeZone tz("Europe/Berlin");
  // Summer time began at 01:00 UTC on 2024-03-31.
  EXPECT_EQ(DateTime(2024, 3, 31, 0, 30, 0, DateTimeKind::Utc).ToLocalTime().Format("HH:mm"), "01:30");
  // One hour later in UTC the local clock is two hours on: 00:30 + 1 h is 01:30, but 01:30 + 2 h
  // is 03:30. No 02:30 exists on that day.
  EXPECT_EQ(DateTime(2024, 3, 31, 1, 30, 0, DateTimeKind::Utc).ToLocalTime().Format("HH:mm"), "03:30");
  DateTime local = DateTime(2024, 3, 31, 1, 30, 0, DateTimeKind::Utc).ToLocalTime();
  EXPECT_EQ(local.Kind(), DateTimeKind::Local);
  // The way back takes off the summer offset of two hours, 03:30 to 01:30, and not the winter one.
  EXPECT_EQ(local.ToUniversalTime(), DateTime(2024, 3, 31, 1, 30, 0, DateTimeKind::Utc));
}

TEST_F(DateTimeTest, SubtractionGivesATimeSpanWithTotalsAndParts) {
  DateTime claim(2024, 3, 5, 10, 0, 0);
  // The span is one day and 02:03:04, or 86400 + 7384 s. The parts give what is left after the
  // larger units, while the totals express the whole span in one unit.
  TimeSpan d = DateTime(2024, 3, 6, 12, 3, 4) - claim;
  EXPECT_EQ(d.Days(), 1);
  EXPECT_EQ(d.Hours(), 2);
  EXPECT_EQ(d.Minutes(), 3);
  EXPECT_EQ(d.Seconds(), 4);
  EXPECT_DOUBLE_EQ(d.TotalSeconds(), 86400.0 + 7384.0);
  EXPECT_DOUBLE_EQ(d.TotalMinutes(), (86400.0 + 7384.0) / 60.0);
  EXPECT_DOUBLE_EQ(d.TotalHours(), (86400.0 + 7384.0) / 3600.0);
  EXPECT_DOUBLE_EQ(d.TotalDays(), (86400.0 + 7384.0) / 86400.0);

  // A clock set back before the claim gives a negative span.
  TimeSpan back = DateTime(2024, 3, 5, 9, 59, 30) - claim;
  EXPECT_DOUBLE_EQ(back.TotalSeconds(), -30.0);
  // The parts carry the sign of the span, so this is -30 and not 30 with a borrowed minute.
  EXPECT_EQ(back.Seconds(), -30);
  EXPECT_LT(back, TimeSpan());
}

TEST_F(DateTimeTest, AddingSpansCrossesDaysMonthsAndLeapDays) {
  EXPECT_EQ(DateTime(2024, 2, 28, 23, 0, 0) + TimeSpan::FromHours(2), DateTime(2024, 2, 29, 1, 0, 0));
  // The same sum as above in a year without a leap day lands in March.
  EXPECT_EQ(DateTime(2023, 2, 28, 23, 0, 0) + TimeSpan::FromHours(2), DateTime(2023, 3, 1, 1, 0, 0));
  EXPECT_EQ(DateTime(2024, 12, 31, 23, 59, 59) + TimeSpan::FromSeconds(1), DateTime(2025, 1, 1, 0, 0, 0));
  EXPECT_EQ(DateTime(2024, 3, 1, 0, 0, 0) - TimeSpan::FromDays(1), DateTime(2024, 2, 29, 0, 0, 0));
  // A second has 10,000,000 ticks.
  EXPECT_EQ(TimeSpan::FromSeconds(1.5).Ticks(), 15'000'000);
  EXPECT_EQ(TimeSpan::FromMinutes(2).Ticks(), 2 * TimeSpan::TicksPerMinute);
  // The range ends are kept rather than wrapped.
  EXPECT_EQ((DateTime::FromTicks(DateTime::MaxTicks) + TimeSpan::FromDays(2)).Ticks(), DateTime::MaxTicks);
  EXPECT_EQ((DateTime(1, 1, 1) - TimeSpan::FromDays(2)).Ticks(), 0);
}

TEST_F(DateTimeTest, ComparisonsOrderByTimeAndMixedKindsByInstant) {
  DateTime a(2024, 3, 5, 10, 0, 0), b(2024, 3, 5, 10, 0, 1);
  EXPECT_LT(a, b);
  EXPECT_GT(b, a);
  EXPECT_NE(a, b);
  EXPECT_EQ(a, DateTime(2024, 3, 5, 10, 0, 0));
  // Needed from here on, since comparing different kinds depends on the local offset.
  ScopedTimeZone tz("JST-9");
  DateTime local(2024, 3, 5, 18, 0, 0);
  DateTime utc(2024, 3, 5, 9, 0, 0, DateTimeKind::Utc);
  // 18:00 less nine hours is 09:00 UTC. The tick counts differ by those nine hours, yet equality,
  // difference and order go by the instant.
  EXPECT_EQ(local, utc);
  EXPECT_EQ((local - utc).Ticks(), 0);
  EXPECT_LT(utc, local + TimeSpan::FromSeconds(1));
}

TEST_F(DateTimeTest, NowCanBePinned) {
  ScopedTimeZone tz("JST-9");
  // Pinned with a Utc value, so UtcNow gives it unchanged and Now adds nine hours: 14:07:09
  // becomes 23:07:09.
  DateTime::SetNowOverride(DateTime(2024, 3, 5, 14, 7, 9, DateTimeKind::Utc));
  EXPECT_EQ(DateTime::UtcNow(), DateTime(2024, 3, 5, 14, 7, 9, DateTimeKind::Utc));
  EXPECT_EQ(DateTime::UtcNow().Kind(), DateTimeKind::Utc);
  EXPECT_EQ(DateTime::Now().Kind(), DateTimeKind::Local);
  EXPECT_EQ(DateTime::Now().Format("yyyy-MM-dd HH:mm:ss"), "2024-03-05 23:07:09");

  // Ends the pin, so the checks below read a running clock and can ask for no more than a lower
  // bound.
  DateTime::SetNowOverride(std::nullopt);
  EXPECT_GE(DateTime::UtcNow().Year(), 2024);  // the real clock again
  EXPECT_EQ(DateTime::UtcNow().Kind(), DateTimeKind::Utc);
}

// One value, the pattern to format it with and the text that must come out.
struct FormatCase {
  DateTime when;
  const char* pattern;
  const char* expected;
};

TEST_F(DateTimeTest, FormatTokens) {
  // hh counts twelve hours, so 14 gives 02 and both midnight and noon give 12, while HH keeps 23.
  // yyyy pads to four digits, as in 0007. Single letters are no tokens and, like other text, are
  // copied as they stand.
  const std::vector<FormatCase> cases = {
      {DateTime(2024, 3, 5, 14, 7, 9), "Rec_MM-dd-yy_hh-mm-ss", "Rec_03-05-24_02-07-09"},
      {DateTime(2024, 3, 5, 0, 30, 0), "hh-mm", "12-30"},
      {DateTime(2024, 3, 5, 12, 15, 0), "hh-mm", "12-15"},
      {DateTime(2024, 3, 5, 1, 5, 0), "hh", "01"},
      {DateTime(2024, 3, 5, 23, 59, 59), "hh:mm:ss HH", "11:59:59 23"},
      {DateTime(2024, 3, 5, 14, 7, 9), "yyyy-MM-dd HH:mm:ss", "2024-03-05 14:07:09"},
      {DateTime(2005, 11, 30, 0, 0, 0), "yy/yyyy", "05/2005"},
      {DateTime(7, 1, 2, 0, 0, 0), "yyyy", "0007"},
      {DateTime(2024, 3, 5, 14, 7, 9), "y M d h m s H _-:", "y M d h m s H _-:"},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(c.when.Format(c.pattern), c.expected) << c.pattern;
}

}  // namespace
}  // namespace mt::testing
