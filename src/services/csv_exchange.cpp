/*
 * Writes the daily book, the sheets and the cash book as CSV and merges CSV back into them.
 * Preview and import both start in layOut, which settles encoding, separator, columns, date order
 * and number style for the whole file; one reader per kind then checks each row. An import next
 * loads the stored records, skips rows already held, puts the rest in front and checks the sizes,
 * all in memory. Only then does it call beforeImportWrite and save. importCsv always ends in
 * finishImport, which keeps or discards the writes through the import state that FolderSwap holds.
 */
#include "services/csv_exchange.h"

#include "books/cash_book.h"
#include "core/amounts.h"
#include "core/clock.h"
#include "core/csv.h"
#include "core/csv_values.h"
#include "core/error_text.h"
#include "core/formatting.h"
#include "core/records.h"
#include "services/backup_service.h"
#include "services/daily_book_store.h"
#include "services/data_service.h"
#include "services/folder_swap.h"
#include "services/sheet_store.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace CsvExchange {

namespace {

// Hands out a reference to the one hook, so that setBeforeImportWrite assigns the same object
// beforeImportWrite calls. As a local static it is built on first use, whatever the order in which
// other statics are set up.
BeforeImportWrite &hookSet()
{
    static BeforeImportWrite hook;
    return hook;
}

// The shortest text that reads back as the same double, with a dot: 12, 12.5, 0.1.
QString numberText(double value)
{
    // The shortest form of a double takes at most 24 characters, so the buffer cannot run out.
    // std::to_chars ignores the locale and writes no terminating zero; the length comes from
    // result.ptr.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

// A stored JSON value as a cell: text as it is, anything else in its JSON form.
QString cellOf(const Json &value)
{
    if (value.is_string())
        return fromStd(value.get<std::string>());
    // Floats are kept apart from integers because dump() would write 12.0 as "12.0". Through
    // numberText it becomes "12", the same text a stored integer 12 gives, so the two compare
    // equal in cashKeyOf.
    if (value.is_number_float())
        return numberText(value.get<double>());
    if (value.is_null())
        return {};
    return fromStd(value.dump());
}

QString quoted(const QString &text)
{
    return quotedValue(text);
}

// `refusal` ("price %1 is not a number") for the cell, or the reason its digits' grouping is
// refused where that is what is wrong.
QString numberProblem(const QString &refusal, const QString &cell)
{
    // The first two words of the refusal are reused when the grouping is at fault: "price %1 is
    // not a number" is cut to "price %1", and the grouping reason follows the colon. A refusal
    // passed in must therefore begin with the column's name and %1.
    const QString grouping = CsvValues::groupingProblem(cell);
    return grouping.isEmpty()
        ? refusal.arg(quoted(cell))
        : QStringLiteral("%1: %2").arg(refusal.section(QLatin1Char(' '), 0, 1).arg(quoted(cell)), grouping);
}

// Duplicates are found by the columns' values joined with a character no cell holds.
QString keyOf(const QStringList &cells)
{
    // Without a separator the cells "a", "bc" and "ab", "c" would give the same key and a new row
    // would be skipped as a duplicate.
    return cells.join(QChar(0x1F));
}

// Names compared for duplicates: a spreadsheet turns a CRLF inside a cell into LF.
QString sameLines(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// What reading a row needs to know of the whole file.
struct ReadContext {
    CsvValues::DateOrder dateOrder = CsvValues::DateOrder::Auto;
    CsvValues::NumberStyle numberStyle = CsvValues::NumberStyle::Point;
    // A book's file repeats its dates row after row and its times day after day: each distinct
    // cell is read (and its time formatted, which takes ICU) once.
    mutable QString lastDateCell, lastDateKey;
    // Mutable because the readers get the context as const. Only times that parsed are kept, so a
    // bad cell is checked and reported again on each row. The date cache holds for one date order
    // only, which is why each run over a file builds its own context.
    mutable QHash<QString, QString> timeTexts;
};

// Called once a date cell has failed to read. Under Auto it tries both day/month orders: a cell
// that reads in either needs a choice of order, not a correction, and the message says so.
// Otherwise the message names the forms the file's order accepts.
QString dateProblem(const QString &cell, const ReadContext &context, bool withTime)
{
    if (context.dateOrder == CsvValues::DateOrder::Auto
        && (CsvValues::parseDateTime(cell, CsvValues::DateOrder::DMY)
            || CsvValues::parseDateTime(cell, CsvValues::DateOrder::MDY)))
        return QStringLiteral("date %1 can be DD/MM/YYYY or MM/DD/YYYY: choose the date order").arg(quoted(cell));
    const QString form
        = context.dateOrder == CsvValues::DateOrder::DMY || context.dateOrder == CsvValues::DateOrder::MDY
        ? CsvValues::dateOrderPattern(context.dateOrder) + QStringLiteral(" or YYYY-MM-DD")
        : QStringLiteral("YYYY-MM-DD");
    return QStringLiteral("date %1 is not a date (%2%3)")
        .arg(quoted(cell), form, withTime ? QStringLiteral(", a time may follow") : QString());
}

// A stored date-time as sheets and the cash book keep it: the stored form with its microseconds
// and zones, or any date the file's order reads with an optional time of day.
std::optional<Records::LocalDateTime> readDateTime(const QString &cell, const ReadContext &context)
{
    // The stored form is tried first because it does not depend on the file's date order. Dates
    // written by sheetsCsv and cashbookCsv so read back whatever order was found or chosen.
    if (auto iso = Records::LocalDateTime::fromIsoText(cell.trimmed()))
        return iso;
    const auto parsed = CsvValues::parseDateTime(cell, context.dateOrder);
    if (!parsed)
        return std::nullopt;
    return Records::LocalDateTime{QDateTime(parsed->date, parsed->time), 0};
}

// The minute of a stored date-time, for duplicates: a spreadsheet cuts fractions of a second.
QString minuteOf(const Records::LocalDateTime &date)
{
    // 10:15:42 and 10:15:00 both become T10:15. Two real entries in one minute with the same name
    // and price share a key too; HeldRecords keeps them apart by counting.
    return date.value.toString(QStringLiteral("yyyy-MM-ddTHH:mm"));
}

// A name column: present and not too long; empty text when it is fine.
QString nameProblem(const QString &column, const QString &name)
{
    // Trimming serves the check only: a name of nothing but spaces is refused, while " tea" is
    // kept with its space.
    if (name.trimmed().isEmpty())
        return column + QStringLiteral(" is empty");
    if (const QString tooLong = Records::nameTooLong(name); !tooLong.isEmpty())
        return column + QStringLiteral(": ") + tooLong;
    return {};
}

// A checked row of the daily file. The date is the key of the day in the book, always as
// yyyy-MM-dd, whatever form the cell had.
struct DailyRow {
    QString date;
    Records::DailyItem item;
};
struct SheetRow {
    QString sheet;
    Records::SheetItem item;
};
struct CashRow {
    Json stored; // as the cash book stores a transaction
};

QString dailyKeyOf(const QString &date, const Records::DailyItem &item)
{
    // The time is compared as text, so it must have gone through Formatting::time as readDailyRow
    // does; a raw "21:05" would not match the stored text of the same minute.
    return keyOf({date, item.time, sameLines(item.itemName), QString::number(item.price)});
}

QString sheetKeyOf(const QString &sheet, const Records::SheetItem &item)
{
    // The status is left out of the key: a row that differs from a held item only in its status
    // counts as a duplicate, and the held item keeps its own status.
    return keyOf({sheet, minuteOf(item.date), sameLines(item.name), numberText(item.price)});
}

// A stored transaction's values; a date that does not read is compared as stored.
QString cashKeyOf(const Json &stored)
{
    // Stored entries are not checked on loading, so an entry that is no object, or lacks a field,
    // gives empty text here instead of throwing.
    auto field = [&](const char *name) {
        const auto it = stored.is_object() ? stored.find(name) : stored.end();
        return it == stored.end() ? QString() : cellOf(*it);
    };
    QString date = field("date");
    // Both sides are cut to the minute: a stored 10:15:42.5 matches the file's 10:15. Text that
    // does not parse stays whole and matches only the very same text.
    if (const auto parsed = Records::LocalDateTime::fromIsoText(date))
        date = minuteOf(*parsed);
    return keyOf({date, field("type"), field("amount"), sameLines(field("remark"))});
}

// Returns nothing and sets the problem at the first check that fails, so a row reports one problem
// even when several cells are bad. The cells must be in the order of columnsOf(Kind::Daily) and of
// full number, which cellsOf sees to.
std::optional<DailyRow> readDailyRow(const QStringList &cells, const ReadContext &context, QString &problem)
{
    DailyRow row;
    // The test for an empty key matters on the first row: an empty date cell equals the still
    // empty lastDateCell and would otherwise pass without being parsed. A cell that fails leaves
    // the cache at the last good date.
    if (cells[0] != context.lastDateCell || context.lastDateKey.isEmpty()) {
        // Four-digit years, as the command line's dates: a date imported here can be reported.
        const auto date = CsvValues::parseDate(cells[0], context.dateOrder);
        if (!date) {
            problem = dateProblem(cells[0], context, false);
            return std::nullopt;
        }
        context.lastDateCell = cells[0];
        context.lastDateKey = date->toString(QStringLiteral("yyyy-MM-dd"));
    }
    row.date = context.lastDateKey;
    if (const auto known = context.timeTexts.constFind(cells[1]); known != context.timeTexts.cend()) {
        row.item.time = *known;
    } else {
        const auto time = CsvValues::parseTime(cells[1]);
        if (!time) {
            problem = QStringLiteral("time %1 is not a time of day (09:05 PM or 21:05, seconds allowed)")
                          .arg(quoted(cells[1]));
            return std::nullopt;
        }
        // Seconds are dropped: 21:05:40 is stored as the text for 21:05. The cache is keyed by the
        // raw cell, so "21:05" and "09:05 PM" take two entries that hold the same text.
        row.item.time = Formatting::time(QTime(time->hour(), time->minute()));
        context.timeTexts.insert(cells[1], row.item.time);
    }
    row.item.itemName = cells[2];
    // The assignment inside the condition also clears the problem when the name is fine, so a row
    // that is returned leaves the problem empty.
    if (problem = nameProblem(QStringLiteral("item"), cells[2]); !problem.isEmpty())
        return std::nullopt;
    // Plain digits are read as an integer first, so they never pass through a double and lose
    // nothing to rounding.
    auto price = Records::parseWholeNumber(cells[3].trimmed());
    if (!price) {
        // "40.00" and "1,250" are whole numbers too, in the file's number style.
        const auto number = CsvValues::parseNumber(cells[3], context.numberStyle);
        // "40.00" passes as 40, while 40.5 differs from its truncated value and is refused. Below
        // 9.0e15, which is under 2^53 (about 9.007e15), a double holds each whole number exactly,
        // and the conversion to qint64 cannot overflow.
        if (number && std::trunc(*number) == *number && std::abs(*number) < 9.0e15)
            price = qint64(*number);
    }
    if (!price) {
        problem = numberProblem(QStringLiteral("price %1 is not a whole number"), cells[3]);
        return std::nullopt;
    }
    if (const QString tooLarge = Amounts::tooLarge(double(*price)); !tooLarge.isEmpty()) {
        problem = QStringLiteral("price %1: %2").arg(quoted(cells[3]), tooLarge);
        return std::nullopt;
    }
    row.item.price = *price;
    return row;
}

// Works as readDailyRow does, with the cells in the order of columnsOf(Kind::Sheets). The price
// may have a fraction here, and the date keeps its time of day.
std::optional<SheetRow> readSheetRow(const QStringList &cells, const ReadContext &context, QString &problem)
{
    SheetRow row;
    row.sheet = cells[0];
    if (problem = nameProblem(QStringLiteral("sheet"), cells[0]); !problem.isEmpty())
        return std::nullopt;
    // The store has rules of its own for sheet names, on top of the length and emptiness checked
    // above. Asking it here turns a refused name into a bad row with its line, before anything is
    // loaded or written.
    if (const QString refused = SheetStore::nameProblem(cells[0]); !refused.isEmpty()) {
        problem = QStringLiteral("sheet name %1: %2").arg(quoted(cells[0]), refused);
        return std::nullopt;
    }
    const auto date = readDateTime(cells[1], context);
    if (!date) {
        problem = dateProblem(cells[1], context, true);
        return std::nullopt;
    }
    row.item.date = *date;
    row.item.name = cells[2];
    if (problem = nameProblem(QStringLiteral("item"), cells[2]); !problem.isEmpty())
        return std::nullopt;
    const auto price = CsvValues::parseNumber(cells[3], context.numberStyle);
    if (!price) {
        problem = numberProblem(QStringLiteral("price %1 is not a number"), cells[3]);
        return std::nullopt;
    }
    if (const QString tooLarge = Amounts::tooLarge(*price); !tooLarge.isEmpty()) {
        problem = QStringLiteral("price %1: %2").arg(quoted(cells[3]), tooLarge);
        return std::nullopt;
    }
    row.item.price = *price;
    // Case and outer spaces do not count: " Tick " is stored as tick. An empty cell means normal,
    // and so does a file without the status column, for which cellsOf supplies empty cells.
    const QString status = cells[4].trimmed().toLower();
    if (status.isEmpty() || status == SheetBook::Normal || status == SheetBook::Tick || status == SheetBook::Cross) {
        row.item.status = status.isEmpty() ? SheetBook::Normal : status;
    } else {
        problem = QStringLiteral("status %1 is not normal, tick or cross").arg(quoted(cells[4]));
        return std::nullopt;
    }
    return row;
}

// Builds the transaction in the form the cash book stores, so that cashKeyOf can compare file rows
// and stored entries with the same code.
std::optional<CashRow> readCashRow(const QStringList &cells, const ReadContext &context, QString &problem)
{
    const auto date = readDateTime(cells[0], context);
    if (!date) {
        problem = dateProblem(cells[0], context, true);
        return std::nullopt;
    }
    const QString type = cells[1].trimmed().toLower();
    if (type != QLatin1String("credit") && type != QLatin1String("debit")) {
        problem = QStringLiteral("type %1 is not credit or debit").arg(quoted(cells[1]));
        return std::nullopt;
    }
    const auto amount = CsvValues::parseNumber(cells[2], context.numberStyle);
    // The type carries the direction, so the amount has to be positive: a debit of 5 is written as
    // 5, and -5 or 0 is refused.
    if (!amount || *amount <= 0) {
        problem = numberProblem(QStringLiteral("amount %1 is not a number above 0"), cells[2]);
        return std::nullopt;
    }
    // As the add dialog refuses it: a stored amount beyond the limit would count 0.
    if (const QString tooLarge = Amounts::tooLarge(*amount); !tooLarge.isEmpty()) {
        problem = QStringLiteral("amount %1: %2").arg(quoted(cells[2]), tooLarge);
        return std::nullopt;
    }
    // The remark is not trimmed. Its default is filled in here, before any key is taken: a row
    // with an empty remark becomes "Cash In" or "Cash Out" and so matches the entry an earlier
    // import of it stored.
    QString remark = cells[3];
    if (const QString tooLong = Records::nameTooLong(remark); !tooLong.isEmpty()) {
        problem = QStringLiteral("remark: ") + tooLong;
        return std::nullopt;
    }
    // As the add dialog stores an empty remark.
    if (remark.isEmpty())
        remark = type == QLatin1String("credit") ? QStringLiteral("Cash In") : QStringLiteral("Cash Out");
    return CashRow{Json{
        {"date", toStd(date->toIsoText())}, {"remark", toStd(remark)}, {"amount", *amount}, {"type", toStd(type)}}};
}

// The line and the problem stay blank in each overload; previewRows fills them in. The overload is
// picked by the row type its reader returns.
PreviewRow previewOf(const DailyRow &row)
{
    return {0, row.date, row.item.time, row.item.itemName, QString::number(row.item.price), {}, {}};
}

PreviewRow previewOf(const SheetRow &row)
{
    return {0,
            row.item.date.value.toString(QStringLiteral("yyyy-MM-dd")),
            row.item.date.value.toString(QStringLiteral("HH:mm")),
            row.item.name,
            numberText(row.item.price),
            row.sheet + QStringLiteral(" · ") + row.item.status,
            {}};
}

PreviewRow previewOf(const CashRow &row)
{
    // The const operator[] needs its key to be present, so only rows built by readCashRow, which
    // sets all four fields, may come here. The amount was stored as a double there.
    const auto date = Records::LocalDateTime::fromIsoText(fromStd(row.stored["date"].get<std::string>()));
    return {0,
            date ? date->value.toString(QStringLiteral("yyyy-MM-dd")) : QString(),
            date ? date->value.toString(QStringLiteral("HH:mm")) : QString(),
            fromStd(row.stored["remark"].get<std::string>()),
            numberText(row.stored["amount"].get<double>()),
            fromStd(row.stored["type"].get<std::string>()),
            {}};
}

// Header names compared without case and spaces.
QString headerKey(const QString &name)
{
    // " Date " and "DATE" both give "date". The result is compared with the plain names of
    // columnsOf, so those have to stay in lower case and without spaces.
    QString key;
    for (const QChar c : name)
        if (!c.isSpace())
            key += c.toLower();
    return key;
}

// Goes from bytes to text to rows to columns, and stops at the first step that fails with a
// fileError. What was found until then stays in the layout, so the caller can still show the
// encoding and the separator. The date order is settled last: a layout that only asks for it
// already has its columns and number style, which preview relies on.
FileLayout layOut(Kind kind, const QByteArray &csv, const ReadOptions &options)
{
    FileLayout layout;
    const Csv::Decoded decoded = Csv::decode(csv, options.encoding);
    layout.encoding = decoded.encoding;
    layout.byteOrderMark = decoded.byteOrderMark;
    if (!decoded.ok()) {
        layout.fileError = QStringLiteral("line %1: %2").arg(decoded.errorLine).arg(decoded.error);
        return layout;
    }
    layout.table = Csv::parseText(decoded.text, options.separator);
    layout.separator = layout.table.separator;
    if (!layout.table.ok()) {
        layout.fileError = QStringLiteral("line %1: %2").arg(layout.table.errorLine).arg(layout.table.error);
        return layout;
    }
    const QStringList columns = columnsOf(kind);
    if (layout.table.rows.empty()) {
        layout.fileError = QStringLiteral("the file is empty (expected the columns %1)").arg(columns.join(u','));
        return layout;
    }
    layout.header = layout.table.rows.front().cells;
    QStringList missing;
    for (const QString &column : columns) {
        int index = -1;
        // A column chosen by the caller wins over the header's names. A choice outside the header
        // counts as no column at all, without falling back to a search by name.
        if (const auto chosen = options.columns.constFind(column); chosen != options.columns.constEnd()) {
            index = *chosen >= 0 && *chosen < layout.header.size() ? *chosen : -1;
        } else {
            // The search ends at the first match, so of two headers with the same name the left
            // one is used.
            for (int i = 0; i < layout.header.size() && index < 0; ++i)
                if (headerKey(layout.header[i]) == column)
                    index = i;
        }
        // Pushed even when it is -1, to keep layout.columns in step with columnsOf; the lookups
        // below and cellsOf depend on the two having the same order.
        layout.columns.push_back(index);
        if (index < 0 && !isOptionalColumn(kind, column))
            missing << column;
    }
    if (!missing.isEmpty()) {
        layout.fileError = QStringLiteral("line %1: the header %2 has no column %3 (expected %4)")
                               .arg(layout.table.rows.front().line)
                               .arg(quoted(layout.header.join(layout.separator)), missing.join(QStringLiteral(", ")),
                                    columns.join(u','));
        return layout;
    }
    // The whole file's dates and amounts decide its day/month order and its decimal mark.
    const int dateColumn = layout.columns[size_t(columns.indexOf(QStringLiteral("date")))];
    // Neither index can be -1 here: the date and the price or amount are not optional, so a header
    // without them has already returned above.
    const int amountColumn = layout.columns[size_t(
        columns.indexOf(kind == Kind::Cashbook ? QStringLiteral("amount") : QStringLiteral("price")))];
    QStringList dates, amounts;
    for (size_t i = 1; i < layout.table.rows.size(); ++i) {
        // Row widths are not checked yet, so a short row simply adds nothing here; cellsOf reports
        // it later.
        const QStringList &cells = layout.table.rows[i].cells;
        // A date repeated on the next row tells nothing new.
        if (dateColumn < cells.size() && (dates.isEmpty() || dates.constLast() != cells[dateColumn]))
            dates << cells[dateColumn];
        if (amountColumn < cells.size())
            amounts << cells[amountColumn];
    }
    layout.numberStyle = options.numberStyle == CsvValues::NumberStyle::Auto ? CsvValues::findNumberStyle(amounts)
                                                                             : options.numberStyle;
    // With an order chosen, the dates are not searched and the file is not refused as a whole.
    // Dates that do not fit the choice turn into bad rows, one by one.
    if (options.dateOrder != CsvValues::DateOrder::Auto) {
        layout.dateOrder = options.dateOrder;
        return layout;
    }
    // A file with both 25/12/2024 and 12/25/2024 fits no single order and is conflicting; one with
    // nothing but dates like 03/04/2024 is ambiguous. Either way dateOrderAsked tells the caller
    // that choosing an order is enough to go on.
    const CsvValues::OrderFinding finding = CsvValues::findDateOrder(dates);
    layout.dateOrder = finding.order;
    if (finding.conflicting) {
        layout.dateOrderAsked = true;
        layout.fileError
            = QStringLiteral("the dates mix day/month orders (%1): choose the date order").arg(finding.example);
    } else if (finding.ambiguous) {
        layout.dateOrderAsked = true;
        layout.fileError = QStringLiteral("a date such as %1 can be DD/MM/YYYY or MM/DD/YYYY: choose the date order")
                               .arg(finding.example);
    }
    return layout;
}

// The row's cells in the order of our columns, unguarded; an optional column the file lacks is
// empty. Empty when the row's width is not the header's (the problem says so).
std::optional<QStringList> cellsOf(const FileLayout &layout, const Csv::Row &row, QString &problem)
{
    // A wider row is refused as well as a shorter one: an unquoted separator inside a name adds a
    // cell and would shift all that follow into the wrong columns. The check also keeps every
    // index used below within the row.
    if (row.cells.size() != layout.header.size()) {
        problem = QStringLiteral("%1 columns, expected %2").arg(row.cells.size()).arg(layout.header.size());
        return std::nullopt;
    }
    QStringList cells;
    for (const int index : layout.columns)
        cells << (index < 0 ? QString() : Csv::unguardFormula(row.cells[index]));
    return cells;
}

// The file's data rows, read as the file's layout says; rows whose check `read` fails land in the
// summary's bad rows.
template<typename RowType, typename Reader>
std::vector<RowType> readRows(const FileLayout &layout, Summary &summary, Reader read)
{
    std::vector<RowType> rows;
    summary.fileError = layout.fileError;
    summary.dateOrderAsked = layout.dateOrderAsked;
    // No row is read under a file error, not even when only the date order is asked, unlike in
    // preview. The caller has to look at summary.fileError to tell this from a file without data
    // rows.
    if (!layout.fileError.isEmpty())
        return rows;
    ReadContext context;
    context.dateOrder = layout.dateOrder;
    context.numberStyle = layout.numberStyle;
    for (size_t i = 1; i < layout.table.rows.size(); ++i) {
        const Csv::Row &row = layout.table.rows[i];
        // Counts good and bad rows alike; the header, row 0, is left out.
        ++summary.rows;
        QString problem;
        const auto cells = cellsOf(layout, row, problem);
        if (!cells) {
            // The row's own line is reported, not its index: a quoted cell may hold line breaks,
            // so the two drift apart.
            summary.badRows.push_back({row.line, problem});
            continue;
        }
        if (auto parsed = read(*cells, context, problem))
            rows.push_back(std::move(*parsed));
        else
            summary.badRows.push_back({row.line, problem});
    }
    return rows;
}

// Runs the readers an import uses, so a shown row has the problem an import would report for it
// under the same layout.
template<typename Reader>
void previewRows(const FileLayout &layout, int maxRows, Preview &preview, Reader read)
{
    ReadContext context;
    context.dateOrder = layout.dateOrder;
    context.numberStyle = layout.numberStyle;
    for (size_t i = 1; i < layout.table.rows.size(); ++i) {
        ++preview.totalRows;
        // Goes on instead of breaking off, so that totalRows covers the file: with 500 data rows
        // and a maxRows of 20, 20 are read and shown and totalRows is 500. Rows past the limit are
        // counted without being checked.
        if (int(preview.rows.size()) >= maxRows)
            continue;
        const Csv::Row &row = layout.table.rows[i];
        // A bad row is shown too, with only its line and its problem filled in.
        PreviewRow shown;
        QString problem;
        if (const auto cells = cellsOf(layout, row, problem)) {
            if (const auto parsed = read(*cells, context, problem))
                shown = previewOf(*parsed);
        }
        shown.line = row.line;
        shown.problem = problem;
        preview.rows.push_back(std::move(shown));
    }
}

// Counts each held record once: a file row equal to one takes it up and is skipped, so importing
// the same file twice adds nothing the second time, and equal rows within a file are all kept.
class HeldRecords {
public:
    void hold(const QString &key) { ++m_counts[key]; }
    // With two equal records held and three such rows in the file, the first two rows bring the
    // count from 2 to 0 and are skipped; the third finds 0 and is added.
    bool takeUp(const QString &key)
    {
        const auto it = m_counts.find(key);
        if (it == m_counts.end() || *it == 0)
            return false;
        --*it;
        return true;
    }

private:
    QHash<QString, int> m_counts;
};

// The size Firestore counts for a value: text as UTF-8 plus one, a number eight, a truth value or
// null one, a map its field names (plus one) and values.
qint64 cloudSize(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::string:
        // The string holds UTF-8, so size() gives bytes, not characters.
        return qint64(value.get_ref<const std::string &>().size()) + 1;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return 8;
    case Json::value_t::array: {
        qint64 total = 0;
        for (const Json &element : value)
            total += cloudSize(element);
        return total;
    }
    // A map {"price": 12, "item": "tea"} counts (5 + 1 + 8) + (4 + 1 + 3 + 1) = 23.
    case Json::value_t::object: {
        qint64 total = 0;
        for (const auto &[key, element] : value.items())
            total += qint64(key.size()) + 1 + cloudSize(element);
        return total;
    }
    default:
        return 1;
    }
}

QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024 * 1024), 'f', 1) + QStringLiteral(" MB");
}

