/*
 * Turns the daily book into sums and name groups per date, and answers totals, averages, rankings
 * and name searches from them. A rebuild fills a date-ordered map, dateChanged replaces one date
 * in it, and the const questions walk the map between two bounds. Month sums and ranked periods
 * are cached when first asked for, so a change to a date must also drop the cached month and
 * periods that hold it. The search keeps a separate map, newest date first, and has to be told of
 * the same changes. The cash flow is a free function that keeps no state between calls.
 */
#include "books/spending_insights.h"

#include "books/book_totals.h"
#include "core/formatting.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {

std::optional<QDate> dateOfKey(const QString &key)
{
    return Formatting::parseDate(key);
}

// A handful is enough: the screen asks for the shown month and year, the report for one period.
constexpr std::size_t RangesKept = 6;

} // namespace

// Punctuation and spaces are stripped from the end in one loop, because either can hide behind the
// other: " Milk . !" folds to "milk . !" and is then cut to "milk". Punctuation inside or before
// the name stays.
QString itemGroupKey(const QString &name)
{
    const QString folded = name.toCaseFolded().simplified();
    qsizetype end = folded.size();
    while (end > 0 && (folded.at(end - 1).isPunct() || folded.at(end - 1).isSpace()))
        --end;
    // A name of punctuation only ("?", "...") keeps it, rather than joining every such name in
    // one nameless group.
    return end == 0 ? folded : folded.left(end);
}

// ---- SpendingInsights ----

SpendingInsights::Day SpendingInsights::dayOf(const DailyItemList &items)
{
    Day day;
    // Maps a group key to its position in day.groups. A position stays right while the vector
    // grows, where a pointer or reference to a group would not.
    QHash<QString, std::size_t> groupAt;
    for (const auto &item : items) {
        const qint64 price = BookTotals::counted(item.price);
        day.total.add(price);
        ++day.count;
        QString key = itemGroupKey(item.itemName);
        auto it = groupAt.constFind(key);
        if (it == groupAt.cend()) {
            // The size before the push is the position the new group takes, so the insert must
            // come first. It also copies the key, which leaves the local one free to be moved into
            // the group.
            it = groupAt.insert(key, day.groups.size());
            day.groups.push_back({std::move(key), 0, {}, {}});
        }
        DayGroup &group = day.groups[*it];
        ++group.count;
        group.total.add(price);
        auto spelling = std::find_if(group.spellings.begin(), group.spellings.end(),
                                     [&](const Spelling &s) { return s.name == item.itemName; });
        if (spelling == group.spellings.end())
            group.spellings.push_back({item.itemName, 1});
        else
            ++spelling->count;
    }
    return day;
}

void SpendingInsights::rebuild(const DayMap &book)
{
    // Both caches are derived from m_days and would answer for the old book if they were left.
    m_days.clear();
    m_months.clear();
    m_ranges.clear();
    for (const auto &entry : book) {
        if (!entry.date.isValid() || !entry.items || entry.items->empty())
            continue;
        m_days[entry.date] = dayOf(*entry.items);
    }
}

void SpendingInsights::dateChanged(const QString &key, const DailyItemList *items)
{
    const auto date = dateOfKey(key);
    if (!date)
        return;
    // A date left without items is erased rather than stored empty, because firstDate and lastDate
    // read the ends of the map as dates with items.
    if (items && !items->empty())
        m_days[*date] = dayOf(*items);
    else
        m_days.erase(*date);
    // The slot must be reckoned as in monthSums: March 2026 is 2026 * 12 + 3 - 1 = 24314. Other
    // months keep their sums.
    m_months.remove(date->year() * 12 + date->month() - 1);
    // Both ends of a period belong to it, so a change on its first or last day drops it too.
    // Periods that don't hold the date stay cached.
    std::erase_if(m_ranges, [&](const RangeGroups &r) { return r.from <= *date && *date <= r.to; });
}

