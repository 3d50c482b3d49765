// Starts the built application as separate processes on one data directory.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// One run of the application with its console, offscreen.
class App {
public:
    App(const QString &dataDir, const QString &configDir, QStringList extra = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QT_QUICK_BACKEND", "software");
        m_process.setProcessEnvironment(env);
        // waitForLine searches standard output alone; output() joins standard error to it for the
        // checks and the failure messages.
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        QStringList args = extra;
        args << "--data-dir" << dataDir << "--config-dir" << configDir;
        m_process.start(QStringLiteral(TALLOVAN_BINARY), args);
        m_process.waitForStarted(10000);
    }
    // Ends a process that is still running when a test returns early. Locals are destroyed in
    // reverse order, so the process is gone before the QTemporaryDir declared ahead of it deletes
    // the files.
    ~App()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    // Waits until the console has shown a line starting with `prefix`.
    bool waitForLine(const QString &prefix, int ms = 30000)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            // The text is kept in full, so a line that arrives in pieces matches once its prefix
            // is complete, and a line printed before an earlier call still counts.
            m_out += QString::fromUtf8(m_process.readAllStandardOutput());
            for (const QString &line : m_out.split('\n'))
                if (line.startsWith(prefix))
                    return true;
            // Checked after the search, so the last output of a process that has just ended is
            // still looked at before giving up.
            if (timer.elapsed() > ms || m_process.state() == QProcess::NotRunning)
                return false;
            // No event loop runs here, so this call is what lets QProcess notice new output or the
            // end. Its 200 ms slices mean the limit can be passed by about that much.
            m_process.waitForReadyRead(200);
        }
    }
    // QProcess also answers false for a process it already knows has ended, so call this once per
    // run, and not after a waitForLine that returned false because the process was gone.
    bool finishes(int ms = 30000) { return m_process.waitForFinished(ms); }
    int exitCode() const { return m_process.exitCode(); }
    // Standard error is handed out once: it is not added to m_out, so a later call returns the
    // whole standard output but only newer errors.
    QString output()
    {
        m_out += QString::fromUtf8(m_process.readAllStandardOutput());
        return m_out + QString::fromUtf8(m_process.readAllStandardError());
    }
    // Needs a running process: processId() is 0 otherwise, and kill() with 0 addresses the
    // caller's own process group.
    void signal(int number) { ::kill(pid_t(m_process.processId()), number); }
    // Tells an exit of the program's own from a death by signal, which the exit code alone does
    // not show.
    bool endedNormally() const { return m_process.exitStatus() == QProcess::NormalExit; }
    void crash()
    {
        m_process.kill(); // SIGKILL: no chance to release the lock
        m_process.waitForFinished(10000);
    }

private:
    QProcess m_process;
    QString m_out;
};

const QString Started = QStringLiteral("Windows file storage initialized at ");

TEST(InstanceLock, ASecondStartRaisesTheFirstWindowAndAfterACrashTheNextStartTakesTheLock)
{
    QTemporaryDir data, config;
    const QString dataDir = data.path() + "/book";
    QDir().mkpath(dataDir + "/entries");
    QFile record(dataDir + "/entries/2026-12-15.json");
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write(R"({"date":"2026-12-15","items":[{"itemName":"Tea","price":40,"time":"09:05 PM"}]})");
    record.close();

    // The second start must come after this line, or either process could be the one that gets the
    // lock.
    App first(dataDir, config.path());
    ASSERT_TRUE(first.waitForLine(Started)) << first.output().toStdString();

    // The same directory by another spelling still finds the first window.
    App second(data.path() + "/./book/", config.path());
    ASSERT_TRUE(second.finishes()) << second.output().toStdString();
    EXPECT_EQ(second.exitCode(), 0) << second.output().toStdString();
    EXPECT_TRUE(second.output().contains("its window was brought to the front")) << second.output().toStdString();
    EXPECT_FALSE(second.output().contains(Started)) << "the second start must not open the store";
    // The second process's exit code and message are only its own word; this line shows that the
    // first window received the request.
    EXPECT_TRUE(first.waitForLine("Brought the window to the front for a second start"))
        << first.output().toStdString();

    // A report only reads, so it runs beside the window.
    App report(dataDir, config.path(), {"report", "daily", "2026-12-15", "-o", data.path() + "/day.pdf"});
    ASSERT_TRUE(report.finishes()) << report.output().toStdString();
    EXPECT_EQ(report.exitCode(), 0) << report.output().toStdString();
    EXPECT_TRUE(QFile::exists(data.path() + "/day.pdf"));

    first.crash();
    App third(dataDir, config.path());
    // The order of these two waits does not matter, since each searches all output so far.
    EXPECT_TRUE(third.waitForLine("Took over the lock of")) << third.output().toStdString();
    EXPECT_TRUE(third.waitForLine(Started)) << third.output().toStdString();
    // Comes after the wait for Started; checked earlier, it could pass merely because nothing had
    // been printed yet.
    EXPECT_FALSE(third.output().contains("Opening read-only")) << third.output().toStdString();
}

