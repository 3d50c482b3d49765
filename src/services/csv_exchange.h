#pragma once

#include "books/daily_book.h"
#include "books/sheet_book.h"
#include "core/csv.h"
#include "core/csv_values.h"
#include "core/json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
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
// replacing any; a row that holds the same values as a record already held (the same date, time
// to the minute, name and amount) is skipped. Files are read as spreadsheets and banks write them:
// columns in any order, matched by their header names; separator, encoding, day/month order and
// decimal mark detected for the whole file or chosen.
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
// record cannot be read: a file that leaves records out would look complete. What the screens name
// of a record that was read (cash-book amounts that count 0, written as stored) goes to `notices`.
QCoro::Task<QByteArray> exportCsv(Kind kind, QStringList *notices = nullptr);
// The export for spreadsheets: the same CSV after a UTF-8 byte order mark, without which
// LibreOffice and Excel read it in the system's character set and garble non-ASCII names. The plain
// form stays the default (hledger and scripts take a BOM for part of the first column's name).
QByteArray withByteOrderMark(const QByteArray &csv);

struct BadRow {
    int line = 0; // in the file, from 1 (the header is line 1)
    QString reason;
    QString text() const; // "line 4: price \"abc\" is not a whole number"
};

// How a file is read. What is left automatic is decided for the whole file.
struct ReadOptions {
    QChar separator = {}; // null: the header's most frequent of comma, semicolon and tab
    Csv::Encoding encoding = Csv::Encoding::Auto;
    CsvValues::DateOrder dateOrder = CsvValues::DateOrder::Auto;
    CsvValues::NumberStyle numberStyle = CsvValues::NumberStyle::Auto;
    // Our column name -> the file's column (from 0; -1: none), where the user matched it by hand;
    // the others are matched by header name (case and spaces ignored).
    QHash<QString, int> columns = {};
};

// What reading a file settled: how it was decoded and split, which file column each of our
// columns comes from, the date order and the decimal mark.
struct FileLayout {
    QString fileError; // the file cannot be read as this kind's CSV at all ("line 1: ...")
    // The dates have day/month orders that only the user can tell (ambiguous or mixed) and none
    // was chosen; fileError says so.
    bool dateOrderAsked = false;
    Csv::Encoding encoding = Csv::Encoding::Utf8;
    bool byteOrderMark = false;
    QChar separator = u',';
    QStringList header;       // the file's column names as written
    std::vector<int> columns; // per column of columnsOf(kind): the file's column, -1 when none
    CsvValues::DateOrder dateOrder = CsvValues::DateOrder::Auto; // Auto: no date needs an order
    CsvValues::NumberStyle numberStyle = CsvValues::NumberStyle::Point;
    Csv::Table table;
};
// Columns a file may lack: the sheets' status, the cash book's remark.
bool isOptionalColumn(Kind kind, const QString &column);

struct Options {
    bool dryRun = false;       // check and count, write nothing
    bool goodRowsOnly = false; // the user agreed to leave the bad rows out
    ReadOptions read = {};
};

// A data row as it would be imported, in the screen's words.
struct PreviewRow {
    int line = 0;
    QString date;    // "2025-03-15"
    QString time;    // "09:05 PM" (daily), "14:05" (sheets, cash book)
    QString name;    // the item or the remark
    QString amount;  // the price or the amount: "1250.5"
    QString other;   // the sheet, or the type ("credit")
    QString problem; // why the row would be refused; the other texts are then empty
};
struct Preview {
    FileLayout layout;
    std::vector<PreviewRow> rows; // the first rows
    int totalRows = 0;            // data rows in the file
};
// Reads the file as an import would, writing nothing: its layout and its first `maxRows` rows.
Preview preview(Kind kind, const QByteArray &csv, const ReadOptions &options, int maxRows);

struct Summary {
    Kind kind = Kind::Daily;
    bool dryRun = false;
    bool goodRowsOnly = false;
    QString fileError;           // the file could not be read as this kind's CSV at all
    bool dateOrderAsked = false; // fileError asks for the date order
    std::vector<BadRow> badRows;
    int rows = 0;    // data rows in the file
    int added = 0;   // added (or, in a dry run, that would be)
    int skipped = 0; // duplicates of records already held
    bool written = false;
    QString error;       // the records could not be read or written; nothing or not all was written
    bool undone = false; // what the import had written was discarded: the records are as before
    // What the stores told while writing: a record changed or deleted outside Tallovan meanwhile,
    // kept aside or saved again. Told after the summary, never as a failure.
    QStringList notices;

    int goodRows() const { return rows - int(badRows.size()); }
    // Whether the import did (or, dry, would do) what was asked without a fault.
    bool succeeded() const { return fileError.isEmpty() && error.isEmpty() && (badRows.empty() || goodRowsOnly); }
    // One line: "Added 5 items, skipped 2 duplicates", "3 bad rows: nothing was imported", ...
    QString text() const;
};

// Reads the file, checks every row, then (when no row is bad, or goodRowsOnly) adds the new
// records through the stores. Never raises: every failure lands in the summary.
QCoro::Task<Summary> importCsv(Kind kind, QByteArray csv, Options options);

// Why `document`, the record `what` ("the cash book") after an import, would be written beyond what
// can be read back: larger than the reader's limit, or, while signed in (`cloud`), than one cloud
// document may hold. Empty when it fits. Imports refuse before writing anything.
QString sizeRefusal(const QString &what, const Json &document, bool cloud);
QString cashbookSizeRefusal(const Json &entries, bool cloud);

// Ends an import, well or not: its writes are put in place together when it succeeded, discarded
// when it did not (the summary then says so). Every import calls it once it has ended.
void finishImport(Summary &summary);

// Called once right before an import writes anything (not for a dry run, nor when there is nothing
// to add), so that the records can be kept aside first. What it raises stops the import before
// any write. Unset: nothing happens.
using BeforeImportWrite = std::function<QCoro::Task<void>(Kind kind)>;
void setBeforeImportWrite(BeforeImportWrite hook);
// Runs the hook set (for imports of other files than CSV).
QCoro::Task<void> beforeImportWrite(Kind kind);
// The application's hook: a backup of the records ("before import"), then the import's marker
// naming it (see FolderSwap::markImportStarted); raises when no backup could be made.
QCoro::Task<void> backUpBeforeImport(Kind kind);

} // namespace CsvExchange
