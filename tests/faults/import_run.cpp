// Imports a daily CSV file into a data folder as the command line does (a backup of the records
// first, then the import), printing the console's lines as they come, so that a test can kill it
// with SIGKILL at any moment and know what it had said.
#include "core/console.h"
#include "core/run_to_end.h"
#include "services/csv_exchange.h"
#include "services/preferences.h"
#include "services/windows_file_storage.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    QFile csv(QString::fromLocal8Bit(argv[1]));
    if (!csv.open(QIODevice::ReadOnly))
        return 2;
    Console::setSink([](const QString &line) {
        std::fputs((line.toUtf8() + '\n').constData(), stdout);
        std::fflush(stdout);
    });
    WindowsFileStorage::setBaseDirectory(QString::fromLocal8Bit(argv[2]));
    Preferences::setConfigDirectory(QString::fromLocal8Bit(argv[3]));
    WindowsFileStorage::initializeNow();
    CsvExchange::setBeforeImportWrite(&CsvExchange::backUpBeforeImport);
    const CsvExchange::Summary done = runToEnd(CsvExchange::importCsv(CsvExchange::Kind::Daily, csv.readAll(), {}));
    Console::line(QStringLiteral("Import ended: ") + done.text());
    return done.succeeded() ? 0 : 1;
}
