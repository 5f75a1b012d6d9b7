/*
 * These tests check the flat date-time and stopwatch functions. A date-time is a 64-bit count of
 * 100 ns ticks from 0001-01-01, so expected values are either exact tick counts or calendar parts,
 * and a long run of days is also compared with the C library's calendar. Zone conversions run
 * under a fixed zone rule. The stopwatch tests compare with the monotonic clock and look into the
 * object's fields through a struct of the same layout. Refusals are checked by return code and
 * then by the last error record, which has to be read before another failure replaces it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "KCore.h"
#include "ZoneScope.h"

namespace {

// A negative length means there is no record, which is kept apart from a record with an empty
// message.
std::wstring LastMessage() {
  KChar buffer[128] = {};
  if (KErrorGetMessageW(KErrorGetLast(), buffer) < 0) return L"<no record>";
  return buffer;
}
// The result code is not checked, so the buffer starts zeroed and reads as empty if nothing is
// written.
std::wstring LastParam() {
  KChar buffer[64] = {};
  KErrorGetParamNameW(KErrorGetLast(), buffer);
  return buffer;
}

using KTest::ZoneScope;

// Starts from -1, which is not a valid date-time, so a failed creation cannot pass for a real date
// later in the test.
KDateTime Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  KDateTime t = -1;
  EXPECT_EQ(KDateTimeCreate(y, mo, d, h, mi, s, ms, &t), 0) << y << "-" << mo << "-" << d;
  return t;
}

TEST(DateTime, CreationAndItsRefusals) {
  KDateTime t = 0;
  ASSERT_EQ(KDateTimeCreateDate(1970, 1, 1, &t), 0);
  // 1970-01-01 is 719162 days after 0001-01-01, and 719162 * 864000000000 ticks gives this value.
  EXPECT_EQ(t, 621355968000000000);
  ASSERT_EQ(KDateTimeCreate(9999, 12, 31, 23, 59, 59, 999, &t), 0);
  // One millisecond, or 10000 ticks, below the first value past the range.
  EXPECT_EQ(t, 3155378975999990000);
  EXPECT_TRUE(KDateTimeIsValid(t));
  ASSERT_EQ(KDateTimeCreateDate(1, 1, 1, &t), 0);
  EXPECT_EQ(t, 0);
  ASSERT_EQ(KDateTimeCreateDate(2000, 2, 29, &t), 0);

  // Each row names the parameter that must be blamed. The first row has a bad year, month and day
  // but expects "year", which pins the order of the checks. 1900-02-29 blames the day, because
  // 1900 is not a leap year.
  struct Case {
    int y, mo, d, h, mi, s, ms;
    const wchar_t* param;
  } cases[] = {
      {0, 13, 32, 0, 0, 0, 0, L"year"}, {10000, 1, 1, 0, 0, 0, 0, L"year"}, {2000, 13, 1, 0, 0, 0, 0, L"month"},
      {2000, 0, 1, 0, 0, 0, 0, L"month"}, {1900, 2, 29, 0, 0, 0, 0, L"day"}, {2001, 4, 31, 0, 0, 0, 0, L"day"},
      {2001, 4, 0, 0, 0, 0, 0, L"day"}, {2001, 4, 1, -1, 0, 0, 0, L"hour"}, {2001, 4, 1, 24, 0, 0, 0, L"hour"},
      {2001, 4, 1, 0, 60, 0, 0, L"minute"}, {2001, 4, 1, 0, 0, -1, 0, L"second"},
      {2001, 4, 1, 0, 0, 0, 1000, L"millisecond"}, {2001, 4, 1, 0, 0, 0, -1, L"millisecond"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KDateTimeCreate(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms, &t), -12) << c.y;
    EXPECT_EQ(LastParam(), c.param);
    // The message is the parameter name plus a fixed ending, as in "day is out of range".
    EXPECT_EQ(LastMessage(), std::wstring(c.param) + L" is out of range");
    EXPECT_FALSE(KDateTimeIsValidDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms));
  }
  EXPECT_EQ(KDateTimeCreate(2001, 4, 1, 0, 0, 0, 0, nullptr), -11);
  EXPECT_EQ(LastMessage(), L"pDateTime is NULL");
  EXPECT_TRUE(KDateTimeIsValidDate(2000, 2, 29));
  EXPECT_FALSE(KDateTimeIsValidDate(1900, 2, 29));
}

TEST(DateTime, TicksRangeAndValidity) {
  KDateTime t = 0;
  // The upper bound is exclusive: 3652059 days * 864000000000 is refused, and one tick less is
  // accepted below.
  EXPECT_EQ(KDateTimeFromTicks(3155378976000000000, &t), -12);
  EXPECT_EQ(LastMessage(), L"ticks is out of range");
  EXPECT_EQ(LastParam(), L"ticks");
  EXPECT_EQ(KDateTimeFromTicks(-1, &t), -12);
  EXPECT_EQ(KDateTimeFromTicks(3155378975999999999, &t), 0);
  EXPECT_EQ(KDateTimeFromTicks(5, nullptr), -11);
  EXPECT_FALSE(KDateTimeIsValid(-1));
  EXPECT_FALSE(KDateTimeIsValid(INT64_MIN));
  // Getters test the pointer first, then the value.
  int32_t v = 0;
  EXPECT_EQ(KDateTimeGetYear(-1, nullptr), -11);
  EXPECT_EQ(LastMessage(), L"pValue is NULL");
  EXPECT_EQ(KDateTimeGetYear(-1, &v), -10);
  EXPECT_EQ(LastMessage(), L"dateTime is invalid");
  EXPECT_EQ(LastParam(), L"dateTime");
  int64_t ticks = 0;
  // The same value that creation refuses as out of range (-12) is an invalid argument (-10) when a
  // getter receives it.
  EXPECT_EQ(KDateTimeGetTicks(3155378976000000000, &ticks), -10);
  EXPECT_EQ(KDateTimeGetTimeOfDay(Make(2020, 5, 6, 7, 8, 9, 10), &ticks), 0);
  // 07:08:09.010 is 25689 seconds, so 25689010 milliseconds, so 256890100000 ticks.
  EXPECT_EQ(ticks, ((7 * 3600 + 8 * 60 + 9) * INT64_C(1000) + 10) * 10000);
  KDateTime date = 0;
  EXPECT_EQ(KDateTimeGetDate(Make(2020, 5, 6, 7, 8, 9, 10), &date), 0);
  EXPECT_EQ(date, Make(2020, 5, 6));
}

TEST(DateTime, DecompositionEdgeCases) {
  // Days of the week count from Sunday as 0 and days of the year from 1. 1900-03-01 and 2000-02-29
  // are both day 60, as 31 + 28 + 1 and 31 + 29.
  struct Case {
    int y, mo, d, h, mi, s, ms;
    int dayOfYear, dayOfWeek;
  } cases[] = {
      {1, 1, 1, 0, 0, 0, 0, 1, 1},          // a Monday
      {1970, 1, 1, 0, 0, 0, 0, 1, 4},       // a Thursday
      {2008, 12, 31, 23, 59, 59, 999, 366, 3},
      {2000, 12, 31, 12, 0, 0, 0, 366, 0},  // last day of a 400-year cycle
      {1600, 12, 31, 0, 0, 0, 0, 366, 0},
      {2000, 2, 29, 0, 0, 0, 0, 60, 2},
      {1900, 3, 1, 0, 0, 0, 0, 60, 4},
      {2100, 12, 31, 0, 0, 0, 0, 365, 5},
      {9999, 12, 31, 23, 59, 59, 999, 365, 5},
      {2024, 3, 5, 14, 7, 9, 7, 65, 2},
  };
  for (const Case& c : cases) {
    KDateTime t = Make(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms);
    // The slots are filled in the order of the expected array below, because the two are compared
    // by index.
    int32_t v[9];
    ASSERT_EQ(KDateTimeGetYear(t, &v[0]), 0);
    KDateTimeGetMonth(t, &v[1]);
    KDateTimeGetDay(t, &v[2]);
    KDateTimeGetHour(t, &v[3]);
    KDateTimeGetMinute(t, &v[4]);
    KDateTimeGetSecond(t, &v[5]);
    KDateTimeGetMillisecond(t, &v[6]);
    KDateTimeGetDayOfYear(t, &v[7]);
    KDateTimeGetDayOfWeek(t, &v[8]);
    int expected[9] = {c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms, c.dayOfYear, c.dayOfWeek};
    for (int i = 0; i < 9; i++) EXPECT_EQ(v[i], expected[i]) << c.y << "-" << c.mo << "-" << c.d << " part " << i;
  }
  int32_t days = 0;
  EXPECT_EQ(KDateTimeGetDaysInMonth(2004, 2, &days), 0);
  EXPECT_EQ(days, 29);
  EXPECT_EQ(KDateTimeGetDaysInMonth(1900, 2, &days), 0);
  EXPECT_EQ(days, 28);
  EXPECT_EQ(KDateTimeGetDaysInMonth(2004, 13, &days), -12);
  KBool leap = K_FALSE;
  EXPECT_EQ(KDateTimeIsLeapYear(2000, &leap), 0);
  EXPECT_TRUE(leap);
  // Year 0 is refused as out of range, not answered with a leap flag.
  EXPECT_EQ(KDateTimeIsLeapYear(0, &leap), -12);
}

TEST(DateTime, AgreesWithTheCLibraryCalendar) {
  // Every 7th day over a few centuries, against gmtime of the same instant.
  for (int64_t day = 0; day < 150000; day += 7) {
    // The day number is also added as seconds, so the time of day varies along with the date: day
    // 7 is tested at 00:00:07, day 86394 at 23:59:54, and day 86401 starts again at 00:00:01.
    int64_t seconds = day * 86400 + (day % 86400);
    KDateTime t = K_DATE_TIME_EPOCH_TICKS + seconds * K_TICKS_PER_SECOND;
    time_t c = static_cast<time_t>(seconds);
    struct tm expected = {};
    ASSERT_NE(gmtime_r(&c, &expected), nullptr);
    int32_t y, mo, d, doy, dow, h, mi, s;
    KDateTimeGetYear(t, &y);
    KDateTimeGetMonth(t, &mo);
    KDateTimeGetDay(t, &d);
    KDateTimeGetDayOfYear(t, &doy);
    KDateTimeGetDayOfWeek(t, &dow);
    KDateTimeGetHour(t, &h);
    KDateTimeGetMinute(t, &mi);
    KDateTimeGetSecond(t, &s);
    // The C structure counts years from 1900 and months and days of the year from 0, hence the
    // added offsets; its weekday already starts at Sunday as 0.
    ASSERT_EQ(y, expected.tm_year + 1900) << day;
    ASSERT_EQ(mo, expected.tm_mon + 1) << day;
    ASSERT_EQ(d, expected.tm_mday) << day;
    ASSERT_EQ(doy, expected.tm_yday + 1) << day;
    ASSERT_EQ(dow, expected.tm_wday) << day;
    ASSERT_EQ(h * 3600 + mi * 60 + s, expected.tm_hour * 3600 + expected.tm_min * 60 + expected.tm_sec) << day;
    KDateTime back = 0;
    ASSERT_EQ(KDateTimeCreate(y, mo, d, h, mi, s, 0, &back), 0);
    // The round trip is exact because t holds whole seconds, so passing 0 milliseconds loses
    // nothing.
    ASSERT_EQ(back, t) << day;
  }
}

TEST(DateTime, LocalAndUtcConversions) {
  // The rule sets UTC+1 in winter and UTC+2 from the last Sunday of March to the last Sunday of
  // October, so the expected hours do not depend on the machine's own zone.
  ZoneScope zone("CET-1CEST,M3.5.0,M10.5.0/3");
  KDateTime utc = 0, local = 0;
  ASSERT_EQ(KDateTimeToUtc(Make(2024, 7, 1, 12), &utc), 0);  // summer: UTC+2
  EXPECT_EQ(utc, Make(2024, 7, 1, 10));
  ASSERT_EQ(KDateTimeToUtc(Make(2024, 1, 15, 12), &utc), 0);  // winter: UTC+1
  EXPECT_EQ(utc, Make(2024, 1, 15, 11));
  ASSERT_EQ(KDateTimeToLocal(Make(2024, 7, 1, 10), &local), 0);
  EXPECT_EQ(local, Make(2024, 7, 1, 12));
  // The added hour carries through day, month and year.
  ASSERT_EQ(KDateTimeToLocal(Make(2024, 12, 31, 23, 30), &local), 0);
  EXPECT_EQ(local, Make(2025, 1, 1, 0, 30));

  // Whole microseconds, rounded half up on the 100 ns digit.
  ASSERT_EQ(KDateTimeToLocal(Make(2024, 1, 15, 11) + 15, &local), 0);
  EXPECT_EQ(local, Make(2024, 1, 15, 12) + 20);
  ASSERT_EQ(KDateTimeToLocal(Make(2024, 1, 15, 11) + 14, &local), 0);
  EXPECT_EQ(local, Make(2024, 1, 15, 12) + 10);

  // A valid date before 1970 is an overflow (-8) here, while -5 below is no valid date-time at all
  // and gives -10.
  EXPECT_EQ(KDateTimeToUtc(Make(1969, 12, 31, 23, 59, 59), &utc), -8);
  EXPECT_EQ(LastMessage(), L"Overflow occured");
  EXPECT_EQ(KDateTimeToUtc(-5, &utc), -10);
  EXPECT_EQ(KDateTimeToUtc(Make(2024, 1, 1), nullptr), -11);
  EXPECT_EQ(LastMessage(), L"pResult is NULL");
  // Local time of the last representable instant runs past 9999-12-31.
  EXPECT_EQ(KDateTimeToLocal(3155378975999999999, &local), -8);
}

TEST(DateTime, CurrentTime) {
  KDateTime now = 0, today = 0, local = 0;
  time_t before = time(nullptr);
  ASSERT_EQ(KDateTimeGetUtcNow(&now), 0);
  time_t after = time(nullptr);
  // The division drops the fraction, so the current time is compared in whole seconds with the two
  // time() calls around it.
  int64_t seconds = (now - K_DATE_TIME_EPOCH_TICKS) / K_TICKS_PER_SECOND;
  EXPECT_GE(seconds, before);
  // time() reads the kernel's coarse clock, which may lag the precise one by a tick:
  // just after a second begins it can still give the second before.
  EXPECT_LE(seconds, after + 1);
  ASSERT_EQ(KDateTimeGetNow(&local), 0);
  ASSERT_EQ(KDateTimeGetToday(&today), 0);
  EXPECT_EQ(today % K_TICKS_PER_DAY, 0);
  EXPECT_LE(today, local);
  EXPECT_EQ(KDateTimeGetUtcNow(nullptr), -11);
}

// The stopwatch's fields as its type lays them out after the header.
struct StopwatchFields {
  // Field order and types must match the real stopwatch, because a handle is cast to this struct
  // and its fields are both read and written.
  KObjectHeader header;
  int64_t elapsed;
  KBool isRunning;
  int64_t startTimestamp;
};

// Reads the clock in stopwatch units, cutting off below 100 ns: 2 s and 350 ns give 20000003.
int64_t MonotonicTicks() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * INT64_C(10000000) + ts.tv_nsec / 100;
}

TEST(Stopwatch, AccumulatesIntervalsOnTheMonotonicClock) {
  EXPECT_EQ(KStopwatchGetFrequency(), 10000000);
  EXPECT_FALSE(KStopwatchIsHighResolution());
  // The stamp must lie between two direct readings, which holds only if the function uses the same
  // clock and the same unit.
  int64_t a = MonotonicTicks(), stamp = 0;
  ASSERT_EQ(KStopwatchGetTimestamp(&stamp), 0);
  int64_t b = MonotonicTicks();
  EXPECT_GE(stamp, a);
  EXPECT_LE(stamp, b);

  HKStopwatch sw = nullptr;
  ASSERT_EQ(KStopwatchCreate(&sw), 0);
  StopwatchFields* f = reinterpret_cast<StopwatchFields*>(sw);
  // Starts as true, so the false expected below proves that the call wrote it.
  KBool running = K_TRUE;
  ASSERT_EQ(KStopwatchIsRunning(sw, &running), 0);
  EXPECT_FALSE(running);
  ASSERT_EQ(KStopwatchStart(sw), 0);
  int64_t firstStart = f->startTimestamp;
  ASSERT_EQ(KStopwatchStart(sw), 0);  // running: keeps the first start
  EXPECT_EQ(f->startTimestamp, firstStart);
  // 20 ms is 200000 ticks. Only a lower bound is checked, since a sleep may last longer than
  // asked.
  struct timespec pause = {0, 20 * 1000000};
  nanosleep(&pause, nullptr);
  ASSERT_EQ(KStopwatchStop(sw), 0);
  int64_t once = 0;
  ASSERT_EQ(KStopwatchGetElapsed(sw, &once), 0);
  EXPECT_GE(once, 200000);
  ASSERT_EQ(KStopwatchStop(sw), 0);  // stopped: nothing changes
  int64_t same = 0;
  KStopwatchGetElapsedTicks(sw, &same);
  EXPECT_EQ(same, once);
  ASSERT_EQ(KStopwatchStart(sw), 0);
  nanosleep(&pause, nullptr);
  int64_t whileRunning = 0;
  // A reading while running adds the open interval to the stored total, so it must exceed the
  // first total by at least the second pause.
  ASSERT_EQ(KStopwatchGetElapsed(sw, &whileRunning), 0);
  EXPECT_GE(whileRunning, once + 200000);
  ASSERT_EQ(KStopwatchStop(sw), 0);

  // Written directly so that rounding can be checked: 19999 ticks are 1.9999 ms and must give 1,
  // not 2.
  f->elapsed = 19999;
  int64_t ms = 0;
  ASSERT_EQ(KStopwatchGetElapsedMilliseconds(sw, &ms), 0);
  EXPECT_EQ(ms, 1);
  ASSERT_EQ(KStopwatchReset(sw), 0);
  EXPECT_EQ(f->elapsed, 0);
  EXPECT_EQ(f->startTimestamp, 0);
  KObjectFree(sw);

  ASSERT_EQ(KStopwatchStartNew(&sw), 0);
  ASSERT_EQ(KStopwatchIsRunning(sw, &running), 0);
  EXPECT_TRUE(running);
  KObjectFree(sw);
}

TEST(Stopwatch, HandleChecks) {
  int64_t v = 0;
  // With both arguments NULL the handle is reported, so it is tested before the result pointer.
  EXPECT_EQ(KStopwatchGetElapsed(nullptr, nullptr), -11);
  EXPECT_EQ(LastMessage(), L"hStopwatch is NULL");
  HKStopwatch sw = nullptr;
  ASSERT_EQ(KStopwatchCreate(&sw), 0);
  EXPECT_EQ(KStopwatchGetElapsed(sw, nullptr), -11);
  EXPECT_EQ(LastMessage(), L"pValue is NULL");
  // Has the stopwatch's size and layout, so only its type can give it away.
  static const KType other = {L"TestOther", KObjectTypeOf, K_FALSE, sizeof(StopwatchFields), 0,
                               KObjectDefaultFree, {}, nullptr, {}};
  HKObject h = nullptr;
  ASSERT_EQ(KObjectCreate(&other, &h), 0);
  EXPECT_EQ(KStopwatchStart(h), -10);
  EXPECT_EQ(LastMessage(), L"hStopwatch type is not the one that is expected");
  EXPECT_EQ(LastParam(), L"hStopwatch");
  EXPECT_EQ(KStopwatchGetElapsedMilliseconds(h, &v), -10);
  EXPECT_EQ(KStopwatchCreate(nullptr), -11);
  EXPECT_EQ(LastMessage(), L"pHStopwatch is NULL");
  KObjectFree(h);
  KObjectFree(sw);
}

}  // namespace
