/*
 * Turns a termination signal into an ordinary end of the event loop. The handler only writes the
 * signal number into a socket pair; a notifier on the loop reads it and calls requestEnd(), which
 * flushes the participants and then polls until none is busy or the grace is over. Participants,
 * grace and the ending flag sit in one registry without a lock, so all but the handler belongs on
 * the event loop's thread.
 */
#include "services/orderly_exit.h"

#include "core/console.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace OrderlyExit {

// Outside the unnamed namespace because Participant befriends OrderlyExit::Registry; inside it
// this would be another type, without access to m_flush and m_busy.
struct Registry {
    std::vector<Participant *> participants;
    std::chrono::milliseconds grace = 1500ms;
    bool ending = false;

    bool anyBusy() const
    {
        return std::any_of(participants.begin(), participants.end(),
                           [](const Participant *p) { return p->m_busy && p->m_busy(); });
    }
    void flushAll() const
    {
        // A copy: a flush may end a screen, which leaves the list.
        const std::vector<Participant *> now = participants;
        // An earlier flush may have destroyed `p`, so its address is looked up in the live list
        // before it is used.
        for (Participant *p : now)
            if (std::find(participants.begin(), participants.end(), p) != participants.end() && p->m_flush)
                p->m_flush();
    }
};

namespace {

Registry &registry()
{
    static Registry r;
    return r;
}

int signalPipe[2] = {-1, -1};

void onSignal(int number)
{
    // Only what is safe in a handler: the event loop hears of it through the pipe.
    const char byte = char(number);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

Participant::Participant(std::function<void()> flush, std::function<bool()> busy)
    : m_flush(std::move(flush))
    , m_busy(std::move(busy))
{
    registry().participants.push_back(this);
}

Participant::~Participant()
{
    auto &list = registry().participants;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void requestEnd()
{
    Registry &r = registry();
    if (r.ending)
        return;
    // Set before the flushes, so that a request made from inside one returns at once.
    r.ending = true;
    r.flushAll();
    // The saves just started and those already running end on the event loop; the run ends once
    // none is left, or at the deadline.
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    auto *poll = new QTimer(qApp);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, started] {
        const Registry &now = registry();
        const bool late = started->elapsed() >= now.grace.count();
        if (now.anyBusy() && !late)
            return;
        if (late)
            Console::line(QStringLiteral("Ending with a save still running"));
        poll->stop();
        poll->deleteLater();
        registry().ending = false;
        QCoreApplication::exit(0);
    });
    poll->start();
}

void install(std::chrono::milliseconds grace)
{
    registry().grace = grace;
    if (signalPipe[0] >= 0)
        return; // installed already
    // Non-blocking on both ends: the handler does not wait on a full buffer, and the read loop
    // below stops once nothing is left. On failure no handler is installed, so the signals keep
    // the action they had.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) {
        signalPipe[0] = signalPipe[1] = -1;
        Console::line(QStringLiteral("Signals end the run at once: no pipe for them"));
        return;
    }
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte = 0;
        while (::read(signalPipe[0], &byte, 1) == 1)
            Console::line(QStringLiteral("Ending on signal %1").arg(int(byte)));
        requestEnd();
    });
    // Installed last, since a signal handled earlier would find no descriptor to write to.
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(number, &action, nullptr);
}

} // namespace OrderlyExit
