/*
 * Turns date keys and dial values into QDate and QTime and back, doing the day and month
 * arithmetic on the parsed values. Functions that take a key read it with dateOf, so a malformed
 * one shows up as nullopt and is answered without any arithmetic. No state is kept; only todayKey
 * and currentTimeText depend on the clock.
 */
#include "books/date_picking.h"

#include "core/clock.h"
#include "core/formatting.h"

#include <QTime>

QString DatePicking::earliestKey()
{
    return QStringLiteral("2022-01-01");
}

QString DatePicking::todayKey()
{
    return keyOf(Clock::instance().now().date());
}

QString DatePicking::keyOf(QDate date)
{
    return Formatting::date(date, Formatting::DateKey);
}

QString DatePicking::keyOf(int year, int month0, int day)
{
    // Tested before the shift to QDate's 1-based month. A day the month lacks, such as 30
    // February, passes here but makes an invalid QDate, which also ends as an empty key.
    if (month0 < 0 || month0 > 11)
        return {};
    return keyOf(QDate(year, month0 + 1, day));
}

std::optional<QDate> DatePicking::dateOf(const QString &key)
{
    return Formatting::parseDate(key);
}

QString DatePicking::shiftDay(const QString &key, int days)
{
    const auto date = dateOf(key);
    return date ? keyOf(date->addDays(days)) : QString();
}

QString DatePicking::shiftMonth(const QString &key, int months)
{
    const auto date = dateOf(key);
    // 2026-01-31 plus one month is 2026-02-28, and one month back from there is 2026-01-28, so a
    // shift is not always undone by its opposite.
    return date ? keyOf(date->addMonths(months)) : QString();
}

bool DatePicking::isAllowed(const QString &key, const QString &minKey, const QString &maxKey)
{
    const auto date = dateOf(key);
    const auto low = dateOf(minKey);
    const auto high = dateOf(maxKey);
    // A malformed bound refuses every key, whereas clamp merely ignores such a bound.
    return date && low && high && *low <= *date && *date <= *high;
}

QString DatePicking::clamp(const QString &key, const QString &minKey, const QString &maxKey)
{
    const auto date = dateOf(key);
    if (!date)
        return maxKey;
    const auto low = dateOf(minKey);
    const auto high = dateOf(maxKey);
    if (high && *date > *high)
        return maxKey;
    if (low && *date < *low)
        return minKey;
    return key;
}

bool DatePicking::monthReachable(const QString &key, const QString &minKey, const QString &maxKey)
{
    const auto date = dateOf(key);
    const auto low = dateOf(minKey);
    const auto high = dateOf(maxKey);
    if (!date || !low || !high)
        return false;
    const QDate first(date->year(), date->month(), 1);
    const QDate last = first.addDays(first.daysInMonth() - 1);
    // Two ranges overlap when each starts no later than the other ends. With a minimum of
    // 2022-01-20, January 2022 is reachable although its first day is too early.
    return first <= *high && last >= *low;
}

QString DatePicking::monthTitle(int year, int month0)
{
    if (month0 < 0 || month0 > 11)
        return {};
    return Formatting::date(QDate(year, month0 + 1, 1), Formatting::MonthYearLong);
}

QString DatePicking::spokenDate(const QString &key)
{
    const auto date = dateOf(key);
    return date ? Formatting::date(*date, u"EEEE, MMMM d, yyyy") : QString();
}

QString DatePicking::timeText(int hour12, int minute, bool pm)
{
    if (hour12 < 1 || hour12 > 12 || minute < 0 || minute > 59)
        return {};
    // The remainder turns 12 into 0 before the half day is added: 12 am gives hour 0, 12 pm gives
    // 12 and 3 pm gives 15.
    return Formatting::time(QTime(hour12 % 12 + (pm ? 12 : 0), minute), Formatting::TimeOfDay);
}

std::optional<DatePicking::TimeParts> DatePicking::timeParts(const QString &text)
{
    const auto time = Formatting::parseTime(text);
    if (!time)
        return std::nullopt;
    // Hours 0 and 12 both leave 0 here, which the dial shows as 12; hour 15 becomes 3 with pm set.
    const int hour12 = time->hour() % 12;
    return TimeParts{hour12 == 0 ? 12 : hour12, time->minute(), time->hour() >= 12};
}

QString DatePicking::currentTimeText()
{
    return Formatting::dateTime(Clock::instance().now(), Formatting::TimeOfDay);
}

QString DatePicking::twoDigits(int value)
{
    return Formatting::decimal(value, u"00");
}
