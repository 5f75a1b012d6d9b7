/*
 * Does calendar arithmetic on date-times held as a 64-bit count of 100 ns ticks since midnight of
 * 1 January of year 1. KDateTimeCreate turns calendar fields into ticks and Decompose turns ticks
 * back into fields for the getters. Clock readings and zone changes pass through seconds since
 * 1970 plus microseconds, so they refuse earlier dates although the calendar functions accept
 * them. A value does not record whether it is local or UTC; the caller must know which it holds.
 */
#include "KDateTime.h"

#include <sys/time.h>

#include <cerrno>
#include <ctime>

#include "KFlat.h"

using namespace Kestrel;

namespace {

// Days of the year before each month, with the year's length as the last entry. That entry spares
// DaysIn and the month search a special case for December.
const int32_t kCommonDays[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
const int32_t kLeapDays[13] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};

// Century years are leap only when divisible by 400: 1900 is not, 2000 is.
bool IsLeap(int32_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }
bool YearOk(int32_t year) { return year >= 1 && year <= 9999; }
bool MonthOk(int32_t month) { return month >= 1 && month <= 12; }
// The month must already be 1 to 12, as it indexes the table. February of a leap year gives 60 -
// 31 = 29.
int32_t DaysIn(int32_t year, int32_t month) {
  const int32_t* table = IsLeap(year) ? kLeapDays : kCommonDays;
  return table[month] - table[month - 1];
}
bool DayOk(int32_t year, int32_t month, int32_t day) { return day >= 1 && day <= DaysIn(year, month); }

// Month, day and dayOfYear count from 1; dayOfWeek counts from 0 for Sunday.
struct Parts {
  int32_t year, month, day, dayOfYear, dayOfWeek, hour, minute, second, millisecond;
};

// Takes off whole periods of 400, 100, 4 and 1 years, which last 146097, 36524, 1461 and 365 days
// when the longer cycle's extra leap day is left out. Expects a valid, non-negative t.
Parts Decompose(int64_t t) {
  Parts p;
  int64_t days = t / K_TICKS_PER_DAY;
  // Day 0 is a Monday, so adding 1 makes Sunday 0.
  p.dayOfWeek = static_cast<int32_t>((days + 1) % 7);
  int64_t q400 = days / 146097, r = days % 146097;
  int64_t q100 = r / 36524;
  // The last day of a 400-year cycle would otherwise fall into a fifth century. For 31 December
  // 2000, r is 146096 and the quotient 4; capped at 3, it leaves 36524 days for the steps below.
  if (q100 == 4) q100 = 3;
  r -= q100 * 36524;
  int64_t q4 = r / 1461;
  r -= q4 * 1461;
  int64_t q1 = r / 365;
  // The same cap for the last day of a leap year: 31 December 2000 arrives here with r = 1460, and
  // 1460 / 365 is 4. With 3, d becomes 365 and the year stays 2000.
  if (q1 == 4) q1 = 3;
  p.year = static_cast<int32_t>(q400 * 400 + q100 * 100 + q4 * 4 + q1 + 1);
  int32_t d = static_cast<int32_t>(r - q1 * 365);
  p.dayOfYear = d + 1;
  // The fourth year of a group is leap, except in a century's last group (q4 of 24), where only
  // the cycle's fourth century has the leap day. So 1900, with q100 of 2, uses the common table.
  const int32_t* table = (q1 == 3 && (q4 != 24 || q100 == 3)) ? kLeapDays : kCommonDays;
  // The search ends by December, since the last table entry is greater than d.
  int32_t m = 1;
  while (d >= table[m]) m++;
  p.month = m;
  p.day = d - table[m - 1] + 1;
  // Ticks below a millisecond are cut off, not rounded.
  int64_t ms = t / K_TICKS_PER_MILLISECOND;
  p.millisecond = static_cast<int32_t>(ms % 1000);
  int64_t s = ms / 1000;
  p.second = static_cast<int32_t>(s % 60);
  p.minute = static_cast<int32_t>((s / 60) % 60);
  p.hour = static_cast<int32_t>((s / 3600) % 24);
  return p;
}

// One getter shape for every part: pointer first, then validity.
template <class T, class Part>
KResult GetValue(KDateTime dateTime, T* pValue, Part part) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_NOT_NULL(pValue);
    K_CHECK_ARG(KDateTimeIsValid(dateTime), K_E_ARGUMENT, dateTime, L"dateTime is invalid");
    *pValue = part(dateTime);
    return K_OK;
  });
}

