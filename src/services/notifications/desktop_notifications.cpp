/*
 * Shows reminders on the desktop through the notification service of the D-Bus session bus.
 * schedule() keeps the text and time in memory with a timer, arm() restarts that timer until the
 * time has come, and show() sends the text and keeps the number the service returns, which a later
 * show() or cancel() of the same id uses. Pending reminders therefore exist only while this
 * process runs its event loop. initialize() has to come before the first showing, since it sets
 * the icon. forThisMachine() chooses this facility when the service answers.
 */
#include "services/notifications/desktop_notifications.h"

#include "core/clock.h"
#include "core/console.h"
#include "core/file_writing.h"
#include "core/storage_error.h"

#include <QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <stdexcept>

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
const QString AppName = QStringLiteral("Tallovan");
const QString DesktopEntry = QStringLiteral("tallovan");
const QString ThemeIcon = QStringLiteral("tallovan");
const QString LauncherIcon = QStringLiteral("@mipmap/ic_launcher");
const QString EmbeddedIcon = QStringLiteral(":/assets/icon.svg");

constexpr int AnswerTimeoutMs = 2000;
// The longest a timer runs before the remaining time is measured again.
constexpr qint64 RecheckMs = 60 * 1000LL;

QDBusMessage call(const QString &method)
{
    return QDBusMessage::createMethodCall(Service, Path, Interface, method);
}

// Writes the embedded icon into `dir` (once: an identical file is left alone); returns its path.
QString writeIcon(const QString &dir)
{
    QFile source(EmbeddedIcon);
    if (!source.open(QIODevice::ReadOnly))
        throw std::runtime_error("the application icon is missing from the resources");
    const QByteArray bytes = source.readAll();
    QString path = QDir(dir).filePath(QStringLiteral("tallovan.svg")); // not const: returned by move
    QFile existing(path);
    // Comparing contents rather than mere existence lets a changed icon replace the file written
    // earlier.
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes)
        return path;
    // The file may still be open from the comparison and is about to be rewritten.
    existing.close();
    if (!QDir().mkpath(dir))
        throw std::runtime_error(QStringLiteral("cannot create the icon directory %1").arg(dir).toStdString());
    writeWholeFile(path, bytes); // a StorageError is a std::runtime_error
    return path;
}

QString &defaultIconDirectory()
{
    static QString dir;
    return dir;
}

} // namespace

void DesktopNotifications::setDefaultIconDirectory(const QString &dir)
{
    // Read in the constructor only, so a change does not reach facilities that already exist.
    defaultIconDirectory() = dir;
}

DesktopNotifications::DesktopNotifications(QDBusConnection bus, QString iconDirectory)
    : m_bus(std::move(bus))
    , m_iconDirectory(std::move(iconDirectory))
{
    // The first directory that is not empty wins: the argument, then the default, then the user's
    // cache location.
    if (m_iconDirectory.isEmpty())
        m_iconDirectory = defaultIconDirectory();
    if (m_iconDirectory.isEmpty())
        m_iconDirectory = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

DesktopNotifications::~DesktopNotifications() = default;

QCoro::Task<bool> DesktopNotifications::serviceAnswers(QDBusConnection bus)
{
    if (!bus.isConnected())
        co_return false;
    const QDBusPendingCall pending = bus.asyncCall(call(QStringLiteral("GetServerInformation")), AnswerTimeoutMs);
    const QDBusMessage reply = co_await pending;
    // An error reply, which includes the timeout, means that no service can be used.
    co_return reply.type() == QDBusMessage::ReplyMessage;
}

QCoro::Task<void> DesktopNotifications::initialize(NotificationSettings settings)
{
    // The launcher icon is an Android resource name, so it is replaced by the theme icon's name.
    // Any other icon makes the embedded one go out as a file; if that raises,
    // NotificationService::initialize() tries again with the launcher icon, which needs no file.
    m_appIcon = settings.icon == LauncherIcon ? ThemeIcon : QUrl::fromLocalFile(writeIcon(m_iconDirectory)).toString();
    co_return;
}

QCoro::Task<void> DesktopNotifications::schedule(int id, QString title, QString body, NotificationChannel, QDateTime at)
{
    if (!at.isValid())
        throw std::invalid_argument("a notification needs a valid time");
    // Scheduling an id again reuses its entry and timer, so the new text and time replace the old
    // ones.
    Scheduled &s = m_scheduled[id];
    s.title = std::move(title);
    s.body = std::move(body);
    s.at = std::move(at);
    if (!s.timer) {
        s.timer = std::make_unique<QTimer>();
        s.timer->setSingleShot(true);
        s.timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(s.timer.get(), &QTimer::timeout, &m_context, [this, id] { arm(id); });
    }
    // For a time not in the future arm() shows the reminder at once and removes its entry, so `s`
    // must not be used after this call.
    arm(id);
    co_return;
}

void DesktopNotifications::arm(int id)
{
    auto it = m_scheduled.find(id);
    if (it == m_scheduled.end())
        return;
    // Measured afresh at each timeout, so a changed clock is noticed within about a minute. A
    // reminder 90 s away waits 60 s, then 30 s. The cap also keeps the value within an int.
    const qint64 remaining = Clock::instance().now().msecsTo(it->second.at);
    if (remaining > 0) {
        it->second.timer->start(int(std::min(remaining, RecheckMs)));
        return;
    }
    show(id);
}

void DesktopNotifications::show(int id)
{
    // Taking the entry out of the map makes each schedule show once; the node keeps the strings
    // alive until the message is built.
    auto node = m_scheduled.extract(id);
    if (node.empty())
        return;
    Scheduled &s = node.mapped();
    // Called from this timer's own timeout: let it finish emitting before it goes.
    s.timer.release()->deleteLater();
    const auto shown = m_shown.find(id);
    // 0 asks for a new notification; an earlier number makes the service replace the one it showed
    // for this id.
    const uint replaces = shown == m_shown.end() ? 0u : shown->second;
    QDBusMessage notify = call(QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), DesktopEntry}};
    // The order and types have to match the service's method: the number must stay unsigned, and
    // -1 leaves the display time to the service.
    notify << AppName << replaces << m_appIcon << s.title << s.body << QStringList() << hints << int(-1);

    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(notify), &m_context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &m_context, [this, id, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError()) {
            // Nobody awaits a reminder that falls due, so the console is the only place to tell.
            Console::line(QStringLiteral("Error showing notification %1: %2").arg(id).arg(reply.error().message()));
            return;
        }
        m_shown[id] = reply.value();
    });
}

QCoro::Task<void> DesktopNotifications::cancel(int id)
{
    // Destroys the timer with its entry, so it can no longer fire for this id.
    m_scheduled.erase(id);
    if (auto it = m_shown.find(id); it != m_shown.end()) {
        // Best effort: the user may have closed it already, and the service reports no error then.
        m_bus.call(call(QStringLiteral("CloseNotification")) << it->second, QDBus::NoBlock);
        m_shown.erase(it);
    }
    co_return;
}

QCoro::Task<std::optional<bool>> DesktopNotifications::notificationsEnabled()
{
    co_return co_await serviceAnswers(m_bus);
}

QCoro::Task<std::unique_ptr<NotificationFacility>> NotificationFacility::forThisMachine()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    const bool answers = co_await DesktopNotifications::serviceAnswers(bus);
    if (answers)
        co_return std::make_unique<DesktopNotifications>(bus);
    // Callers get an object in either case and need no null check.
    co_return std::make_unique<NoNotificationFacility>();
}
