// kill -9 while changes are being queued: every change the driver was told is on disk comes back
// whole after the restart, in order, and nothing else is broken.
#include "services/write_queue.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

#include <gtest/gtest.h>

TEST(QueueKill, EveryChangeQueuedBeforeAKillComesBackWhole)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("queue"));
    qint64 told = 0;
    for (int round = 0; round < 10; ++round) {
        QProcess driver;
        driver.start(QCoreApplication::applicationDirPath() + QStringLiteral("/fault_queue_burst"), {folder});
        ASSERT_TRUE(driver.waitForStarted());
        QByteArray seen;
        while (seen.count("queued") < 3 && driver.waitForReadyRead(5000))
            seen += driver.readAllStandardOutput();
        QThread::usleep(unsigned(700 * (round % 5)));
        ::kill(pid_t(driver.processId()), SIGKILL);
        driver.waitForFinished();
        ASSERT_EQ(driver.exitStatus(), QProcess::CrashExit);
        seen += driver.readAllStandardOutput();
        static const QRegularExpression line(QStringLiteral("queued (\\d+)"));
        for (auto it = line.globalMatch(QString::fromLatin1(seen)); it.hasNext();)
            told = std::max(told, it.next().captured(1).toLongLong());
    }
    const WriteQueue queue(folder);
    EXPECT_TRUE(queue.unreadable().isEmpty()) << queue.unreadable().join(QLatin1Char(',')).toStdString();
    ASSERT_GE(qint64(queue.size()), told);
    qint64 expected = 1;
    for (const WriteQueue::Change &change : queue.pending()) {
        // One after another from the first: none lost before the last one told, none torn.
        EXPECT_EQ(change.seq, expected);
        EXPECT_EQ(change.fields, Json({{"n", expected}}));
        EXPECT_EQ(change.id, QStringLiteral("d%1").arg(expected % 7));
        ++expected;
    }
}