// Wraps a field selector for GetValue. Each call decomposes the whole value again, so reading
// several parts repeats the work.
template <class Part>
KResult GetPart(KDateTime dateTime, int32_t* pValue, Part part) {
  return GetValue(dateTime, pValue, [&](KDateTime t) { return part(Decompose(t)); });
}

KResult Overflow() { return Flat::Fail(K_E_OVERFLOW); }

// Seconds since 1970 and whole microseconds (rounded half up on the 100 ns digit).
KResult ToUnix(KDateTime t, int64_t* seconds, int64_t* micro) {
  int64_t diff = t - K_DATE_TIME_EPOCH_TICKS;
  if (diff < 0) return Overflow();
  *seconds = diff / K_TICKS_PER_SECOND;
  int64_t rest = diff % K_TICKS_PER_SECOND;
  *micro = rest / 10 + (rest % 10 >= 5 ? 1 : 0);
  // Rounding can fill a whole second: a rest of 9999995 ticks gives 999999 + 1 microseconds, which
  // must carry into the seconds.
  if (*micro == 1000000) {
    *micro = 0;
    ++*seconds;
  }
  return K_OK;
}

KResult FromUnix(int64_t seconds, int64_t micro, KDateTime* pValue) {
  if (seconds < 0 || micro < 0) return Overflow();
  const int64_t maxSeconds = (K_DATE_TIME_MAX_TICKS - K_DATE_TIME_EPOCH_TICKS) / K_TICKS_PER_SECOND;
  // Bounding the seconds first keeps the multiplication below within 64 bits; the later test
  // catches what the microseconds add.
  if (seconds > maxSeconds) return Overflow();
  int64_t ticks = seconds * K_TICKS_PER_SECOND + K_DATE_TIME_EPOCH_TICKS + micro * 10;
  if (ticks > K_DATE_TIME_MAX_TICKS) return Overflow();
  *pValue = ticks;
  return K_OK;
}

// Reinterprets the broken-down fields of `seconds` (read by `split`) in the other
// frame (`join`): local to UTC with gmtime/mktime, UTC to local with localtime/timegm.
template <class Split, class Join>
KResult Shift(KDateTime dateTime, KDateTime* pResult, Split split, const char* splitName, Join join,
              const char* joinName, int isDst) {
  int64_t seconds = 0, micro = 0;
  // The fraction bypasses the C library and is added back at the end. It is rounded to
  // microseconds on the way, so a last tick digit of 7 comes back as 0 with one microsecond more.
  K_TRY(ToUnix(dateTime, &seconds, &micro));
  time_t t = static_cast<time_t>(seconds);
  struct tm fields = {};
  errno = 0;
  // The error number is cleared beforehand so that an old one is not reported; EOVERFLOW stands in
  // when the call sets none.
  if (!split(&t, &fields)) return Flat::FailErrno(errno ? errno : EOVERFLOW, nullptr, splitName);
  fields.tm_isdst = isDst;
  errno = 0;
  time_t shifted = join(&fields);
  // -1 is also a real time, one second before 1970, so it counts as a failure only together with
  // errno. FromUnix then rejects it as negative.
  if (shifted == static_cast<time_t>(-1) && errno) return Flat::FailErrno(errno, nullptr, joinName);
  return FromUnix(static_cast<int64_t>(shifted), micro, pResult);
}

}  // namespace

extern "C" {

KBool KDateTimeIsValid(KDateTime dateTime) {
  // As unsigned, a negative value becomes huge, so one comparison covers both ends of the range.
  return static_cast<uint64_t>(dateTime) <= static_cast<uint64_t>(K_DATE_TIME_MAX_TICKS) ? K_TRUE : K_FALSE;
}

KResult KDateTimeFromTicks(int64_t ticks, KDateTime* pDateTime) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_ARG(KDateTimeIsValid(ticks), K_E_ARGUMENT_OUT_OF_RANGE, ticks, L"ticks is out of range");
    K_CHECK_NOT_NULL(pDateTime);
    *pDateTime = ticks;
    return K_OK;
  });
}

