/** @file
    Calendar date and time in ticks of 100 ns since 0001-01-01 00:00:00 (proleptic
    Gregorian), with conversions between local time and UTC through the C library. A
    KDateTime is a plain value: valid from 0 to K_DATE_TIME_MAX_TICKS. The functions keep
    no state; the local-time conversions use the C library's localtime, gmtime and
    mktime, which hold process-wide state. Failures are recorded in the last-error
    record; success leaves it untouched. */
#ifndef KDATETIME_H
#define KDATETIME_H

#include "KTypes.h"

K_EXTERN_C_BEGIN

typedef int64_t KDateTime;

#define K_TICKS_PER_MILLISECOND INT64_C(10000)
#define K_TICKS_PER_SECOND INT64_C(10000000)
#define K_TICKS_PER_DAY INT64_C(864000000000)
#define K_DATE_TIME_EPOCH_TICKS INT64_C(621355968000000000) /* 1970-01-01 00:00:00 */
#define K_DATE_TIME_MAX_TICKS INT64_C(3155378975999999999) /* last tick of 9999-12-31 */

/** True when the value lies from 0 to K_DATE_TIME_MAX_TICKS; never fails. */
KBool KDateTimeIsValid(KDateTime dateTime);
/** Stores ticks as a date-time in *pDateTime. Results: K_OK, K_E_ARGUMENT_OUT_OF_RANGE for
    ticks outside the valid range, K_E_ARGUMENT_NULL. */
KResult KDateTimeFromTicks(int64_t ticks, KDateTime* pDateTime);
/** Sets *pValue to the date-time's ticks. Results: K_OK, K_E_ARGUMENT_NULL, K_E_ARGUMENT for an
    invalid date-time. */
KResult KDateTimeGetTicks(KDateTime dateTime, int64_t* pValue);
/** Sets *pValue to the date-time at the start of its day. Results: K_OK, K_E_ARGUMENT_NULL,
    K_E_ARGUMENT for an invalid date-time. */
KResult KDateTimeGetDate(KDateTime dateTime, KDateTime* pValue);
/** Sets *pValue to the ticks since the start of the day. Results: K_OK, K_E_ARGUMENT_NULL,
    K_E_ARGUMENT for an invalid date-time. */
KResult KDateTimeGetTimeOfDay(KDateTime dateTime, int64_t* pValue);
/** Sets *pValue to the year, 1 to 9999. Results: K_OK, K_E_ARGUMENT_NULL, K_E_ARGUMENT for an
    invalid date-time. */
KResult KDateTimeGetYear(KDateTime dateTime, int32_t* pValue);
/** Sets *pValue to the month, 1 to 12. Results: K_OK, K_E_ARGUMENT_NULL, K_E_ARGUMENT for an
    invalid date-time. */
KResult KDateTimeGetMonth(KDateTime dateTime, int32_t* pValue);
/** Sets *pValue to the day of the month, 1 to 31. Results: K_OK, K_E_ARGUMENT_NULL,
    K_E_ARGUMENT for an invalid date-time. */
KResult KDateTimeGetDay(KDateTime dateTime, int32_t* pValue);
/** Sets *pValue to the day of the year, 1 to 366. Results: K_OK, K_E_ARGUMENT_NULL,
    K_E_ARGUMENT for an invalid date-time. */
KResult KDateTimeGetDayOfYear(KDateTime dateTime, int32_t* pValue);
/** Sets *pValue to the day of the week, 0 Sunday to 6 Saturday. Results: K_OK,
    K_E_ARGUMENT_NULL, K_E_ARGUMENT for an invalid date-time. */
KResult KDateTimeGetDayOfWeek(KDateTime dateTime, int32_t* pValue); /** Sets *pValue to the hour, 0 to 23. Results: K_OK, K_E_ARGUMENT_NULL, K_E_ARGUMENT for an
    invalid date-time. */
KResult KDateTimeGetHour(KDateTime dateTime, int32_t* pValue);
/** Sets *pValue to the minute, 0 to 59. Results: K_OK, K_E_ARGUMENT_NULL, K_E_ARGUMENT for an
    invalid date-time. */
KResult KDateTimeGetMinute(KDateTime dateTime, int32_t* pValue);
/** Sets *pValue to the second, 0 to 59. Results: K_OK, K_E_ARGUMENT_NULL, K_E_ARGUMENT for an
    invalid date-time. */
KResult KDateTimeGetSecond(KDateTime dateTime, int32_t* pValue);
/** Sets *pValue to the millisecond, 0 to 999. Results: K_OK, K_E_ARGUMENT_NULL, K_E_ARGUMENT
    for an invalid date-time. */
KResult KDateTimeGetMillisecond(KDateTime dateTime, int32_t* pValue);
/** Stores the date-time of these fields in *pDateTime. Results: K_OK, K_E_ARGUMENT_OUT_OF_RANGE
    for a field out of range (a day the month does not have included), K_E_ARGUMENT_NULL. */
KResult KDateTimeCreate(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                        int32_t millisecond, KDateTime* pDateTime);
/** KDateTimeCreate at the start of the day. */
KResult KDateTimeCreateDate(int32_t year, int32_t month, int32_t day, KDateTime* pDateTime);
/** Sets *pValue to the number of days of that month. Results: K_OK, K_E_ARGUMENT_OUT_OF_RANGE
    for a year outside 1 to 9999 or a month outside 1 to 12, K_E_ARGUMENT_NULL. */
KResult KDateTimeGetDaysInMonth(int32_t year, int32_t month, int32_t* pValue);
/** Sets *pValue to whether the year is a leap year. Results: K_OK, K_E_ARGUMENT_OUT_OF_RANGE
    for a year outside 1 to 9999, K_E_ARGUMENT_NULL. */
KResult KDateTimeIsLeapYear(int32_t year, KBool* pValue);
/** True when the fields make a date from 0001-01-01 to 9999-12-31; never fails. */
KBool KDateTimeIsValidDate(int32_t year, int32_t month, int32_t day);
/** True when the fields make a valid date-time; never fails. */
KBool KDateTimeIsValidDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                               int32_t second, int32_t millisecond);
/** Converts a local date-time to UTC, to the whole microsecond. Results: K_OK,
    K_E_ARGUMENT_NULL, K_E_ARGUMENT for an invalid date-time, K_E_OVERFLOW for a value before
    1970 or one the C library cannot convert. */
KResult KDateTimeToUtc(KDateTime dateTime, KDateTime* pResult);
/** Converts a UTC date-time to local time, to the whole microsecond. Results: K_OK,
    K_E_ARGUMENT_NULL, K_E_ARGUMENT for an invalid date-time, K_E_OVERFLOW for a value before
    1970 or one the C library cannot convert. */
KResult KDateTimeToLocal(KDateTime dateTime, KDateTime* pValue);
/** Sets *pValue to the current UTC date-time. Results: K_OK, K_E_ARGUMENT_NULL. */
KResult KDateTimeGetUtcNow(KDateTime* pValue);
/** Sets *pValue to the current local date-time. Results: K_OK, K_E_ARGUMENT_NULL, K_E_OVERFLOW
    when the C library cannot convert it. */
KResult KDateTimeGetNow(KDateTime* pValue);
/** Sets *pValue to the start of the current local day. Results as for KDateTimeGetNow. */
KResult KDateTimeGetToday(KDateTime* pValue);

K_EXTERN_C_END

#endif /* KDATETIME_H */
