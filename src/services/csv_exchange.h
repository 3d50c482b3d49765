#pragma once

#include "core/json.h"
#include "models/daily_book.h"
#include "models/sheet_book.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// The records as CSV files and back: one file per kind, with a header row.
//   daily:    date, time, item, price
//   sheets:   sheet, date, item, price, status
//   cashbook: date, type, amount, remark
// Imports go through the stores the screens use (DailyBookStore, SheetStore, DataService), so the
// safe saves and the route to the cloud are the window's own. Imported records are added, never
// replacing any; a row equal in every column to a record already held is skipped.
namespace CsvExchange {

enum class Kind { Daily, Sheets, Cashbook };

// "daily", "sheets", "cashbook".
std::optional<Kind> kindNamed(const QString &name);
QString nameOf(Kind kind);
QStringList columnsOf(Kind kind);
// "daily.csv" and so on: what a file dialog proposes.
QString defaultFileName(Kind kind);

// The rows of each kind's file, header first.
QByteArray dailyCsv(const DayMap &book);
QByteArray sheetsCsv(const std::vector<Sheet> &sheets);
QByteArray cashbookCsv(const Json &entries);

// The records of one kind, read as the screens read them. Raises std::runtime_error when some
// record cannot be read: a file that leaves records out would look complete.
QCoro::Task<QByteArray> exportCsv(Kind kind);

struct BadRow {
    int line = 0; // in the file, from 1 (the header is line 1)
    QString reason;
    QString text() const; // "line 4: price \"abc\" is not a whole number"
};

struct Options {
    bool dryRun = false;       // check and count, write nothing
    bool goodRowsOnly = false; // the user agreed to leave the bad rows out
};

struct Summary {
    Kind kind = Kind::Daily;
    bool dryRun = false;
    bool goodRowsOnly = false;
    QString fileError; // the file could not be read as this kind's CSV at all
    std::vector<BadRow> badRows;
    int rows = 0;    // data rows in the file
    int added = 0;   // added (or, in a dry run, that would be)
    int skipped = 0; // duplicates of records already held
    bool written = false;
    QString error; // the records could not be read or written; nothing or not all was written

    int goodRows() const { return rows - int(badRows.size()); }
    // Whether the import did (or, dry, would do) what was asked without a fault.
    bool succeeded() const { return fileError.isEmpty() && error.isEmpty() && (badRows.empty() || goodRowsOnly); }
    // One line: "Added 5 items, skipped 2 duplicates", "3 bad rows: nothing was imported", ...
    QString text() const;
};

// Reads the file, checks every row, then (when no row is bad, or goodRowsOnly) adds the new
// records through the stores. Never raises: every failure lands in the summary.
QCoro::Task<Summary> importCsv(Kind kind, QByteArray csv, Options options);

// Called once right before an import writes anything (not for a dry run, nor when there is nothing
// to add), so that the records can be kept aside first. What it raises stops the import before
// any write. Unset: nothing happens.
using BeforeImportWrite = std::function<QCoro::Task<void>(Kind kind)>;
void setBeforeImportWrite(BeforeImportWrite hook);
// The application's hook: a backup of the records ("before import"), then the import's marker
// naming it (see FolderSwap::markImportStarted); raises when no backup could be made.
QCoro::Task<void> backUpBeforeImport(Kind kind);

} // namespace CsvExchange