KResult KDateTimeGetTicks(KDateTime dateTime, int64_t* pValue) {
  return GetValue(dateTime, pValue, [](KDateTime t) { return t; });
}

KResult KDateTimeGetDate(KDateTime dateTime, KDateTime* pValue) {
  // The remainder is the time since midnight; taking it away leaves the start of the same day.
  return GetValue(dateTime, pValue, [](KDateTime t) { return t - t % K_TICKS_PER_DAY; });
}

KResult KDateTimeGetTimeOfDay(KDateTime dateTime, int64_t* pValue) {
  return GetValue(dateTime, pValue, [](KDateTime t) { return t % K_TICKS_PER_DAY; });
}

KResult KDateTimeGetYear(KDateTime dateTime, int32_t* pValue) {
  return GetPart(dateTime, pValue, [](const Parts& p) { return p.year; });
}
KResult KDateTimeGetMonth(KDateTime dateTime, int32_t* pValue) {
  return GetPart(dateTime, pValue, [](const Parts& p) { return p.month; });
}
KResult KDateTimeGetDay(KDateTime dateTime, int32_t* pValue) {
  return GetPart(dateTime, pValue, [](const Parts& p) { return p.day; });
}
KResult KDateTimeGetDayOfYear(KDateTime dateTime, int32_t* pValue) {
  return GetPart(dateTime, pValue, [](const Parts& p) { return p.dayOfYear; });
}
KResult KDateTimeGetDayOfWeek(KDateTime dateTime, int32_t* pValue) {
  return GetPart(dateTime, pValue, [](const Parts& p) { return p.dayOfWeek; });
}
KResult KDateTimeGetHour(KDateTime dateTime, int32_t* pValue) {
  return GetPart(dateTime, pValue, [](const Parts& p) { return p.hour; });
}
KResult KDateTimeGetMinute(KDateTime dateTime, int32_t* pValue) {
  return GetPart(dateTime, pValue, [](const Parts& p) { return p.minute; });
}
KResult KDateTimeGetSecond(KDateTime dateTime, int32_t* pValue) {
  return GetPart(dateTime, pValue, [](const Parts& p) { return p.second; });
}
KResult KDateTimeGetMillisecond(KDateTime dateTime, int32_t* pValue) {
  return GetPart(dateTime, pValue, [](const Parts& p) { return p.millisecond; });
}

KResult KDateTimeCreate(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                        int32_t millisecond, KDateTime* pDateTime) {
  return Flat::Keep([&]() -> KResult {
    // Year and month must be checked before the day, because DayOk uses them to choose and index a
    // table.
    K_CHECK_ARG(YearOk(year), K_E_ARGUMENT_OUT_OF_RANGE, year, L"year is out of range");
    K_CHECK_ARG(MonthOk(month), K_E_ARGUMENT_OUT_OF_RANGE, month, L"month is out of range");
    K_CHECK_ARG(DayOk(year, month, day), K_E_ARGUMENT_OUT_OF_RANGE, day, L"day is out of range");
    K_CHECK_ARG(hour >= 0 && hour <= 23, K_E_ARGUMENT_OUT_OF_RANGE, hour, L"hour is out of range");
    K_CHECK_ARG(minute >= 0 && minute <= 59, K_E_ARGUMENT_OUT_OF_RANGE, minute, L"minute is out of range");
    K_CHECK_ARG(second >= 0 && second <= 59, K_E_ARGUMENT_OUT_OF_RANGE, second, L"second is out of range");
    K_CHECK_ARG(millisecond >= 0 && millisecond <= 999, K_E_ARGUMENT_OUT_OF_RANGE, millisecond,
                L"millisecond is out of range");
    K_CHECK_NOT_NULL(pDateTime);
    int64_t y = year - 1;
    const int32_t* table = IsLeap(year) ? kLeapDays : kCommonDays;
    // Whole years before this one, their leap days, the months before this one, then the days
    // before this one. For 5 March 2024: 2023 * 365 + 505 - 20 + 5 + 60 + 4 = 738949.
    int64_t days = y * 365 + y / 4 - y / 100 + y / 400 + table[month - 1] + day - 1;
    *pDateTime = days * K_TICKS_PER_DAY + (hour * INT64_C(3600) + minute * 60 + second) * K_TICKS_PER_SECOND +
                 millisecond * K_TICKS_PER_MILLISECOND;
    return K_OK;
  });
}

