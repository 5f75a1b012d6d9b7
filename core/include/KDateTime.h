/* Calendar date and time in ticks of 100 ns since 0001-01-01 00:00:00 (proleptic
   Gregorian), with conversions between local time and UTC through the C library. */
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

KBool KDateTimeIsValid(KDateTime dateTime);
KResult KDateTimeFromTicks(int64_t ticks, KDateTime* pDateTime);
KResult KDateTimeGetTicks(KDateTime dateTime, int64_t* pValue);
KResult KDateTimeGetDate(KDateTime dateTime, KDateTime* pValue);
KResult KDateTimeGetTimeOfDay(KDateTime dateTime, int64_t* pValue);
KResult KDateTimeGetYear(KDateTime dateTime, int32_t* pValue);
KResult KDateTimeGetMonth(KDateTime dateTime, int32_t* pValue);
KResult KDateTimeGetDay(KDateTime dateTime, int32_t* pValue);
KResult KDateTimeGetDayOfYear(KDateTime dateTime, int32_t* pValue);
KResult KDateTimeGetDayOfWeek(KDateTime dateTime, int32_t* pValue); /* 0 Sunday .. 6 Saturday */
KResult KDateTimeGetHour(KDateTime dateTime, int32_t* pValue);
KResult KDateTimeGetMinute(KDateTime dateTime, int32_t* pValue);
KResult KDateTimeGetSecond(KDateTime dateTime, int32_t* pValue);
KResult KDateTimeGetMillisecond(KDateTime dateTime, int32_t* pValue);
KResult KDateTimeCreate(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                        int32_t millisecond, KDateTime* pDateTime);
KResult KDateTimeCreateDate(int32_t year, int32_t month, int32_t day, KDateTime* pDateTime);
KResult KDateTimeGetDaysInMonth(int32_t year, int32_t month, int32_t* pValue);
KResult KDateTimeIsLeapYear(int32_t year, KBool* pValue);
KBool KDateTimeIsValidDate(int32_t year, int32_t month, int32_t day);
KBool KDateTimeIsValidDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                               int32_t second, int32_t millisecond);
/* Whole-microsecond precision; values before 1970 give -8. */
KResult KDateTimeToUtc(KDateTime dateTime, KDateTime* pResult);
KResult KDateTimeToLocal(KDateTime dateTime, KDateTime* pValue);
KResult KDateTimeGetUtcNow(KDateTime* pValue);
KResult KDateTimeGetNow(KDateTime* pValue);
KResult KDateTimeGetToday(KDateTime* pValue);

K_EXTERN_C_END

#endif /* KDATETIME_H */
