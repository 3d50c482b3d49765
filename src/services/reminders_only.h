#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

class QLocalServer;

// `tallovan --reminders-only`: the morning reminder and the evening summary (with today's total,
// read when it is shown) at their times, without a window. It only reads the book and takes no
// lock of the data directory. It does not run beside a window on the same directory, which shows
// the reminders itself: it ends at once when one is open, and a window that opens tells it to end
// through a local socket of its own (askToEnd). A second reminders-only run on a directory ends
// at once too.
class RemindersOnly : public QObject {
    Q_OBJECT
public:
    explicit RemindersOnly(QString dataDir, QObject *parent = nullptr);
    ~RemindersOnly() override;

    // Claims the directory's reminders and arms the next one. False (and nothing armed) when a
    // window or another reminders-only run has the directory.
    QCoro::Task<bool> start();
    bool running() const { return m_running; }
    // The moment of the reminder armed next; invalid before start().
    QDateTime nextAt() const { return m_nextAt; }

    // The longest a wait runs before the clock is read again, so that a suspend or a clock change
    // does not make a reminder late by hours (tests shorten it).
    void setRecheckMs(int ms) { m_recheckMs = ms; }

    // The local socket a reminders-only run listens on for a directory.
    static QString serverName(const QString &dataDir);
    // A window's start: asks a reminders-only run on the directory to end. Does not wait; nothing
    // happens when none runs.
    static void askToEnd(const QString &dataDir);
    // The line that asks a run to end.
    static QByteArray endRequest() { return QByteArrayLiteral("end-reminders\n"); }

signals:
    // A window asked this run to end; it has stopped.
    void endRequested();
    // The clock was read while waiting for the next reminder, nothing being due yet.
    void clockRead();

private:
    void armNext();
    void wait();
    QCoro::Task<void> showDue(bool evening);
    void listen();

    QString m_dataDir;
    QLocalServer *m_server = nullptr;
    QTimer m_timer;
    QDateTime m_nextAt;
    bool m_nextIsEvening = false;
    bool m_running = false;
    int m_recheckMs = 60 * 1000;
};