KResult KDateTimeCreateDate(int32_t year, int32_t month, int32_t day, KDateTime* pDateTime) {
  return KDateTimeCreate(year, month, day, 0, 0, 0, 0, pDateTime);
}

KResult KDateTimeGetDaysInMonth(int32_t year, int32_t month, int32_t* pValue) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_ARG(YearOk(year), K_E_ARGUMENT_OUT_OF_RANGE, year, L"year is out of range");
    K_CHECK_ARG(MonthOk(month), K_E_ARGUMENT_OUT_OF_RANGE, month, L"month is out of range");
    K_CHECK_NOT_NULL(pValue);
    *pValue = DaysIn(year, month);
    return K_OK;
  });
}

KResult KDateTimeIsLeapYear(int32_t year, KBool* pValue) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_ARG(YearOk(year), K_E_ARGUMENT_OUT_OF_RANGE, year, L"year is out of range");
    K_CHECK_NOT_NULL(pValue);
    *pValue = IsLeap(year) ? K_TRUE : K_FALSE;
    return K_OK;
  });
}

KBool KDateTimeIsValidDate(int32_t year, int32_t month, int32_t day) {
  // The order matters: DayOk runs only once the month is known to be a valid index.
  return YearOk(year) && MonthOk(month) && DayOk(year, month, day) ? K_TRUE : K_FALSE;
}

KBool KDateTimeIsValidDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                               int32_t second, int32_t millisecond) {
  return KDateTimeIsValidDate(year, month, day) && hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 &&
                 second >= 0 && second <= 59 && millisecond >= 0 && millisecond <= 999
             ? K_TRUE
             : K_FALSE;
}

KResult KDateTimeToUtc(KDateTime dateTime, KDateTime* pResult) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_ARG(KDateTimeIsValid(dateTime), K_E_ARGUMENT, dateTime, L"dateTime is invalid");
    K_CHECK_NOT_NULL(pResult);
    // gmtime only splits the value, without a zone shift, and mktime reads the fields as local
    // time: at two hours ahead of UTC, 14:00 becomes 12:00. The -1 lets mktime work out whether
    // daylight saving applies.
    return Shift(dateTime, pResult, gmtime_r, "gmtime", mktime, "mktime", -1);
  });
}

KResult KDateTimeToLocal(KDateTime dateTime, KDateTime* pValue) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_ARG(KDateTimeIsValid(dateTime), K_E_ARGUMENT, dateTime, L"dateTime is invalid");
    K_CHECK_NOT_NULL(pValue);
    // The reverse path: localtime applies the zone and timegm packs the fields unshifted, so 12:00
    // becomes 14:00 in the same zone.
    return Shift(dateTime, pValue, localtime_r, "localtime", timegm, "timegm", 0);
  });
}

KResult KDateTimeGetUtcNow(KDateTime* pValue) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_NOT_NULL(pValue);
    struct timeval now = {};
    if (gettimeofday(&now, nullptr) != 0) return Flat::FailErrno(errno, nullptr, "gettimeofday");
    // The clock gives microseconds, so the last decimal digit of the ticks is 0 here.
    return FromUnix(now.tv_sec, now.tv_usec, pValue);
  });
}

KResult KDateTimeGetNow(KDateTime* pValue) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_NOT_NULL(pValue);
    KDateTime utc = 0;
    K_TRY(KDateTimeGetUtcNow(&utc));
    return KDateTimeToLocal(utc, pValue);
  });
}

KResult KDateTimeGetToday(KDateTime* pValue) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_NOT_NULL(pValue);
    KDateTime now = 0;
    K_TRY(KDateTimeGetNow(&now));
    // The time is cut off after the change to local time; cutting the UTC value would give the
    // wrong day near midnight.
    return KDateTimeGetDate(now, pValue);
  });
}

}  // extern "C"
