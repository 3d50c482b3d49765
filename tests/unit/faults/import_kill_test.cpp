// An import killed with SIGKILL at random moments: the next start, without anyone's hand, leaves
// either the book before the import or the whole import, and tells which only when it was cut short.
#include "test_support.h"

#include "core/file_writing.h"
#include "core/formatting.h"
#include "core/json.h"
#include "core/records.h"
#include "services/folder_swap.h"
#include "services/instance_lock.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>
#include <map>

namespace {

// The records under `dir` by relative path: what a book is, without the lock, the import's marker
// and the temporary files a kill leaves to the next start.
std::map<QString, QByteArray> book(const QString &dir)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString name = info.fileName();
        // The marker's own temporary file too (".tallovan.import.tallovan-save-XXXXXX").
        if (name == InstanceLock::lockFileName() || name == FolderSwap::importMarkerName()
            || name.contains(FileWriting::temporaryMarker()))
            continue;
        QFile file(info.filePath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << info.filePath().toStdString();
        files[QDir(dir).relativeFilePath(info.filePath())] = file.readAll();
    }
    return files;
}

// The folder a run starts from: 30 dates of the book before the import, 10 of them also in the file.
void writeBookBefore(const QString &dir)
{
    WindowsFileStorage::setBaseDirectory(dir);
    WindowsFileStorage::initializeNow();
    for (int day = 0; day < 30; ++day) {
        const QString key = Formatting::date(QDate(2026, 1, 1).addDays(day * 3), Formatting::DateKey);
        WindowsFileStorage::saveNow(
            key,
            Records::dailyEntryDocument(key,
                                        {{QStringLiteral("Held %1").arg(day), 70 + day, QStringLiteral("08:00 AM")}}),
            Records::EntryType);
    }
    WindowsFileStorage::setBaseDirectory(QString());
}

// 400 dates of 3 items each, from the book's first date on.
QByteArray importedCsv()
{
    QByteArray csv = "date,time,item,price\r\n";
    for (int day = 0; day < 400; ++day) {
        const QByteArray date = QDate(2026, 1, 1).addDays(day).toString(Qt::ISODate).toLatin1();
        for (int i = 0; i < 3; ++i)
            csv += date + ",0" + QByteArray::number(i + 1) + ":15 PM,Bought " + QByteArray::number(i) + ','
                + QByteArray::number(10 * day + i + 1) + "\r\n";
    }
    return csv;
}

struct ImportRun {
    QString data;
    QString config;
    QByteArray said;
    bool ended = false; // the driver ended on its own
};

// Runs the driver on `data`; kills it after `killAfterMs` (never when negative).
ImportRun runImport(const QString &root, const QString &csv, int killAfterMs)
{
    ImportRun run{root + QStringLiteral("/tallovan"), root + QStringLiteral("/config"), {}, false};
    QProcess driver;
    driver.start(QCoreApplication::applicationDirPath() + QStringLiteral("/fault_import_run"),
                 {csv, run.data, run.config});
    EXPECT_TRUE(driver.waitForStarted());
    if (killAfterMs >= 0 && !driver.waitForFinished(killAfterMs))
        ::kill(pid_t(driver.processId()), SIGKILL);
    if (driver.state() != QProcess::NotRunning) {
        EXPECT_TRUE(driver.waitForFinished(60000));
    }
    run.said = driver.readAllStandardOutput();
    run.ended = driver.exitStatus() == QProcess::NormalExit;
    if (run.ended) {
        EXPECT_EQ(driver.exitCode(), 0) << run.said.toStdString();
    }
    return run;
}

// The next start on the folder: it takes the lock as a window does. Its notices.
QStringList startOn(const QString &data)
{
    FolderSwap::takeStartNotices();
    InstanceLock lock;
    EXPECT_EQ(lock.acquire(data), InstanceLock::Outcome::Owner) << lock.readOnlyReason().toStdString();
    return FolderSwap::takeStartNotices();
}

} // namespace

TEST(ImportKill, KilledAtRandomLeavesTheBookBeforeOrTheWholeImport)
{
    ConsoleCapture quiet;
    QTemporaryDir work;
    const QString csv = work.filePath(QStringLiteral("daily.csv"));
    writeFile(csv, importedCsv());

    // A whole run gives the complete import, and how long a run takes.
    const QString wholeRoot = work.filePath(QStringLiteral("whole"));
    writeBookBefore(wholeRoot + QStringLiteral("/tallovan"));
    const auto before = book(wholeRoot + QStringLiteral("/tallovan"));
    QElapsedTimer clock;
    clock.start();
    const ImportRun whole = runImport(wholeRoot, csv, -1);
    const int wholeMs = int(clock.elapsed());
    ASSERT_TRUE(whole.ended);
    const auto complete = book(whole.data);
    ASSERT_EQ(complete.size(), 400u);
    EXPECT_FALSE(QFileInfo::exists(whole.data + '/' + FolderSwap::importMarkerName()));

    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE("seed " + std::to_string(seed) + ", a whole run " + std::to_string(wholeMs) + " ms");
    QRandomGenerator random(seed);
    int undone = 0, finished = 0;
    constexpr int Rounds = 8;
    for (int round = 0; round < Rounds; ++round) {
        // One random moment in each eighth of a whole run (start-up included).
        const int at = int((round + random.generateDouble()) * wholeMs / Rounds);
        SCOPED_TRACE("killed after " + std::to_string(at) + " ms");
        const QString root = work.filePath(QStringLiteral("round%1").arg(round));
        writeBookBefore(root + QStringLiteral("/tallovan"));
        const ImportRun cut = runImport(root, csv, at);
        const bool marked = QFileInfo::exists(cut.data + QLatin1Char('/') + FolderSwap::importMarkerName());
        const QStringList notices = startOn(cut.data);
        const auto left = book(cut.data);
        EXPECT_TRUE(left == before || left == complete) << cut.said.toStdString();
        EXPECT_FALSE(QFileInfo::exists(cut.data + QLatin1Char('/') + FolderSwap::importMarkerName()));
        // One bar, only for an import the kill cut short, and saying truly how it ended.
        ASSERT_EQ(notices.size(), marked ? 1 : 0) << notices.join('\n').toStdString();
        if (!marked)
            continue;
        if (left == complete) {
            ++finished;
            EXPECT_TRUE(notices[0].contains(QStringLiteral("it has been finished now"))) << notices[0].toStdString();
        } else {
            ++undone;
            EXPECT_TRUE(notices[0].contains(QStringLiteral("nothing of it was kept"))) << notices[0].toStdString();
        }
        EXPECT_TRUE(startOn(cut.data).isEmpty()) << "told once";
    }
    RecordProperty("undone", undone);
    RecordProperty("finished", finished);
}
