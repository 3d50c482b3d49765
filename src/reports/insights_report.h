#pragma once

// The insights report: where the money went in a month or a year, as bar charts drawn into the
// PDF (vectors), the items that cost most and the cash book's flow.

#include "books/cash_book.h"
#include "books/daily_book.h"
#include "reports/report_layout.h"

#include <QCoroTask>
#include <QDate>

namespace Reports {

struct InsightsPeriod {
    int year = 0;
    int month = 0; // 1..12; 0: the whole year

    bool wholeYear() const { return month == 0; }
    // The first and the last day of the period.
    QDate first() const { return QDate(year, wholeYear() ? 1 : month, 1); }
    QDate last() const { return wholeYear() ? QDate(year, 12, 31) : first().addMonths(1).addDays(-1); }
    // "YYYY-MM" or "YYYY" as given on the command line; empty: the clock's current month.
    static std::optional<InsightsPeriod> fromText(const QString &text);
};

// The first date the report looks at: twelve months back for a month (its trend chart and the
// month before), the year before for a year (the change against it).
QDate insightsFirstDate(InsightsPeriod period);

// The report of the period from the book (at least the dates from insightsFirstDate on) and the
// cash book's transactions. Always a document: an empty part says so in a sentence.
// `bookFirst` is the book's first date with items when `book` holds only a part of it (the dates
// from insightsFirstDate on); invalid: the first of `book`. The months' average counts from it.
QCoro::Task<ReportResult> generateInsightsReport(DayMap book, CashTransactions cash, InsightsPeriod period,
                                                 QDate bookFirst = {});

// "Insights_Dec_2026.pdf" or "Insights_2026.pdf".
QString insightsFileName(InsightsPeriod period);
// The change of a total against the one before: "+12 % on November", "-5 % on 2025"; when there
// is nothing before to compare with, "Nothing spent in November".
QString changeText(qint64 total, qint64 before, const QString &beforeName);

} // namespace Reports
