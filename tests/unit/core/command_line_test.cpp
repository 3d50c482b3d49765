/*
 * Hands argument lists and a made-up environment to CommandLine::parse and compares the fields of
 * the value it returns with expected ones. Folders, platform and flags sit directly in that value,
 * while the words of a command land in its report or csv part. A mistake in the arguments comes
 * back as text in error, so a case meant to succeed checks that error is empty and a case meant to
 * fail compares the exact sentence. Each call to parse gets its own arguments and environment, so
 * the tests share no state and can run in any order.
 */
#include "core/command_line.h"

#include <gtest/gtest.h>

namespace {

// Builds the environment from nothing instead of copying the process's own, so an XDG_DATA_HOME
// set on the machine that runs the tests cannot change a result. HOME is there because the default
// folders are expected beneath it.
QProcessEnvironment env(std::initializer_list<std::pair<const char *, const char *>> vars)
{
    QProcessEnvironment e;
    e.insert(QStringLiteral("HOME"), QStringLiteral("/home/ann"));
    // The pairs go in after HOME, and insert replaces an existing value, so a test could pass its
    // own HOME here.
    for (const auto &[k, v] : vars)
        e.insert(QString::fromLatin1(k), QString::fromLatin1(v));
    return e;
}

// Walks up the order of precedence one source at a time; from the third step on, a weaker source
// is also set, with a value that would show in the result if it won.
TEST(CommandLine, LocationsComeFromOptionThenEnvironmentThenDefault)
{
    const auto plain = CommandLine::parse({}, env({}));
    EXPECT_EQ(plain.dataDir, "/home/ann/.local/share/tallovan");
    EXPECT_EQ(plain.configDir, "/home/ann/.config/tallovan");

    // The XDG variables name a parent folder shared by programs, so the application's own folder
    // name is added: /x/data becomes /x/data/tallovan.
    const auto xdg = CommandLine::parse({}, env({{"XDG_DATA_HOME", "/x/data"}, {"XDG_CONFIG_HOME", "/x/cfg"}}));
    EXPECT_EQ(xdg.dataDir, "/x/data/tallovan");
    EXPECT_EQ(xdg.configDir, "/x/cfg/tallovan");

    // The application's own variables name the folder itself, so nothing is appended to /e/data.
    // XDG_DATA_HOME is set to /x as the loser; had it won, the data folder would be /x/tallovan.
    const auto fromEnv = CommandLine::parse(
        {}, env({{"TALLOVAN_DATA_DIR", "/e/data"}, {"TALLOVAN_CONFIG_DIR", "/e/cfg"}, {"XDG_DATA_HOME", "/x"}}));
    EXPECT_EQ(fromEnv.dataDir, "/e/data");
    EXPECT_EQ(fromEnv.configDir, "/e/cfg");

    // Covers both spellings of a long option, with its value as the next word and after an equals
    // sign. The slash at the end of /o/data/ is dropped, so later code can join paths with one
    // slash.
    const auto fromOptions = CommandLine::parse({"--data-dir", "/o/data/", "--config-dir=/o/cfg", "--platform", "ios"},
                                                env({{"TALLOVAN_DATA_DIR", "/e/data"}}));
    EXPECT_TRUE(fromOptions.error.isEmpty()) << fromOptions.error.toStdString();
    EXPECT_EQ(fromOptions.dataDir, "/o/data");
    EXPECT_EQ(fromOptions.configDir, "/o/cfg");
    EXPECT_EQ(fromOptions.platform, PlatformProfile::Ios);
}

TEST(CommandLine, HelpAndVersion)
{
    EXPECT_TRUE(CommandLine::parse({"--help"}, env({})).help);
    EXPECT_TRUE(CommandLine::parse({"-h"}, env({})).help);
    EXPECT_TRUE(CommandLine::parse({"--version"}, env({})).version);
    EXPECT_TRUE(CommandLine::usage().startsWith("Usage: tallovan [--data-dir DIR]"));
    // The compiler joins these neighbouring literals into one string, which works only while
    // TALLOVAN_VERSION is a macro for a quoted string.
    EXPECT_TRUE(CommandLine::versionText().startsWith("tallovan " TALLOVAN_VERSION "\n"));
    EXPECT_TRUE(CommandLine::versionText().contains("\nLicense GPLv3+: GNU GPL version 3 or later"));
    // usageError puts the program's name before the message and the hint on a second line, which
    // is why the error texts elsewhere in these tests carry neither.
    EXPECT_EQ(CommandLine::usageError("unknown option '--bogus'"),
              "tallovan: unknown option '--bogus'\nTry 'tallovan --help' for more information.\n");
}

// The GNU forms of the short options: a value stuck to -o, and letters written together; -o
// takes the rest of its word, as getopt does.
TEST(CommandLine, ShortOptionsInTheGnuForms)
{
    // The rows differ in where -o stands in its word. In -vo it comes last, so the next word is
    // its value and v still counts as a flag; in -ov the v is the value, so the file is named v
    // and verbose stays false. A separate word after -o is taken even when it looks like an
    // option, as -v does.
    const struct {
        QStringList args;
        const char *output;
        bool verbose;
    } cases[] = {
        {{"report", "daily", "2025-03-05", "-oday.pdf"}, "day.pdf", false},
        {{"report", "daily", "2025-03-05", "-o-"}, "-", false},
        {{"report", "daily", "2025-03-05", "-vo", "day.pdf"}, "day.pdf", true},
        {{"-vo-", "report", "daily", "2025-03-05"}, "-", true},
        {{"report", "daily", "2025-03-05", "-ov"}, "v", false},
        {{"report", "daily", "2025-03-05", "-o", "-v"}, "-v", false},
    };
    for (const auto &c : cases) {
        const CommandLine cl = CommandLine::parse(c.args, env({}));
        EXPECT_TRUE(cl.error.isEmpty()) << cl.error.toStdString();
        // Both sides are compared as standard strings, and the joined arguments are printed on
        // failure, since the rows have no names.
        EXPECT_EQ(cl.report.output.toStdString(), c.output) << c.args.join(' ').toStdString();
        EXPECT_EQ(cl.report.verbose, c.verbose) << c.args.join(' ').toStdString();
    }
    // For export the same -o fills csv.file, not report.output. Only the first o is the option
    // letter: -oout.csv gives out.csv.
    const CommandLine exported = CommandLine::parse({"export", "daily", "-oout.csv", "--bom"}, env({}));
    EXPECT_EQ(exported.csv.file, "out.csv");
    EXPECT_TRUE(exported.csv.byteOrderMark);
    EXPECT_TRUE(CommandLine::parse({"-hv"}, env({})).help);
    // Qt's one-dash options stay whole.
    EXPECT_EQ(CommandLine::parse({"-reverse"}, env({})).qtArguments, QStringList{"-reverse"});
    // --help fits a terminal of 80 columns.
    for (const QString &line : CommandLine::usage().split('\n'))
        EXPECT_LE(line.size(), 80) << line.toStdString();
}

// Ours never reach Qt (which would take "--platform android" for a display plugin); Qt's own,
// spelt Qt's way with one dash, reach only Qt.
TEST(CommandLine, QtGetsOnlyItsOwnOptions)
{
    // Each row gives the words expected to be left for Qt and the profile expected for the
    // application. The row with both -platform and --platform shows that the number of dashes
    // alone decides who gets the option, and that Qt's value word offscreen travels with it.
    const struct {
        QStringList args;
        QStringList qt;
        // The last row passes no --platform, so it expects whatever Platform::current() reports
        // and not a fixed profile.
        PlatformProfile platform;
    } cases[] = {
        {{"--platform", "android"}, {}, PlatformProfile::Android},
        {{"--platform=android"}, {}, PlatformProfile::Android},
        {{"report", "monthly", "2025-03", "--platform", "android"}, {}, PlatformProfile::Android},
        {{"-platform", "offscreen", "--platform", "ios"}, {"-platform", "offscreen"}, PlatformProfile::Ios},
        {{"-style=Fusion", "-reverse", "--no-splash"}, {"-style=Fusion", "-reverse"}, Platform::current()},
    };
    for (const auto &c : cases) {
        const CommandLine cl = CommandLine::parse(c.args, env({}));
        // Adds the arguments to the message of each check below it in this round of the loop.
        SCOPED_TRACE(c.args.join(' ').toStdString());
        EXPECT_TRUE(cl.error.isEmpty()) << cl.error.toStdString();
        EXPECT_EQ(cl.qtArguments, c.qt);
        EXPECT_EQ(cl.platform, c.platform);
    }
}

TEST(CommandLine, DashIsTheStandardStreamAndDoubleDashEndsTheOptions)
{
    // Export turns a dash into an empty csv.file, so code that writes the file has one value to
    // test for standard output. Reports and imports keep the dash as it is.
    const auto exportOut = CommandLine::parse({"export", "daily", "-o", "-"}, env({}));
    EXPECT_TRUE(exportOut.error.isEmpty()) << exportOut.error.toStdString();
    EXPECT_TRUE(exportOut.csv.file.isEmpty()); // standard output, as without -o

    // Import cannot use an empty name for standard input, because a missing file is an error there
    // ('import daily' needs a CSV file).
    const auto importIn = CommandLine::parse({"import", "daily", "-", "--dry-run"}, env({}));
    EXPECT_TRUE(importIn.error.isEmpty()) << importIn.error.toStdString();
    EXPECT_EQ(importIn.csv.file, "-");

    EXPECT_EQ(CommandLine::parse({"report", "daily", "2025-03-05", "-o", "-"}, env({})).report.output, "-");

    // After "--" a word that looks like an option is an argument, and "--" itself is no word.
    const auto sheet = CommandLine::parse({"--data-dir", "/d", "report", "sheet", "--", "--open"}, env({}));
    EXPECT_TRUE(sheet.error.isEmpty()) << sheet.error.toStdString();
    EXPECT_EQ(sheet.report.sheet, "--open");
    EXPECT_EQ(CommandLine::parse({"import", "cashbook", "--", "-x.csv"}, env({})).csv.file, "-x.csv");
    // After the double dash, --help is a plain word and no command is there to take it, so the
    // result is an error and not the help flag.
    EXPECT_EQ(CommandLine::parse({"--", "--help"}, env({})).error, "unexpected argument '--help'");
    EXPECT_TRUE(CommandLine::parse({"--"}, env({})).error.isEmpty());
}

TEST(CommandLine, BadArgumentsAreNamed)
{
    // Each row holds one mistake and the exact sentence expected for it. Dates must be real and
    // zero-padded: 2025-02-30 and 2025-3-5 are both refused. In a group of letters the message
    // names the bad letter and the whole word, as with -x in -vx. An option that is known but used
    // with the wrong command is told apart from an unknown one.
    const struct {
        QStringList args;
        const char *error;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--data-dir"}, "option '--data-dir' needs a directory"},
        {{"--config-dir="}, "option '--config-dir' needs a directory"},
        {{"--platform", "windows"}, "unknown platform 'windows' (use desktop, android or ios)"},
        {{"exports"}, "unexpected argument 'exports'"},
        {{"export"}, "'export' needs daily, sheets or cashbook"},
        {{"export", "book"}, "unknown records 'book' (use daily, sheets or cashbook)"},
        {{"export", "daily", "x.csv"}, "unexpected argument 'x.csv'"},
        {{"import", "daily"}, "'import daily' needs a CSV file"},
        {{"import", "daily", "a.csv", "b.csv"}, "unexpected argument 'b.csv'"},
        {{"import", "daily", "a.csv", "-o", "b.csv"}, "option '-o' belongs to 'report' and 'export'"},
        {{"export", "daily", "--dry-run"}, "option '--dry-run' belongs to 'import'"},
        {{"--dry-run"}, "option '--dry-run' belongs to 'import'"},
        {{"export", "daily", "--preview"}, "option '--preview' belongs to 'report'"},
        {{"report"}, "'report' needs daily, weekly, monthly, sheet, cashbook or insights"},
        {{"report", "yearly"}, "unknown report 'yearly' (use daily, weekly, monthly, sheet, cashbook or insights)"},
        {{"report", "insights", "2026-13"}, "'2026-13' is not a month (YYYY-MM) or a year (YYYY)"},
        {{"report", "insights", "abc"}, "'abc' is not a month (YYYY-MM) or a year (YYYY)"},
        {{"report", "insights", "0000"}, "'0000' is not a month (YYYY-MM) or a year (YYYY)"},
        {{"report", "insights", "2026", "extra"}, "unexpected argument 'extra'"},
        {{"report", "daily"}, "'report daily' needs a date (YYYY-MM-DD)"},
        {{"report", "daily", "2025-02-30"}, "'2025-02-30' is not a date (YYYY-MM-DD)"},
        {{"report", "daily", "2025-3-5"}, "'2025-3-5' is not a date (YYYY-MM-DD)"},
        {{"report", "weekly", "2025-03"}, "'2025-03' is not a date (YYYY-MM-DD)"},
        {{"report", "monthly", "2025-13"}, "'2025-13' is not a month (YYYY-MM)"},
        {{"report", "monthly", "2025-03", "extra"}, "unexpected argument 'extra'"},
        {{"report", "weekly", "-o"}, "option '-o' needs a file name"},
        {{"-o", "x.pdf"}, "options '-o', '-v' and '--preview' belong to 'report'"},
        {{"report", "sheet"}, "'report sheet' needs a sheet name"},
        {{"report", "sheet", "A", "B"}, "unexpected argument 'B'"},
        {{"--open", "accounts"}, "unknown screen 'accounts' (use sheets, cashbook, insights or account)"},
        {{"report", "daily", "2025-03-05", "-vx"}, "unknown option '-x' in '-vx'"},
        {{"import", "daily", "a.csv", "--bom"}, "option '--bom' belongs to 'export'"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CommandLine::parse(c.args, env({})).error.toStdString(), c.error);
}

// The two reminder options accept the folder options beside them and refuse the other words tried
// here.
TEST(CommandLine, RemindersOptionsGoAloneWithTheLocations)
{
    const auto only = CommandLine::parse({"--reminders-only", "--data-dir", "/b"}, env({}));
    EXPECT_TRUE(only.error.isEmpty()) << only.error.toStdString();
    EXPECT_TRUE(only.remindersOnly);
    EXPECT_EQ(only.dataDir, "/b");
    EXPECT_TRUE(CommandLine::parse({"--uninstall-reminders"}, env({})).uninstallReminders);
    // The three lists try the options together, with a command and with another option. All must
    // give the same sentence, whichever word comes first.
    for (const QStringList &args : {QStringList{"--reminders-only", "--uninstall-reminders"},
                                    QStringList{"--reminders-only", "report", "monthly"},
                                    QStringList{"--uninstall-reminders", "--open", "sheets"}})
        EXPECT_EQ(CommandLine::parse(args, env({})).error,
                  "'--reminders-only' and '--uninstall-reminders' go alone (with --data-dir and --config-dir)")
            << args.join(' ').toStdString();
}

} // namespace

// This test stands outside the unnamed namespace but can still call env, because names in that
// namespace are visible throughout the same source file.
TEST(CommandLine, ReportCommands)
{
    const auto daily
        = CommandLine::parse({"report", "daily", "2025-03-05", "-o", "r.pdf", "--data-dir", "/d"}, env({}));
    EXPECT_TRUE(daily.error.isEmpty()) << daily.error.toStdString();
    EXPECT_EQ(daily.report.kind, ReportCommand::Daily);
    EXPECT_EQ(daily.report.date, "2025-03-05");
    EXPECT_EQ(daily.report.output, "r.pdf");
    EXPECT_EQ(daily.dataDir, "/d");

    // An option may come before the command it belongs to. A weekly report without a date is
    // accepted and leaves date empty, whereas a daily one without a date is an error.
    const auto weekly = CommandLine::parse({"--output=w.pdf", "report", "weekly"}, env({}));
    EXPECT_TRUE(weekly.error.isEmpty()) << weekly.error.toStdString();
    EXPECT_EQ(weekly.report.kind, ReportCommand::Weekly);
    EXPECT_TRUE(weekly.report.date.isEmpty());
    EXPECT_EQ(weekly.report.output, "w.pdf");

    const auto monthly = CommandLine::parse({"report", "monthly", "2024-02", "-v"}, env({}));
    EXPECT_TRUE(monthly.error.isEmpty()) << monthly.error.toStdString();
    EXPECT_EQ(monthly.report.kind, ReportCommand::Monthly);
    EXPECT_EQ(monthly.report.date, "2024-02");
    EXPECT_TRUE(monthly.report.verbose);

    // An empty period stands for leaving the word out: the test on its first character keeps an
    // empty argument from being added to the list.
    for (const char *period : {"", "2026-02", "2026"}) {
        QStringList args{"report", "insights"};
        if (*period)
            args << period;
        const auto insights = CommandLine::parse(args, env({}));
        EXPECT_TRUE(insights.error.isEmpty()) << insights.error.toStdString();
        EXPECT_EQ(insights.report.kind, ReportCommand::Insights);
        // The period is stored as typed, month or year. In Qt a null string equals an empty one,
        // so the first round passes with either.
        EXPECT_EQ(insights.report.date, period);
    }

    // Without a command the kind is None, which tells a plain start from a request for a report.
    EXPECT_EQ(CommandLine::parse({}, env({})).report.kind, ReportCommand::None);
    EXPECT_TRUE(CommandLine::usage().contains("report weekly [YYYY-MM-DD]"));
}

TEST(CommandLine, SheetReportAndOpeningTheSheetScreen)
{
    // A name with a space arrives as one argument, so the parser must not split it again.
    const auto sheet = CommandLine::parse({"report", "sheet", "Home Items", "-o", "X.pdf"}, env({}));
    EXPECT_TRUE(sheet.error.isEmpty()) << sheet.error.toStdString();
    EXPECT_EQ(sheet.report.kind, ReportCommand::Sheet);
    EXPECT_EQ(sheet.report.sheet, "Home Items");
    EXPECT_EQ(sheet.report.output, "X.pdf");
    // openScreen holds the word itself and not an enum value, so a screen's name must stay the
    // same here and wherever the word is read.
    EXPECT_EQ(CommandLine::parse({"--open", "sheets"}, env({})).openScreen, "sheets");
    EXPECT_EQ(CommandLine::parse({"--open", "cashbook"}, env({})).openScreen, "cashbook");
    EXPECT_EQ(CommandLine::parse({"--open", "insights"}, env({})).openScreen, "insights");
    EXPECT_EQ(CommandLine::parse({"--open", "account"}, env({})).openScreen, "account");
}

TEST(CommandLine, NoSplashGoesWithOpen)
{
    EXPECT_FALSE(CommandLine::parse({}, env({})).noSplash);
    const auto cl = CommandLine::parse({"--no-splash", "--open", "sheets"}, env({}));
    EXPECT_TRUE(cl.error.isEmpty()) << cl.error.toStdString();
    EXPECT_TRUE(cl.noSplash);
    EXPECT_EQ(cl.openScreen, "sheets");
}

TEST(CommandLine, CsvExportAndImport)
{
    const auto toStdout = CommandLine::parse({"export", "sheets"}, env({}));
    EXPECT_TRUE(toStdout.error.isEmpty()) << toStdout.error.toStdString();
    EXPECT_EQ(toStdout.csv.action, CsvCommand::Export);
    EXPECT_EQ(toStdout.csv.kind, "sheets");
    EXPECT_TRUE(toStdout.csv.file.isEmpty());
    // Report and CSV commands are kept in separate parts of the result; the one not asked for
    // stays at None.
    EXPECT_EQ(toStdout.report.kind, ReportCommand::None);

    const auto toFile = CommandLine::parse({"export", "cashbook", "-o", "cash.csv"}, env({}));
    EXPECT_TRUE(toFile.error.isEmpty()) << toFile.error.toStdString();
    EXPECT_EQ(toFile.csv.file, "cash.csv");
    EXPECT_TRUE(toFile.report.output.isEmpty());

    const auto dry = CommandLine::parse({"import", "daily", "book.csv", "--dry-run", "--data-dir", "/d"}, env({}));
    EXPECT_TRUE(dry.error.isEmpty()) << dry.error.toStdString();
    EXPECT_EQ(dry.csv.action, CsvCommand::Import);
    EXPECT_EQ(dry.csv.kind, "daily");
    EXPECT_EQ(dry.csv.file, "book.csv");
    EXPECT_TRUE(dry.csv.dryRun);
    EXPECT_EQ(dry.dataDir, "/d");

    // Accepted values are not all stored alike. The separator and the encoding stay as typed,
    // while the date order dmy is stored as DMY.
    const auto read = CommandLine::parse({"import", "daily", "bank.csv", "--separator", "semicolon",
                                          "--encoding=cp1252", "--date-order", "dmy", "--decimal-comma"},
                                         env({}));
    EXPECT_TRUE(read.error.isEmpty()) << read.error.toStdString();
    EXPECT_EQ(read.csv.separator, "semicolon");
    EXPECT_EQ(read.csv.encoding, "cp1252");
    EXPECT_EQ(read.csv.dateOrder, "DMY");
    EXPECT_TRUE(read.csv.decimalComma);

    struct Refused {
        QStringList args;
        const char *error;
    };
    // The first three rows give an import a value outside its list, including auto, which is no
    // accepted word for the date order. The last two give import options to other commands.
    const std::vector<Refused> refused{
        {{"import", "daily", "a.csv", "--separator", "::"},
         "unknown separator '::' (use comma, semicolon, tab or one character)"},
        {{"import", "daily", "a.csv", "--encoding", "ebcdic"},
         "unknown encoding 'ebcdic' (use UTF-8, UTF-16, UTF-16BE, Windows-1252 or ISO-8859-1)"},
        {{"import", "daily", "a.csv", "--date-order", "auto"}, "unknown date order 'auto' (use DMY, MDY or YMD)"},
        {{"export", "daily", "--decimal-comma"}, "option '--decimal-comma' belongs to 'import'"},
        {{"report", "daily", "2025-03-07", "--separator", "tab"}, "option '--separator' belongs to 'import'"},
    };
    for (const Refused &r : refused) {
        SCOPED_TRACE(r.args.join(u' ').toStdString());
        EXPECT_EQ(CommandLine::parse(r.args, env({})).error.toStdString(), r.error);
    }
}
