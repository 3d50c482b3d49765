/*
 * Adds up the daily book's prices over items, dates and calendar periods, and supplies the
 * divisors for averages. The week, month, year and single-date totals only work out their first
 * and last day and leave the adding to ofRange. Prices pass through counted on their way into a
 * Sum, so one beyond the limit adds 0, and uncountedPrices applies the same test to list those
 * left out.
 */
#include "books/book_totals.h"

#include "core/amounts.h"
#include "core/formatting.h"

#include <algorithm>
#include <limits>

namespace BookTotals {

bool counts(qint64 price)
{
    constexpr auto limit = qint64(Amounts::Limit);
    return price >= -limit && price <= limit;
}

qint64 counted(qint64 price)
{
    return counts(price) ? price : 0;
}

void Sum::add(qint64 amount)
{
    // The builtin stores the wrapped result even when it reports overflow, so the value must be
    // replaced. Overflow can only happen in the direction of the amount's sign, which picks the
    // bound.
    if (__builtin_add_overflow(m_value, amount, &m_value))
        m_value = amount > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

qint64 ofItems(const DailyItemList &items)
{
    Sum sum;
    for (const auto &item : items)
        sum.add(counted(item.price));
    return sum.value();
}

qint64 ofDates(const DayMap &dates)
{
    Sum sum;
    for (const auto &entry : dates)
        if (entry.items)
            sum.add(ofItems(*entry.items));
    return sum.value();
}

qint64 ofRange(const DayMap &book, QDate from, QDate to)
{
    Sum sum;
    for (const auto &entry : book)
        if (entry.items && entry.date.isValid() && entry.date >= from && entry.date <= to)
            sum.add(ofItems(*entry.items));
    return sum.value();
}

qint64 ofDate(const DayMap &book, QDate date)
{
    return ofRange(book, date, date);
}

qint64 ofWeek(const DayMap &book, QDate day)
{
    // dayOfWeek is 1 for Monday, so Thursday 10 Dec 2026 (4) goes back 3 days to the 7th.
    const QDate monday = day.addDays(1 - day.dayOfWeek());
    return ofRange(book, monday, monday.addDays(6));
}

qint64 ofMonth(const DayMap &book, int year, int month)
{
    const QDate first(year, month, 1);
    // A month outside 1 to 12 gives an invalid date and a total of 0. The last day is found from
    // the next month's first, which handles leap years.
    return first.isValid() ? ofRange(book, first, first.addMonths(1).addDays(-1)) : 0;
}

qint64 ofYear(const DayMap &book, int year)
{
    return ofRange(book, QDate(year, 1, 1), QDate(year, 12, 31));
}

qint64 daysCounted(QDate from, QDate to, QDate today)
{
    if (!from.isValid() || !to.isValid() || today < from || to < from)
        return 0;
    // Both ends count: 1 to 31 December with today the 10th gives 9 + 1 = 10 days.
    return from.daysTo(std::min(to, today)) + 1;
}

int monthsCounted(QDate from, QDate to, QDate firstDate, QDate today)
{
    if (!firstDate.isValid() || !from.isValid() || !to.isValid())
        return 0;
    // Numbering months across years makes the difference plain subtraction: January to December
    // 2026, with a first date in May and today in December, gives 8 months.
    const auto index = [](QDate d) { return d.year() * 12 + d.month() - 1; };
    const int first = std::max(index(from), index(firstDate));
    const int last = std::min(index(to), index(today));
    return last >= first ? last - first + 1 : 0;
}

double average(qint64 total, qint64 count)
{
    return count > 0 ? double(total) / double(count) : 0.0;
}

QStringList uncountedPrices(const DayMap &book)
{
    QStringList out;
    for (const auto &entry : book) {
        if (!entry.items)
            continue;
        for (const auto &item : *entry.items) {
            if (counts(item.price))
                continue;
            // A key that is no date is shown as it stands, so the notice can still point to the
            // entry.
            const QString when
                = entry.date.isValid() ? Formatting::date(entry.date, Formatting::DayMonthYear) : entry.key;
            out << QStringLiteral("%1 on %2").arg(item.price).arg(when);
        }
    }
    return out;
}

QString uncountedNotice(const DayMap &book)
{
    return Amounts::uncountedNotice(uncountedPrices(book), QStringLiteral("daily price"),
                                    QStringLiteral("daily prices"));
}

} // namespace BookTotals
