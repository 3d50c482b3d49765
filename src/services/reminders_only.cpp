/*
 * Runs the reminders as a loop on one timer: armNext() picks the earlier of the two times, wait()
 * sleeps towards it in short steps, and showDue() shows it and arms the next. Before that, start()
 * probes two local sockets and gives up if either answers, then listens on its own. An end request
 * on that socket clears m_running, which wait() and showDue() check before they go on.
 */
#include "services/reminders_only.h"

#include "core/clock.h"
#include "core/console.h"
#include "core/error_text.h"
#include "services/instance_lock.h"
#include "services/notification_service.h"

#include <QCoroLocalSocket>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include <algorithm>
#include <chrono>

namespace {

// Whether something listens on `name`: a window, or another reminders-only run.
QCoro::Task<bool> answers(QString name)
{
    // Leaving the coroutine destroys the socket, so a probe connects and drops without sending a
    // line, which listen() takes as no request.
    QLocalSocket socket;
    // A missing or dead socket fails at once; only a busy listener makes the connect wait.
    socket.connectToServer(name);
    if (socket.state() == QLocalSocket::ConnectingState)
        co_return co_await qCoro(socket).waitForConnected(std::chrono::milliseconds(1000));
    co_return socket.state() == QLocalSocket::ConnectedState;
}

} // namespace

RemindersOnly::RemindersOnly(QString dataDir, QObject *parent)
    : QObject(parent)
    , m_dataDir(std::move(dataDir))
{
    // Single-shot, because wait() works out a new interval each time and nothing may fire while
    // showDue() runs.
    m_timer.setSingleShot(true);
    // Qt's default coarse timer may be off by 5 percent, about 3 seconds on a 60 second wait.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &RemindersOnly::wait);
}

RemindersOnly::~RemindersOnly()
{
    if (m_server)
        m_server->close();
}

QString RemindersOnly::serverName(const QString &dataDir)
{
    return InstanceLock::serverName(dataDir) + QStringLiteral("-reminders");
}

void RemindersOnly::askToEnd(const QString &dataDir)
{
    // On the heap because it must outlive this call; the handlers below delete it once the event
    // loop has run the exchange.
    auto *socket = new QLocalSocket();
    QObject::connect(socket, &QLocalSocket::connected, socket, [socket] {
        socket->write(RemindersOnly::endRequest());
        socket->flush();
        // Closes only after pending bytes are written, so the request is not cut off.
        socket->disconnectFromServer();
    });
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QLocalSocket::errorOccurred, socket, [socket] {
        // No reminders-only run (the usual case), or it went meanwhile.
        if (socket->state() == QLocalSocket::UnconnectedState)
            socket->deleteLater();
    });
    socket->connectToServer(serverName(dataDir));
}

QCoro::Task<bool> RemindersOnly::start()
{
    // The object may be destroyed during any await below, so self is checked before members are
    // touched again; both names are worked out beforehand for the same reason.
    QPointer<RemindersOnly> self(this);
    const QString windowName = InstanceLock::serverName(m_dataDir);
    const QString ownName = serverName(m_dataDir);
    const bool windowAnswers = co_await answers(windowName);
    if (windowAnswers) {
        Console::line(QStringLiteral("Reminders only: a Tallovan window is open on this data folder and shows them"));
        co_return false;
    }
    const bool ownAnswers = co_await answers(ownName);
    if (ownAnswers) {
        Console::line(QStringLiteral("Reminders only: they are already running for this data folder"));
        co_return false;
    }
    if (!self)
        co_return false;
    // Listening comes before the wait for the notification service, so another run started
    // meanwhile finds the name taken.
    listen();
    try {
        co_await NotificationService::initialize();
    } catch (const std::exception &e) {
        // Without notifications there is nothing to show, but a later run may find a service.
        Console::line(QStringLiteral("Notification service unavailable: ") + errorText(e));
    }
    if (!self)
        co_return false;
    // Must be set before armNext(), since wait() returns at once while it is false.
    m_running = true;
    armNext();
    co_return true;
}

void RemindersOnly::listen()
{
    m_server = new QLocalServer(this);
    // Nobody answered on the name just now: a socket file there was left by a run that crashed.
    if (!InstanceLock::listenReplacingStale(m_server, serverName(m_dataDir)))
        Console::line(QStringLiteral("Reminders only: a window cannot reach this run: ") + m_server->errorString());
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // A request may arrive in pieces; nothing is read until the whole line is there.
                if (!socket->canReadLine())
                    return;
                if (socket->readLine() != RemindersOnly::endRequest() || !m_running)
                    return;
                // Cleared before the signal, so a showDue() still awaiting finds it false and does
                // not arm another reminder.
                m_running = false;
                m_timer.stop();
                Console::line(QStringLiteral("Reminders only: asked to end (a window opened, or they were removed)"));
                emit endRequested();
            });
        }
    });
}

void RemindersOnly::armNext()
{
    const QDateTime morning = NotificationService::nextMorningTime();
    const QDateTime evening = NotificationService::nextEveningTime();
    // With the morning due tomorrow at 08:00 and the evening today at 20:00, the evening is armed;
    // on a tie the morning goes first.
    m_nextIsEvening = evening < morning;
    m_nextAt = m_nextIsEvening ? evening : morning;
    Console::line(QStringLiteral("Reminders only: the %1 at %2")
                      .arg(m_nextIsEvening ? QStringLiteral("evening summary") : QStringLiteral("morning reminder"),
                           m_nextAt.toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    wait();
}

void RemindersOnly::wait()
{
    if (!m_running)
        return;
    const qint64 remaining = Clock::instance().now().msecsTo(m_nextAt);
    if (remaining > 0) {
        // With 150000 ms left and a 60000 ms recheck, the waits are 60000, 60000 and 30000. The
        // smaller value is taken before the cast, so a long remainder cannot overflow int.
        m_timer.start(int(std::min<qint64>(remaining, m_recheckMs)));
        emit clockRead();
        return;
    }
    // Not awaited: showDue() runs on by itself, catches its own errors and restarts the cycle
    // through armNext().
    showDue(m_nextIsEvening);
}

QCoro::Task<void> RemindersOnly::showDue(bool evening)
{
    QPointer<RemindersOnly> self(this);
    try {
        // A run started at login may have come before the desktop's notification service: when
        // none answered, look for one again.
        const bool enabled = co_await NotificationService::areNotificationsEnabled();
        if (!enabled) {
            NotificationService::setFacility(nullptr);
            co_await NotificationService::initialize();
        }
        if (evening)
            co_await NotificationService::showEveningSummaryNow();
        else
            co_await NotificationService::showMorningReminderNow();
    } catch (const std::exception &e) {
        // A reminder that fails is logged and not tried again; the loop moves on to the next one.
        Console::line(QStringLiteral("Error showing a reminder: ") + errorText(e));
    }
    if (self && self->m_running)
        self->armNext();
}
