/*
 * Keeps a book of dated item lists and answers what a screen asks of it: which dates a tab covers,
 * in what order, under which labels and with what totals. DayMap holds the entries in insertion
 * order beside a hash from key to position, and the two must change together. Weekly and monthly
 * views are fresh maps filled from the book by date range; they share its item lists, so an item
 * added through the book shows in a view already taken. The selections in DailyBook steer the
 * views, and today, yesterday and the current periods come from the injected clock at the time of
 * the call.
 */
#include "books/daily_book.h"

#include "books/book_totals.h"
#include "books/date_picking.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/formatting.h"

#include <algorithm>
#include <limits>

// Day arithmetic is done on calendar dates (QDate, QDateTime::addDays) rather than by adding or
// subtracting multiples of 24 hours. Across a daylight-saving change a 24-hour step lands on the
// wrong side of a midnight: the week after the spring change would take in the Sunday before it,
// and for an hour after a change yesterday would read "Today" (or today "Yesterday"). Calendar
// steps give the same results everywhere else.

namespace {

QDate mondayOf(QDate date)
{
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday, so Sunday 13 Dec 2026 steps back 6 days
    // to 7 Dec and a Monday stays put.
    return date.addDays(1 - date.dayOfWeek());
}

QString debugText(const QDateTime &value)
{
    return Formatting::dateTime(value, Formatting::DebugDateTime);
}

// "prefix[k1, k2, ...]" in one allocation: the book's list is long and written at every redraw.
QString keyListLine(const QString &prefix, const DayMap &days)
{
    // The 1 is the closing bracket and the 2 per key its separator. The first key has no
    // separator, so the reserve is slightly generous and the appends below never reallocate.
    qsizetype length = prefix.size() + 1;
    for (const auto &entry : days)
        length += entry.key.size() + 2;
    QString line;
    line.reserve(length);
    line += prefix;
    bool first = true;
    for (const auto &entry : days) {
        if (!first)
            line += QStringLiteral(", ");
        line += entry.key;
        first = false;
    }
    line += QLatin1Char(']');
    return line;
}

QList<PeriodOption> optionsFor(std::vector<QDate> starts, QString (*label)(QDate))
{
    // Sorting has to come first: std::unique drops only neighbouring duplicates, and callers push
    // one start per dated entry, so the same Monday can arrive up to seven times.
    std::sort(starts.begin(), starts.end(), std::greater<>());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    QList<PeriodOption> options;
    options.reserve(qsizetype(starts.size()));
    for (QDate start : starts) {
        const QDateTime midnight = start.startOfDay();
        options.append({midnight, label(start), midnight.toMSecsSinceEpoch()});
    }
    return options;
}

// A period's label depends on its date alone (not on the zone), and a ten-year book offers some
// 520 weeks at every redraw: each label is formatted once.
QString weekLabel(QDate monday)
{
    // The cache is per thread, so it needs no lock. It is never emptied and grows by one label per
    // distinct Monday asked for.
    thread_local QHash<QDate, QString> labels;
    auto it = labels.constFind(monday);
    if (it == labels.cend())
        it = labels.insert(monday,
                           Formatting::date(monday, Formatting::MonthDay) + QStringLiteral(" - ")
                               + Formatting::date(monday.addDays(6), Formatting::MonthDayYear));
    return *it;
}

QString monthLabel(QDate first)
{
    thread_local QHash<QDate, QString> labels;
    auto it = labels.constFind(first);
    if (it == labels.cend())
        it = labels.insert(first, Formatting::date(first, Formatting::MonthYearLong));
    return *it;
}

} // namespace

// ---- DayMap ----

SharedDailyItems DayMap::value(const QString &key) const
{
    // The hash gives a position in m_entries. The pointer handed out is the map's own list, so
    // changes made through it show in every copy or view that shares it.
    const auto it = m_index.constFind(key);
    return it == m_index.cend() ? nullptr : m_entries.at(*it).items;
}