// Rows and summary are taken by value because the coroutine goes on using them after it has been
// suspended. Up to beforeImportWrite only the loaded copy of the book changes, so each earlier
// return leaves the stored records untouched.
QCoro::Task<Summary> importDaily(std::vector<DailyRow> rows, Summary summary)
{
    auto store = std::make_shared<DailyBookStore>();
    DailyBookStore::LoadResult loaded = co_await DailyBookStore::load(store);
    // An import never writes over what it could not read.
    if (const QString incomplete = loaded.incompleteReason(); !incomplete.isEmpty()) {
        summary.error = incomplete;
        co_return summary;
    }
    DayMap book = std::move(loaded.book);
    // Only stored items are held, and all of them before the first file row is looked at. File
    // rows are never compared with one another.
    HeldRecords held;
    for (const auto &entry : book)
        for (const auto &item : *entry.items)
            held.hold(dailyKeyOf(entry.key, item));
    // New items per date, in the file's order, put in front of the date's items as the add dialog
    // puts a new one.
    QStringList dates;
    // A QHash has no order of its own, so `dates` remembers the order in which the file first
    // names each date, and the loop below follows it.
    QHash<QString, DailyItemList> added;
    for (auto &row : rows) {
        if (held.takeUp(dailyKeyOf(row.date, row.item))) {
            ++summary.skipped;
            continue;
        }
        ++summary.added;
        if (!added.contains(row.date))
            dates << row.date;
        added[row.date].push_back(std::move(row.item));
    }
    // Leaves before the backup and the write when each row was a duplicate or there were no rows.
    // That is a success with written still false.
    if (summary.added == 0)
        co_return summary;
    const bool cloud = DataService().isLoggedIn();
    for (const QString &date : dates) {
        // Has to be asked before listFor, which gives a list to insert into for a new date as
        // well.
        if (!book.contains(date))
            store->noteStructureChange();
        SharedDailyItems list = book.listFor(date);
        DailyItemList &items = added[date];
        // With C held and A, B in the file the date becomes A, B, C. The list is shared with the
        // book, so the insertion is what the save below writes.
        list->insert(list->begin(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
        summary.error
            = sizeRefusal(QStringLiteral("the date %1").arg(date), Records::dailyEntryDocument(date, *list), cloud);
        // The first date that would grow too large ends the whole import, before anything has been
        // written for the dates ahead of it.
        if (!summary.error.isEmpty())
            co_return summary;
    }
    // Placed after the merge and the size checks, so a dry run reports the same counts and size
    // refusals as a real import.
    if (summary.dryRun)
        co_return summary;
    co_await beforeImportWrite(Kind::Daily);
    // One job writes every date (a ten-year book is 3,650 files), not one wait per date.
    const SaveResult report = co_await DailyBookStore::saveInOneJob(store, book);
    // Set even when some dates failed: the summary then has both written and an error, and
    // finishImport discards what did get written.
    summary.written = true;
    summary.notices << report.notices;
    // Without the window's promise ("kept in the window"): an import may run from the command line.
    QStringList failures;
    for (const QString &failure : report.failures)
        failures << failure.section(QStringLiteral(" — "), 0, 0);
    if (!failures.isEmpty())
        summary.error = failures.join(QStringLiteral("; "));
    co_return summary;
}

// Follows the same steps as importDaily, with sheets found by name in place of dates.
QCoro::Task<Summary> importSheets(std::vector<SheetRow> rows, Summary summary)
{
    auto store = std::make_shared<SheetStore>();
    SheetStore::LoadResult loaded = co_await SheetStore::load(store);
    if (const QString incomplete = loaded.incompleteReason(); !incomplete.isEmpty()) {
        summary.error = incomplete;
        co_return summary;
    }
    std::vector<Sheet> sheets = std::move(loaded.sheets);
    HeldRecords held;
    for (const Sheet &sheet : sheets)
        for (const auto &item : sheet.items)
            held.hold(sheetKeyOf(sheet.name, item));
    QStringList names;
    QHash<QString, SheetItems> added;
    for (auto &row : rows) {
        if (held.takeUp(sheetKeyOf(row.sheet, row.item))) {
            ++summary.skipped;
            continue;
        }
        ++summary.added;
        if (!added.contains(row.sheet))
            names << row.sheet;
        added[row.sheet].push_back(std::move(row.item));
    }
    if (summary.added == 0)
        co_return summary;
    const bool cloud = DataService().isLoggedIn();
    for (const QString &name : names) {
        auto it = std::find_if(sheets.begin(), sheets.end(), [&](const Sheet &s) { return s.name == name; });
        // A sheet the store does not have is added after the existing ones. Names are compared
        // exactly, so "Food" and "food" are two sheets.
        if (it == sheets.end())
            it = sheets.insert(sheets.end(), Sheet{name, {}, 0});
        SheetItems &items = added[name];
        it->items.insert(it->items.begin(), std::make_move_iterator(items.begin()),
                         std::make_move_iterator(items.end()));
        // Only sheets that got new items receive a new revision; the others keep the one they were
        // loaded with.
        it->revision = SheetBook::nextRevision();
        summary.error = sizeRefusal(QStringLiteral("the sheet %1").arg(quoted(name)),
                                    Records::sheetDocument(name, it->items), cloud);
        if (!summary.error.isEmpty())
            co_return summary;
    }
    if (summary.dryRun)
        co_return summary;
    co_await beforeImportWrite(Kind::Sheets);
    QStringList problems;
    // Set before the save starts, as failures arrive only through this callback. It writes to
    // locals of this coroutine, which stay alive because the save is awaited below.
    store->setOnSaved([&](const SaveResult &result) {
        problems << result.failures;
        summary.notices << result.notices;
    });
    // An import only adds, so the save is told of no deleted sheets.
    const QStringList noDeletions;
    co_await SheetStore::save(store, std::move(sheets), noDeletions);
    summary.written = true;
    if (!problems.isEmpty())
        summary.error = problems.join(QStringLiteral("; "));
    co_return summary;
}

// The cash book is read and saved as one list of entries, so there is a single size check and a
// single save for the whole import.
QCoro::Task<Summary> importCashbook(std::vector<CashRow> rows, Summary summary)
{
    DataService service;
    Json entries;
    try {
        entries = co_await service.readCashbookEntries();
    } catch (const std::exception &e) {
        // Caught here rather than in importCsv so that the message says which step failed; the
        // same holds for the save below.
        summary.error = QStringLiteral("could not read the cash book: ") + errorText(e);
        co_return summary;
    }
    HeldRecords held;
    for (const auto &entry : entries)
        held.hold(cashKeyOf(entry));
    Json result = Json::array();
    for (auto &row : rows) {
        if (held.takeUp(cashKeyOf(row.stored))) {
            ++summary.skipped;
            continue;
        }
        ++summary.added;
        result.push_back(std::move(row.stored));
    }
    if (summary.added == 0)
        co_return summary;
    // New transactions come first and the stored ones follow in their old order. The stored
    // entries are moved out, so `entries` must not be read after this.
    for (auto &entry : entries)
        result.push_back(std::move(entry));
    summary.error = cashbookSizeRefusal(result, service.isLoggedIn());
    if (summary.dryRun || !summary.error.isEmpty())
        co_return summary;
    co_await beforeImportWrite(Kind::Cashbook);
    try {
        summary.notices << co_await service.saveCashbookEntries(std::move(result));
        // Reached only if the save did not throw. After a failure written stays false, and the
        // error makes finishImport report the import as undone.
        summary.written = true;
    } catch (const std::exception &e) {
        summary.error = QStringLiteral("could not save the cash book: ") + errorText(e);
    }
    co_return summary;
}

QString counted(int n, const QString &one, const QString &many)
{
    return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? one : many);
}

} // namespace

