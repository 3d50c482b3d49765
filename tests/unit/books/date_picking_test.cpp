/*
 * Checks DatePicking's calendar and clock helpers: day keys written YYYY-MM-DD, shifts by days and
 * months, bounds, titles and twelve-hour times. The helpers pass plain strings around, and an
 * empty string stands for input that names no real day or time. Tests that depend on today first
 * set a zone, then build a fixed clock and install it for the scope, in that order.
 */
#include "books/date_picking.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

// Chile moves its clocks from 00:00 to 01:00 on 2026-09-06: that day has no midnight.
TEST(DatePicking, KeysAcrossADayWithoutMidnight)
{
    // The zone comes first because a local QDateTime is read in the zone in force. The clock
    // stands at 01:30, half an hour after the skipped hour ends.
    ZoneGuard zone("America/Santiago");
    FixedClock clock(QDateTime(QDate(2026, 9, 6), QTime(1, 30)));
    ScopedClock scoped(clock);

    EXPECT_EQ(DatePicking::todayKey(), "2026-09-06");
    // keyOf counts months from 0, so 8 is September; monthTitle below does the same, while the
    // month inside a key counts from 1.
    EXPECT_EQ(DatePicking::keyOf(2026, 8, 6), "2026-09-06");
    EXPECT_EQ(DatePicking::shiftDay("2026-09-05", 1), "2026-09-06");
    EXPECT_EQ(DatePicking::shiftDay("2026-09-06", 1), "2026-09-07");
    EXPECT_EQ(DatePicking::shiftDay("2026-09-07", -1), "2026-09-06");
    EXPECT_EQ(DatePicking::shiftDay("2026-09-06", -1), "2026-09-05");
    EXPECT_EQ(DatePicking::shiftDay("2026-08-30", 7), "2026-09-06");
    EXPECT_EQ(DatePicking::shiftMonth("2026-08-06", 1), "2026-09-06");
    EXPECT_EQ(DatePicking::shiftMonth("2026-10-06", -1), "2026-09-06");
    EXPECT_TRUE(DatePicking::isAllowed("2026-09-06", "2026-09-06", DatePicking::todayKey()));
    EXPECT_EQ(DatePicking::clamp("2026-09-07", "2022-01-01", DatePicking::todayKey()), "2026-09-06");
    EXPECT_EQ(DatePicking::monthTitle(2026, 8), "September 2026");
    EXPECT_EQ(DatePicking::spokenDate("2026-03-05"), "Thursday, March 5, 2026");
    EXPECT_EQ(DatePicking::spokenDate("2026-02-30"), "");
}

TEST(DatePicking, TodayFollowsTheInjectedClockJustBeforeMidnight)
{
    ZoneGuard zone("Europe/Berlin");
    FixedClock clock(QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59)));
    ScopedClock scoped(clock);
    EXPECT_EQ(DatePicking::todayKey(), "2025-12-31");
    EXPECT_EQ(DatePicking::currentTimeText(), "11:59 PM");
    // One second takes 23:59:59 on 31 December to midnight on 1 January, so day, month and year
    // roll over together and the hour is written as 12.
    clock.advanceMs(1000);
    EXPECT_EQ(DatePicking::todayKey(), "2026-01-01");
    EXPECT_EQ(DatePicking::currentTimeText(), "12:00 AM");
}