QDate DayMap::dateOf(const QString &key) const
{
    const auto it = m_index.constFind(key);
    return it == m_index.cend() ? QDate() : m_entries.at(*it).date;
}

QStringList DayMap::keys() const
{
    QStringList out;
    out.reserve(m_entries.size());
    for (const auto &entry : m_entries)
        out.append(entry.key);
    return out;
}

SharedDailyItems DayMap::insert(const QString &key, SharedDailyItems items)
{
    // Storing an empty list in place of null lets other code dereference an entry's items without
    // a check, as the option builders do.
    if (!items)
        items = std::make_shared<DailyItemList>();
    const auto it = m_index.constFind(key);
    if (it != m_index.cend()) {
        // The entry keeps its position and its parsed date. Copies of the map made earlier go on
        // holding the former list.
        m_entries[*it].items = items;
        return items;
    }
    // The size before the append is the position the new entry is about to take, so the index must
    // be written first.
    m_index.insert(key, m_entries.size());
    // A key that does not read as a date is still stored, with an invalid date; it then belongs to
    // the whole book but to no week or month.
    m_entries.append({key, Formatting::parseDate(key).value_or(QDate()), items});
    return items;
}

SharedDailyItems DayMap::listFor(const QString &key)
{
    if (auto items = value(key))
        return items;
    return insert(key);
}

bool DayMap::remove(const QString &key)
{
    const auto it = m_index.constFind(key);
    if (it == m_index.cend())
        return false;
    // The position is copied out because removing the key from the hash invalidates the iterator.
    const qsizetype at = *it;
    m_entries.removeAt(at);
    m_index.remove(key);
    // Entries behind the gap have moved down by one, so their positions are rewritten. Removing
    // position 1 of 4 corrects the entries now at 1 and 2; without this, lookups would return a
    // neighbour's list.
    for (qsizetype i = at; i < m_entries.size(); ++i)
        m_index[m_entries.at(i).key] = i;
    return true;
}

void DayMap::clear()
{
    m_entries.clear();
    m_index.clear();
}

QString DayMap::summaryText(qsizetype shownAtEachEnd) const
{
    const auto itemCount
        = [](qsizetype n) { return n == 1 ? QStringLiteral("1 item") : QStringLiteral("%1 items").arg(n); };
    qsizetype items = 0;
    for (const auto &entry : m_entries)
        items += entry.items ? qsizetype(entry.items->size()) : 0;
    QString text = QStringLiteral("{%1 %2, %3")
                       .arg(m_entries.size())
                       .arg(m_entries.size() == 1 ? QStringLiteral("date") : QStringLiteral("dates"))
                       .arg(itemCount(items));
    const qsizetype n = m_entries.size();
    // The + 1 avoids putting an ellipsis in place of a single date. With 3 at each end, 7 dates
    // are written in full and 8 become three, "...", three.
    const bool elided = n > 2 * shownAtEachEnd + 1;
    for (qsizetype i = 0; i < n; ++i) {
        if (elided && i == shownAtEachEnd) {
            text += QStringLiteral(", ...");
            // Stops one short of the tail because the loop still increments i: with 8 dates and 3
            // at each end, i becomes 4 and the next one written is 5.
            i = n - shownAtEachEnd - 1;
            continue;
        }
        const Entry &entry = m_entries.at(i);
        text += (i == 0 ? QStringLiteral(": ") : QStringLiteral(", ")) + entry.key + QStringLiteral(" (")
            + itemCount(entry.items ? qsizetype(entry.items->size()) : 0) + QLatin1Char(')');
    }
    return text + QLatin1Char('}');
}

void DayMap::appendShared(const Entry &entry)
{
    // A key already present is left untouched, unlike insert(), which would replace its list.
    if (m_index.contains(entry.key))
        return;
    m_index.insert(entry.key, m_entries.size());
    m_entries.append(entry);
}

// ---- DailyBook ----

