// The bulk jobs on the ten-year book (backup, restore, CSV import), each beside a floor that does
// the same work with plain tools in the same run.
#include "bench_app.h"
#include "ten_year_folder.h"

#include "core/file_writing.h"
#include "core/json.h"
#include "core/run_to_end.h"
#include "services/backup_service.h"
#include "services/csv_exchange.h"
#include "services/folder_swap.h"
#include "services/preferences.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <optional>

#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

namespace {

const QDateTime BackupTime(QDate(2026, 12, 10), QTime(9, 31));

// The shared ten-year book, its 3,650 files written with one sync at the end rather than two each
// (the fixture's making is not measured).
TenYearFolder &tenYearBook()
{
    static TenYearFolder *book = [] {
        FileWriting::deferSyncsUnder(QDir::tempPath());
        TenYearFolder *made = &TenYearFolder::shared();
        FileWriting::syncDeferred();
        return made;
    }();
    return *book;
}

bool runTool(const QString &program, const QStringList &arguments, const QString &workingDirectory = {})
{
    QProcess tool;
    if (!workingDirectory.isEmpty())
        tool.setWorkingDirectory(workingDirectory);
    tool.start(program, arguments);
    return tool.waitForFinished(-1) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

void BM_Backup(benchmark::State &state)
{
    TenYearFolder &book = tenYearBook();
    QTemporaryDir out;
    qint64 bytes = 0;
    for (auto _ : state) {
        const BackupInfo made = BackupService::createNow(book.dir.path(), out.path(), BackupTime);
        state.PauseTiming();
        bytes = QFileInfo(made.path).size();
        if (made.dates != 3650)
            state.SkipWithError("the backup does not hold every date");
        QFile::remove(made.path);
        state.ResumeTiming();
    }
    state.counters["zip_bytes"] = double(bytes);
}
BENCHMARK(BM_Backup)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: Info-ZIP's zip on the same folder.
void BM_BackupFloorZipR(benchmark::State &state)
{
    TenYearFolder &book = tenYearBook();
    QTemporaryDir out;
    const QString zip = out.path() + QStringLiteral("/floor.zip");
    qint64 bytes = 0;
    for (auto _ : state) {
        if (!runTool(QStringLiteral("/usr/bin/zip"),
                     {QStringLiteral("-r"), QStringLiteral("-q"), zip, QStringLiteral(".")}, book.dir.path()))
            state.SkipWithError("zip failed");
        state.PauseTiming();
        bytes = QFileInfo(zip).size();
        QFile::remove(zip);
        state.ResumeTiming();
    }
    state.counters["zip_bytes"] = double(bytes);
}
BENCHMARK(BM_BackupFloorZipR)->Unit(benchmark::kMillisecond)->UseRealTime();

// A ten-year book in a data folder of its own (a restore replaces it) and its backup.
struct RestoreBench {
    RestoreBench()
    {
        TenYearFolder &book = tenYearBook();
        runTool(QStringLiteral("/bin/cp"), {QStringLiteral("-a"), book.dir.path(), data});
        zip = BackupService::createNow(book.dir.path(), root.path() + QStringLiteral("/backups"), BackupTime).path;
    }
    QTemporaryDir root;
    QString data = root.path() + QStringLiteral("/tallovan");
    QString zip;
};

RestoreBench &restoreBench()
{
    static RestoreBench bench;
    return bench;
}

// To the restored book in place; the replaced one is removed in the background (waited for
// outside the timing, as the next restore would otherwise share the disk with it).
void BM_RestoreOverTenYearBook(benchmark::State &state)
{
    RestoreBench &b = restoreBench();
    for (auto _ : state) {
        BackupService::restoreNow(b.zip, b.data);
        state.PauseTiming();
        FolderSwap::waitForRemovals();
        if (!QFileInfo::exists(b.data + QStringLiteral("/entries/2026-12-10.json")))
            state.SkipWithError("the book was not restored");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RestoreOverTenYearBook)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: unzip into a folder beside the book, then two renames; the old book removed untimed.
void BM_RestoreFloorUnzip(benchmark::State &state)
{
    RestoreBench &b = restoreBench();
    const QString staging = b.root.path() + QStringLiteral("/floor-new");
    const QString old = b.root.path() + QStringLiteral("/floor-old");
    for (auto _ : state) {
        if (!runTool(QStringLiteral("/usr/bin/unzip"), {QStringLiteral("-q"), b.zip, QStringLiteral("-d"), staging}))
            state.SkipWithError("unzip failed");
        QDir().rename(b.data, old);
        QDir().rename(staging, b.data);
        state.PauseTiming();
        QDir(old).removeRecursively();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RestoreFloorUnzip)->Unit(benchmark::kMillisecond)->UseRealTime();

// The ten-year book as the daily CSV a spreadsheet would give.
QByteArray tenYearCsv()
{
    QByteArray csv = "date,time,item,price\r\n";
    const QDate last(2026, 12, 10);
    for (int day = 0; day < 3650; ++day) {
        const QByteArray date = last.addDays(-day).toString(Qt::ISODate).toLatin1();
        for (const Records::DailyItem &item : TenYearFolder::items(day))
            csv += date + ',' + item.time.toLatin1() + ',' + item.itemName.toUtf8() + ','
                + QByteArray::number(item.price) + "\r\n";
    }
    return csv;
}

// Into an empty data folder, with the backup made first, as the command line and the window do
// (argument 1); without it (0) every file is synced on its own, as every import was before.
void BM_ImportTenYearCsv(benchmark::State &state)
{
    // The import's tasks wait in an event loop.
    ensureBenchApp();
    Console::setSink([](const QString &) {});
    const QByteArray csv = tenYearCsv();
    if (state.range(0) == 1)
        CsvExchange::setBeforeImportWrite(&CsvExchange::backUpBeforeImport);
    // Each run's folder is removed outside the timing, with the next one's set-up: removing 3,650
    // files that have reached the disk takes longer than the import itself on a busy one.
    std::optional<QTemporaryDir> root;
    for (auto _ : state) {
        state.PauseTiming();
        root.emplace();
        WindowsFileStorage::setBaseDirectory(root->path() + QStringLiteral("/tallovan"));
        Preferences::setConfigDirectory(root->path() + QStringLiteral("/config"));
        WindowsFileStorage::initializeNow();
        state.ResumeTiming();
        const CsvExchange::Summary done = runToEnd(CsvExchange::importCsv(CsvExchange::Kind::Daily, csv, {}));
        state.PauseTiming();
        if (done.added != 36500 || !done.error.isEmpty())
            state.SkipWithError("the import did not add every item");
        state.ResumeTiming();
    }
    CsvExchange::setBeforeImportWrite({});
    Preferences::setConfigDirectory(QString());
    Console::setSink({});
}
BENCHMARK(BM_ImportTenYearCsv)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportTenYearCsv)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the same 3,650 documents written into an empty folder, without any sync
// (argument 0); with one sync of the file system after them (1), what making them durable
// costs on this disk at the least.
void BM_ImportFloor(benchmark::State &state)
{
    const QDate last(2026, 12, 10);
    std::vector<std::pair<QString, QByteArray>> documents;
    for (int day = 0; day < 3650; ++day) {
        const QString key = Formatting::date(last.addDays(-day), Formatting::DateKey);
        documents.emplace_back(key + QStringLiteral(".json"),
                               documentText(Records::dailyEntryDocument(key, TenYearFolder::items(day))));
    }
    std::optional<QTemporaryDir> root; // removed outside the timing, as the import's
    for (auto _ : state) {
        state.PauseTiming();
        root.emplace();
        const QString entries = root->path() + QStringLiteral("/entries/");
        QDir().mkpath(entries);
        state.ResumeTiming();
        for (const auto &[name, bytes] : documents) {
            QFile file(entries + name);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                state.SkipWithError("cannot write");
        }
        if (state.range(0) == 1) {
            const int fd = ::open(QFile::encodeName(entries).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0 || ::syncfs(fd) != 0)
                state.SkipWithError("cannot sync");
            if (fd >= 0)
                ::close(fd);
        }
    }
}
BENCHMARK(BM_ImportFloor)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportFloor)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
