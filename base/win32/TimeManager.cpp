/*
 * Converts times counted in microseconds since 1900-01-01 to calendar fields, shifts them between
 * UTC and local time, and formats them by the locale. Calendar arithmetic is done here with
 * civilFromDays; the C library is asked for zone rules and locale formats. The fields come from
 * fillFields, which adds the zone's offset for the local variants and none for the others. The
 * formatting methods use the unshifted fields, so a caller who wants local time shown has to shift
 * the value first, as utcToLocal does.
 */
#include "base/win32/TimeManager.h"

#include <langinfo.h>

#include <cctype>
#include <climits>
#include <cstdint>
#include <ctime>
#include <string>

#include "base/object/Singleton.h"

namespace peru {
namespace win32 {

namespace {

constexpr int64_t kMicrosPerMilli = 1000;
constexpr int64_t kMicrosPerSecond = 1000000;
constexpr int64_t kMicrosPerDay = 86400 * kMicrosPerSecond;
constexpr int64_t kSecondsFrom1900To1970 = 2208988800LL;
// 70 years of 365 days plus 17 leap days (1904 to 1968); times 86400 this gives the seconds above.
constexpr int64_t kDaysFrom1900To1970 = 25567;

// Rounds down where / rounds toward zero, so times before the epoch land in the right day:
// floorDiv(-1, 86400) is -1, not 0.
constexpr int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Times near the ends of the range clamp there instead of wrapping round.
int64_t addClamped(int64_t a, int64_t b) {
    int64_t r;
    // A sum overflows only when both operands have the same sign, so the sign of b tells which end
    // was passed.
    if (__builtin_add_overflow(a, b, &r)) return b < 0 ? INT64_MIN : INT64_MAX;
    return r;
}

int64_t mulClamped(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_mul_overflow(a, b, &r)) return (a < 0) != (b < 0) ? INT64_MIN : INT64_MAX;
    return r;
}

struct SDate {
    int64_t nYear;
    int32_t nMonth;
    int32_t nDay;
};

// Proleptic Gregorian calendar, days counted from 1970-01-01.
SDate civilFromDays(int64_t days) {
    // Moves day 0 to March 1 of year 0. With years starting in March, the leap day falls at the
    // very end and disturbs no month start.
    days += 719468;
    // The calendar repeats every 400 years, which are 146097 days.
    const int64_t era = floorDiv(days, 146097);
    const int64_t dayOfEra = days - era * 146097;
    // Takes out the leap days passed so far, so that dividing by 365 gives a year from 0 to 399.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Counts months from March as 0; each run of five months from there has 153 days. For
    // 1970-01-01 dayOfEra is 135080, yearOfEra 369 and dayOfYear 306, so mp is 10, which gives day
    // 1 and month 1.
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    const int32_t day = static_cast<int32_t>(dayOfYear - (153 * mp + 2) / 5 + 1);
    const int32_t month = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
    // January and February still belong to the March-based year before, hence the 1: 369 + 4 * 400
    // + 1 is 1970.
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// Seconds since 1970 of an instant given in microseconds since 1900.
time_t toUnixSeconds(int64_t time) { return static_cast<time_t>(floorDiv(time, kMicrosPerSecond) - kSecondsFrom1900To1970); }

// The zone's offset (local - UTC, seconds) at an instant; false when the C
// library cannot convert it.
bool zoneOffsetAt(int64_t time, long& offset) {
    // localtime_r need not read TZ again: tzset makes changes to it count.
    tzset();
    time_t seconds = toUnixSeconds(time);
    struct tm local {};
    if (!localtime_r(&seconds, &local)) return false;
    offset = local.tm_gmtoff;
    return true;
}

// The locale's time format with the seconds and their separator taken out.
std::string timeFormatWithoutSeconds() {
    const char* own = nl_langinfo(T_FMT);
    // Copied at once, because a later nl_langinfo call may overwrite its result.
    std::string format = (own && *own) ? own : "%H:%M:%S";
    std::string expanded;
    // First pass: %T and %r contain seconds without showing them, so they are spelled out for the
    // second pass to cut.
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            const char c = format[++i];
            if (c == 'T') {
                expanded += "%H:%M:%S";
            } else if (c == 'r') {
                const char* ampm = nl_langinfo(T_FMT_AMPM);
                expanded += (ampm && *ampm) ? ampm : "%I:%M:%S %p";
            } else {
                expanded += '%';
                expanded += c;
            }
        } else {
            expanded += format[i];
        }
    }
    std::string result;
    for (size_t i = 0; i < expanded.size(); ++i) {
        if (expanded[i] == '%' && i + 1 < expanded.size()) {
            size_t end = i + 1;
            // The E and O modifiers stand between the percent sign and the letter; %OS is seconds
            // too.
            if ((expanded[end] == 'E' || expanded[end] == 'O') && end + 1 < expanded.size()) ++end;
            if (expanded[end] == 'S') {
                // One separator before the seconds goes with them ("%M:%S").
                if (!result.empty()) {
                    const unsigned char last = static_cast<unsigned char>(result.back());
                    const bool directiveLetter = result.size() >= 2 && result[result.size() - 2] == '%';
                    // Only a plain ASCII separator is removed. The letter of a directive has to
                    // stay, and cutting one byte of a multibyte character would leave broken text.
                    // "%H:%M:%S" becomes "%H:%M", and "%I:%M:%S %p" becomes "%I:%M %p".
                    if (!directiveLetter && last < 0x80 && !std::isalnum(last) && last != '%') result.pop_back();
                }
                i = end;
                continue;
            }
            result.append(expanded, i, end - i + 1);
            i = end;
            continue;
        }
        result += expanded[i];
    }
    return result;
}

String formatFields(const char* format, const struct tm& fields) {
    char buffer[256];
    const size_t length = std::strftime(buffer, sizeof buffer, format, &fields);
    // strftime answers 0 for a result that does not fit as well as for an empty one, and the
    // buffer is then not to be used.
    if (length == 0) return String();
    return String::fromUTF8(buffer, static_cast<int32_t>(length));
}

}  // namespace