DailyBook::DailyBook()
{
    // One clock reading serves both fields, so they cannot fall on different sides of midnight.
    // _selectedWeek stays unset, which makes the weekly view follow the newest date in the book.
    const QDateTime now = Clock::instance().now();
    _selectedMonth = now;
    _defaultEntryDate = DatePicking::keyOf(now.date());
}

void DailyBook::addItem(const QString &dateKey, const Records::DailyItem &item)
{
    const auto items = _dailyItems.listFor(dateKey);
    // The list is the one the book holds, so no write-back is needed. Inserting at the front keeps
    // it newest first.
    items->insert(items->begin(), item);
}

void DailyBook::viewAll()
{
    const QDateTime now = Clock::instance().now();
    // Setting the week here ends the fallback to the newest date's week: afterwards the weekly
    // view shows the current week even if it is empty. The current tab is left as it is.
    _selectedDate.reset();
    _selectedWeek = now.addDays(1 - now.date().dayOfWeek()); // keeps the time of day
    _selectedMonth = now;
}

DayMap DailyBook::_getFilteredData() const
{
    // Any index other than the weekly or monthly one yields the whole book, as a cheap copy.
    switch (_selectedTabIndex) {
    case WeeklyTab:
        return _getWeeklyData();
    case MonthlyTab:
        return _getMonthlyData();
    default:
        return _dailyItems;
    }
}

DayMap DailyBook::_getWeeklyData() const
{
    // The selected week may be any moment within it; mondayOf() below brings it to the week's
    // start.
    const QDateTime reference = _selectedWeek ? *_selectedWeek : _getLatestWeekWithData();
    const QDate targetDate = reference.date();
    const QDate start = mondayOf(targetDate);
    const QDate end = start.addDays(6);

    DayMap week;
    for (const auto &entry : _dailyItems) {
        if (entry.date.isValid() && entry.date >= start && entry.date <= end)
            week.appendShared(entry);
    }

    // These lines are written at each call, so tabView() and viewTotal() also print them when they
    // take the weekly view.
    Console::line(QStringLiteral("Weekly Data Debug:"));
    Console::line(QStringLiteral("Reference date: ") + debugText(reference));
    Console::line(QStringLiteral("Target date: ") + debugText(targetDate.startOfDay()));
    Console::line(QStringLiteral("Week start: ") + debugText(start.startOfDay()));
    Console::line(QStringLiteral("Week end: ") + debugText(end.startOfDay()));
    Console::line(keyListLine(QStringLiteral("Available dates: ["), _dailyItems));
    Console::line(keyListLine(QStringLiteral("Filtered dates: ["), week));
    return week;
}

DayMap DailyBook::_getMonthlyData() const
{
    const QDate reference = _selectedMonth ? _selectedMonth->date() : Clock::instance().now().date();
    const QDate first(reference.year(), reference.month(), 1);
    // Going to the next month's first day and back one finds the last day whatever the month's
    // length: for February 2028, 1 March less a day is 29 February.
    const QDate last = first.addMonths(1).addDays(-1);

    DayMap month;
    for (const auto &entry : _dailyItems) {
        if (entry.date.isValid() && entry.date >= first && entry.date <= last)
            month.appendShared(entry);
    }
    return month;
}

QDateTime DailyBook::_getLatestWeekWithData() const
{
    // Keys that do not read as dates have no week; they are passed over.
    QDate newest;
    for (const auto &entry : _dailyItems) {
        // The book is in insertion order, not date order, so all entries are looked at. A date
        // whose list is empty counts too, unlike in the drop-down choices.
        if (entry.date.isValid() && (!newest.isValid() || entry.date > newest))
            newest = entry.date;
    }
    if (!newest.isValid())
        return Clock::instance().now();
    return mondayOf(newest).startOfDay();
}

QDate DailyBook::dateOfKey(const QString &key) const
{
    // Uses the date parsed when the key entered the book; only a key the book lacks is parsed
    // here.
    if (_dailyItems.contains(key))
        return _dailyItems.dateOf(key);
    return Formatting::parseDate(key).value_or(QDate());
}

