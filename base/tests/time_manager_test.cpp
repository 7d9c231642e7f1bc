// The time manager: the 1900 scale, calendar fields, zones and texts.
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "base/win32/TimeManager.h"

using namespace peru;

namespace {

constexpr int64_t kSecond = 1000000;
constexpr int64_t kHour = 3600 * kSecond;
// The 70 years from 1900 to 1970 hold 17 leap days, which makes 25567 days of 86400 seconds, or
// 2208988800 seconds.
constexpr int64_t k1970 = 2208988800LL * kSecond;

// Microseconds since 1900 of a UTC calendar time, through the C library.
int64_t utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // timegm ignores TZ, so the expected values stay the same whichever zone a test selects. For
    // 2000-01-01 it gives 946684800 seconds, and adding the 2208988800 up to 1970 makes
    // 3155673600.
    return static_cast<int64_t>(timegm(&t)) * kSecond + k1970;
}

// Sets TZ for one test and puts the old value back.
class TimeManagerZone : public ::testing::Test {
protected:
    void TearDown() override {
        // An empty optional means TZ did not exist before, which differs from an empty TZ, so the
        // variable is removed instead of being set.
        if (m_saved) setenv("TZ", m_saved->c_str(), 1);
        else unsetenv("TZ");
        // The C library caches the zone rules; without this call later tests could go on using the
        // zone of this one.
        tzset();
    }
    void useZone(const char* zone) {
        // Only the first call saves. A test that switches zones several times would otherwise
        // store its own previous zone as the one to restore.
        if (!m_bSaved) {
            const char* old = std::getenv("TZ");
            // Copied into a string, because the pointer from getenv may become invalid with the
            // next setenv.
            if (old) m_saved = old;
            m_bSaved = true;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ITimeManager& tm = *getTimeManager();

private:
    std::optional<std::string> m_saved;
    // Kept apart from m_saved, since a saved state can also be "TZ was not set".
    bool m_bSaved = false;
};

}  // namespace

TEST(TimeManager, OneProcessWideObject) {
    ASSERT_NE(getTimeManager(), nullptr);
    EXPECT_EQ(getTimeManager(), getTimeManager());
}

TEST(TimeManager, NowIsCountedFrom1900) {
    ITimeManager& tm = *getTimeManager();
    // Pins the helper itself to a literal before other expectations rely on it.
    EXPECT_EQ(utc(2000, 1, 1), 3155673600000000LL);
    const int64_t before = tm.getCurrentTime();
    const int64_t millis = tm.getCurrentTimeMillis();
    const int64_t after = tm.getCurrentTime();
    // The millisecond reading lies between the two microsecond readings, and rounding down keeps
    // that order, so the bounds hold exactly as long as the clock is not set back in between.
    EXPECT_LE(before / 1000, millis);
    EXPECT_LE(millis, after / 1000);
    const int64_t seconds = static_cast<int64_t>(std::time(nullptr)) + 2208988800LL;
    // A second may tick over between the two clock readings, hence the tolerance of one.
    EXPECT_LE(std::llabs(after / kSecond - seconds), 1);
}

TEST(TimeManager, FieldsOfTheValueAsItIs) {
    struct SCase {
        int64_t time;
        // dayOfWeek counts from 0 for Sunday: time 0 is a Monday and gives 1, the day before gives
        // 0.
        int year, month, day, hour, minute, second, milli, micro, dayOfWeek;
    };
    // The value -1 is the telling one: one microsecond before 1900 must borrow through all the
    // fields to 1899-12-31 23:59:59.999999 and not yield negative parts.
    const std::vector<SCase> cases = {
        {0, 1900, 1, 1, 0, 0, 0, 0, 0, 1},  // a Monday
        {3155673600000000LL, 2000, 1, 1, 0, 0, 0, 0, 0, 6},
        {utc(2000, 1, 1) + 123 * 1000 + 250, 2000, 1, 1, 0, 0, 0, 123, 250, 6},
        {utc(2024, 2, 29, 12, 34, 56) + 789000, 2024, 2, 29, 12, 34, 56, 789, 0, 4},
        {utc(1900, 3, 1), 1900, 3, 1, 0, 0, 0, 0, 0, 4},  // 1900 has no 29 February
        {-1, 1899, 12, 31, 23, 59, 59, 999, 999, 0},
        {utc(1601, 1, 1), 1601, 1, 1, 0, 0, 0, 0, 0, 1},
        {utc(2100, 12, 31, 23, 59, 59), 2100, 12, 31, 23, 59, 59, 0, 0, 5},
    };
    ITimeManager& tm = *getTimeManager();
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.time);
        STimeFields f{};
        // Filled with 99 so that the zeros expected below must have been written by getFields, not
        // left over from the initialization.
        f.nStandardOffset = f.nLocalOffset = 99;
        tm.getFields(&f, c.time);
        EXPECT_EQ(f.nYear, c.year);
        EXPECT_EQ(f.nMonth, c.month);
        EXPECT_EQ(f.nDay, c.day);
        EXPECT_EQ(f.nHour, c.hour);
        EXPECT_EQ(f.nMinute, c.minute);
        EXPECT_EQ(f.nSecond, c.second);
        EXPECT_EQ(f.nMillisecond, c.milli);
        EXPECT_EQ(f.nMicrosecond, c.micro);
        EXPECT_EQ(f.nDayOfWeek, c.dayOfWeek);
        EXPECT_EQ(f.nStandardOffset, 0);
        EXPECT_EQ(f.nLocalOffset, 0);
    }
    STimeFields millis{};
    // This variant takes milliseconds, so the helper's microseconds are divided by 1000 before 789
    // is added.
    tm.getFieldsMillis(&millis, utc(2024, 2, 29, 12, 34, 56) / 1000 + 789);
    EXPECT_EQ(millis.nMillisecond, 789);
    EXPECT_EQ(millis.nDay, 29);
    tm.getFields(nullptr, 0);  // nothing to fill, nothing raised
}