// The reverse of nameOf, matching case and all: "Daily" gives nothing.
std::optional<Kind> kindNamed(const QString &name)
{
    for (Kind kind : {Kind::Daily, Kind::Sheets, Kind::Cashbook})
        if (nameOf(kind) == name)
            return kind;
    return std::nullopt;
}

// These names are also the stem of the default file name and what markImportStarted is given, so
// changing one reaches beyond the text shown to a user.
QString nameOf(Kind kind)
{
    switch (kind) {
    case Kind::Daily:
        return QStringLiteral("daily");
    case Kind::Sheets:
        return QStringLiteral("sheets");
    case Kind::Cashbook:
        break;
    }
    return QStringLiteral("cashbook");
}

// The order is a contract: the readers index their cells by it, and the CSV writers below put out
// their values in it. Moving a column means changing both.
QStringList columnsOf(Kind kind)
{
    switch (kind) {
    case Kind::Daily:
        return {QStringLiteral("date"), QStringLiteral("time"), QStringLiteral("item"), QStringLiteral("price")};
    case Kind::Sheets:
        return {QStringLiteral("sheet"), QStringLiteral("date"), QStringLiteral("item"), QStringLiteral("price"),
                QStringLiteral("status")};
    case Kind::Cashbook:
        break;
    }
    return {QStringLiteral("date"), QStringLiteral("type"), QStringLiteral("amount"), QStringLiteral("remark")};
}

