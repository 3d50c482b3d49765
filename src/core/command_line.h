#pragma once

#include "core/platform.h"

#include <QProcessEnvironment>
#include <QStringList>

// The options of the one binary, and where its data and preferences live.
// "tallovan report daily|weekly|monthly [DATE] [-o FILE]": a receipt written without the window.
// "tallovan report cashbook [monthly YYYY-MM | yearly YYYY | all]": the cash-book statement.
// "tallovan report insights [YYYY-MM | YYYY]": the charts and tables of a month or a year.
struct ReportCommand {
    enum Kind { None, Daily, Weekly, Monthly, Sheet, CashbookMonthly, CashbookYearly, CashbookAll, Insights };
    Kind kind = None;
    // as given: YYYY-MM-DD (daily, weekly), YYYY-MM (monthly), YYYY (cash book yearly), YYYY-MM or
    // YYYY (insights); may be empty
    QString date;
    QString output;       // -o FILE; empty: the report's own file name in the current directory; "-": standard output
    bool verbose = false; // the log on standard error
    bool preview = false; // open the preview window instead of writing a file
    QString sheet;        // "report sheet NAME": the sheet's name
};

// "tallovan export daily|sheets|cashbook [-o FILE]": the records as CSV (standard output without -o).
// "tallovan import daily|sheets|cashbook FILE [--dry-run]": CSV rows added to the records; for the
// cash book also a bank statement (.ofx, .qfx, .qif). How the file is read: --separator,
// --encoding, --date-order, --decimal-comma (each detected when not given).
struct CsvCommand {
    enum Action { None, Export, Import };
    Action action = None;
    QString kind; // "daily", "sheets" or "cashbook"
    // import: the file read ("-": standard input); export: the file written (empty: standard output)
    QString file;
    bool dryRun = false;        // import: check and count, write nothing
    bool byteOrderMark = false; // export: a UTF-8 byte order mark first, for spreadsheets
    QString separator;          // import: "comma", "semicolon", "tab" or one character; empty: detected
    QString encoding;           // import: "UTF-8", "UTF-16", "Windows-1252", "ISO-8859-1"; empty: UTF-8 or a BOM's
    QString dateOrder;          // import: "DMY", "MDY" or "YMD"; empty: decided by the file's dates
    bool decimalComma = false;  // import: amounts such as 1.250,50
};

// "tallovan backup": a backup of the data directory now. "tallovan restore FILE": that backup put in
// place of the data directory (after a backup of it), refused while a window holds the directory.
struct BackupCommand {
    enum Kind { None, Backup, Restore };
    Kind kind = None;
    QString file; // restore: the zip file as given
};

struct CommandLine {
    QString dataDir;   // resolved: option, else TALLOVAN_DATA_DIR, else the platform default
    QString configDir; // resolved likewise
    PlatformProfile platform = Platform::current();
    bool help = false;
    bool version = false;
    ReportCommand report;
    BackupCommand backup;
    QString openScreen; // --open NAME: the screen shown first ("sheets"); empty: the main screen
    QString error;      // non-empty: the arguments were not understood
    // Qt's own options as given ("-platform offscreen", "-style=Fusion"), for the application object;
    // nothing else of the command line reaches Qt.
    QStringList qtArguments;

    // --no-splash: straight to the main screen, without the splash screen or the introduction.
    bool noSplash = false;

    CsvCommand csv;
    // --reminders-only: the reminders at their times without a window (what the installed timer or
    // autostart entry runs). --uninstall-reminders: removes that timer or entry and exits.
    bool remindersOnly = false;
    bool uninstallReminders = false;

    // args excludes the program name.
    static CommandLine parse(const QStringList &args,
                             const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());
    // The forms of the command, one line each (a line starting with spaces continues the one above).
    static QStringList synopsis();
    static QString usage();
    // What --version prints: the version and the licence.
    static QString versionText();
    // What a usage error prints on standard error: the error and where to find help.
    static QString usageError(const QString &error);
    static QString defaultDataDir(const QProcessEnvironment &env);
    static QString defaultConfigDir(const QProcessEnvironment &env);
};