std::vector<qint64> SpendingInsights::dayTotals(int year, int month) const
{
    const QDate first(year, month, 1);
    if (!first.isValid())
        return {};
    // Starts with a zero for each day, so dates without items need no handling: February 2028
    // gives 29 entries even when the book has none of them.
    std::vector<qint64> totals(first.daysInMonth(), 0);
    for (auto it = m_days.lower_bound(first);
         it != m_days.end() && it->first.month() == month && it->first.year() == year; ++it)
        totals[it->first.day() - 1] = it->second.total.value();
    return totals;
}

const SpendingInsights::MonthSums &SpendingInsights::monthSums(int year, int month) const
{
    const int slot = year * 12 + month - 1;
    auto it = m_months.constFind(slot);
    if (it != m_months.cend())
        return *it;
    MonthSums sums;
    const QDate first(year, month, 1);
    if (first.isValid()) {
        // This is the first day after the month, hence the strict comparison in the loop.
        const QDate last = first.addMonths(1);
        for (auto d = m_days.lower_bound(first); d != m_days.end() && d->first < last; ++d) {
            sums.total.add(d->second.total.value());
            sums.count += d->second.count;
        }
    }
    // A month without items is cached as well. The reference points into the hash and may not be
    // held across a later insertion or removal; the callers read one value from it at once.
    return *m_months.insert(slot, sums);
}

qint64 SpendingInsights::monthTotal(int year, int month) const
{
    return monthSums(year, month).total.value();
}

qint64 SpendingInsights::monthItemCount(int year, int month) const
{
    return monthSums(year, month).count;
}

// Goes through the month cache, so after one date has changed only that date's month is summed
// again.
qint64 SpendingInsights::yearTotal(int year) const
{
    BookTotals::Sum total;
    for (int month = 1; month <= 12; ++month)
        total.add(monthTotal(year, month));
    return total.value();
}

std::vector<SpendingInsights::MonthTotal> SpendingInsights::monthTotals(int year, int month, int count) const
{
    std::vector<MonthTotal> out;
    if (count <= 0 || month < 1 || month > 12)
        return out;
    out.reserve(count);
    // The slot of the oldest month. For February 2026 and a count of 3 it is 24313 - 2 = 24311,
    // which splits into year 2025 and month 24311 - 24300 + 1 = 12, so the list runs December,
    // January, February.
    int slot = year * 12 + month - 1 - (count - 1);
    for (int i = 0; i < count; ++i, ++slot) {
        // Floor division keeps months before year 0 right, however unlikely.
        const int y = slot >= 0 ? slot / 12 : (slot - 11) / 12;
        // Works below zero too: slot -1 gives year -1 and month -1 + 12 + 1 = 12.
        const int m = slot - y * 12 + 1;
        out.push_back({y, m, monthTotal(y, m)});
    }
    return out;
}

