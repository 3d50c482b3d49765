#include "reports/csv_command.h"

#include "core/error_text.h"
#include "core/file_writing.h"
#include "core/run_to_end.h"
#include "core/storage_error.h"
#include "services/bank_statement.h"
#include "services/csv_exchange.h"
#include "services/instance_lock.h"
#include "services/windows_file_storage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace Reports {

namespace {

QString absolutePath(const QString &workingDirectory, const QString &file)
{
    // An absolute file name ignores the working directory; a relative one is joined to it and its
    // dots are resolved: "../a.csv" from "/data/in" becomes "/data/a.csv".
    return QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(file));
}

// The command's messages name the program, and the file and line where they have them, in the
// GNU form: "tallovan: in.csv:4: price ..." for a text that begins "line 4: ", otherwise
// "tallovan: in.csv: ...".
QString located(const QString &file, const QString &text)
{
    static const QRegularExpression lineAt(QStringLiteral("^line (\\d+): "));
    const QRegularExpressionMatch m = lineAt.match(text);
    if (m.hasMatch())
        return QStringLiteral("tallovan: %1:%2: %3").arg(file, m.captured(1), text.mid(m.capturedLength()));
    return QStringLiteral("tallovan: %1: %2").arg(file, text);
}

QString program(const QString &text)
{
    return QStringLiteral("tallovan: ") + text;
}

// How the file is read, as the options say; what they leave out is detected.
CsvExchange::ReadOptions readOptionsOf(const CsvCommand &command)
{
    CsvExchange::ReadOptions read;
    // An option left empty keeps the default of ReadOptions. A name that is not recognised raises
    // no error here: it becomes the null character, or Auto for the encoding and the date order.
    if (!command.separator.isEmpty())
        read.separator = Csv::separatorNamed(command.separator).value_or(QChar());
    if (!command.encoding.isEmpty())
        read.encoding = Csv::encodingNamed(command.encoding).value_or(Csv::Encoding::Auto);
    if (!command.dateOrder.isEmpty())
        read.dateOrder = CsvValues::dateOrderNamed(command.dateOrder).value_or(CsvValues::DateOrder::Auto);
    if (command.decimalComma)
        read.numberStyle = CsvValues::NumberStyle::Comma;
    return read;
}

QCoro::Task<int> exportRecords(CsvCommand command, QString workingDirectory, CsvOutput output)
{
    QByteArray csv;
    QStringList notices;
    try {
        csv = co_await CsvExchange::exportCsv(*CsvExchange::kindNamed(command.kind), &notices);
        if (command.byteOrderMark)
            csv = CsvExchange::withByteOrderMark(csv);
    } catch (const std::exception &e) {
        output.err(program(QStringLiteral("cannot export the %1 records: %2").arg(command.kind, errorText(e))));
        co_return 1;
    }
    // Exported as stored, and told as the screen tells them.
    for (const QString &notice : std::as_const(notices))
        output.err(program(notice));
    if (command.file.isEmpty()) {
        output.data(csv);
        co_return 0;
    }
    const QString path = absolutePath(workingDirectory, command.file);
    const OutputPlace place = outputPlaceOf(path);
    if (place == OutputPlace::StandardOutput) {
        output.data(csv);
        co_return 0;
    }
    if (place == OutputPlace::Nowhere) {
        output.out(QDir::toNativeSeparators(path));
        co_return 0;
    }
    // Only a regular file is replaced: a device or a FIFO (even behind a link) stays what it is.
    if (const QFileInfo target(path); target.exists() && !target.isFile()) {
        output.err(program(QStringLiteral("cannot write %1: not a regular file").arg(QDir::toNativeSeparators(path))));
        co_return 1;
    }
    try {
        writeWholeFile(path, csv);
    } catch (const StorageError &e) {
        // The reason alone: the message names the file already.
        output.err(program(QStringLiteral("cannot write %1: %2")
                               .arg(QDir::toNativeSeparators(path), e.reason().isEmpty() ? e.message() : e.reason())));
        co_return 1;
    }
    output.out(QDir::toNativeSeparators(path));
    co_return 0;
}