TEST_F(TimeManagerZone, BerlinSummerAndWinter) {
    useZone("Europe/Berlin");
    const int64_t july = utc(2021, 7, 1, 12);
    const int64_t january = utc(2021, 1, 15, 12);
    EXPECT_EQ(tm.utcToLocal(july) - july, 2 * kHour);
    EXPECT_EQ(tm.utcToLocal(january) - january, 1 * kHour);
    EXPECT_EQ(tm.getLocalOffset(july), 2 * kHour);
    // Takes no time argument and answers the winter offset, whatever season the test runs in.
    EXPECT_EQ(tm.getStandardOffset(), 1 * kHour);
    // The argument is a local time: 14:00 in Berlin goes back to 12:00 UTC in July, while in
    // January 13:00 does.
    EXPECT_EQ(tm.localToUtc(july + 2 * kHour), july);
    EXPECT_EQ(tm.localToUtc(january + 1 * kHour), january);

    STimeFields f{};
    tm.getLocalFields(&f, july + 250);
    EXPECT_EQ(f.nHour, 14);
    EXPECT_EQ(f.nMicrosecond, 250);
    EXPECT_EQ(f.nStandardOffset, 1 * kHour);
    EXPECT_EQ(f.nLocalOffset, 2 * kHour);
    // Reuses the filled structure, so the July values, hour 14 and two hours of offset, must be
    // overwritten.
    tm.getLocalFieldsMillis(&f, january / 1000);
    EXPECT_EQ(f.nHour, 13);
    EXPECT_EQ(f.nLocalOffset, 1 * kHour);
}

// The sub-millisecond part survives the zone conversions, so offsets stay
// whole and utcToLocal(t) - t is the zone offset for every t.
TEST_F(TimeManagerZone, ConversionsKeepMicroseconds) {
    useZone("Europe/Berlin");
    const int64_t t = utc(2021, 7, 1, 12) + 250;
    EXPECT_EQ(tm.utcToLocal(t), t + 2 * kHour);
    EXPECT_EQ(tm.localToUtc(t + 2 * kHour), t);
    EXPECT_EQ(tm.getLocalOffset(t), 2 * kHour);
}

TEST_F(TimeManagerZone, OffsetsOfZoneRules) {
    struct SCase {
        const char* zone;
        int64_t time;
        int64_t offset;
        int64_t standard;
    };
    // Offsets are positive east of UTC, and standard is the offset without daylight saving
    // whatever the date. In the XST rules M2.5.0 means the last Sunday of February and the
    // standard offset is 0, so 01:59 UTC is still standard time and 02:00 is one hour ahead. The
    // third Sunday, the 21st, must not switch yet.
    const std::vector<SCase> cases = {
        {"UTC", utc(2021, 7, 1), 0, 0},
        {"Asia/Kolkata", utc(2021, 7, 1), 19800 * kSecond, 19800 * kSecond},  // no daylight saving
        {"America/New_York", utc(2021, 7, 1, 12), -4 * kHour, -5 * kHour},
        {"America/New_York", utc(2021, 12, 1, 12), -5 * kHour, -5 * kHour},
        {"Australia/Sydney", utc(2021, 1, 15), 11 * kHour, 10 * kHour},  // southern summer
        {"Australia/Sydney", utc(2021, 7, 15), 10 * kHour, 10 * kHour},
        // Rule "last Sunday of February" in a February with four Sundays:
        // 2021-02-28, at 02:00 local time.
        {"XST0XDT,M2.5.0,M10.5.0", utc(2021, 2, 28, 1, 59), 0, 0},
        {"XST0XDT,M2.5.0,M10.5.0", utc(2021, 2, 28, 2, 0), kHour, 0},
        {"XST0XDT,M2.5.0,M10.5.0", utc(2021, 2, 21, 12), 0, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.zone);
        // The same manager object is used for each zone, so it has to follow a change of TZ
        // between calls.
        useZone(c.zone);
        EXPECT_EQ(tm.utcToLocal(c.time) - c.time, c.offset);
        EXPECT_EQ(tm.getStandardOffset(), c.standard);
        // The round trip is exact because none of these local times falls into an hour that is
        // skipped or repeated.
        EXPECT_EQ(tm.localToUtc(c.time + c.offset), c.time);
    }
}

