#include "reports/report_command.h"

#include "app/clock.h"
#include "models/daily_book.h"
#include "reports/expense_receipts.h"
#include "services/data_service.h"
#include "services/formatting.h"
#include "services/records.h"

#include <QDir>
#include <QEventLoop>
#include <QSaveFile>

namespace Reports {

namespace {

// The book as the main screen loads it: every "dailyItems_" record, in the order received.
QCoro::Task<DailyBook> loadBook()
{
    DataService service;
    const DocumentMap documents = co_await service.loadAllEntries();
    DailyBook book;
    const QDateTime now = Clock::instance().now();
    for (const auto &[id, document] : documents) {
        if (!id.startsWith(Records::DailyItemsPrefix))
            continue;
        const QString key = id.mid(Records::DailyItemsPrefix.size());
        try {
            book._dailyItems.insert(key, std::make_shared<DailyItemList>(Records::readDailyItems(document, now)));
        } catch (const std::exception &e) {
            throw std::runtime_error(QStringLiteral("Error loading %1: %2").arg(id, QString::fromUtf8(e.what())).toStdString());
        }
    }
    co_return book;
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
    case ReportCommand::Monthly:
    case ReportCommand::None:
        break;
    }
    if (!command.date.isEmpty())
        book._selectedMonth = QDateTime(*Formatting::parseDate(command.date + QStringLiteral("-01")), QTime(0, 0));
    return generateMonthlyReceipt(book);
}

} // namespace

QCoro::Task<int> runReportCommand(ReportCommand command, QString workingDirectory, CommandOutput output)
{
    try {
        DailyBook book = co_await loadBook();
        const ReportResult result = co_await generate(command, book);
        if (!result.report) {
            output.err(result.noDataMessage);
            co_return 1;
        }
        if (output.preview)
            co_return output.preview(*result.report);
        const QString path = QDir::cleanPath(
            QDir(workingDirectory).absoluteFilePath(command.output.isEmpty() ? result.report->fileName : command.output));
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            output.err(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
            co_return 1;
        }
        const QByteArray bytes = result.report->bytes();
        if (file.write(bytes) != bytes.size() || !file.commit()) {
            output.err(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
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
    QEventLoop loop;
    bool done = false;
    int status = 1;
    auto driver = [&]() -> QCoro::Task<void> {
        status = co_await runReportCommand(command, workingDirectory, output);
        done = true;
        loop.quit();
    };
    auto running = driver();
    if (!done)
        loop.exec();
    return status;
}

} // namespace Reports