// Returns a reference into m_ranges, good only until the next call that reorders, adds or drops a
// period. An invalid or reversed period gives an empty list, which is cached like the others.
const std::vector<SpendingInsights::ItemGroup> &SpendingInsights::groupsOf(QDate from, QDate to) const
{
    for (auto it = m_ranges.begin(); it != m_ranges.end(); ++it) {
        if (it->from == from && it->to == to) {
            // The newest asked goes last, so the oldest is the one dropped.
            std::rotate(it, it + 1, m_ranges.end());
            return m_ranges.back().groups;
        }
    }

    struct Acc {
        qint64 count = 0;
        BookTotals::Sum total;
        std::vector<Spelling> spellings; // in the order first seen: the newest first
    };
    QHash<QString, Acc> groups;
    BookTotals::Sum periodSum;
    // The order of the two dates matters for more than the result: with from after to, the walk
    // could start before its stop and never meet it.
    if (from.isValid() && to.isValid() && from <= to) {
        // Newest date first, so that a spelling's place in the list is its newest use.
        auto it = m_days.upper_bound(to);
        const auto stop = m_days.lower_bound(from);
        // The iterator starts one past the newest date, so it steps back before each read. That
        // way the date at stop, the oldest in the period, is still counted.
        while (it != stop) {
            --it;
            periodSum.add(it->second.total.value());
            for (const DayGroup &g : it->second.groups) {
                Acc &acc = groups[g.key];
                acc.count += g.count;
                acc.total.add(g.total.value());
                for (const Spelling &s : g.spellings) {
                    auto seen = std::find_if(acc.spellings.begin(), acc.spellings.end(),
                                             [&](const Spelling &a) { return a.name == s.name; });
                    if (seen == acc.spellings.end())
                        acc.spellings.push_back(s);
                    else
                        seen->count += s.count;
                }
            }
        }
    }

    const qint64 periodTotal = periodSum.value();
    std::vector<ItemGroup> out;
    out.reserve(groups.size());
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        // The spellings can't be empty, since dayOf gives each group its first spelling when it
        // creates it, so the result of max_element can be dereferenced.
        const Acc &acc = it.value();
        // The most used spelling; max_element keeps the first, the newest, on a tie.
        const auto best = std::max_element(acc.spellings.begin(), acc.spellings.end(),
                                           [](const Spelling &a, const Spelling &b) { return a.count < b.count; });
        const qint64 total = acc.total.value();
        // A group of 250 in a period of 1000 has a share of 0.25. A period total of zero or less
        // gives 0 instead of a division, and the clamp holds the share in range whatever the signs
        // of the sums.
        const double share = periodTotal > 0 ? std::clamp(double(total) / double(periodTotal), 0.0, 1.0) : 0.0;
        out.push_back({best->name, acc.count, total, share});
    }
    // The hash yields its groups in no fixed order. Comparing names on equal totals makes the
    // ranking the same each time.
    std::sort(out.begin(), out.end(), [](const ItemGroup &a, const ItemGroup &b) {
        if (a.total != b.total)
            return a.total > b.total;
        return a.name < b.name;
    });

    if (m_ranges.size() >= RangesKept)
        m_ranges.erase(m_ranges.begin());
    m_ranges.push_back({from, to, std::move(out)});
    return m_ranges.back().groups;
}

std::vector<SpendingInsights::ItemGroup> SpendingInsights::topItems(QDate from, QDate to, int limit) const
{
    const auto &groups = groupsOf(from, to);
    // A negative limit becomes 0 before it meets the unsigned size, where it would turn into a
    // huge number. The slice is copied out, so the caller's list doesn't depend on the cache.
    const auto n = std::min<std::size_t>(groups.size(), std::max(limit, 0));
    return {groups.begin(), groups.begin() + std::ptrdiff_t(n)};
}

// A reversed period gives 0: the first date found is already past `to`, and the loop ends at once.
qint64 SpendingInsights::rangeTotal(QDate from, QDate to) const
{
    BookTotals::Sum sum;
    if (from.isValid() && to.isValid())
        for (auto d = m_days.lower_bound(from); d != m_days.end() && d->first <= to; ++d)
            sum.add(d->second.total.value());
    return sum.value();
}

double SpendingInsights::averagePerDay(QDate from, QDate to, QDate today) const
{
    return BookTotals::average(rangeTotal(from, to), BookTotals::daysCounted(from, to, today));
}

double SpendingInsights::averagePerMonth(QDate from, QDate to, QDate today, QDate bookFirst) const
{
    const QDate first = bookFirst.isValid() ? bookFirst : firstDate();
    const int months = BookTotals::monthsCounted(from, to, first, today);
    if (months == 0)
        return 0.0;
    // Only the months counted: a date after today (an import can bring one) is not averaged in.
    const QDate start = std::max(from, QDate(first.year(), first.month(), 1));
    // The last day of today's month: for February 10, 2026 it goes to March 1 and back one day to
    // February 28. The total and the number of months have to cover the same span, or the average
    // would be skewed.
    const QDate end = std::min(to, QDate(today.year(), today.month(), 1).addMonths(1).addDays(-1));
    return BookTotals::average(rangeTotal(start, end), months);
}