bool isOptionalColumn(Kind kind, const QString &column)
{
    return (kind == Kind::Sheets && column == u"status") || (kind == Kind::Cashbook && column == u"remark");
}

// Reads the given bytes only and loads no stored records, so rows an import would skip as
// duplicates are not marked as such.
Preview preview(Kind kind, const QByteArray &csv, const ReadOptions &options, int maxRows)
{
    Preview preview;
    preview.layout = layOut(kind, csv, options);
    // Rows are shown even while the date order is asked: the user sees what to decide.
    if (!preview.layout.fileError.isEmpty() && !preview.layout.dateOrderAsked)
        return preview;
    switch (kind) {
    case Kind::Daily:
        previewRows(preview.layout, maxRows, preview, readDailyRow);
        break;
    case Kind::Sheets:
        previewRows(preview.layout, maxRows, preview, readSheetRow);
        break;
    case Kind::Cashbook:
        previewRows(preview.layout, maxRows, preview, readCashRow);
        break;
    }
    return preview;
}

QString defaultFileName(Kind kind)
{
    return nameOf(kind) + QStringLiteral(".csv");
}

QByteArray dailyCsv(const DayMap &book)
{
    QByteArray out = Csv::formatRow(columnsOf(Kind::Daily));
    for (const auto &entry : book)
        for (const auto &item : *entry.items)
            out += Csv::formatRow({entry.key, item.time, item.itemName, QString::number(item.price)});
    return out;
}

