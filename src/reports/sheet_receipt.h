#pragma once

// The receipt of one sheet: every item listed and counted, whatever its mark.

#include "books/sheet_book.h"
#include "reports/report_layout.h"

#include <QCoroTask>
#include <QDate>

namespace Reports {

// Never refuses: an empty or missing sheet prints a header row only, with 0 items and 0 total.
// A long list continues in the framed box on the next pages.
QCoro::Task<ReportResult> generateSheetReceipt(QString sheetName, SheetItems items);

// "Receipt_<sheet>_05_Mar.pdf", the sheet's name made a safe file name.
QString sheetReceiptFileName(const QString &sheetName, QDate today);
// Characters that file systems refuse (path separators, <>:"|?* and control characters) become "_".
QString safeFileNamePart(const QString &text);

} // namespace Reports
