#pragma once

#include "books/daily_book.h"

#include <QDate>
#include <QString>
#include <QStringList>

// The daily book's money, reckoned one way for every screen, receipt, reminder and report.
//
// The rule: a stored price counts when it is within the amount limit (Amounts::Limit, what the
// dialogs accept: at most 1,000,000,000,000 either side of 0). A price beyond it (a hand-edited
// file, another program's import) is kept and shown as stored but counts 0, and the main screen
// names it. Sums of counted prices are exact 64-bit integers: some nine million prices at the
// limit would be needed to leave that range, and even then a sum sticks at the bound it reached
// rather than wrapping round. So no total reads "-2" for two huge prices, and none is undefined.
namespace BookTotals {

bool counts(qint64 price);
// What the price adds to a total: itself, or 0 beyond the limit.
qint64 counted(qint64 price);

// A running total of counted prices or of other totals; it sticks at the 64-bit bounds.
class Sum {
public:
    void add(qint64 amount);
    qint64 value() const { return m_value; }

private:
    qint64 m_value = 0;
};

// A date's items.
qint64 ofItems(const DailyItemList &items);
// Every date of a map (a tab's view, a receipt's dates).
qint64 ofDates(const DayMap &dates);
// The book's dates from `from` to `to`, both included; keys that are no date count nowhere.
qint64 ofRange(const DayMap &book, QDate from, QDate to);
qint64 ofDate(const DayMap &book, QDate date);
// Monday to Sunday around `day`.
qint64 ofWeek(const DayMap &book, QDate day);
qint64 ofMonth(const DayMap &book, int year, int month);
qint64 ofYear(const DayMap &book, int year);

// The days of from..to an average per day is taken over: all of them for a past period, up to
// today for the current one, none for one still to come.
qint64 daysCounted(QDate from, QDate to, QDate today);
// The months of from..to an average per month is taken over: those from the month of the book's
// first date up to today's month (none for a book without dates), so a book begun in May is not
// averaged with the empty months before it.
int monthsCounted(QDate from, QDate to, QDate firstDate, QDate today);
// total / count; 0 when nothing counts.
double average(qint64 total, qint64 count);

// The prices that count 0, for the notice that names them: "9223372036854775807 on 12 Dec 2026".
QStringList uncountedPrices(const DayMap &book);
// "1 daily price is too large to count, kept as stored and counted as 0: …"; empty when none.
QString uncountedNotice(const DayMap &book);

} // namespace BookTotals