int64_t CTimeManager::getCurrentTimeMillis() { return getCurrentTime() / kMicrosPerMilli; }

int64_t CTimeManager::getCurrentTime() {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    // This is the wall clock, which jumps when the system time is set, so it does not suit
    // measuring durations.
    return (static_cast<int64_t>(now.tv_sec) + kSecondsFrom1900To1970) * kMicrosPerSecond + now.tv_nsec / 1000;
}

void CTimeManager::getLocalFieldsMillis(STimeFields* fields, int64_t millis) {
    getLocalFields(fields, mulClamped(millis, kMicrosPerMilli));
}

void CTimeManager::getLocalFields(STimeFields* fields, int64_t time) { fillFields(fields, time, true); }

void CTimeManager::getFieldsMillis(STimeFields* fields, int64_t millis) {
    getFields(fields, mulClamped(millis, kMicrosPerMilli));
}

void CTimeManager::getFields(STimeFields* fields, int64_t time) { fillFields(fields, time, false); }

void CTimeManager::fillFields(STimeFields* fields, int64_t time, bool local) {
    // A null target is ignored.
    if (!fields) return;
    const int64_t offset = local ? getLocalOffset(time) : 0;
    const int64_t value = addClamped(time, offset);
    const int64_t days = floorDiv(value, kMicrosPerDay);
    int64_t rest = value % kMicrosPerDay;  // days * kMicrosPerDay may overflow
    // The remainder takes the sign of the value, while days was rounded down. For -1 microsecond
    // days is -1 and rest becomes 86399999999, that is 23:59:59.999999 on 1899-12-31.
    if (rest < 0) rest += kMicrosPerDay;
    const SDate date = civilFromDays(days - kDaysFrom1900To1970);
    fields->nYear = static_cast<int32_t>(date.nYear);
    fields->nMonth = date.nMonth;
    fields->nDay = date.nDay;
    fields->nHour = static_cast<int32_t>(rest / (3600 * kMicrosPerSecond));
    rest %= 3600 * kMicrosPerSecond;
    fields->nMinute = static_cast<int32_t>(rest / (60 * kMicrosPerSecond));
    rest %= 60 * kMicrosPerSecond;
    fields->nSecond = static_cast<int32_t>(rest / kMicrosPerSecond);
    rest %= kMicrosPerSecond;
    fields->nMillisecond = static_cast<int32_t>(rest / kMicrosPerMilli);
    fields->nMicrosecond = static_cast<int32_t>(rest % kMicrosPerMilli);
    // 1900-01-01 was a Monday.
    fields->nDayOfWeek = static_cast<int32_t>(days - floorDiv(days + 1, 7) * 7 + 1);
    fields->nStandardOffset = local ? getStandardOffset() : 0;
    fields->nLocalOffset = offset;
}

