/*
 * Pins the exact texts that dates, times and amounts are shown as, and the parsers that read dates
 * and times back. Two tests set the time zone with a ZoneGuard, so the result does not hang on the
 * machine's own zone. The parsers answer nullopt for a text that does not fit.
 */
#include "core/formatting.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

struct PatternCase {
    const char16_t *pattern;
    const char *expected;
};

TEST(Formatting, DatePatternsInEnUs)
{
    ZoneGuard zone("Europe/Berlin");
    // Day 15 and month 12 cannot be swapped unnoticed, and 21:05 shows both the twelve-hour form
    // and the zero padding.
    const QDateTime evening(QDate(2026, 12, 15), QTime(21, 5, 9));
    const PatternCase cases[] = {
        {Formatting::DateKey, "2026-12-15"},
        {Formatting::TimeOfDay, "09:05 PM"},
        {Formatting::Weekday, "Tuesday"},
        {Formatting::DayMonthYearDashed, "15-12-2026"},
        {Formatting::MonthDay, "Dec 15"},
        {Formatting::MonthDayYear, "Dec 15, 2026"},
        {Formatting::MonthYearLong, "December 2026"},
        {Formatting::MonthYear, "Dec 2026"},
        {Formatting::Year, "2026"},
        {Formatting::DayMonth, "15 Dec"},
        {Formatting::DayMonthYear, "15 Dec 2026"},
        {Formatting::DayMonthFile, "15_Dec"},
        {Formatting::MonthYearFile, "Dec_2026"},
        {Formatting::ShortDate, "15/12/26"},
        {Formatting::DateTimeLong, "15 Dec 2026, 09:05 PM"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.pattern).toStdString());
        EXPECT_EQ(Formatting::dateTime(evening, c.pattern).toStdString(), c.expected);
    }
    EXPECT_EQ(Formatting::date(evening.date(), Formatting::MonthDayYear), "Dec 15, 2026");
}

TEST(Formatting, TwelveHourClockEdges)
{
    // Hours 0 and 12 are both written as 12, with just AM or PM to tell them apart. Seconds are
    // cut, not rounded, or 23:59:59 would show as midnight.
    EXPECT_EQ(Formatting::time(QTime(0, 0)), "12:00 AM");
    EXPECT_EQ(Formatting::time(QTime(12, 0)), "12:00 PM");
    EXPECT_EQ(Formatting::time(QTime(23, 59, 59)), "11:59 PM");
    EXPECT_EQ(Formatting::parseTime("09:05 PM"), QTime(21, 5));
    EXPECT_EQ(Formatting::parseTime("12:00 AM"), QTime(0, 0));
    EXPECT_EQ(Formatting::parseTime("9 o'clock"), std::nullopt);
}

TEST(Formatting, CalendarDatesDoNotDependOnTheZone)
{
    // Kiritimati is UTC+14 and Pago Pago UTC-11: a date must not slip to a neighbour.
    for (const char *tz : {"Pacific/Kiritimati", "Pacific/Pago_Pago", "America/Sao_Paulo"}) {
        ZoneGuard zone(tz);
        EXPECT_EQ(Formatting::date(QDate(2026, 12, 15), Formatting::Weekday), "Tuesday") << tz;
        EXPECT_EQ(Formatting::parseDate("2026-03-29"), QDate(2026, 3, 29)) << tz;
    }
}

TEST(Formatting, ParsesDateKeysStrictly)
{
    EXPECT_EQ(Formatting::parseDate("2025-03-07"), QDate(2025, 3, 7));
    EXPECT_EQ(Formatting::parseDate("Dec 28, 2026", Formatting::MonthDayYear), QDate(2026, 12, 28));
    // Parsing does not repair a key: 30 February does not roll into March, and a month without its
    // zero is refused, so a day has one spelling.
    for (const char *bad : {"2025-02-30", "2025-3-7", "2025-03-07x", "", "notes"})
        EXPECT_EQ(Formatting::parseDate(QString::fromUtf8(bad)), std::nullopt) << bad;
}

TEST(Formatting, NumbersAndRupees)
{
    // The # places drop trailing zeros: 1250 gets no decimal point, while 1234.5678 is rounded to
    // three places.
    EXPECT_EQ(Formatting::decimal(1234.5678, u"#,##0.###"), "1,234.568");
    EXPECT_EQ(Formatting::decimal(1250, u"#,##0.###"), "1,250");
    EXPECT_EQ(Formatting::decimal(1234567, u"#,###"), "1,234,567");
    EXPECT_EQ(Formatting::rupees(1250), "Rs 1,250.00");
    EXPECT_EQ(Formatting::rupees(0.005), "Rs 0.01");
    EXPECT_EQ(Formatting::rupees(-5.5), "-Rs 5.50");
    // An amount that rounds to zero loses its minus sign.
    EXPECT_EQ(Formatting::rupees(-0.001), "Rs 0.00");
    EXPECT_EQ(Formatting::reportRupees(1250.4), "Rs. 1,250");
    // A half goes up here; rounding to even would give 2.
    EXPECT_EQ(Formatting::reportRupees(2.5), "Rs. 3");
}

} // namespace