TEST_F(TimeManagerZone, LocalTimeInTheSpringGapStillConverts) {
    useZone("Europe/Berlin");
    // 2021-03-28 02:30 does not exist in Berlin; any answer within the hour
    // around it will do, but it must not fall back to garbage.
    const int64_t local = utc(2021, 3, 28, 2, 30);
    // Read with the winter offset of one hour, 02:30 is 01:30 UTC; read with the summer offset of
    // two it is 00:30 UTC. These are the two bounds below.
    const int64_t answer = tm.localToUtc(local);
    EXPECT_GE(answer, utc(2021, 3, 28, 0, 30));
    EXPECT_LE(answer, utc(2021, 3, 28, 1, 30));
}

TEST(TimeManagerText, DateAndTimeJoinedByOneSpace) {
    // A null locale queries without changing. The answer is copied, because the next setlocale
    // call may overwrite the buffer it points to.
    const std::string saved = std::setlocale(LC_TIME, nullptr);
    // Date formats depend on the locale; the C locale fixes the order to month/day/year with two
    // digits each.
    ASSERT_TRUE(std::setlocale(LC_TIME, "C"));
    ITimeManager& tm = *getTimeManager();
    const int64_t t = utc(2021, 7, 4, 13, 45, 30);
    String date, clock, both;
    // The value is printed as it is: 13:45 goes in through the helper and 13:45 comes out, with no
    // zone applied.
    tm.formatDate(date, t);
    tm.formatTime(clock, t);
    tm.formatDateTime(both, t);
    EXPECT_EQ(toStdString(date), "07/04/21");
    EXPECT_EQ(toStdString(clock), "13:45");  // no seconds
    EXPECT_EQ(toStdString(both), "07/04/21 13:45");
    std::setlocale(LC_TIME, saved.c_str());
}

TEST(TimeManagerText, FileTimeScale) {
    EXPECT_EQ(fileTimeToTime(kFileTimeOf1900), 0);
    EXPECT_EQ(timeToFileTime(0), kFileTimeOf1900);
    // A FILETIME tick is 100 nanoseconds, so a microsecond is exactly ten ticks and this direction
    // loses nothing.
    EXPECT_EQ(fileTimeToTime(timeToFileTime(3155673600000000LL)), 3155673600000000LL);
    // 1601-01-01, the FILETIME origin.
    EXPECT_EQ(fileTimeToTime(0), utc(1601, 1, 1));
}

TEST_F(TimeManagerZone, TimesNearTheEndsOfTheRangeClampInsteadOfWrapping) {
    useZone("Europe/Berlin");
    // An hour east of UTC: moving past the ends wrapped to the other sign.
    EXPECT_GT(tm.localToUtc(INT64_MAX), 0);
    EXPECT_LT(tm.utcToLocal(INT64_MIN), 0);
    // Adding Berlin's offset would pass the largest value, so the result stays exactly at it.
    EXPECT_EQ(tm.utcToLocal(INT64_MAX), INT64_MAX);
    struct {
        int64_t value;
        bool positive;
    } fileTimes[] = {{INT64_MIN, false}, {INT64_MAX, true}};
    // Just the sign is checked: the point is that a huge input does not come out on the other side
    // of zero, not which limit it ends at.
    for (const auto& c : fileTimes) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(fileTimeToTime(c.value) > 0, c.positive);
        EXPECT_EQ(timeToFileTime(c.value) > 0, c.positive);
    }
    STimeFields fields{};
    // Milliseconds are multiplied by 1000 to reach microseconds, so even a hundredth of the limit
    // is still ten times too large. Clamping must therefore start well before the ends.
    const int64_t millis[] = {INT64_MAX, INT64_MIN, INT64_MAX / 100, INT64_MIN / 100};
    for (int64_t m : millis) {
        SCOPED_TRACE(m);
        tm.getFieldsMillis(&fields, m);
        // Compares two truths: positive inputs must land after 1900, negative ones must not.
        EXPECT_EQ(fields.nYear > 1900, m > 0);
        tm.getLocalFieldsMillis(&fields, m);
        EXPECT_EQ(fields.nYear > 1900, m > 0);
    }
}
