/*
 * Turns the program's arguments and environment into one CommandLine value. The two directories
 * start from their environment variables, options read left to right overwrite them, and only
 * after the loop is an empty one replaced by the platform default. The first argument that is not
 * understood puts a message in error and ends the loop, but the directories are still filled in,
 * so a caller has to look at error before using the rest.
 */
#include "app/command_line.h"

#include <QDir>

namespace {
// With HOME=/home/u and no usable variable, ".local/share" gives /home/u/.local/share/tallovan. An
// absolute value in the variable replaces everything before the final /tallovan.
QString xdgDir(const QProcessEnvironment &env, const char *var, const char *fallbackUnderHome)
{
    QString base = env.value(QLatin1String(var));
    // A relative XDG value is invalid and must be ignored.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = env.value(QStringLiteral("HOME"), QDir::homePath()) + QLatin1Char('/')
               + QLatin1String(fallbackUnderHome);
    return QDir::cleanPath(base + QStringLiteral("/tallovan"));
}

// A relative directory is resolved against the working directory at the time of the call, so later
// changes of that directory do not move the data.
QString absolute(const QString &dir) { return QDir::cleanPath(QDir(dir).absolutePath()); }
} // namespace

QString CommandLine::defaultDataDir(const QProcessEnvironment &env)
{
#ifdef Q_OS_WIN
    Q_UNUSED(env);
    return QStringLiteral("D:\\tallovan");
#else
    return xdgDir(env, "XDG_DATA_HOME", ".local/share");
#endif
}

QString CommandLine::defaultConfigDir(const QProcessEnvironment &env)
{
    return xdgDir(env, "XDG_CONFIG_HOME", ".config");
}

QString CommandLine::usage()
{
    return QStringLiteral(
        "Usage: tallovan [--data-dir DIR] [--config-dir DIR] [--platform desktop|android|ios]\n"
        "       tallovan --help | --version\n"
        "\n"
        "Options:\n"
        "  --data-dir DIR       where the records are kept (also TALLOVAN_DATA_DIR)\n"
        "  --config-dir DIR     where the preferences file tallovan.conf is kept\n"
        "                       (also TALLOVAN_CONFIG_DIR)\n"
        "  --platform NAME      behave as on desktop, android or ios\n"
        "  -h, --help           show this help and exit\n"
        "  --version            show the version and exit\n");
}

CommandLine CommandLine::parse(const QStringList &args, const QProcessEnvironment &env)
{
    CommandLine cl;
    QString dataDir = env.value(QStringLiteral("TALLOVAN_DATA_DIR"));
    QString configDir = env.value(QStringLiteral("TALLOVAN_CONFIG_DIR"));

    // Neither --help nor --version stops the loop, so a bad argument after them still sets error
    // alongside the flag.
    for (qsizetype i = 0; i < args.size() && cl.error.isEmpty(); ++i) {
        QString arg = args.at(i);
        QString value;
        bool hasInlineValue = false;
        if (arg.startsWith(QLatin1String("--"))) {
            // Only the first '=' splits, so "--data-dir=/a=b" yields the value "/a=b". The
            // argument starts with "--", so any '=' found is at index 2 or later and the test
            // below simply means "found".
            const qsizetype eq = arg.indexOf(QLatin1Char('='));
            if (eq > 0) {
                value = arg.mid(eq + 1);
                arg.truncate(eq);
                hasInlineValue = true;
            }
        }
        // Advances i when the value is a separate argument, which keeps the loop from reading that
        // value as an option. An empty value is refused in both forms, so an option cannot be used
        // to blank out a directory.
        auto takeValue = [&](const QString &what) -> bool {
            if (!hasInlineValue) {
                if (i + 1 >= args.size()) {
                    cl.error = QStringLiteral("option '%1' needs %2").arg(arg, what);
                    return false;
                }
                value = args.at(++i);
            }
            if (value.isEmpty()) {
                cl.error = QStringLiteral("option '%1' needs %2").arg(arg, what);
                return false;
            }
            return true;
        };

        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            cl.help = true;
        } else if (arg == QLatin1String("--version")) {
            cl.version = true;
        } else if (arg == QLatin1String("--data-dir")) {
            if (takeValue(QStringLiteral("a directory")))
                dataDir = value;
        } else if (arg == QLatin1String("--config-dir")) {
            if (takeValue(QStringLiteral("a directory")))
                configDir = value;
        } else if (arg == QLatin1String("--platform")) {
            if (takeValue(QStringLiteral("one of desktop, android, ios"))) {
                if (auto p = Platform::fromName(value))
                    cl.platform = *p;
                else
                    cl.error = QStringLiteral("unknown platform '%1' (use desktop, android or ios)")
                                   .arg(value);
            }
        } else if (arg.startsWith(QLatin1Char('-'))) {
            cl.error = QStringLiteral("unknown option '%1'").arg(arg);
        } else {
            cl.error = QStringLiteral("unexpected argument '%1'").arg(arg);
        }
    }

    // Empty here means that no option was given and the variable is unset or empty, since
    // takeValue lets no empty option through.
    cl.dataDir = dataDir.isEmpty() ? defaultDataDir(env) : absolute(dataDir);
    cl.configDir = configDir.isEmpty() ? defaultConfigDir(env) : absolute(configDir);
    return cl;
}