int64_t CTimeManager::getStandardOffset() {
    // Fills the timezone variable read below. It counts west as positive, hence the minus: one
    // hour east of UTC is -3600 there and 3600000000 here.
    tzset();
    // glibc keeps the zone's latest standard offset, in seconds west of UTC.
    return -static_cast<int64_t>(timezone) * kMicrosPerSecond;
}

// Expects a UTC instant; the result includes daylight saving when it applies then.
int64_t CTimeManager::getLocalOffset(int64_t time) {
    long offset = 0;
    if (!zoneOffsetAt(time, offset)) return getStandardOffset();
    return static_cast<int64_t>(offset) * kMicrosPerSecond;
}

int64_t CTimeManager::utcToLocal(int64_t time) {
    long offset = 0;
    if (!zoneOffsetAt(time, offset)) return addClamped(time, getStandardOffset());
    return addClamped(time, static_cast<int64_t>(offset) * kMicrosPerSecond);
}

int64_t CTimeManager::localToUtc(int64_t time) {
    const int64_t seconds = floorDiv(time, kMicrosPerSecond);
    // The part below a second, 0 to 999999 also for negative times, has no place in struct tm and
    // is added back at the end.
    const int64_t below = time - seconds * kMicrosPerSecond;
    const int64_t days = floorDiv(seconds, 86400);
    const int64_t secondOfDay = seconds - days * 86400;
    const SDate date = civilFromDays(days - kDaysFrom1900To1970);
    // tm_year is an int counted from 1900; years outside it get the standard offset alone.
    if (date.nYear - 1900 > INT_MAX || date.nYear - 1900 < INT_MIN) return addClamped(time, -getStandardOffset());
    struct tm local {};
    local.tm_year = static_cast<int>(date.nYear - 1900);
    local.tm_mon = date.nMonth - 1;
    local.tm_mday = date.nDay;
    local.tm_hour = static_cast<int>(secondOfDay / 3600);
    local.tm_min = static_cast<int>(secondOfDay / 60 % 60);
    local.tm_sec = static_cast<int>(secondOfDay % 60);
    local.tm_isdst = -1;  // let the zone rules decide
    local.tm_wday = -1;   // stays -1 only when mktime fails (-1 is also a valid answer)
    // Where a clock change skips or repeats a local time, mktime decides which instant it means.
    // It reads TZ itself, so no tzset is needed here.
    const time_t utc = mktime(&local);
    if (utc == static_cast<time_t>(-1) && local.tm_wday == -1) return addClamped(time, -getStandardOffset());
    return addClamped(mulClamped(addClamped(static_cast<int64_t>(utc), kSecondsFrom1900To1970), kMicrosPerSecond), below);
}

void CTimeManager::formatDate(String& out, int64_t time) {
    STimeFields fields;
    getFields(&fields, time);
    struct tm date {};
    // struct tm counts years from 1900 and months from 0, unlike STimeFields.
    date.tm_year = fields.nYear - 1900;
    date.tm_mon = fields.nMonth - 1;
    date.tm_mday = fields.nDay;
    // Both count Sunday as 0, so the weekday needs no change.
    date.tm_wday = fields.nDayOfWeek;
    out = formatFields("%x", date);
}

void CTimeManager::formatTime(String& out, int64_t time) {
    STimeFields fields;
    getFields(&fields, time);
    struct tm clock {};
    clock.tm_hour = fields.nHour;
    clock.tm_min = fields.nMinute;
    clock.tm_sec = fields.nSecond;
    out = formatFields(timeFormatWithoutSeconds().c_str(), clock);
}

void CTimeManager::formatDateTime(String& out, int64_t time) {
    String date;
    formatDate(date, time);
    // Without a date the whole result is empty; without a clock text, below, the date stands alone
    // with no trailing space.
    if (date->isEmpty()) {
        out = String();
        return;
    }
    String clock;
    formatTime(clock, time);
    out = clock->isEmpty() ? date : date + String(" ") + clock;
}

}  // namespace win32

namespace {
P<ITimeManager> createTimeManager() { return makeObject<win32::CTimeManager>(); }
}  // namespace

ITimeManager* getTimeManager() { return TSingleton<ITimeManager, &createTimeManager>::get(); }

}  // namespace peru
