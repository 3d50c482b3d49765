#pragma once

#include <QCoroTask>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Reminders while the window is closed: what starts `tallovan --reminders-only` without the user.
// Where a systemd user instance answers, a user timer (tallovan-reminders.timer) starts the
// service at login and a few minutes before each reminder; elsewhere an XDG autostart entry starts
// it at login. Everything lives under $XDG_CONFIG_HOME, and nothing is written unless the user
// asked for it.
class BackgroundReminders {
public:
    // Runs `systemctl` with these arguments; gives the exit status, or -1 when it could not run.
    using SystemctlRunner = std::function<QCoro::Task<int>(QStringList args)>;

    enum class Method { SystemdTimer, Autostart };

    // What the installed entry starts.
    struct Target {
        QString binary; // absolute path of the tallovan executable
        QString dataDir;
        QString configDir;
    };

    // This user's environment and the real systemctl, unless setDefaults() changed them.
    BackgroundReminders();
    BackgroundReminders(const QProcessEnvironment &env, SystemctlRunner runner);

    // Writes the entry for `target` (replacing one of the other method) and, with systemd, enables
    // the timer. Raises with a readable text when a file cannot be written or systemctl refuses;
    // what it wrote is removed again then.
    QCoro::Task<Method> install(Target target);
    // Stops and removes whatever install() may have left, of either method. Raises when a file
    // cannot be removed.
    QCoro::Task<void> uninstall();
    // Whether an entry of either method is in place.
    bool installed() const;

    // After the window closed: starts the reminders at once rather than at the next login or timer.
    // Does not wait for them.
    void resumeAfterWindow(const Target &target) const;

    QString configHome() const;
    QString servicePath() const;
    QString timerPath() const;
    QString timerLinkPath() const; // the link `systemctl enable` makes
    QString autostartPath() const;

    // The preference (in tallovan.conf) that the user turned them on with.
    static QString preferenceKey() { return QStringLiteral("remindWhenClosed"); }
    static QString serviceName() { return QStringLiteral("tallovan-reminders.service"); }
    static QString timerName() { return QStringLiteral("tallovan-reminders.timer"); }

    // The command line an entry runs.
    static QStringList arguments(const Target &target);
    // One command line as an ExecStart= value: every word in double quotes, with C escapes, "%%"
    // for a percent sign and, in the arguments, "$$" for a dollar sign.
    static QString systemdCommandLine(const QStringList &words);
    // One command line as a desktop entry's Exec= value: every word in double quotes with '"',
    // '`', '$' and '\' escaped, "%%" for a percent sign, and then the string escapes of the key
    // file on top.
    static QString desktopCommandLine(const QStringList &words);

    // The environment and runner that default-constructed objects use (tests); empty ones restore
    // this user's environment and the real systemctl.
    static void setDefaults(std::optional<QProcessEnvironment> env, SystemctlRunner runner);
    static SystemctlRunner realSystemctl();

private:
    QCoro::Task<bool> systemdAnswers();
    QCoro::Task<void> systemctl(QStringList args);

    QProcessEnvironment m_env;
    SystemctlRunner m_runner;
};
