#pragma once

#include "core/records.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

// The items of one date, newest first. Lists are held by shared pointer so that a view of the book
// and the edit page work on the very list the book holds.
using DailyItemList = std::vector<Records::DailyItem>;
using SharedDailyItems = std::shared_ptr<DailyItemList>;

// An insertion-ordered map from date key ("yyyy-MM-dd") to that date's item list. Each key is read
// as a date once, when it enters the map, so the period rules never parse text again.
// Copies are cheap and share the item lists; the map's own order and membership are copied on
// write.
class DayMap {
public:
    struct Entry {
        QString key;
        QDate date; // invalid when the key does not read as a date
        SharedDailyItems items;
    };

    bool isEmpty() const { return m_entries.isEmpty(); }
    qsizetype size() const { return m_entries.size(); }
    bool contains(const QString &key) const { return m_index.contains(key); }
    // The date's list, or nullptr when the map has no such date.
    SharedDailyItems value(const QString &key) const;
    // The key read as a date; invalid when absent or malformed.
    QDate dateOf(const QString &key) const;
    QStringList keys() const;

    // Appends a new date at the end, or replaces the list of a present date in its place.
    // A null list stands for an empty one.
    SharedDailyItems insert(const QString &key, SharedDailyItems items = nullptr);
    // The date's list, appending the date with an empty list when it is new.
    SharedDailyItems listFor(const QString &key);
    bool remove(const QString &key);
    void clear();

    QList<Entry>::const_iterator begin() const { return m_entries.cbegin(); }
    QList<Entry>::const_iterator end() const { return m_entries.cend(); }

    // A console summary bounded whatever the book's size: the numbers of dates and items and the
    // first and last few dates with their item counts, e.g.
    // "{3 dates, 4 items: 2026-12-13 (1 item), 2026-12-14 (2 items), 2026-12-15 (1 item)}".
    QString summaryText(qsizetype shownAtEachEnd = 3) const;

    // For views: appends an entry taken from another map, list shared.
    void appendShared(const Entry &entry);

private:
    QList<Entry> m_entries;
    QHash<QString, qsizetype> m_index;
};

// One choice of the week or month drop-down.
struct PeriodOption {
    QDateTime date; // local midnight of the period's first day
    QString label;
    qint64 value = 0; // date in milliseconds since the epoch
    friend bool operator==(const PeriodOption &, const PeriodOption &) = default;
};

// The daily expense book with its selections, views, period choices, date labels and totals.
// No UI and no I/O: the main screen's state owns one and redraws from it. "Now" is always the
// injected clock's; dates are local.
class DailyBook {
public:
    enum Tab { AllTab = 0, WeeklyTab = 1, MonthlyTab = 2 };

    DailyBook(); // reads the clock for _selectedMonth and _defaultEntryDate

    // The book and the selections. The screen reads and sets them directly.
    DayMap _dailyItems;
    int _selectedTabIndex = AllTab;
    std::optional<QDate> _selectedDate;
    std::optional<QDateTime> _selectedWeek;
    std::optional<QDateTime> _selectedMonth; // set at creation; unset means now
    QString _defaultEntryDate;               // fixed at creation

    // Puts a new item at the front of its date's list, appending the date when it is new.
    void addItem(const QString &dateKey, const Records::DailyItem &item);
    // "View All": drops the date, goes to the current week and the current month.
    void viewAll();

    // The subset of the book the current tab covers; "All" is the whole book. Views share their
    // item lists with the book.
    DayMap _getFilteredData() const;
    // The book's dates of the selected week (or of the newest date's week), Monday to Sunday.
    DayMap _getWeeklyData() const;
    // The book's dates of the selected month (or the current month).
    DayMap _getMonthlyData() const;
    // Local midnight of the Monday of the newest date's week; now when the book has no date.
    QDateTime _getLatestWeekWithData() const;
    // Display order: today (and tomorrow), yesterday, then newest first.
    QStringList _sortDates(const QStringList &keys) const;
    // A date's place in that order, to compare: the lower place comes first, and dates of equal
    // place keep the book's order. One date can so be put among the sorted others in O(log n).
    struct DisplayPlace {
        int group = 0;         // today, yesterday, the week around today, older, no date
        qint64 newestLast = 0; // within the last two: the newer the lower
        friend bool operator<(const DisplayPlace &a, const DisplayPlace &b)
        {
            return a.group != b.group ? a.group < b.group : a.newestLast < b.newestLast;
        }
    };
    DisplayPlace displayPlace(const QString &key, const QDateTime &now) const;
    // Whether the tab's period (the whole book, the shown week, the shown month) takes in the
    // date, whatever date is searched.
    bool periodHolds(int tab, QDate date) const;
    // The drop-downs' choice for the week or month of a date.
    static PeriodOption weekOptionOf(QDate date);
    static PeriodOption monthOptionOf(QDate date);
    // "Today", "Yesterday", a weekday name within the last week, else "dd-MM-yyyy".
    QString _getFormattedDate(const QString &key) const;
    // The current week and every week with items, newest first.
    QList<PeriodOption> _getWeekOptions() const;
    // The current month and every month with items, newest first.
    QList<PeriodOption> _getMonthOptions() const;
    // The current week, "07 Dec - 13 Dec 2026", whatever week is selected.
    QString _getWeekRange() const;
    // The current month, "December 2026", whatever month is selected.
    QString _getMonthRange() const;

    // What one tab shows: its dates in display order (only the searched date while one is
    // searched), the line above them, and whether the tab's view holds no date at all.
    struct TabView {
        QStringList keys;
        QString header;
        bool welcome = false;
    };
    TabView tabView(int tab) const;

    // The totals, reckoned by BookTotals (prices beyond the amount limit count 0).
    // A date's; 0 for an absent date.
    qint64 dayTotal(const QString &key) const;
    // The current tab's view.
    qint64 viewTotal() const;
    // The Monthly tab's month (whatever tab or date is shown).
    qint64 monthTotal() const;
    // Today's.
    qint64 todaysSpending() const;
    // The totals as the user sees them: "1250", "1250" (rounded), "Rs 1,250.00".
    QString dayTotalText(const QString &key) const;
    QString viewTotalText() const;
    QString todaysSpendingText() const;

    // Whole local days from the date to now, counted on the calendar; the part of today already
    // gone counts toward a future date, so tomorrow gives 0 (except at midnight sharp).
    static int daysAgo(QDate date, const QDateTime &now);

private:
    QDate dateOfKey(const QString &key) const;
};
