#pragma once

// The cash-book statement of the current view: summary box and one table row per transaction.

#include "books/cash_book.h"
#include "reports/report_layout.h"

#include <QCoroTask>

namespace Reports {

// The statement of the book's current view (its rows, totals, view and reference date, taken by
// value). "No transactions to export" when the view is empty.
QCoro::Task<ReportResult> generateCashbookStatement(CashBook book);

// "Cashbook_Statement_Mar_2025.pdf": the reference date's month, whatever the view.
QString cashbookStatementFileName(const QDateTime &currentDate);
// "Cashbook Statement (Monthly: Mar 2025)", "... (Yearly: 2025)" or "Cashbook Statement".
QString cashbookStatementSubtitle(const CashBook &book);
// The statement's numbers: "#,##0.###" (1,500; 12.5; 0.123; -500).
QString statementNumber(double value);

} // namespace Reports
