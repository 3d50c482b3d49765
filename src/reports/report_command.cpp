#include "reports/report_command.h"

#include "books/daily_book.h"
#include "core/clock.h"
#include "core/file_writing.h"
#include "core/formatting.h"
#include "core/run_to_end.h"
#include "core/storage_error.h"
#include "reports/cashbook_statement.h"
#include "reports/expense_receipts.h"
#include "reports/insights_report.h"
#include "reports/sheet_receipt.h"
#include "services/daily_book_store.h"
#include "services/data_service.h"
#include "services/sheet_store.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace Reports {

namespace {

// The book as the main screen loads it, holding only the dates `wanted` accepts: the other
// records are not read. A record that cannot be read fails the report rather than leave it out of
// a receipt unnoticed.
QCoro::Task<DailyBook> loadBook(std::function<bool(const QString &)> wanted)
{
    auto store = std::make_shared<DailyBookStore>();
    DailyBookStore::LoadResult loaded = co_await DailyBookStore::load(store, std::move(wanted));
    if (const QString incomplete = loaded.incompleteReason(); !incomplete.isEmpty())
        throw std::runtime_error(incomplete.toStdString());
    DailyBook book;
    book._dailyItems = std::move(loaded.book);
    co_return book;
}

// The sheet as the sheet screen loads it; a missing sheet is an empty one. A sheet file that cannot
// be read fails the report rather than print it empty.
QCoro::Task<ReportResult> sheetReceipt(QString name)
{
    auto store = std::make_shared<SheetStore>();
    SheetStore::LoadResult loaded = co_await SheetStore::load(store);
    if (!loaded.read())
        throw std::runtime_error(loaded.failureText.toStdString());
    if (const QString incomplete = loaded.incompleteReason(name); !incomplete.isEmpty())
        throw std::runtime_error(incomplete.toStdString());
    if (loaded.places(RecordStore::KeptRecord::Why::UnreadFile)
            .contains(QStringLiteral("sheets/") + name + QStringLiteral(".json")))
        throw std::runtime_error(QStringLiteral("could not read sheets/%1.json").arg(name).toStdString());
    SheetItems items;
    for (auto &sheet : loaded.sheets)
        if (sheet.name == name)
            items = std::move(sheet.items);
    co_return co_await generateSheetReceipt(name, std::move(items));
}

// The dates a receipt lists, as the book's views pick them: a key that reads as a date within
// [first, last].
std::function<bool(const QString &)> datesBetween(QDate first, QDate last)
{
    return [first, last](const QString &key) {
        const auto date = Formatting::parseDate(key);
        return date && *date >= first && *date <= last;
    };
}

// The newest date among the stored keys, found from the record names alone (nothing is read).
QCoro::Task<QDate> newestStoredDate()
{
    QDate newest;
    std::function<bool(const QString &)> noteNewest = [&newest](const QString &key) {
        const auto date = Formatting::parseDate(key);
        if (date && (!newest.isValid() || *date > newest))
            newest = *date;
        return false;
    };
    co_await loadBook(std::move(noteNewest));
    co_return newest;
}

std::function<bool(const QString &)> weekOf(QDate day)
{
    if (!day.isValid())
        day = Clock::instance().now().date();
    const QDate monday = day.addDays(1 - day.dayOfWeek());
    return datesBetween(monday, monday.addDays(6));
}

// The dates the asked receipt lists, when the command names them.
std::function<bool(const QString &)> listedDates(const ReportCommand &command)
{
    if (command.kind == ReportCommand::Daily)
        return [key = command.date](const QString &k) { return k == key; };
    if (command.kind == ReportCommand::Weekly)
        return weekOf(Formatting::parseDate(command.date).value_or(QDate()));
    const QDate now = Clock::instance().now().date();
    const QDate day
        = command.date.isEmpty() ? now : Formatting::parseDate(command.date + QStringLiteral("-01")).value_or(now);
    const QDate first(day.year(), day.month(), 1);
    return datesBetween(first, first.addMonths(1).addDays(-1));
}

// Only the records of the dates the asked receipt lists: its time does not grow with the book.
QCoro::Task<DailyBook> loadBookFor(ReportCommand command)
{
    std::function<bool(const QString &)> wanted;
    if (command.kind == ReportCommand::Weekly && command.date.isEmpty()) {
        // Without a date the receipt lists the week of the newest stored date.
        const QDate newest = co_await newestStoredDate();
        wanted = weekOf(newest);
    } else {
        wanted = listedDates(command);
    }
    co_return co_await loadBook(std::move(wanted));
}

QCoro::Task<ReportResult> generate(const ReportCommand &command, DailyBook &book)
{
    switch (command.kind) {
    case ReportCommand::Daily:
        return generateDailyReceipt(book, command.date);
    case ReportCommand::Weekly:
        if (!command.date.isEmpty())
            book._selectedWeek = QDateTime(*Formatting::parseDate(command.date), QTime(0, 0));
        return generateWeeklyReceipt(book);
    case ReportCommand::Sheet:
        return sheetReceipt(command.sheet);
    case ReportCommand::Monthly:
    case ReportCommand::CashbookMonthly:
    case ReportCommand::CashbookYearly:
    case ReportCommand::CashbookAll:
    case ReportCommand::Insights:
    case ReportCommand::None:
        break;
    }
    if (!command.date.isEmpty())
        book._selectedMonth = QDateTime(*Formatting::parseDate(command.date + QStringLiteral("-01")), QTime(0, 0));
    return generateMonthlyReceipt(book);
}

// The statement of the asked view, from the cash book as its screen loads it; an unreadable cash
// book fails the report.
QCoro::Task<ReportResult> cashbookStatement(ReportCommand command)
{
    DataService service;
    const Json entries = co_await service.readCashbookEntries();
    CashBook book(Clock::instance().now());
    if (command.kind == ReportCommand::CashbookYearly) {
        book._viewMode = CashBook::ViewMode::Yearly;
        // The screen's yearly steps keep the month; so does a year given here (it names the file).
        if (!command.date.isEmpty())
            book._currentDate
                = QDateTime(QDate(command.date.toInt(), book._currentDate.date().month(), 1), QTime(0, 0));
    } else if (command.kind == ReportCommand::CashbookAll) {
        book._viewMode = CashBook::ViewMode::All;
    } else if (!command.date.isEmpty()) {
        book._currentDate = QDateTime(*Formatting::parseDate(command.date + QStringLiteral("-01")), QTime(0, 0));
    }
    book.setEntries(entries);
    const QStringList notices = book.amountNotices();
    ReportResult result = co_await generateCashbookStatement(std::move(book));
    result.notices = notices;
    co_return result;
}

// The insights of the asked period: the book's dates it looks at (back to the months before, for
// the trend and the change) and the whole cash book (its balance carries every earlier year).
QCoro::Task<ReportResult> insightsReport(ReportCommand command)
{
    const auto period = InsightsPeriod::fromText(command.date);
    if (!period)
        throw std::runtime_error(QStringLiteral("'%1' is not a month or a year").arg(command.date).toStdString());
    const QDate first = insightsFirstDate(*period);
    std::vector<QDate> older; // the stored dates before those read, found from their names
    std::function<bool(const QString &)> wanted = [&older, first, last = period->last()](const QString &key) {
        const auto date = Formatting::parseDate(key);
        if (date && *date < first)
            older.push_back(*date);
        return date && *date >= first && *date <= last;
    };
    DailyBook book = co_await loadBook(std::move(wanted));
    // The months' average counts from the book's first date with items, as the screen's does:
    // the oldest older date that has any (nearly always the oldest of all, one read).
    std::sort(older.begin(), older.end());
    QDate bookFirst;
    for (const QDate date : older) {
        const QString key = Formatting::date(date, Formatting::DateKey);
        std::function<bool(const QString &)> just = [key](const QString &k) { return k == key; };
        const DailyBook one = co_await loadBook(std::move(just));
        const SharedDailyItems items = one._dailyItems.value(key);
        if (items && !items->empty()) {
            bookFirst = date;
            break;
        }
    }
    DataService service;
    const Json entries = co_await service.readCashbookEntries();
    CashTransactions cash;
    if (entries.is_array())
        for (const Json &entry : entries)
            cash.push_back(CashTransaction::fromStored(entry));
    co_return co_await generateInsightsReport(std::move(book._dailyItems), std::move(cash), *period, bookFirst);
}

} // namespace

