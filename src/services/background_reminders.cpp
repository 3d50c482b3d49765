#include "services/background_reminders.h"

#include "core/console.h"
#include "core/error_text.h"
#include "core/file_writing.h"
#include "services/notification_service.h"

#include <QCoroProcess>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace {

struct Defaults {
    std::optional<QProcessEnvironment> env;
    BackgroundReminders::SystemctlRunner runner;
};

Defaults &defaults()
{
    static Defaults d;
    return d;
}

// A few minutes before a reminder, so that a run ended by the window is back in time.
QString calendarBefore(int hour)
{
    return QStringLiteral("*-*-* %1:25:00").arg(hour, 2, 10, QLatin1Char('0'));
}

// The binary's path as a unit's condition takes it: specifiers expanded, nothing unquoted.
QString systemdPath(QString path)
{
    return path.replace(QLatin1Char('%'), QStringLiteral("%%"));
}

// The units and the entry outlive the program when its package is removed (they are the user's
// files): each names the binary as its condition, so that they then do nothing.
QByteArray serviceUnit(const QStringList &command)
{
    return QStringLiteral("# Written by Tallovan when its reminders were turned on while it is closed.\n"
                          "# Remove with: tallovan --uninstall-reminders (or delete this file and\n"
                          "# tallovan-reminders.timer).\n"
                          "[Unit]\n"
                          "Description=Tallovan reminders while its window is closed\n"
                          "ConditionPathExists=%2\n"
                          "\n"
                          "[Service]\n"
                          "Type=simple\n"
                          "ExecStart=%1\n")
        .arg(BackgroundReminders::systemdCommandLine(command), systemdPath(command.first()))
        .toUtf8();
}

QByteArray timerUnit(const QString &binary)
{
    return QStringLiteral("# Written by Tallovan when its reminders were turned on while it is closed.\n"
                          "[Unit]\n"
                          "Description=Start Tallovan's reminders at login and before each reminder\n"
                          "ConditionPathExists=%3\n"
                          "\n"
                          "[Timer]\n"
                          "OnStartupSec=1min\n"
                          "OnCalendar=%1\n"
                          "OnCalendar=%2\n"
                          "\n"
                          "[Install]\n"
                          "WantedBy=timers.target\n")
        .arg(calendarBefore(NotificationService::MorningHour), calendarBefore(NotificationService::EveningHour),
             systemdPath(binary))
        .toUtf8();
}

// A key file's string value: backslash and control characters escaped.
QString keyFileString(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}

QByteArray autostartEntry(const QStringList &command)
{
    // TryExec: a session skips the entry once the binary is gone.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Tallovan reminders\n"
                          "Comment=The morning reminder and the evening summary while Tallovan is closed\n"
                          "TryExec=%2\n"
                          "Exec=%1\n"
                          "Icon=tallovan\n"
                          "Terminal=false\n"
                          "NoDisplay=true\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(BackgroundReminders::desktopCommandLine(command), keyFileString(command.first()))
        .toUtf8();
}

void removeFile(const QString &path)
{
    // A dangling link (the enabled timer's, once the timer is gone) counts as present.
    if (!QFileInfo(path).isSymLink() && !QFileInfo::exists(path))
        return;
    if (!QFile::remove(path))
        throw std::runtime_error(QStringLiteral("cannot remove %1").arg(QDir::toNativeSeparators(path)).toStdString());
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    const QString dir = QFileInfo(path).path();
    if (!QDir().mkpath(dir))
        throw std::runtime_error(
            QStringLiteral("cannot create the folder %1").arg(QDir::toNativeSeparators(dir)).toStdString());
    writeWholeFile(path, bytes);
}

// Escapes `text` for a double-quoted word: a backslash before each of `special`, C escapes for
// control characters.
QString escapedWord(const QString &text, QStringView special)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (special.contains(c))
            out += QLatin1Char('\\') + c;
        else
            out += c;
    }
    out += QLatin1Char('"');
    return out;
}

