#pragma once

// The daily, weekly and monthly receipts of the expense book. Each takes its data by value, so
// the book may change while a receipt is made, and reads "now" from the clock.

#include "books/daily_book.h"
#include "reports/report_layout.h"

#include <QCoroTask>

#include <optional>

namespace Reports {

// One date of a weekly or monthly receipt, with a copy of its items.
struct ReceiptDay {
    QString key;
    QDate date;
    DailyItemList items;
};
using ReceiptDays = std::vector<ReceiptDay>;
// Copies a view of the book (such as DailyBook::_getWeeklyData()) in its order.
ReceiptDays receiptDays(const DayMap &view);

// Daily receipt of dateKey; items is that date's list in the book (nullopt when the book has no
// such date). "No items to generate PDF for <key>" when there is none or it is empty.
QCoro::Task<ReportResult> generateDailyReceipt(QString dateKey, std::optional<DailyItemList> items);
// Weekly receipt of the selected week's data; monday starts the listed week, which the header and
// the file name name. "No weekly data to generate PDF" when the data holds no date.
QCoro::Task<ReportResult> generateWeeklyReceipt(ReceiptDays days, QDate monday);
// Monthly receipt of the selected month's data; month is a day of the listed month, which the
// header and the file name name. "No monthly data to generate PDF" when the data holds no date.
QCoro::Task<ReportResult> generateMonthlyReceipt(ReceiptDays days, QDate month);

// The same, straight from a book and its selections.
QCoro::Task<ReportResult> generateDailyReceipt(const DailyBook &book, const QString &dateKey);
QCoro::Task<ReportResult> generateWeeklyReceipt(const DailyBook &book);
QCoro::Task<ReportResult> generateMonthlyReceipt(const DailyBook &book);

// File names: the daily receipt's date ("Receipt_05_Mar.pdf"), the listed week's Monday
// ("Weekly_Receipt_03_Mar_2025.pdf"), the listed month ("Monthly_Receipt_Mar_2025.pdf").
QString dailyFileName(QDate date);
QString weeklyFileName(QDate monday);
QString monthlyFileName(QDate month);
// Header texts of the listed period: "03 Mar - 09 Mar 2025", "March 2025".
QString weekRange(QDate monday);
QString monthRange(QDate month);

} // namespace Reports