// Dates go out in the full stored form, not cut to the minute, so a reimport brings back what was
// there.
QByteArray sheetsCsv(const std::vector<Sheet> &sheets)
{
    QByteArray out = Csv::formatRow(columnsOf(Kind::Sheets));
    for (const Sheet &sheet : sheets)
        for (const auto &item : sheet.items)
            out += Csv::formatRow({sheet.name, item.date.toIsoText(), item.name, numberText(item.price), item.status});
    return out;
}

// Anything but an array gives the header alone. An entry that is no object still gets a row, with
// empty cells.
QByteArray cashbookCsv(const Json &entries)
{
    QByteArray out = Csv::formatRow(columnsOf(Kind::Cashbook));
    if (!entries.is_array())
        return out;
    for (const auto &entry : entries) {
        auto field = [&](const char *name) {
            const auto it = entry.is_object() ? entry.find(name) : entry.end();
            return it == entry.end() ? QString() : cellOf(*it);
        };
        out += Csv::formatRow({field("date"), field("type"), field("amount"), field("remark")});
    }
    return out;
}

// Throws when the daily book or the sheets could not be loaded in full. The notices may be null,
// and only the cash book adds to them.
QCoro::Task<QByteArray> exportCsv(Kind kind, QStringList *notices)
{
    switch (kind) {
    case Kind::Daily: {
        auto store = std::make_shared<DailyBookStore>();
        DailyBookStore::LoadResult loaded = co_await DailyBookStore::load(store);
        // An export without some records would be taken for the whole book.
        if (const QString incomplete = loaded.incompleteReason(); !incomplete.isEmpty())
            throw std::runtime_error(incomplete.toStdString());
        co_return dailyCsv(loaded.book);
    }
    case Kind::Sheets: {
        auto store = std::make_shared<SheetStore>();
        SheetStore::LoadResult loaded = co_await SheetStore::load(store);
        if (const QString incomplete = loaded.incompleteReason(); !incomplete.isEmpty())
            throw std::runtime_error(incomplete.toStdString());
        co_return sheetsCsv(loaded.sheets);
    }
    case Kind::Cashbook:
        break;
    }
    DataService service;
    const Json entries = co_await service.readCashbookEntries();
    if (notices) {
        // This CashBook serves only to collect notices about the amounts; the exported rows are
        // made from the entries as they were read.
        CashBook book{QDateTime()};
        book.setEntries(entries);
        *notices << book.amountNotices();
    }
    co_return cashbookCsv(entries);
}