// `systemctl --user` and `words`, named before the await (coroutine rules, docs/dev/architecture.md).
QStringList userCommand(QStringList words)
{
    words.prepend(QStringLiteral("--user"));
    return words;
}

} // namespace

BackgroundReminders::BackgroundReminders()
    : BackgroundReminders(defaults().env.value_or(QProcessEnvironment::systemEnvironment()),
                          defaults().runner ? defaults().runner : realSystemctl())
{ }

BackgroundReminders::BackgroundReminders(const QProcessEnvironment &env, SystemctlRunner runner)
    : m_env(env)
    , m_runner(std::move(runner))
{ }

void BackgroundReminders::setDefaults(std::optional<QProcessEnvironment> env, SystemctlRunner runner)
{
    defaults() = {std::move(env), std::move(runner)};
}

BackgroundReminders::SystemctlRunner BackgroundReminders::realSystemctl()
{
    return [](QStringList args) -> QCoro::Task<int> {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardOutputFile(QProcess::nullDevice());
        const bool started = co_await qCoro(process).start(QStringLiteral("systemctl"), args);
        if (!started)
            co_return -1;
        const bool finished = co_await qCoro(process).waitForFinished(std::chrono::seconds(30));
        if (!finished || process.exitStatus() != QProcess::NormalExit)
            co_return -1;
        co_return process.exitCode();
    };
}

QString BackgroundReminders::configHome() const
{
    QString home = m_env.value(QStringLiteral("XDG_CONFIG_HOME"));
    // A relative value is invalid and must be ignored.
    if (home.isEmpty() || QDir::isRelativePath(home))
        home = m_env.value(QStringLiteral("HOME"), QDir::homePath()) + QStringLiteral("/.config");
    return QDir::cleanPath(home);
}

QString BackgroundReminders::servicePath() const
{
    return configHome() + QStringLiteral("/systemd/user/") + serviceName();
}

QString BackgroundReminders::timerPath() const
{
    return configHome() + QStringLiteral("/systemd/user/") + timerName();
}

QString BackgroundReminders::timerLinkPath() const
{
    return configHome() + QStringLiteral("/systemd/user/timers.target.wants/") + timerName();
}

QString BackgroundReminders::autostartPath() const
{
    return configHome() + QStringLiteral("/autostart/tallovan-reminders.desktop");
}

bool BackgroundReminders::installed() const
{
    return QFileInfo::exists(timerPath()) || QFileInfo::exists(autostartPath());
}

QStringList BackgroundReminders::arguments(const Target &target)
{
    return {target.binary,  QStringLiteral("--reminders-only"), QStringLiteral("--data-dir"),
            target.dataDir, QStringLiteral("--config-dir"),     target.configDir};
}

QString BackgroundReminders::systemdCommandLine(const QStringList &words)
{
    QStringList quoted;
    for (qsizetype i = 0; i < words.size(); ++i) {
        QString w = escapedWord(words[i], u"\"\\");
        // Specifiers are expanded inside quotes too; environment variables only in the arguments
        // (systemd 252 takes "$$" in the program's path literally).
        w.replace(QLatin1Char('%'), QStringLiteral("%%"));
        if (i > 0)
            w.replace(QLatin1Char('$'), QStringLiteral("$$"));
        quoted << w;
    }
    return quoted.join(QLatin1Char(' '));
}

QString BackgroundReminders::desktopCommandLine(const QStringList &words)
{
    QStringList quoted;
    for (const QString &word : words) {
        QString w;
        for (const QChar c : word) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                w += QLatin1Char('\\');
            w += c;
        }
        quoted << QLatin1Char('"') + w + QLatin1Char('"');
    }
    // Field codes, then the key file's string escapes, which a reader undoes before the quoting.
    QString line = quoted.join(QLatin1Char(' '));
    line.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return keyFileString(line);
}