QCoro::Task<int> importRecords(CsvCommand command, QString workingDirectory, QString dataDir, CsvOutput output)
{
    QByteArray csv;
    QString path; // the file read; empty for the standard input
    bool statement = false;
    if (command.file == QLatin1String("-")) {
        const std::optional<QByteArray> read = output.input ? output.input() : std::nullopt;
        if (!read) {
            output.err(program(QStringLiteral("cannot read the standard input")));
            co_return 1;
        }
        csv = *read;
    } else {
        path = absolutePath(workingDirectory, command.file);
        QFile file(path);
        if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
            const QString why = QFileInfo::exists(path)
                ? (QFileInfo(path).isFile() ? file.errorString() : QStringLiteral("not a regular file"))
                : QStringLiteral("no such file");
            output.err(program(QStringLiteral("cannot read %1: %2").arg(QDir::toNativeSeparators(path), why)));
            co_return 1;
        }
        // A bank statement is read by its own reader (libofx reads the file itself).
        statement = command.kind == QLatin1String("cashbook") && BankStatement::formatOf(path).has_value();
        if (!statement)
            csv = file.readAll();
    }

    // A window on the same data directory would keep its own copy of the records and write it back
    // over the imported ones: the import waits until no window holds the directory.
    InstanceLock lock;
    if (!command.dryRun) {
        const InstanceLock::Outcome outcome = lock.acquire(dataDir, InstanceLock::Holder::Command);
        const QString folder = QDir::toNativeSeparators(dataDir);
        if (outcome == InstanceLock::Outcome::AnotherWindow) {
            // Named from the holder's own command line: a window is closed, a command waited for.
            const QString holder = lock.holderDescription();
            output.err(holder.startsWith(QLatin1String("a Tallovan window"))
                           ? program(QStringLiteral("cannot import: %1 has the data folder %2 open. Close it and "
                                                    "try again, or import from its Import / Export screen.")
                                         .arg(holder, folder))
                           : program(QStringLiteral("cannot import: %1 is using the data folder %2. Try again "
                                                    "when it has ended.")
                                         .arg(holder, folder)));
            co_return 1;
        }
        if (outcome != InstanceLock::Outcome::Owner) {
            output.err(program(QStringLiteral("cannot import: ") + lock.readOnlyReason()));
            co_return 1;
        }
        co_await WindowsFileStorage::initialize();
    }

    CsvExchange::Options options;
    options.dryRun = command.dryRun;
    options.read = readOptionsOf(command);
    CsvExchange::Summary summary;
    if (statement)
        summary = co_await BankStatement::importStatement(path, options);
    else
        summary = co_await CsvExchange::importCsv(*CsvExchange::kindNamed(command.kind), csv, options);
    const QString shownFile = path.isEmpty() ? QStringLiteral("-") : command.file; // as it was named
    for (const CsvExchange::BadRow &bad : summary.badRows)
        output.err(located(shownFile, bad.text()));
    if (summary.succeeded() && summary.badRows.empty()) {
        output.out(summary.text());
        co_return 0;
    }
    if (summary.fileError.isEmpty()) {
        output.err(located(shownFile, summary.text()));
        co_return 1;
    }
    QString why = summary.fileError;
    if (summary.dateOrderAsked)
        why += QStringLiteral(" with --date-order DMY or MDY");
    if (command.encoding.isEmpty() && why.contains(QLatin1String("is not UTF-8 text")))
        why += QStringLiteral("; name its encoding with --encoding windows-1252, iso-8859-1 or utf-16");
    output.err(located(shownFile, why) + QStringLiteral(" (nothing was imported)"));
    co_return 1;
}

} // namespace

QCoro::Task<int> runCsvCommand(CsvCommand command, QString workingDirectory, QString dataDir, CsvOutput output)
{
    // Every action other than Export is treated as an import.
    if (command.action == CsvCommand::Export)
        co_return co_await exportRecords(std::move(command), std::move(workingDirectory), std::move(output));
    co_return co_await importRecords(std::move(command), std::move(workingDirectory), std::move(dataDir),
                                     std::move(output));
}

int runCsvCommandNow(const CsvCommand &command, const QString &workingDirectory, const QString &dataDir,
                     const CsvOutput &output)
{
    // The references are copied into the coroutine's value parameters, and the call returns only
    // when the status is known.
    return runToEnd(runCsvCommand(command, workingDirectory, dataDir, output));
}

} // namespace Reports