int DailyBook::daysAgo(QDate date, const QDateTime &now)
{
    int days = int(date.daysTo(now.date()));
    // At 14:30 on 15 Dec, 16 Dec is -1 by the calendar and becomes 0, and 17 Dec goes from -2 to
    // -1. Past dates are not adjusted.
    if (days < 0 && now > now.date().startOfDay())
        ++days;
    return days;
}

QStringList DailyBook::_sortDates(const QStringList &keys) const
{
    struct Dated {
        QString key;
        QDate date;
    };
    // Read once for the whole sort, so that midnight passing midway cannot group two keys by
    // different days.
    const QDateTime now = Clock::instance().now();
    QStringList today, yesterday;
    std::vector<Dated> recent, older, undated;
    for (const auto &key : keys) {
        const QDate date = dateOfKey(key);
        if (!date.isValid()) {
            undated.push_back({key, date});
            continue;
        }
        const int d = daysAgo(date, now);
        if (d == 0)
            today.append(key);
        else if (d == 1)
            yesterday.append(key);
        else if (d > 6)
            older.push_back({key, date});
        else
            recent.push_back({key, date});
    }
    const auto newestFirst = [](const Dated &a, const Dated &b) { return a.date > b.date; };
    // Stable, so different keys that read as the same date keep the order they were given in.
    std::stable_sort(recent.begin(), recent.end(), newestFirst);
    std::stable_sort(older.begin(), older.end(), newestFirst);

    QStringList out;
    out.reserve(keys.size());
    out << today << yesterday;
    for (const auto *group : {&recent, &older, &undated})
        for (const auto &dated : *group)
            out.append(dated.key);
    return out;
}

DailyBook::DisplayPlace DailyBook::displayPlace(const QString &key, const QDateTime &now) const
{
    const QDate date = dateOfKey(key);
    if (!date.isValid())
        return {4, 0};
    const int d = daysAgo(date, now);
    // Dates in these two groups tie, which leaves them in book order, just as _sortDates() does.
    // The grouping here must stay in step with that method, or a date placed by it would land
    // elsewhere than a full sort puts it.
    if (d == 0 || d == 1)
        return {d, 0};
    // The Julian day is negated so that a newer date compares lower and comes first.
    return {d > 6 ? 3 : 2, -date.toJulianDay()};
}

bool DailyBook::periodHolds(int tab, QDate date) const
{
    if (!date.isValid())
        return tab == AllTab;
    if (tab == WeeklyTab) {
        // Must work out the week as _getWeeklyData() does. With no week selected the answer
        // depends on the book's newest date, so adding a later one can change it.
        const QDate start = mondayOf((_selectedWeek ? *_selectedWeek : _getLatestWeekWithData()).date());
        return date >= start && date <= start.addDays(6);
    }
    if (tab == MonthlyTab) {
        const QDate reference = _selectedMonth ? _selectedMonth->date() : Clock::instance().now().date();
        return date.year() == reference.year() && date.month() == reference.month();
    }
    return true;
}

PeriodOption DailyBook::weekOptionOf(QDate date)
{
    const QDate monday = mondayOf(date);
    // Built from the same midnight and label as in optionsFor(), so the result compares equal to
    // the drop-down's entry for that week.
    const QDateTime midnight = monday.startOfDay();
    return {midnight, weekLabel(monday), midnight.toMSecsSinceEpoch()};
}

PeriodOption DailyBook::monthOptionOf(QDate date)
{
    const QDate first(date.year(), date.month(), 1);
    const QDateTime midnight = first.startOfDay();
    return {midnight, monthLabel(first), midnight.toMSecsSinceEpoch()};
}

QString DailyBook::_getFormattedDate(const QString &key) const
{
    const QDate date = dateOfKey(key);
    if (!date.isValid())
        return key;
    const int d = daysAgo(date, Clock::instance().now());
    // Tomorrow also reads "Today" once the day has begun, because daysAgo() gives 0 for it.
    if (d == 0)
        return QStringLiteral("Today");
    if (d == 1)
        return QStringLiteral("Yesterday");
    if (d > 6)
        return Formatting::date(date, Formatting::DayMonthYearDashed);
    return Formatting::date(date, Formatting::Weekday);
}