QByteArray withByteOrderMark(const QByteArray &csv)
{
    // The UTF-8 mark, by which spreadsheet programs recognise the encoding. It is added without
    // looking for one already there, so call this once per file.
    return QByteArrayLiteral("\xEF\xBB\xBF") + csv;
}

QString BadRow::text() const
{
    // A line of 0 or less means the problem belongs to no line, and the reason stands alone.
    if (line <= 0)
        return reason;
    return QStringLiteral("line %1: %2").arg(line).arg(reason);
}

// The first thing that stopped the import decides the text: a file error, then bad rows that were
// not to be left out, then a later error. The counts are given only when none of these applies.
QString Summary::text() const
{
    if (!fileError.isEmpty())
        return QStringLiteral("Nothing was imported: ") + fileError;
    const int bad = int(badRows.size());
    if (bad > 0 && !goodRowsOnly)
        return counted(bad, QStringLiteral("bad row"), QStringLiteral("bad rows"))
            + QStringLiteral(": nothing was imported");
    // After finishImport has undone the writes, written is false and undone true, which reads
    // "Nothing was imported: ..." followed by the note that the records are as before. "Did not
    // finish" remains for writes that stayed despite an error.
    if (!error.isEmpty())
        return (written ? QStringLiteral("The import did not finish: ") : QStringLiteral("Nothing was imported: "))
            + error + (undone ? QStringLiteral(" (your records are as they were before the import)") : QString());
    const QString things = kind == Kind::Cashbook ? QStringLiteral("transaction") : QStringLiteral("item");
    // Gives, for example, "Added 3 items, skipped 1 duplicate, left out 2 bad rows", or "Would add
    // 3 items, would skip 1 duplicate" with the dry run note at its end.
    QString text = QStringLiteral("%1 %2, %3 %4")
                       .arg(dryRun ? QStringLiteral("Would add") : QStringLiteral("Added"),
                            counted(added, things, things + QLatin1Char('s')),
                            dryRun ? QStringLiteral("would skip") : QStringLiteral("skipped"),
                            counted(skipped, QStringLiteral("duplicate"), QStringLiteral("duplicates")));
    if (bad > 0)
        text += QStringLiteral(", left out ") + counted(bad, QStringLiteral("bad row"), QStringLiteral("bad rows"));
    if (dryRun)
        text += QStringLiteral(" (dry run: nothing was written)");
    for (const QString &notice : notices)
        text += QStringLiteral(". ") + notice;
    return text;
}

