/*
 * Passes the pickers' calls from QML on to DatePicking and keeps no state, so the rules for dates
 * and times live in one place. Only the two methods that take a text apart do more: they turn an
 * optional result into a map that QML can read.
 */
#include "picker_logic.h"

#include "books/date_picking.h"

QString PickerLogic::earliestKey() const
{
    return DatePicking::earliestKey();
}

QString PickerLogic::todayKey() const
{
    return DatePicking::todayKey();
}

QString PickerLogic::keyOf(int year, int month0, int day) const
{
    return DatePicking::keyOf(year, month0, day);
}

QVariantMap PickerLogic::dateParts(const QString &key) const
{
    const auto date = DatePicking::dateOf(key);
    // From an empty map QML reads each part as undefined, so callers must test for it before
    // calculating.
    if (!date)
        return {};
    // The month is lowered by one to the base keyOf() and monthTitle() take: 3 becomes month0 2.
    // QML looks these names up as text, so the compiler does not notice a renamed one.
    return {{QStringLiteral("year"), date->year()},
            {QStringLiteral("month0"), date->month() - 1},
            {QStringLiteral("day"), date->day()}};
}

QString PickerLogic::shiftDay(const QString &key, int days) const
{
    return DatePicking::shiftDay(key, days);
}

QString PickerLogic::shiftMonth(const QString &key, int months) const
{
    return DatePicking::shiftMonth(key, months);
}

bool PickerLogic::isAllowed(const QString &key, const QString &minKey, const QString &maxKey) const
{
    return DatePicking::isAllowed(key, minKey, maxKey);
}

QString PickerLogic::clamp(const QString &key, const QString &minKey, const QString &maxKey) const
{
    return DatePicking::clamp(key, minKey, maxKey);
}

bool PickerLogic::monthReachable(const QString &key, const QString &minKey, const QString &maxKey) const
{
    return DatePicking::monthReachable(key, minKey, maxKey);
}

QString PickerLogic::monthTitle(int year, int month0) const
{
    return DatePicking::monthTitle(year, month0);
}

QString PickerLogic::spokenDate(const QString &key) const
{
    return DatePicking::spokenDate(key);
}

QString PickerLogic::timeText(int hour12, int minute, bool pm) const
{
    return DatePicking::timeText(hour12, minute, pm);
}

QVariantMap PickerLogic::timeParts(const QString &text) const
{
    const auto parts = DatePicking::timeParts(text);
    if (!parts)
        return {};
    // The parts carry the names of timeText()'s parameters; hour12 needs pm beside it to tell
    // morning from afternoon.
    return {{QStringLiteral("hour12"), parts->hour12},
            {QStringLiteral("minute"), parts->minute},
            {QStringLiteral("pm"), parts->pm}};
}

QString PickerLogic::currentTimeText() const
{
    return DatePicking::currentTimeText();
}

QString PickerLogic::twoDigits(int value) const
{
    return DatePicking::twoDigits(value);
}