QList<PeriodOption> DailyBook::_getWeekOptions() const
{
    // Starting with the current week means the list is never empty, even for an empty book; a
    // duplicate from the entries is dropped in optionsFor().
    std::vector<QDate> mondays{mondayOf(Clock::instance().now().date())};
    for (const auto &entry : _dailyItems) {
        if (entry.date.isValid() && !entry.items->empty())
            mondays.push_back(mondayOf(entry.date));
    }
    return optionsFor(std::move(mondays), weekLabel);
}

QList<PeriodOption> DailyBook::_getMonthOptions() const
{
    const QDate today = Clock::instance().now().date();
    std::vector<QDate> firsts{QDate(today.year(), today.month(), 1)};
    for (const auto &entry : _dailyItems) {
        if (entry.date.isValid() && !entry.items->empty())
            firsts.emplace_back(entry.date.year(), entry.date.month(), 1);
    }
    return optionsFor(std::move(firsts), monthLabel);
}

QString DailyBook::_getWeekRange() const
{
    const QDate monday = mondayOf(Clock::instance().now().date());
    return Formatting::date(monday, Formatting::DayMonth) + QStringLiteral(" - ")
        + Formatting::date(monday.addDays(6), Formatting::DayMonthYear);
}

QString DailyBook::_getMonthRange() const
{
    return Formatting::dateTime(Clock::instance().now(), Formatting::MonthYearLong);
}

DailyBook::TabView DailyBook::tabView(int tab) const
{
    TabView out;
    const DayMap view = tab == WeeklyTab ? _getWeeklyData() : tab == MonthlyTab ? _getMonthlyData() : _dailyItems;
    // Taken from the tab's whole view before the searched date narrows it, so a search that finds
    // nothing gives no keys but does not set welcome.
    out.welcome = view.isEmpty();
    if (_selectedDate) {
        const QString selected = DatePicking::keyOf(*_selectedDate);
        if (view.contains(selected))
            out.keys = QStringList{selected};
    } else {
        out.keys = _sortDates(view.keys());
    }
    if (tab == AllTab && _selectedDate)
        out.header = QStringLiteral("Selected Date: ") + DatePicking::keyOf(*_selectedDate);
    else if (tab == WeeklyTab && _selectedWeek)
        out.header = QStringLiteral("Selected Week: ") + Formatting::dateTime(*_selectedWeek, Formatting::MonthDayYear);
    else if (tab == MonthlyTab && _selectedMonth)
        out.header
            = QStringLiteral("Selected Month: ") + Formatting::dateTime(*_selectedMonth, Formatting::MonthYearLong);
    return out;
}

qint64 DailyBook::dayTotal(const QString &key) const
{
    const auto items = _dailyItems.value(key);
    return items ? BookTotals::ofItems(*items) : 0;
}

qint64 DailyBook::viewTotal() const
{
    // Follows the tab but not _selectedDate, so searching a date does not change this total.
    return BookTotals::ofDates(_getFilteredData());
}

qint64 DailyBook::monthTotal() const
{
    return BookTotals::ofDates(_getMonthlyData());
}

qint64 DailyBook::todaysSpending() const
{
    // Looks up today's exact key, so items dated tomorrow are left out even while their date is
    // labelled "Today".
    const auto items = _dailyItems.value(DatePicking::todayKey());
    return items ? BookTotals::ofItems(*items) : 0;
}

QString DailyBook::dayTotalText(const QString &key) const
{
    return Formatting::decimal(double(dayTotal(key)), u"0");
}

QString DailyBook::viewTotalText() const
{
    return Formatting::decimal(double(viewTotal()), u"0");
}

QString DailyBook::todaysSpendingText() const
{
    return Formatting::rupees(double(todaysSpending()));
}