TEST(DatePicking, CalendarArithmetic)
{
    struct Case {
        const char *key;
        int days;
        int months;
        const char *byDays;
        const char *byMonths;
    };
    // Each row runs both shifts from the same key: 2024-01-31 less 31 days is 2023-12-31, and one
    // month on is 29 February, as 2024 is a leap year.
    const Case cases[] = {
        {"2024-02-28", 1, 1, "2024-02-29", "2024-03-28"},
        {"2023-02-28", 1, 12, "2023-03-01", "2024-02-28"},
        {"2024-01-31", -31, 1, "2023-12-31", "2024-02-29"}, // month end cut to February's length
        {"2022-03-31", 7, -1, "2022-04-07", "2022-02-28"},
        {"2025-12-31", 1, 1, "2026-01-01", "2026-01-31"},
        {"2025-02-30", 1, 1, "", ""}, // no such day
        {"", 1, 1, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(DatePicking::shiftDay(c.key, c.days), c.byDays);
        EXPECT_EQ(DatePicking::shiftMonth(c.key, c.months), c.byMonths);
    }
    EXPECT_EQ(DatePicking::keyOf(2024, 1, 29), "2024-02-29");
    EXPECT_EQ(DatePicking::keyOf(2023, 1, 29), "");
    // Months 12 and -1 are refused and don't roll into the next or previous year.
    EXPECT_EQ(DatePicking::keyOf(2023, 12, 1), "");
    EXPECT_EQ(DatePicking::keyOf(2023, -1, 1), "");
}

TEST(DatePicking, BoundsIncludeBothEnds)
{
    const QString min = "2022-01-01", max = "2026-03-01";
    EXPECT_TRUE(DatePicking::isAllowed(min, min, max));
    EXPECT_TRUE(DatePicking::isAllowed(max, min, max));
    EXPECT_FALSE(DatePicking::isAllowed("2021-12-31", min, max));
    EXPECT_FALSE(DatePicking::isAllowed("2026-03-02", min, max));
    // An unpadded key is refused, although 1 March 2026 itself lies within the bounds.
    EXPECT_FALSE(DatePicking::isAllowed("2026-3-1", min, max));
    EXPECT_FALSE(DatePicking::isAllowed("2024-06-01", min, "")); // an unknown bound allows nothing

    EXPECT_EQ(DatePicking::clamp("2021-06-15", min, max), min);
    EXPECT_EQ(DatePicking::clamp("2027-01-01", min, max), max);
    EXPECT_EQ(DatePicking::clamp("2024-06-15", min, max), "2024-06-15");
    // Text that is no key goes to the upper bound, so the result is still a usable day.
    EXPECT_EQ(DatePicking::clamp("nonsense", min, max), max);

    // A month is reachable while any of its days is: the months of both ends are, their neighbours not.
    EXPECT_TRUE(DatePicking::monthReachable("2022-01-31", min, max));
    // 31 March lies 30 days past the last allowed day, yet its month counts because 1 March is
    // allowed.
    EXPECT_TRUE(DatePicking::monthReachable("2026-03-31", min, max));
    EXPECT_FALSE(DatePicking::monthReachable("2021-12-01", min, max));
    EXPECT_FALSE(DatePicking::monthReachable("2026-04-01", min, max));
}

TEST(DatePicking, TwelveHourTimesBothWays)
{
    struct Case {
        int hour12;
        int minute;
        bool pm;
        const char *text;
    };
    const Case cases[] = {
        {12, 0, false, "12:00 AM"}, // midnight
        {12, 0, true, "12:00 PM"},  // noon
        {7, 30, true, "07:30 PM"},  {9, 5, false, "09:05 AM"}, {11, 59, true, "11:59 PM"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DatePicking::timeText(c.hour12, c.minute, c.pm), c.text);
        const auto parts = DatePicking::timeParts(c.text);
        // ASSERT ends the test on a failed parse, as the next line dereferences the optional.
        ASSERT_TRUE(parts);
        EXPECT_EQ(*parts, (DatePicking::TimeParts{c.hour12, c.minute, c.pm}));
    }
    // Hours run from 1 to 12 and minutes from 0 to 59; values outside give an empty text.
    EXPECT_EQ(DatePicking::timeText(0, 0, false), "");
    EXPECT_EQ(DatePicking::timeText(13, 0, false), "");
    EXPECT_EQ(DatePicking::timeText(1, 60, false), "");
    EXPECT_FALSE(DatePicking::timeParts(""));
    EXPECT_FALSE(DatePicking::timeParts("19:30"));
    EXPECT_FALSE(DatePicking::timeParts("7:30 in the evening"));
    EXPECT_EQ(DatePicking::twoDigits(7), "07");
    EXPECT_EQ(DatePicking::twoDigits(45), "45");
}

} // namespace
