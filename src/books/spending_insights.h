#pragma once

#include "books/book_totals.h"
#include "books/cash_book.h"
#include "books/daily_book.h"

#include <QDate>
#include <QHash>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

// Item names grouped as a person would group them: case, runs of white space and trailing
// punctuation are ignored, letters of other scripts (Urdu) are kept as written. "Milk", " milk."
// and "MILK!" share one key; "دودھ" keeps its own.
QString itemGroupKey(const QString &name);

// The daily book's spending grouped by date keys: built in one pass over the book, then kept up to
// date one date at a time as items change, so a chart follows an edit without a reload. Period
// questions are answered from the per-date totals (and a cache per period), never by walking the
// items again. The money is reckoned by BookTotals' rule, as everywhere else. Dates are calendar dates: a month across a DST change still has its 30 or 31 days.
class SpendingInsights {
public:
    // Replaces everything with the book's dates.
    void rebuild(const DayMap &book);
    // The date's items are now `items` (nullptr or empty: the date has none any more).
    void dateChanged(const QString &key, const DailyItemList *items);

    // One total per day of the month, day 1 first (28 to 31 entries).
    std::vector<qint64> dayTotals(int year, int month) const;
    qint64 monthTotal(int year, int month) const;
    qint64 yearTotal(int year) const;
    // The dates from `from` to `to`, both included.
    qint64 rangeTotal(QDate from, QDate to) const;
    // The averages both insights outputs show, over the days and months BookTotals counts: per
    // day up to today, per month from the book's first month up to today's. `bookFirst`, when
    // given, is the book's first date where only a part of it was read (the report).
    double averagePerDay(QDate from, QDate to, QDate today) const;
    double averagePerMonth(QDate from, QDate to, QDate today, QDate bookFirst = {}) const;
    // The number of items dated in the month.
    qint64 monthItemCount(int year, int month) const;

    struct MonthTotal {
        int year = 0;
        int month = 0; // 1..12
        qint64 total = 0;
    };
    // `count` consecutive months ending with (year, month), oldest first; months without items
    // count 0.
    std::vector<MonthTotal> monthTotals(int year, int month, int count) const;

    struct ItemGroup {
        QString name;     // the spelling the group was seen with most often (the newest on a tie)
        qint64 count = 0; // items
        qint64 total = 0; // their prices
        double share = 0; // of the period's total, 0..1 (0 when the period's total is 0)
    };
    // The groups of the items dated from `from` to `to` (both included), largest total first, ties
    // by name; at most `limit`.
    std::vector<ItemGroup> topItems(QDate from, QDate to, int limit = 10) const;

    // The first and last dates with items; invalid when the book has none.
    QDate firstDate() const;
    QDate lastDate() const;

private:
    struct Spelling {
        QString name;
        qint64 count = 0;
    };
    struct DayGroup {
        QString key;
        qint64 count = 0;
        BookTotals::Sum total;
        std::vector<Spelling> spellings; // in the order the date lists them: the newest first
    };
    struct Day {
        BookTotals::Sum total;
        qint64 count = 0;
        std::vector<DayGroup> groups;
    };
    struct MonthSums {
        BookTotals::Sum total;
        qint64 count = 0;
    };
    struct RangeGroups {
        QDate from;
        QDate to;
        std::vector<ItemGroup> groups; // all of them, in order
    };

    static Day dayOf(const DailyItemList &items);
    const MonthSums &monthSums(int year, int month) const;
    const std::vector<ItemGroup> &groupsOf(QDate from, QDate to) const;

    std::map<QDate, Day> m_days; // only dates with items
    // The caches are filled by the const questions; the model is used from one thread.
    mutable QHash<int, MonthSums> m_months;    // by year * 12 + month - 1
    mutable std::vector<RangeGroups> m_ranges; // the few periods asked last
};

// The cash book's money in, money out and balance at the end of each month of a year (the balance
// carries everything before the year). Twelve entries, January first.
struct CashMonth {
    int month = 0; // 1..12
    double moneyIn = 0;
    double moneyOut = 0;
    double balance = 0;
};
std::vector<CashMonth> cashFlowOfYear(const CashTransactions &transactions, int year);

// Whole-book search by item name: every date, kept up to date one date at a time like
// SpendingInsights. The query matches anywhere in the name under the same folding as itemGroupKey
// (case and extra spaces ignored).
class BookSearch {
public:
    void rebuild(const DayMap &book);
    void dateChanged(const QString &key, const DailyItemList *items);

    struct Match {
        QString dateKey; // "yyyy-MM-dd"
        QString time;    // as stored, "hh:mm a"
        QString name;
        qint64 price = 0;
    };
    struct Result {
        std::vector<Match> matches; // newest date first, then as the date lists them
        qint64 count = 0;
        qint64 total = 0;
    };
    // Matches of the query, only within `year` when given. An empty query matches nothing.
    Result find(const QString &query, std::optional<int> year = std::nullopt) const;

private:
    struct Item {
        QString folded; // itemGroupKey of the name, made once
        QString name;
        QString time;
        qint64 price = 0;
    };
    struct Date {
        QString key;
        std::vector<Item> items;
    };
    static Date dateOf(const QString &key, const DailyItemList &items);

    std::map<QDate, Date, std::greater<>> m_dates; // newest first; only dates with items
};