QCoro::Task<int> runReportCommand(ReportCommand command, QString workingDirectory, CommandOutput output)
{
    try {
        ReportResult result;
        if (command.kind == ReportCommand::Insights) {
            result = co_await insightsReport(command);
        } else if (command.kind >= ReportCommand::CashbookMonthly) {
            result = co_await cashbookStatement(command);
        } else {
            DailyBook book;
            if (command.kind != ReportCommand::Sheet)
                book = co_await loadBookFor(command);
            result = co_await generate(command, book);
        }
        if (!result.report) {
            output.err(result.noDataMessage);
            co_return 1;
        }
        for (const QString &notice : std::as_const(result.notices))
            output.err(notice);
        if (output.preview)
            co_return output.preview(*result.report);
        if (command.output == QLatin1String("-") && output.data) {
            output.data(result.report->bytes());
            co_return 0;
        }
        const QString path = QDir::cleanPath(
            QDir(workingDirectory)
                .absoluteFilePath(command.output.isEmpty() ? result.report->fileName : command.output));
        const OutputPlace place = outputPlaceOf(path);
        if (place == OutputPlace::StandardOutput && output.data) {
            output.data(result.report->bytes());
            co_return 0;
        }
        if (place == OutputPlace::Nowhere) {
            output.out(QDir::toNativeSeparators(path));
            co_return 0;
        }
        // Only a regular file is replaced: a device or a FIFO (even behind a link) stays what it is.
        if (const QFileInfo target(path); target.exists() && !target.isFile()) {
            output.err(QStringLiteral("Cannot write %1: not a regular file").arg(QDir::toNativeSeparators(path)));
            co_return 1;
        }
        try {
            writeWholeFile(path, result.report->bytes());
        } catch (const StorageError &e) {
            // The reason alone: the message names the file already.
            output.err(QStringLiteral("Cannot write %1: %2")
                           .arg(QDir::toNativeSeparators(path), e.reason().isEmpty() ? e.message() : e.reason()));
            co_return 1;
        }
        output.out(QDir::toNativeSeparators(path));
        co_return 0;
    } catch (const std::exception &e) {
        output.err(QStringLiteral("Error generating PDF: ") + QString::fromUtf8(e.what()));
        co_return 1;
    }
}

int runReportCommandNow(const ReportCommand &command, const QString &workingDirectory, const CommandOutput &output)
{
    return runToEnd(runReportCommand(command, workingDirectory, output));
}

} // namespace Reports
