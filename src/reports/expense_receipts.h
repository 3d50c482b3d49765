#pragma once

// The daily, weekly and monthly receipts of the expense book. Each takes its data by value, so
// the book may change while a receipt is made, and reads "now" from the clock.

#include "models/daily_book.h"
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
// Weekly receipt of the selected week's data; weekRange names the current week.
// "No weekly data to generate PDF" when the data holds no date.
QCoro::Task<ReportResult> generateWeeklyReceipt(ReceiptDays days, QString weekRange);
// Monthly receipt of the selected month's data; monthRange names the current month.
// "No monthly data to generate PDF" when the data holds no date.
QCoro::Task<ReportResult> generateMonthlyReceipt(ReceiptDays days, QString monthRange);

// The same, straight from a book and its selections.
QCoro::Task<ReportResult> generateDailyReceipt(const DailyBook &book, const QString &dateKey);
QCoro::Task<ReportResult> generateWeeklyReceipt(const DailyBook &book);
QCoro::Task<ReportResult> generateMonthlyReceipt(const DailyBook &book);

// File names, from the receipt's date or today.
QString dailyFileName(QDate date);
QString weeklyFileName(const QDateTime &now);
QString monthlyFileName(const QDateTime &now);

} // namespace Reports