// A logout, a service manager or Ctrl+C ends the window as a close does: status 0, the lock
// released, and the next start finds nothing left behind.
TEST(InstanceLock, ASignalEndsTheWindowCleanlyAndReleasesTheLock)
{
    // Each signal gets new directories, so a lock left by one round cannot affect the next.
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(number);
        QTemporaryDir data, config;
        const QString dataDir = data.path() + "/book";
        App window(dataDir, config.path());
        // A signal that arrives before the program handles it would end the process by default, so
        // the window has to be up first.
        ASSERT_TRUE(window.waitForLine(Started)) << window.output().toStdString();
        window.signal(number);
        ASSERT_TRUE(window.finishes(10000)) << window.output().toStdString();
        EXPECT_TRUE(window.endedNormally()) << window.output().toStdString();
        EXPECT_EQ(window.exitCode(), 0) << window.output().toStdString();
        EXPECT_FALSE(QFile::exists(dataDir + "/.tallovan.lock"));
        App next(dataDir, config.path());
        ASSERT_TRUE(next.waitForLine(Started)) << next.output().toStdString();
        EXPECT_FALSE(next.output().contains("Took over the lock")) << next.output().toStdString();
    }
}

TEST(InstanceLock, ADirectoryThatCannotBeLockedOpensReadOnly)
{
    QTemporaryDir data, config;
    // Something that is no lock file in the lock's place: the lock cannot be taken, and no other
    // window answers.
    QDir().mkpath(data.path() + "/.tallovan.lock/x");
    // Here the temporary directory itself is the data directory. The child "x" keeps the directory
    // at the lock's path non-empty, so a plain file delete or rmdir cannot clear it.
    App app(data.path(), config.path());
    EXPECT_TRUE(app.waitForLine("Opening read-only: ")) << app.output().toStdString();
    EXPECT_TRUE(app.waitForLine(Started)) << app.output().toStdString();
}

// The built binary's CSV commands: bad arguments, a window holding the folder, then the import once
// the window is gone, and the same records exported again.
TEST(InstanceLock, ACsvImportWaitsUntilNoWindowHoldsTheDataFolder)
{
    QTemporaryDir data, config;
    const QString dataDir = data.path() + "/book";
    const QString csvPath = data.path() + "/in.csv";
    // Written just as the export prints it, with CRLF line ends and quotes only around the item
    // that holds a comma, because the last check compares the whole text.
    const QByteArray csv = "date,time,item,price\r\n2026-12-15,09:05 PM,\"Tea, hot\",40\r\n";
    QFile file(csvPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(csv);
    file.close();

    App badArguments(dataDir, config.path(), {"import", "daily"});
    ASSERT_TRUE(badArguments.finishes());
    // Status 2 marks a wrong command line, here a missing file path; the refused import below ends
    // with 1.
    EXPECT_EQ(badArguments.exitCode(), 2) << badArguments.output().toStdString();

    {
        // The inner scope limits this window's life: ~App kills it at the closing brace, so it
        // gets no chance to release its lock before the import below.
        App window(dataDir, config.path());
        ASSERT_TRUE(window.waitForLine(Started)) << window.output().toStdString();
        App refused(dataDir, config.path(), {"import", "daily", csvPath});
        ASSERT_TRUE(refused.finishes());
        EXPECT_EQ(refused.exitCode(), 1) << refused.output().toStdString();
        EXPECT_TRUE(refused.output().contains("tallovan: cannot import: a Tallovan window (process "))
            << refused.output().toStdString();
        EXPECT_FALSE(QFile::exists(dataDir + "/entries/2026-12-15.json"));
    }

    // The import keeps the records as they were in a backup before it writes.
    const auto backups
        = [&] { return QDir(data.path() + "/tallovan-backups").entryList({"tallovan-*.zip"}, QDir::Files).size(); };
    // Only the difference counts, so backups made by the earlier runs do no harm. A folder that
    // does not exist yet lists as 0.
    const auto backupsBefore = backups();
    App imported(dataDir, config.path(), {"import", "daily", csvPath});
    ASSERT_TRUE(imported.finishes());
    EXPECT_EQ(imported.exitCode(), 0) << imported.output().toStdString();
    // output() includes standard error, so this equality also requires that the import printed
    // nothing there. The one item is the single row under the CSV header.
    EXPECT_EQ(imported.output().trimmed(), "Added 1 item, skipped 0 duplicates");
    EXPECT_EQ(backups(), backupsBefore + 1);
    App exported(dataDir, config.path(), {"export", "daily"});
    ASSERT_TRUE(exported.finishes());
    EXPECT_EQ(exported.exitCode(), 0);
    EXPECT_EQ(exported.output(), QString::fromUtf8(csv));
}

TEST(InstanceLock, ARemindersOnlyRunTakesNoLockAndEndsWhenTheWindowOpens)
{
    QTemporaryDir data, config;
    const QString dataDir = data.path() + "/book";
    QDir().mkpath(dataDir + "/entries");
    App reminders(dataDir, config.path(), {"--reminders-only"});
    // Makes sure the reminders run is already active when the window opens; started later, it
    // would take the path of `late` below.
    ASSERT_TRUE(reminders.waitForLine("Reminders only: the ")) << reminders.output().toStdString();

    App window(dataDir, config.path());
    ASSERT_TRUE(window.waitForLine(Started)) << window.output().toStdString();
    EXPECT_FALSE(window.output().contains("Opening read-only")) << window.output().toStdString();
    // The test sends this process nothing; opening the window is what makes it end.
    ASSERT_TRUE(reminders.finishes()) << reminders.output().toStdString();
    EXPECT_EQ(reminders.exitCode(), 0);
    EXPECT_TRUE(reminders.output().contains("Reminders only: asked to end (a window opened, or they were removed)"))
        << reminders.output().toStdString();

    // Beside the open window a new run ends at once: the window shows the reminders.
    App late(dataDir, config.path(), {"--reminders-only"});
    ASSERT_TRUE(late.finishes()) << late.output().toStdString();
    EXPECT_EQ(late.exitCode(), 0);
    EXPECT_TRUE(late.output().contains("Reminders only: a Tallovan window is open on this data folder"))
        << late.output().toStdString();
}

} // namespace
