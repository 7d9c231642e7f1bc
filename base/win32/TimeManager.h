// The clock and calendar: now, UTC and local time, calendar fields and
// locale texts. Time values are signed microseconds since 1900-01-01 00:00:00
// (UTC for instants); the millisecond variants use the same scale / 1000.
#pragma once

#include <cstdint>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "base/string/String.h"

namespace peru {

struct STimeFields {
    int32_t nYear;
    int32_t nMonth;         // 1 to 12
    int32_t nDay;           // 1 to 31
    int32_t nHour;          // 0 to 23
    int32_t nMinute;        // 0 to 59
    int32_t nSecond;        // 0 to 59
    int32_t nMillisecond;   // 0 to 999
    int32_t nMicrosecond;   // 0 to 999, below the millisecond
    int32_t nDayOfWeek;     // 0 = Sunday to 6
    int64_t nStandardOffset;  // local fields: the zone's standard offset (local - UTC); else 0
    int64_t nLocalOffset;     // local fields: the offset applied, daylight saving included; else 0
};

class ITimeManager : public virtual IBase {
public:
    virtual int64_t getCurrentTimeMillis() = 0;
    virtual int64_t getCurrentTime() = 0;
    virtual void getLocalFieldsMillis(STimeFields* fields, int64_t millis) = 0;
    // Fields of the local time of the UTC instant.
    virtual void getLocalFields(STimeFields* fields, int64_t time) = 0;
    virtual void getFieldsMillis(STimeFields* fields, int64_t millis) = 0;
    // Fields of the value as it is, without zone conversion.
    virtual void getFields(STimeFields* fields, int64_t time) = 0;
    // Local minus UTC, in microseconds, without daylight saving.
    virtual int64_t getStandardOffset() = 0;
    // Local minus UTC at that instant, daylight saving included.
    virtual int64_t getLocalOffset(int64_t time) = 0;
    virtual int64_t utcToLocal(int64_t time) = 0;
    virtual int64_t localToUtc(int64_t time) = 0;
    // Short date, time without seconds, and both joined by one space, of the
    // value as it is; the empty string when the locale gives no text.
    virtual void formatDate(String& out, int64_t time) = 0;
    virtual void formatTime(String& out, int64_t time) = 0;
    virtual void formatDateTime(String& out, int64_t time) = 0;
};

namespace win32 {

// Over the C library's clock and time-zone data (TZ, tzset).
class CTimeManager : public CObject, public virtual ITimeManager {
public:
    int64_t getCurrentTimeMillis() override;
    int64_t getCurrentTime() override;
    void getLocalFieldsMillis(STimeFields* fields, int64_t millis) override;
    void getLocalFields(STimeFields* fields, int64_t time) override;
    void getFieldsMillis(STimeFields* fields, int64_t millis) override;
    void getFields(STimeFields* fields, int64_t time) override;
    int64_t getStandardOffset() override;
    int64_t getLocalOffset(int64_t time) override;
    int64_t utcToLocal(int64_t time) override;
    int64_t localToUtc(int64_t time) override;
    void formatDate(String& out, int64_t time) override;
    void formatTime(String& out, int64_t time) override;
    void formatDateTime(String& out, int64_t time) override;

private:
    void fillFields(STimeFields* fields, int64_t time, bool local);
};

}  // namespace win32

// The process-wide time manager, made on first use.
ITimeManager* getTimeManager();

// Windows FILETIME (100 ns since 1601-01-01) to and from time values.
constexpr int64_t kFileTimeOf1900 = 94354848000000000LL;
// Both clamp at the ends of the range instead of wrapping round.
constexpr int64_t fileTimeToTime(int64_t fileTime) {
    int64_t since1900 = 0;
    if (__builtin_sub_overflow(fileTime, kFileTimeOf1900, &since1900)) return (fileTime / 10) - kFileTimeOf1900 / 10;
    return since1900 / 10;
}
constexpr int64_t timeToFileTime(int64_t time) {
    int64_t fileTime = 0;
    if (__builtin_add_overflow(time, kFileTimeOf1900 / 10, &fileTime) ||
        __builtin_mul_overflow(fileTime, 10, &fileTime)) {
        return time < 0 ? INT64_MIN : INT64_MAX;
    }
    return fileTime;
}

}  // namespace peru