// Reads the rows, merges them through the importer of the kind, and lets finishImport settle the
// outcome. Problems come back in the summary: exceptions derived from std::exception are turned
// into its error.
QCoro::Task<Summary> importCsv(Kind kind, QByteArray csv, Options options)
{
    Summary summary;
    summary.kind = kind;
    summary.dryRun = options.dryRun;
    summary.goodRowsOnly = options.goodRowsOnly;
    try {
        switch (kind) {
        case Kind::Daily: {
            auto rows = readRows<DailyRow>(layOut(kind, csv, options.read), summary, readDailyRow);
            // The summary is passed as a copy on purpose of the catch below: if the importer
            // throws, this one still has the row counts and bad rows, with written false.
            if (summary.fileError.isEmpty() && (summary.badRows.empty() || options.goodRowsOnly))
                summary = co_await importDaily(std::move(rows), summary);
            break;
        }
        case Kind::Sheets: {
            auto rows = readRows<SheetRow>(layOut(kind, csv, options.read), summary, readSheetRow);
            if (summary.fileError.isEmpty() && (summary.badRows.empty() || options.goodRowsOnly))
                summary = co_await importSheets(std::move(rows), summary);
            break;
        }
        case Kind::Cashbook: {
            auto rows = readRows<CashRow>(layOut(kind, csv, options.read), summary, readCashRow);
            if (summary.fileError.isEmpty() && (summary.badRows.empty() || options.goodRowsOnly))
                summary = co_await importCashbook(std::move(rows), summary);
            break;
        }
        }
    } catch (const std::exception &e) {
        // The hook refused, or a store raised where it should not have.
        summary.error = errorText(e);
    }
    // Stands outside the try so that it runs after a caught exception as well; an import that was
    // started would otherwise stay open.
    finishImport(summary);
    co_return summary;
}