QCoro::Task<bool> BackgroundReminders::systemdAnswers()
{
    const QStringList args = userCommand({QStringLiteral("show-environment")});
    const int status = co_await m_runner(args);
    co_return status == 0;
}

QCoro::Task<void> BackgroundReminders::systemctl(QStringList args)
{
    const int status = co_await m_runner(args);
    if (status != 0)
        throw std::runtime_error(
            QStringLiteral("systemctl %1 failed (%2)")
                .arg(args.join(QLatin1Char(' ')),
                     status < 0 ? QStringLiteral("it did not run") : QStringLiteral("status %1").arg(status))
                .toStdString());
}

QCoro::Task<BackgroundReminders::Method> BackgroundReminders::install(Target target)
{
    if (!QDir::isAbsolutePath(target.binary))
        throw std::invalid_argument("the program's path is not absolute");
    for (const QString &word : arguments(target))
        if (word.contains(QChar(0)))
            throw std::invalid_argument("a path holds a NUL character");
    // A unit's condition cannot quote a line break, nor end in a backslash (a continued line).
    if (std::any_of(target.binary.cbegin(), target.binary.cend(), [](QChar c) { return c.unicode() < 0x20; })
        || target.binary.endsWith(QLatin1Char('\\')))
        throw std::invalid_argument("the program's path holds a control character");
    const QStringList command = arguments(target);
    const bool systemd = co_await systemdAnswers();
    if (systemd) {
        removeFile(autostartPath());
        std::optional<std::string> failure;
        try {
            writeFile(servicePath(), serviceUnit(command));
            writeFile(timerPath(), timerUnit(target.binary));
            const QStringList reload = userCommand({QStringLiteral("daemon-reload")});
            co_await systemctl(reload);
            // The timer's start-up delay has passed already, so the service starts now as well,
            // sees the window, and ends.
            const QStringList enable = userCommand({QStringLiteral("enable"), QStringLiteral("--now"), timerName()});
            co_await systemctl(enable);
            co_return Method::SystemdTimer;
        } catch (const std::exception &e) {
            failure = e.what();
        }
        try {
            co_await uninstall();
        } catch (const std::exception &) {
            // The first failure is the one to report.
        }
        throw std::runtime_error(*failure);
    }
    // Without a user instance, systemctl cannot have enabled anything: the link goes too.
    removeFile(timerLinkPath());
    removeFile(timerPath());
    removeFile(servicePath());
    writeFile(autostartPath(), autostartEntry(command));
    co_return Method::Autostart;
}

QCoro::Task<void> BackgroundReminders::uninstall()
{
    const bool unitsPresent = QFileInfo::exists(timerPath()) || QFileInfo::exists(servicePath());
    const bool systemd = unitsPresent && co_await systemdAnswers();
    if (systemd) {
        // Best effort: a timer that was never enabled fails to disable, and the files go anyway.
        const QStringList disable = userCommand({QStringLiteral("disable"), QStringLiteral("--now"), timerName()});
        co_await m_runner(disable);
        const QStringList stop = userCommand({QStringLiteral("stop"), serviceName()});
        co_await m_runner(stop);
    }
    removeFile(timerLinkPath());
    removeFile(timerPath());
    removeFile(servicePath());
    removeFile(autostartPath());
    if (systemd) {
        const QStringList reload = userCommand({QStringLiteral("daemon-reload")});
        co_await m_runner(reload);
    }
}

void BackgroundReminders::resumeAfterWindow(const Target &target) const
{
    if (QFileInfo::exists(timerPath())) {
        // Through the user instance, so that the timer's later starts find it running.
        QProcess::startDetached(QStringLiteral("systemctl"),
                                {QStringLiteral("--user"), QStringLiteral("start"), serviceName()});
    } else if (QFileInfo::exists(autostartPath())) {
        QStringList args = arguments(target);
        const QString program = args.takeFirst();
        QProcess::startDetached(program, args);
    }
}