QDate SpendingInsights::firstDate() const
{
    return m_days.empty() ? QDate() : m_days.begin()->first;
}

QDate SpendingInsights::lastDate() const
{
    return m_days.empty() ? QDate() : m_days.rbegin()->first;
}

// ---- cash flow ----

std::vector<CashMonth> cashFlowOfYear(const CashTransactions &transactions, int year)
{
    // The net of the years before this one, from which January's balance starts.
    MoneySum carried;
    std::array<MoneySum, 12> in;
    std::array<MoneySum, 12> out;
    // An undated transaction belongs to no month, as in the cash book's own views. Amounts beyond
    // the limit already count 0 in `amount`.
    for (const auto &t : transactions) {
        if (!t->dated || t->year > year)
            continue;
        const double signedAmount = t->credit ? t->amount : -t->amount;
        if (t->year < year)
            carried.add(signedAmount);
        else
            (t->credit ? in : out).at(t->month - 1).add(t->amount);
    }
    std::vector<CashMonth> months;
    months.reserve(12);
    // The balance runs on from month to month: with 100 carried, 50 in and 30 out in January it is
    // 120, and an empty February repeats 120.
    MoneySum balance = carried;
    for (int m = 0; m < 12; ++m) {
        balance.add(in.at(m).value());
        balance.add(-out.at(m).value());
        months.push_back({m + 1, in.at(m).value(), out.at(m).value(), balance.value()});
    }
    return months;
}

// ---- BookSearch ----

BookSearch::Date BookSearch::dateOf(const QString &key, const DailyItemList &items)
{
    Date date{key, {}};
    date.items.reserve(items.size());
    for (const auto &item : items)
        date.items.push_back({itemGroupKey(item.itemName), item.itemName, item.time, item.price});
    return date;
}

void BookSearch::rebuild(const DayMap &book)
{
    m_dates.clear();
    for (const auto &entry : book) {
        if (!entry.date.isValid() || !entry.items || entry.items->empty())
            continue;
        m_dates[entry.date] = dateOf(entry.key, *entry.items);
    }
}

void BookSearch::dateChanged(const QString &key, const DailyItemList *items)
{
    const auto date = dateOfKey(key);
    if (!date)
        return;
    if (items && !items->empty())
        m_dates[*date] = dateOf(key, *items);
    else
        m_dates.erase(*date);
}

BookSearch::Result BookSearch::find(const QString &query, std::optional<int> year) const
{
    Result result;
    // The query is folded exactly as the stored names are, so "MILK!" looks for "milk" and also
    // finds "Buttermilk". A query of spaces folds to nothing and ends here.
    const QString folded = itemGroupKey(query);
    if (folded.isEmpty())
        return result;
    BookTotals::Sum sum;
    auto it = m_dates.begin();
    auto stop = m_dates.end();
    if (year) {
        // The map runs from new to old, which turns the bounds round: lower_bound gives the first
        // date not after December 31, and upper_bound the first one earlier than January 1, where
        // the walk stops.
        it = m_dates.lower_bound(QDate(*year, 12, 31));
        stop = m_dates.upper_bound(QDate(*year, 1, 1));
    }
    for (; it != stop; ++it) {
        for (const Item &item : it->second.items) {
            if (!item.folded.contains(folded))
                continue;
            // The match carries the price as stored, while the total adds what BookTotals::counted
            // makes of it.
            result.matches.push_back({it->second.key, item.time, item.name, item.price});
            ++result.count;
            sum.add(BookTotals::counted(item.price));
        }
    }
    result.total = sum.value();
    return result;
}