// Gives empty text when the document fits. Two measures apply: the length of its JSON text against
// the limit for reading it back, and, when signed in, the size the cloud counts.
QString sizeRefusal(const QString &what, const Json &document, bool cloud)
{
    // A record is read back whole or not at all: one beyond the reader's limit would lock the
    // user out of it, older entries and all.
    const qint64 bytes = documentText(document).size();
    if (bytes > MaxRecordBytes)
        return QStringLiteral("%1 would grow to %2, more than the %3 MB a record may have to be read back")
            .arg(what, megabytes(bytes))
            .arg(MaxRecordBytes >> 20);
    // The cloud's own limit for one document, with room for its name and "updatedAt".
    constexpr qint64 CloudDocumentBytes = qint64(1024) * 1024;
    // Adds up to 562 bytes, which leaves 1,048,576 - 562 = 1,048,014 for the fields as cloudSize
    // counts them. Exactly that many still pass.
    constexpr qint64 CloudOverhead = 32 + 512 + 18;
    if (cloud && cloudSize(document) + CloudOverhead > CloudDocumentBytes)
        return QStringLiteral("%1 would grow to %2 in the cloud, more than the 1 MiB one cloud document may hold")
            .arg(what, megabytes(cloudSize(document) + CloudOverhead));
    return {};
}

QString cashbookSizeRefusal(const Json &entries, bool cloud)
{
    return sizeRefusal(QStringLiteral("the cash book"), Records::cashbookDocument(entries), cloud);
}

void finishImport(Summary &summary)
{
    // All or nothing: the writes of an import that failed anywhere are discarded with the rest.
    const bool began = FolderSwap::importStarted();
    // The writes are kept only if the save was reached and reported no error. importStarted is
    // asked before this call, because endImport closes the import it tells of.
    const FolderSwap::ImportEnd end = FolderSwap::endImport(summary.written && summary.error.isEmpty());
    // The second case covers an import that was started but failed before its save completed, as
    // when saving the cash book throws: nothing new remains, and the user is told so even if
    // endImport had nothing to undo.
    if (end.undone || (began && !summary.written && !summary.error.isEmpty())) {
        summary.written = false;
        summary.undone = true;
    }
    // The import's own error is the cause and is kept; an error from endImport shows only when all
    // went well until then.
    if (summary.error.isEmpty())
        summary.error = end.error;
}

QCoro::Task<void> backUpBeforeImport(Kind kind)
{
    const BackupResult kept = co_await BackupService::backupNow(QStringLiteral("before import"));
    // The exception passes through beforeImportWrite and the importer up to importCsv, so without
    // a backup the import ends before its first write.
    if (!kept.ok())
        throw std::runtime_error(QStringLiteral("no backup could be made first: %1").arg(kept.error).toStdString());
    // Marks the import as started together with the backup's path. beforeImportWrite then finds it
    // started and does not mark it again with an empty path.
    FolderSwap::markImportStarted(nameOf(kind), kept.backup.path);
}

void setBeforeImportWrite(BeforeImportWrite hook)
{
    hookSet() = std::move(hook);
}

// Each importer awaits this right before its save, after the dry run has returned. If the hook
// throws, the save is not reached.
QCoro::Task<void> beforeImportWrite(Kind kind)
{
    // Calling an empty std::function would throw, so having no hook is tested for and simply means
    // no extra step.
    if (hookSet())
        co_await hookSet()(kind);
    // Staged even without a backup first: the import is all or nothing either way.
    if (!FolderSwap::importStarted())
        FolderSwap::markImportStarted(nameOf(kind), {});
}

} // namespace CsvExchange
