/*
 * Turns the program's words and environment into one CommandLine value, and builds the help,
 * version and error texts. The parse walks the words once, setting options as it meets them and
 * gathering the rest as positional words; the first of these picks the helper that fills the
 * report, CSV or backup part. A helper returns an error text, empty when it understood the words.
 * Whether an option fits the command is checked after that, because options may stand before or
 * after the command's words. These later steps run only while no error is set, so the first
 * problem found is the one reported.
 */
#include "core/command_line.h"

#include "core/csv.h"
#include "core/csv_values.h"

#include <QDate>
#include <QDir>
#include <QRegularExpression>

#include <utility>

namespace {
// The base comes from the variable when it holds an absolute path, otherwise from the home folder.
// With XDG_DATA_HOME unset and HOME=/home/me, the fallback ".local/share" gives
// /home/me/.local/share/tallovan.
QString xdgDir(const QProcessEnvironment &env, const char *var, const char *fallbackUnderHome)
{
    QString base = env.value(QLatin1String(var));
    // A relative XDG value is invalid and must be ignored.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base
            = env.value(QStringLiteral("HOME"), QDir::homePath()) + QLatin1Char('/') + QLatin1String(fallbackUnderHome);
    return QDir::cleanPath(base + QStringLiteral("/tallovan"));
}

// A relative folder is resolved against the current directory at this moment, so a later change of
// directory does not move it.
QString absolute(const QString &dir)
{
    return QDir::cleanPath(QDir(dir).absolutePath());
}

// Knows two shapes: "yyyy-MM-dd" is a day, and any other format is handled as a month. The pattern
// checks the number of digits and QDate then checks the calendar, so "2025-02-30" passes the first
// test and fails the second.
bool isDate(const QString &text, const char *format)
{
    // Exactly the digits of the format: QDate alone would take "2025-3-5".
    static const QRegularExpression day(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    static const QRegularExpression month(QStringLiteral("^\\d{4}-\\d{2}$"));
    const bool isDay = qstrcmp(format, "yyyy-MM-dd") == 0;
    if (!(isDay ? day : month).match(text).hasMatch())
        return false;
    // A month is tested as its first day: "2025-13" becomes "2025-13-01", which is no valid date.
    return QDate::fromString(isDay ? text : text + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd")).isValid();
}

// How many words of `args` from `i` on are one of Qt's own options as Qt spells them (one dash);
// 0 when args[i] is none.
qsizetype qtOptionLength(const QStringList &args, qsizetype i)
{
    // These options take a value, which may be the following word. Options in the other list stand
    // alone, so the word after one of them is still read as ours.
    static const QStringList withValue{QStringLiteral("platform"),
                                       QStringLiteral("platformpluginpath"),
                                       QStringLiteral("platformtheme"),
                                       QStringLiteral("plugin"),
                                       QStringLiteral("qwindowgeometry"),
                                       QStringLiteral("qwindowicon"),
                                       QStringLiteral("qwindowtitle"),
                                       QStringLiteral("session"),
                                       QStringLiteral("display"),
                                       QStringLiteral("geometry"),
                                       QStringLiteral("style"),
                                       QStringLiteral("stylesheet"),
                                       QStringLiteral("name"),
                                       QStringLiteral("title"),
                                       QStringLiteral("qmljsdebugger")};
    static const QStringList flags{QStringLiteral("reverse"), QStringLiteral("nograb"), QStringLiteral("dograb"),
                                   QStringLiteral("sync"), QStringLiteral("widgetcount")};
    const QString &arg = args.at(i);
    // Words with two dashes are left to our own options: "-platform" is Qt's, "--platform" is not.
    // A lone "-" is too short to be an option.
    if (arg.size() < 2 || arg.at(0) != QLatin1Char('-') || arg.at(1) == QLatin1Char('-'))
        return 0;
    // The name ends at the first "=", so "-style=fusion" is looked up as "style".
    const QString name = arg.mid(1).section(QLatin1Char('='), 0, 0);
    if (flags.contains(name))
        return 1;
    if (!withValue.contains(name))
        return 0;
    // "-style fusion" takes two words and "-style=fusion" one. An option that is the last word
    // also counts one, so the caller never steps past the end of the list.
    return arg.contains(QLatin1Char('=')) || i + 1 >= args.size() ? 1 : 2;
}

// "report cashbook [monthly [YYYY-MM] | yearly [YYYY] | all]"; the view defaults to this month.
QString parseCashbookReport(const QStringList &words, ReportCommand &report)
{
    // Four digits alone would let "0000" through, so the yearly view also asks for a value of at
    // least 1.
    static const QRegularExpression year(QStringLiteral("^\\d{4}$"));
    const QString view = words.size() > 2 ? words.at(2) : QStringLiteral("monthly");
    // The period is stored before it is checked; the caller must look at the returned text before
    // using the report. When no period is given the date stays empty, and no current month or year
    // is filled in here.
    report.date = words.size() > 3 ? words.at(3) : QString();
    // Surplus words are refused before the view is looked at, so "report cashbook foo 2025 x"
    // complains about "x" and not about "foo".
    if (words.size() > 4)
        return QStringLiteral("unexpected argument '%1'").arg(words.at(4));
    if (view == QLatin1String("monthly")) {
        report.kind = ReportCommand::CashbookMonthly;
        if (!report.date.isEmpty() && !isDate(report.date, "yyyy-MM"))
            return QStringLiteral("'%1' is not a month (YYYY-MM)").arg(report.date);
    } else if (view == QLatin1String("yearly")) {
        report.kind = ReportCommand::CashbookYearly;
        if (!report.date.isEmpty() && (!year.match(report.date).hasMatch() || report.date.toInt() < 1))
            return QStringLiteral("'%1' is not a year (YYYY)").arg(report.date);
    } else if (view == QLatin1String("all")) {
        report.kind = ReportCommand::CashbookAll;
        // The view of all transactions has no period, so a fourth word is refused as surplus
        // instead of being read as a date.
        if (!report.date.isEmpty())
            return QStringLiteral("unexpected argument '%1'").arg(report.date);
    } else {
        return QStringLiteral("unknown cash-book view '%1' (use monthly, yearly or all)").arg(view);
    }
    return {};
}

// "report insights [YYYY-MM | YYYY]"; without a period, the current month.
QString parseInsightsReport(const QStringList &words, ReportCommand &report)
{
    static const QRegularExpression year(QStringLiteral("^\\d{4}$"));
    // A single kind serves both periods. The text keeps its shape, "2025-03" or "2025", and that
    // shape is what tells a month from a year afterwards.
    report.kind = ReportCommand::Insights;
    report.date = words.size() > 2 ? words.at(2) : QString();
    if (words.size() > 3)
        return QStringLiteral("unexpected argument '%1'").arg(words.at(3));
    // An empty date is accepted and passed on as empty. The two shapes cannot be confused, because
    // the month pattern needs the dash and the year pattern allows digits only.
    if (report.date.isEmpty() || isDate(report.date, "yyyy-MM")
        || (year.match(report.date).hasMatch() && report.date.toInt() >= 1))
        return {};
    return QStringLiteral("'%1' is not a month (YYYY-MM) or a year (YYYY)").arg(report.date);
}

// The words after the options: "report", the kind, and an optional date. Empty when understood.
QString parseReport(const QStringList &words, ReportCommand &report)
{
    // Needs at least one word, since first() on an empty list is invalid; the caller checks that.
    // Any first word that is not a known command also ends up here and is named as unexpected.
    if (words.first() != QLatin1String("report"))
        return QStringLiteral("unexpected argument '%1'").arg(words.first());
    if (words.size() < 2)
        return QStringLiteral("'report' needs daily, weekly, monthly, sheet, cashbook or insights");
    const QString &kind = words.at(1);
    // The cash book and insights have their own period rules, so their helpers take the whole word
    // list and count from its start, with the kind at index 1.
    if (kind == QLatin1String("cashbook"))
        return parseCashbookReport(words, report);
    if (kind == QLatin1String("insights"))
        return parseInsightsReport(words, report);
    if (kind == QLatin1String("sheet")) {
        report.kind = ReportCommand::Sheet;
        // A sheet name must be exactly one word, so a name with spaces has to be quoted in the
        // shell: "report sheet My list" is refused and names "list". Whether such a sheet exists
        // is not checked here.
        if (words.size() != 3)
            return words.size() < 3 ? QStringLiteral("'report sheet' needs a sheet name")
                                    : QStringLiteral("unexpected argument '%1'").arg(words.at(3));
        report.sheet = words.at(2);
        return {};
    }
    if (kind == QLatin1String("daily"))
        report.kind = ReportCommand::Daily;
    else if (kind == QLatin1String("weekly"))
        report.kind = ReportCommand::Weekly;
    else if (kind == QLatin1String("monthly"))
        report.kind = ReportCommand::Monthly;
    else
        return QStringLiteral("unknown report '%1' (use daily, weekly, monthly, sheet, cashbook or insights)")
            .arg(kind);
    // From here on the kind is daily, weekly or monthly, and each takes at most one date after it.
    if (words.size() > 3)
        return QStringLiteral("unexpected argument '%1'").arg(words.at(3));
    report.date = words.size() == 3 ? words.at(2) : QString();
    // Only the daily report insists on a date. Weekly and monthly pass on with an empty one.
    if (report.kind == ReportCommand::Daily && report.date.isEmpty())
        return QStringLiteral("'report daily' needs a date (YYYY-MM-DD)");
    if (report.date.isEmpty())
        return {};
    // Monthly wants YYYY-MM. Daily and weekly share the full date, where for a weekly report any
    // day of the wanted week will do.
    if (report.kind == ReportCommand::Monthly) {
        if (!isDate(report.date, "yyyy-MM"))
            return QStringLiteral("'%1' is not a month (YYYY-MM)").arg(report.date);
    } else if (!isDate(report.date, "yyyy-MM-dd")) {
        return QStringLiteral("'%1' is not a date (YYYY-MM-DD)").arg(report.date);
    }
    return {};
}

// "export KIND" or "import KIND FILE"; empty when understood.
QString parseCsv(const QStringList &words, CsvCommand &csv)
{
    // Anything but "export" is taken as an import, so the caller must pass only lists that start
    // with one of the two words.
    const bool isExport = words.first() == QLatin1String("export");
    csv.action = isExport ? CsvCommand::Export : CsvCommand::Import;
    if (words.size() < 2)
        return QStringLiteral("'%1' needs daily, sheets or cashbook").arg(words.first());
    csv.kind = words.at(1);
    if (csv.kind != QLatin1String("daily") && csv.kind != QLatin1String("sheets")
        && csv.kind != QLatin1String("cashbook"))
        return QStringLiteral("unknown records '%1' (use daily, sheets or cashbook)").arg(csv.kind);
    // The count includes the command word: "export daily" is 2 words and "import daily FILE" is 3.
    // It is also the index of the first surplus word, which the message names.
    const qsizetype expected = isExport ? 2 : 3;
    if (words.size() > expected)
        return QStringLiteral("unexpected argument '%1'").arg(words.at(expected));
    // Only an import names its file among the words. An export gets its file from -o, which the
    // caller moves over after this returns.
    if (!isExport) {
        if (words.size() < 3)
            return QStringLiteral("'import %1' needs a CSV file").arg(csv.kind);
        csv.file = words.at(2);
    }
    return {};
}

// "backup" or "restore FILE". Empty when understood.
QString parseBackup(const QStringList &words, BackupCommand &backup)
{
    // As with the CSV words, anything but "backup" is taken as a restore, so the caller must have
    // checked the first word.
    if (words.first() == QLatin1String("backup")) {
        backup.kind = BackupCommand::Backup;
        return words.size() > 1 ? QStringLiteral("unexpected argument '%1'").arg(words.at(1)) : QString();
    }
    backup.kind = BackupCommand::Restore;
    if (words.size() < 2)
        return QStringLiteral("'restore' needs a backup file");
    if (words.size() > 2)
        return QStringLiteral("unexpected argument '%1'").arg(words.at(2));
    // The name is kept as typed: it is not made absolute, and the file is not looked for here.
    backup.file = words.at(1);
    return {};
}
} // namespace

// On Windows this is a fixed folder and the environment plays no part. Elsewhere it follows the
// XDG data folder. It is used only when neither the option nor TALLOVAN_DATA_DIR names a folder.
QString CommandLine::defaultDataDir(const QProcessEnvironment &env)
{
#ifdef Q_OS_WIN
    Q_UNUSED(env);
    return QStringLiteral("D:\\tallovan");
#else
    return xdgDir(env, "XDG_DATA_HOME", ".local/share");
#endif
}

// Unlike the data folder this has no Windows branch: the XDG rule holds on all platforms, and
// without the variable the folder lies under .config in the home folder.
QString CommandLine::defaultConfigDir(const QProcessEnvironment &env)
{
    return xdgDir(env, "XDG_CONFIG_HOME", ".config");
}

// Each string is one printed line. A line that continues a form starts with nine spaces, the width
// of "tallovan ", so that its options line up under those of the line above.
QStringList CommandLine::synopsis()
{
    // The one list of forms: --help prints it, and a test holds the manual page's SYNOPSIS and the
    // README's usage block to it. "[...]" stands for the locations and --platform.
    return {
        QStringLiteral("tallovan [--data-dir DIR] [--config-dir DIR]"),
        QStringLiteral("         [--platform desktop|android|ios]"),
        QStringLiteral("         [--open sheets|cashbook|insights|account] [--no-splash]"),
        QStringLiteral("tallovan report daily YYYY-MM-DD [-o FILE|-] [-v] [--preview] [...]"),
        QStringLiteral("tallovan report weekly [YYYY-MM-DD] [-o FILE|-] [-v] [--preview] [...]"),
        QStringLiteral("tallovan report monthly [YYYY-MM] [-o FILE|-] [-v] [--preview] [...]"),
        QStringLiteral("tallovan report cashbook [monthly [YYYY-MM] | yearly [YYYY] | all]"),
        QStringLiteral("         [-o FILE|-] [...]"),
        QStringLiteral("tallovan report sheet NAME [-o FILE|-] [...]"),
        QStringLiteral("tallovan report insights [YYYY-MM | YYYY] [-o FILE|-] [...]"),
        QStringLiteral("tallovan export daily|sheets|cashbook [-o FILE|-] [--bom] [...]"),
        QStringLiteral("tallovan import daily|sheets|cashbook FILE|- [--dry-run]"),
        QStringLiteral("         [--separator SEP] [--encoding ENC] [--date-order DMY|MDY|YMD]"),
        QStringLiteral("         [--decimal-comma] [...]"),
        QStringLiteral("tallovan import cashbook STATEMENT.ofx|.qfx|.qif [--dry-run] [...]"),
        QStringLiteral("tallovan backup [...]"),
        QStringLiteral("tallovan restore FILE [...]"),
        QStringLiteral("tallovan --reminders-only | --uninstall-reminders [...]"),
        QStringLiteral("tallovan --help | --version"),
    };
}

QString CommandLine::usage()
{
    QString text;
    bool first = true;
    for (const QString &line : synopsis()) {
        // Both prefixes are seven characters wide. If one changes, the other must too, or the
        // forms no longer line up under the first.
        text += (first ? QStringLiteral("Usage: ") : QStringLiteral("       ")) + line + QLatin1Char('\n');
        first = false;
    }
    // The whole text is one literal joined at compile time, so TALLOVAN_BUG_TRACKER and
    // TALLOVAN_HOMEPAGE must be defined as string literals. The option names and defaults
    // described here are typed by hand: a change in the parsing below needs the same change in
    // this text.
    return text
        + QStringLiteral("\n"
                         "Options:\n"
                         "  --data-dir DIR       where the records are kept (also TALLOVAN_DATA_DIR)\n"
                         "  --config-dir DIR     where the preferences file tallovan.conf is kept (also\n"
                         "                       TALLOVAN_CONFIG_DIR)\n"
                         "  --platform NAME      behave as on desktop, android or ios\n"
                         "  --open SCREEN        open a screen over the main screen at start (sheets,\n"
                         "                       cashbook, insights, account: the login screen, or the\n"
                         "                       profile when signed in)\n"
                         "  --no-splash          start at the main screen, without the splash screen\n"
                         "  --reminders-only     show the morning reminder and the evening summary at\n"
                         "                       their times without a window; ends when the window opens\n"
                         "  --uninstall-reminders  remove the timer or autostart entry that runs the\n"
                         "                       reminders while Tallovan is closed, and exit\n"
                         "  -h, --help           show this help and exit\n"
                         "  --version            show the version and the licence and exit\n"
                         "  --                   end of the options: every later word is an argument\n"
                         "Qt's own options, written with one dash (-platform offscreen, -style NAME,\n"
                         "-reverse, ...), go to Qt.\n"
                         "\n"
                         "Reports (no window opens):\n"
                         "  report daily DATE    the receipt of one date\n"
                         "  report weekly [DATE]  the receipt of the week that holds DATE (default: the\n"
                         "                       week of the newest date in the book)\n"
                         "  report monthly [MONTH]  the receipt of a month (default: the current month)\n"
                         "  report cashbook [VIEW]  the cash-book statement of a month (monthly YYYY-MM),\n"
                         "                       a year (yearly YYYY) or of all transactions (all);\n"
                         "                       default: the current month\n"
                         "  report sheet NAME    the receipt of a sheet (a missing sheet prints empty)\n"
                         "  report insights [PERIOD]  charts and tables of a month (YYYY-MM) or a year\n"
                         "                       (YYYY): spending per day and month, the top items and the\n"
                         "                       cash book's flow; default: the current month\n"
                         "  -o, --output FILE    where to write the PDF (default: the receipt's own file\n"
                         "                       name in the current directory; - for standard output)\n"
                         "  -v, --verbose        write the log to standard error\n"
                         "  --preview            show the receipt in the preview window (print, save)\n"
                         "                       instead of writing a file\n"
                         "A report prints the path it wrote and exits 0; with nothing to print it says so\n"
                         "on standard error and exits 1; bad arguments exit 2.\n"
                         "\n"
                         "CSV (no window opens; see docs/guide/csv.md for the columns):\n"
                         "  export KIND          the daily book, the sheets or the cash book as CSV, on\n"
                         "                       standard output (or -o -) or in the file -o names\n"
                         "  --bom                export: a UTF-8 byte order mark first, for spreadsheets\n"
                         "  import KIND FILE     adds the file's rows (- reads standard input); a row\n"
                         "                       equal to a record already held is skipped; when any row\n"
                         "                       is bad nothing is written (the cash book also from a bank\n"
                         "                       statement: OFX, QFX or QIF; a transaction already\n"
                         "                       imported is skipped)\n"
                         "  --dry-run            check and count the rows, write nothing\n"
                         "  --separator SEP      comma, semicolon, tab or one character (default: the\n"
                         "                       header's)\n"
                         "  --encoding ENC       UTF-8 (default), UTF-16, UTF-16BE, Windows-1252 or\n"
                         "                       ISO-8859-1; a byte order mark decides by itself\n"
                         "  --date-order ORDER   DMY (15/03/2025), MDY (03/15/2025) or YMD; needed when\n"
                         "                       the file's dates leave the day/month order open\n"
                         "  --decimal-comma      amounts are written 1.250,50 (default: as the file's\n"
                         "                       amounts show, else 1,250.50)\n"
                         "An export or import exits 0 when done, 1 on bad rows or a file or records that\n"
                         "cannot be read or written, 2 on bad arguments. An import refuses a data folder\n"
                         "that a window has open.\n"
                         "\n"
                         "Backups (no window opens):\n"
                         "  backup               zip the data folder into the backup folder (beside the\n"
                         "                       data folder, or backupFolder in tallovan.conf); the\n"
                         "                       newest 14 stay\n"
                         "  restore FILE         back up the data folder, then put the backup FILE in its\n"
                         "                       place; refused while a window uses the data folder\n"
                         "backup prints the file written; restore prints the backup it made first, then\n"
                         "what it restored; both exit 0 when done and 1 on a failure (a failed restore\n"
                         "leaves the data folder as it was).\n"
                         "\n"
                         "Report bugs to: " TALLOVAN_BUG_TRACKER "\n"
                         "Tallovan home page: " TALLOVAN_HOMEPAGE "\n");
}

// TALLOVAN_VERSION is joined into the literal at compile time and must itself be a string literal.
QString CommandLine::versionText()
{
    return QStringLiteral("tallovan " TALLOVAN_VERSION "\n"
                          "Copyright (C) 2026 The Tallovan developers\n"
                          "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
                          "This is free software: you are free to change and redistribute it.\n"
                          "There is NO WARRANTY, to the extent permitted by law.\n");
}

// Puts the program's name before the message and ends with a line break, so the result can be
// written out as it is.
QString CommandLine::usageError(const QString &error)
{
    return QStringLiteral("tallovan: %1\nTry 'tallovan --help' for more information.\n").arg(error);
}

// The list must not hold the program's own name, which would be read as the first positional word
// and refused. The result is returned even on failure, so a caller has to look at the error before
// acting on the rest. Help does not stop the reading: "--help --nonsense" sets both the help flag
// and an error.
CommandLine CommandLine::parse(const QStringList &given, const QProcessEnvironment &env)
{
    CommandLine cl;
    QStringList args = given; // short options written together are taken apart in place
    // The environment comes first and the options overwrite it, so --data-dir wins over
    // TALLOVAN_DATA_DIR. When an option is given twice, the last one holds.
    QString dataDir = env.value(QStringLiteral("TALLOVAN_DATA_DIR"));
    QString configDir = env.value(QStringLiteral("TALLOVAN_CONFIG_DIR"));

    QStringList positional;
    bool outputGiven = false, verboseGiven = false, dryRunGiven = false, previewGiven = false, bomGiven = false;
    bool optionsEnded = false;
    QString readOption; // the last of the import's file-reading options given
    // The loop ends at the first error, so of several bad words only the leftmost is reported. The
    // index is also moved inside the body, where an option takes the word after it.
    for (qsizetype i = 0; i < args.size() && cl.error.isEmpty(); ++i) {
        QString arg = args.at(i);
        // "--" ends the options; a lone "-" names standard input or output.
        if (optionsEnded || arg == QLatin1String("-")) {
            // After "--" even "-v" is a plain word, which is how a sheet whose name starts with a
            // dash can be given: "report sheet -- -misc".
            positional << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // Qt's own options keep Qt's one-dash spelling and go to Qt untouched; ours never reach
        // Qt, which would take "--platform android" for its display plugin.
        if (const qsizetype taken = qtOptionLength(args, i); taken > 0) {
            cl.qtArguments << args.mid(i, taken);
            // The loop adds one itself, so only the extra word is skipped here: for "-style
            // fusion" the index moves by 1 and then by 1 again.
            i += taken - 1;
            continue;
        }
        // GNU short options: "-oFILE" and "-o-" carry their value, "-vo FILE" and "-hv" stand
        // together; each becomes a word of its own here.
        if (arg.size() > 2 && arg.at(0) == u'-' && arg.at(1) != u'-' && QStringView(u"hvo").contains(arg.at(1))) {
            QStringList words;
            for (qsizetype k = 1; k < arg.size(); ++k) {
                const QChar letter = arg.at(k);
                // The letter o ends the group, because the rest of the word is its value:
                // "-vofile.pdf" becomes "-v", "-o", "file.pdf". In "-vo" nothing is left over, and
                // the value is the next word given.
                if (letter == u'o') {
                    words << QStringLiteral("-o");
                    if (k + 1 < arg.size())
                        words << arg.mid(k + 1);
                    break;
                }
                if (letter != u'h' && letter != u'v') {
                    cl.error = QStringLiteral("unknown option '-%1' in '%2'").arg(letter).arg(arg);
                    break;
                }
                words << QStringLiteral("-") + letter;
            }
            // The inner break left only the loop over the letters. This one leaves the loop over
            // the words, before the list is changed.
            if (!cl.error.isEmpty())
                break;
            // The group is replaced by its parts at the same place. The first part is handled in
            // this round and the others in the following ones, or taken as a value when they
            // follow "-o".
            args.remove(i);
            for (qsizetype k = 0; k < words.size(); ++k)
                args.insert(i + k, words.at(k));
            arg = args.at(i);
        }
        QString value;
        bool hasInlineValue = false;
        // Only options with two dashes can carry a value after "=". The split is at the first one,
        // so "--output=a=b.pdf" gives "a=b.pdf", and the name is cut short so that the comparisons
        // below match it.
        if (arg.startsWith(QLatin1String("--"))) {
            const qsizetype eq = arg.indexOf(QLatin1Char('='));
            if (eq > 0) {
                value = arg.mid(eq + 1);
                arg.truncate(eq);
                hasInlineValue = true;
            }
        }
        // Fetches the option's value, from after the "=" or else from the next word, and moves the
        // index past that word. The next word is taken whatever it looks like, which is what lets
        // "-o -" name standard output. On failure it sets the error and returns false, and the
        // option must then leave its setting alone.
        auto takeValue = [&](const QString &what) -> bool {
            if (!hasInlineValue) {
                if (i + 1 >= args.size()) {
                    cl.error = QStringLiteral("option '%1' needs %2").arg(arg, what);
                    return false;
                }
                value = args.at(++i);
            }
            // An empty value is refused in both spellings. Let through, an empty --data-dir would
            // count as not given further down and the default folder would be used without a word.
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
                    cl.error = QStringLiteral("unknown platform '%1' (use desktop, android or ios)").arg(value);
            }
        } else if (arg == QLatin1String("--open")) {
            if (takeValue(QStringLiteral("a screen (sheets, cashbook, insights, account)"))) {
                if (value == QLatin1String("sheets") || value == QLatin1String("cashbook")
                    || value == QLatin1String("insights") || value == QLatin1String("account"))
                    cl.openScreen = value;
                else
                    cl.error
                        = QStringLiteral("unknown screen '%1' (use sheets, cashbook, insights or account)").arg(value);
            }
        } else if (arg == QLatin1String("--no-splash")) {
            cl.noSplash = true;
        } else if (arg == QLatin1String("--reminders-only")) {
            cl.remindersOnly = true;
        } else if (arg == QLatin1String("--uninstall-reminders")) {
            cl.uninstallReminders = true;
        } else if (arg == QLatin1String("-o") || arg == QLatin1String("--output")) {
            if (takeValue(QStringLiteral("a file name")))
                cl.report.output = value;
            outputGiven = true;
        } else if (arg == QLatin1String("--preview")) {
            cl.report.preview = true;
            // Counted as verbose too, so that the check after the loop refuses --preview when
            // there is neither a report nor a CSV command.
            verboseGiven = true;
            previewGiven = true;
        } else if (arg == QLatin1String("--dry-run")) {
            cl.csv.dryRun = true;
            dryRunGiven = true;
        } else if (arg == QLatin1String("--bom")) {
            cl.csv.byteOrderMark = true;
            bomGiven = true;
        } else if (arg == QLatin1String("--separator")) {
            // Noted before the value is read, by its name without any "=value", for the message
            // given when the command turns out not to be an import.
            readOption = arg;
            if (takeValue(QStringLiteral("comma, semicolon, tab or a character"))) {
                // The value is only checked here and kept as the user's text, so whoever reads the
                // CSV has to look the name up again.
                if (Csv::separatorNamed(value))
                    cl.csv.separator = value;
                else
                    cl.error = QStringLiteral("unknown separator '%1' (use comma, semicolon, tab or one character)")
                                   .arg(value);
            }
        } else if (arg == QLatin1String("--encoding")) {
            readOption = arg;
            if (takeValue(QStringLiteral("an encoding"))) {
                if (Csv::encodingNamed(value))
                    cl.csv.encoding = value;
                else
                    cl.error = QStringLiteral("unknown encoding '%1' (use UTF-8, UTF-16, UTF-16BE, Windows-1252 or "
                                              "ISO-8859-1)")
                                   .arg(value);
            }
        } else if (arg == QLatin1String("--date-order")) {
            readOption = arg;
            if (takeValue(QStringLiteral("DMY, MDY or YMD"))) {
                // Auto is a value of the type but not one the user may ask for: leaving the option
                // out is the way to get it. The order is stored under the name dateOrderName gives
                // it, not as typed.
                if (const auto order = CsvValues::dateOrderNamed(value); order && *order != CsvValues::DateOrder::Auto)
                    cl.csv.dateOrder = CsvValues::dateOrderName(*order);
                else
                    cl.error = QStringLiteral("unknown date order '%1' (use DMY, MDY or YMD)").arg(value);
            }
        } else if (arg == QLatin1String("--decimal-comma")) {
            readOption = arg;
            cl.csv.decimalComma = true;
        } else if (arg == QLatin1String("-v") || arg == QLatin1String("--verbose")) {
            cl.report.verbose = true;
            verboseGiven = true;
        } else if (arg.startsWith(QLatin1Char('-'))) {
            // Must stay after the known options, as it catches what is left with a leading dash. A
            // lone "-" does not get here; it was taken as a positional word at the top of the
            // loop.
            cl.error = QStringLiteral("unknown option '%1'").arg(arg);
        } else {
            positional << arg;
        }
    }

    // The first positional word alone picks the command, so "-o out.csv export daily" and "export
    // daily -o out.csv" mean the same.
    const bool csvWords = !positional.isEmpty()
        && (positional.first() == QLatin1String("export") || positional.first() == QLatin1String("import"));
    const bool backupWord = !positional.isEmpty()
        && (positional.first() == QLatin1String("backup") || positional.first() == QLatin1String("restore"));
    if (cl.error.isEmpty() && csvWords) {
        cl.error = parseCsv(positional, cl.csv);
        // Needs its own check, because the general one for report options further down passes over
        // CSV commands.
        if (cl.error.isEmpty() && previewGiven)
            cl.error = QStringLiteral("option '--preview' belongs to 'report'");
        if (cl.error.isEmpty() && outputGiven && cl.csv.action != CsvCommand::Export)
            cl.error = QStringLiteral("option '-o' belongs to 'report' and 'export'");
        if (cl.error.isEmpty() && cl.csv.action == CsvCommand::Export) {
            // The parser stores -o with the report before the command is known. For an export the
            // name is moved to the CSV part and the report's copy is emptied.
            cl.csv.file = std::exchange(cl.report.output, QString());
            if (cl.csv.file == QLatin1String("-"))
                cl.csv.file.clear(); // standard output, as without -o
        }
    } else if (cl.error.isEmpty() && backupWord) {
        cl.error = parseBackup(positional, cl.backup);
    } else if (cl.error.isEmpty() && !positional.isEmpty()) {
        // Without any positional word no helper runs, and the report and CSV parts keep the state
        // they were created with.
        cl.error = parseReport(positional, cl.report);
    }
    // These checks look at the action the words led to. "report daily 2025-03-05 --dry-run" has no
    // import action, so it is refused although its words are fine.
    if (cl.error.isEmpty() && dryRunGiven && cl.csv.action != CsvCommand::Import)
        cl.error = QStringLiteral("option '--dry-run' belongs to 'import'");
    if (cl.error.isEmpty() && bomGiven && cl.csv.action != CsvCommand::Export)
        cl.error = QStringLiteral("option '--bom' belongs to 'export'");
    // Only the last file-reading option is remembered, so with several of them the message names
    // that one.
    if (cl.error.isEmpty() && !readOption.isEmpty() && cl.csv.action != CsvCommand::Import)
        cl.error = QStringLiteral("option '%1' belongs to 'import'").arg(readOption);
    // Backup and restore set neither a report kind nor a CSV action, so "backup -o x.zip" is
    // refused here as well.
    if (cl.error.isEmpty() && cl.report.kind == ReportCommand::None && cl.csv.action == CsvCommand::None
        && (outputGiven || verboseGiven))
        cl.error = QStringLiteral("options '-o', '-v' and '--preview' belong to 'report'");
    // The last part of the condition catches the two options given together, since each is
    // accepted only without the other.
    if (cl.error.isEmpty() && (cl.remindersOnly || cl.uninstallReminders)
        && (cl.report.kind != ReportCommand::None || !cl.openScreen.isEmpty() || cl.noSplash
            || (cl.remindersOnly && cl.uninstallReminders)))
        cl.error = QStringLiteral("'--reminders-only' and '--uninstall-reminders' go alone (with --data-dir and "
                                  "--config-dir)");

    // Runs even after an error, so both folders are filled in whatever happened. An empty text
    // counts as not given, which covers an environment variable set to nothing. A folder that was
    // named is made absolute, so the rest of the program does not depend on the current directory.
    cl.dataDir = dataDir.isEmpty() ? defaultDataDir(env) : absolute(dataDir);
    cl.configDir = configDir.isEmpty() ? defaultConfigDir(env) : absolute(configDir);
    return cl;
}
