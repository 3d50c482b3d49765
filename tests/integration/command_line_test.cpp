// The built binary as a user runs it from a shell: its options, standard streams and exit statuses.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The build's binary, or another one to try the same (TALLOVAN_BINARY=/usr/bin/tallovan: the
// installed package's).
QString binary()
{
    // An unset variable and an empty one both read as an empty string here, and both lead to the
    // path compiled in. The quoted name is the environment variable's; the bare TALLOVAN_BINARY
    // below is a macro holding a string literal.
    const QString other = qEnvironmentVariable("TALLOVAN_BINARY");
    return other.isEmpty() ? QStringLiteral(TALLOVAN_BINARY) : other;
}

// run() fills this by position, so the order of the members is part of its contract: out and err
// have the same type, and swapping them would still compile while exchanging the two streams.
struct Outcome {
    int status = -1;
    bool crashed = false;
    QByteArray out;
    QByteArray err;
};

class CommandLineRun : public ::testing::Test {
protected:
    QProcessEnvironment environment() const
    {
        // Starts from the caller's variables, so that the child still finds its libraries and
        // locale; the inserts below replace an entry of the same name.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QT_QUICK_BACKEND", "software");
        env.insert("TALLOVAN_DATA_DIR", data());
        env.insert("TALLOVAN_CONFIG_DIR", config.path());
        return env;
    }
    // Only a path: the fixture does not create the folder, so a command or a window starts with no
    // data folder there.
    QString data() const { return root.path() + "/book"; }

    // A command that ends by itself; its standard output goes to `outputFile` when one is named.
    Outcome run(const QStringList &args, const QByteArray &input = {}, QProcessEnvironment env = {},
                const QString &outputFile = {})
    {
        QProcess process;
        if (!outputFile.isEmpty())
            process.setStandardOutputFile(outputFile);
        process.setProcessEnvironment(env.isEmpty() ? environment() : env);
        process.setWorkingDirectory(work.path());
        process.start(binary(), args);
        EXPECT_TRUE(process.waitForStarted(10000));
        process.write(input);
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(60000)) << args.join(' ').toStdString();
        return {process.exitCode(), process.exitStatus() == QProcess::CrashExit, process.readAllStandardOutput(),
                process.readAllStandardError()};
    }

    // The window: started, its console read until the file store is up, then closed. The console
    // so far; empty when the window ended (or crashed) before.
    QStringList windowConsole(const QStringList &args, QProcessEnvironment env = {})
    {
        QProcess process;
        process.setProcessEnvironment(env.isEmpty() ? environment() : env);
        process.start(binary(), args);
        QElapsedTimer timer;
        timer.start();
        QByteArray out;
        // Two ways out besides the awaited line: a minute has passed, or the process is gone. The
        // short wait inside lets the state be looked at again about five times a second.
        while (timer.elapsed() < 60000 && process.state() != QProcess::NotRunning) {
            process.waitForReadyRead(200);
            // Output arrives in arbitrary pieces, so the search runs over all of it so far:
            // "Windows file sto" followed by "rage initialized at " matches only when joined.
            out += process.readAllStandardOutput();
            if (out.contains("Windows file storage initialized at "))
                break;
        }
        // Must be read before kill(), after which a healthy window and one that ended by itself
        // look the same.
        const bool running = process.state() == QProcess::Running;
        process.kill();
        process.waitForFinished(10000);
        if (!running)
            ADD_FAILURE() << args.join(' ').toStdString() << " ended with status " << process.exitCode() << ":\n"
                          << process.readAllStandardError().toStdString();
        return running ? QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts) : QStringList();
    }

    QTemporaryDir root, config, work;
};

TEST_F(CommandLineRun, OurPlatformOptionNeverReachesQt)
{
    // Qt reads its own "platform" option with one dash or two. If ours were passed on, Qt would
    // look for a platform plugin of that name and the window would end before its store is up.
    for (const QStringList &args : {QStringList{"--platform", "android"}, QStringList{"--platform=android"},
                                    QStringList{"--platform", "desktop"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        EXPECT_FALSE(windowConsole(args + QStringList{"--no-splash"}).isEmpty());
    }
    // Qt's own option, spelt Qt's way, still reaches Qt: without it there is no display here.
    QProcessEnvironment noDisplay = environment();
    // With these three gone, only the "-platform offscreen" argument can give Qt a platform that
    // works without a display.
    noDisplay.remove("QT_QPA_PLATFORM");
    noDisplay.remove("DISPLAY");
    noDisplay.remove("WAYLAND_DISPLAY");
    EXPECT_FALSE(
        windowConsole({"-platform", "offscreen", "--platform", "android", "--no-splash"}, noDisplay).isEmpty());

    const Outcome report = run({"report", "monthly", "2025-03", "--platform", "android"});
    EXPECT_FALSE(report.crashed);
    EXPECT_EQ(report.status, 1) << report.err.toStdString(); // an empty book: nothing to print
    EXPECT_TRUE(report.err.endsWith("No monthly data to generate PDF\n")) << report.err.toStdString();
}

TEST_F(CommandLineRun, AWindowOnAnAbsentDataFolderSaysItCreatedIt)
{
    const QStringList console = windowConsole({"--no-splash"});
    const QString dir = QDir::toNativeSeparators(data());
    // The whole line has to match; other lines may come before it. The five lines from here on
    // must then follow one another in this order.
    const qsizetype created = console.indexOf("Created base directory: " + dir);
    EXPECT_GE(created, 0) << console.join('\n').toStdString();
    EXPECT_EQ(
        console.mid(created, 5),
        QStringList({"Created base directory: " + dir, "Created subdirectory: entries", "Created subdirectory: sheets",
                     "Created subdirectory: cashbook", "Windows file storage initialized at: " + dir}));
}

TEST_F(CommandLineRun, DashIsStandardInputAndOutput)
{
    // Written exactly as the export writes it, with its header, CRLF endings and 12-hour time,
    // because the round trip below is compared byte for byte.
    const QByteArray csv = "date,time,item,price\r\n2025-03-05,09:05 PM,Tea,40\r\n";
    const Outcome imported = run({"import", "daily", "-"}, csv);
    EXPECT_EQ(imported.status, 0) << imported.err.toStdString();
    EXPECT_TRUE(QFile::exists(data() + "/entries/2025-03-05.json"));

    const Outcome exported = run({"export", "daily", "-o", "-"});
    EXPECT_EQ(exported.status, 0) << exported.err.toStdString();
    EXPECT_EQ(exported.out, csv);
    EXPECT_FALSE(QFile::exists(work.filePath("-"))) << "no file named '-'";

    const Outcome pdf = run({"report", "daily", "2025-03-05", "-o", "-"});
    EXPECT_EQ(pdf.status, 0) << pdf.err.toStdString();
    EXPECT_TRUE(pdf.out.startsWith("%PDF-"));
    EXPECT_FALSE(QFile::exists(work.filePath("-")));
}

// Output that cannot be written is a failure, told on standard error: /dev/full fails every write
// as a full disk does.
TEST_F(CommandLineRun, OutputThatCannotBeWrittenFailsWithAWriteError)
{
    ASSERT_EQ(run({"import", "daily", "-"}, "date,time,item,price\r\n2025-03-05,09:05 PM,Tea,40\r\n").status, 0);
    const QStringList commands[] = {
        {"--help"},
        {"--version"},
        {"export", "daily"},
        {"export", "sheets", "-o", "-"},
        {"report", "daily", "2025-03-05", "-o", "-"},
        {"report", "daily", "2025-03-05", "-o", "day.pdf"}, // the path written is the output
        {"import", "daily", "-", "--dry-run"},
    };
    for (const QStringList &args : commands) {
        const Outcome full = run(args, "date,time,item,price\r\n2025-03-06,09:05 PM,Tea,40\r\n", {}, "/dev/full");
        EXPECT_EQ(full.status, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(full.err.endsWith("tallovan: write error: No space left on device\n"))
            << args.join(' ').toStdString() << ": " << full.err.toStdString();
    }
    EXPECT_EQ(run({"--version"}, {}, {}, "/dev/null").status, 0);
}

// /dev/stdout is the standard output and /dev/null takes the output, as with other programs;
// another device is still refused.
TEST_F(CommandLineRun, OutputToTheStandardDevices)
{
    ASSERT_EQ(run({"import", "daily", "-"}, "date,time,item,price\r\n2025-03-05,09:05 PM,Tea,40\r\n").status, 0);
    const Outcome csv = run({"export", "daily", "-o", "/dev/stdout"});
    EXPECT_EQ(csv.status, 0) << csv.err.toStdString();
    EXPECT_EQ(csv.out, "date,time,item,price\r\n2025-03-05,09:05 PM,Tea,40\r\n");
    const Outcome bom = run({"export", "daily", "-o-", "--bom"});
    EXPECT_EQ(bom.out, "\xEF\xBB\xBF" + csv.out);
    const Outcome pdf = run({"report", "daily", "2025-03-05", "-vo", "/dev/stdout"});
    EXPECT_EQ(pdf.status, 0) << pdf.err.toStdString();
    EXPECT_TRUE(pdf.out.startsWith("%PDF-"));
    for (const QStringList &args : {QStringList{"export", "daily", "-o/dev/null"},
                                    QStringList{"report", "daily", "2025-03-05", "-o", "/dev/null"}}) {
        const Outcome nowhere = run(args);
        EXPECT_EQ(nowhere.status, 0) << nowhere.err.toStdString();
        EXPECT_EQ(nowhere.out, "/dev/null\n");
    }
    const Outcome device = run({"export", "daily", "-o", "/dev/zero"});
    EXPECT_EQ(device.status, 1);
    EXPECT_TRUE(device.err.contains("not a regular file")) << device.err.toStdString();
}

TEST_F(CommandLineRun, DoubleDashEndsTheOptions)
{
    // A sheet whose name begins with a dash: it does not exist, so its receipt prints empty.
    const Outcome sheet = run({"-o", "odd.pdf", "report", "sheet", "--", "--odd"});
    // The name after "--" is taken as a sheet's name though it looks like an option, while "-o" is
    // accepted ahead of the command.
    EXPECT_EQ(sheet.status, 0) << sheet.err.toStdString();
    EXPECT_EQ(sheet.out, QDir::toNativeSeparators(work.filePath("odd.pdf")).toUtf8() + "\n");
}

TEST_F(CommandLineRun, AUsageErrorIsTwoLinesAndStatusTwo)
{
    // The date is well formed but February has no 30th, so the check must go by the calendar. In
    // the last case "--" turns "--help" into a plain argument.
    const struct {
        QStringList args;
        const char *error;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"report", "daily", "2025-02-30"}, "'2025-02-30' is not a date (YYYY-MM-DD)"},
        {{"--", "--help"}, "unexpected argument '--help'"},
    };
    for (const auto &c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.out.isEmpty());
        // Compared whole, so a third line or a changed prefix fails; standard output stays empty,
        // so a pipe receives nothing.
        EXPECT_EQ(r.err, QByteArray("tallovan: ") + c.error + "\nTry 'tallovan --help' for more information.\n");
    }
    const Outcome version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.startsWith("tallovan " TALLOVAN_VERSION "\n"));
    EXPECT_TRUE(version.out.contains("\nLicense GPLv3+: GNU GPL version 3 or later")) << version.out.toStdString();
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: tallovan ")) << help.out.toStdString();
}

QStringList sourceLines(const char *relative)
{
    QFile file(QStringLiteral(TALLOVAN_SOURCE_DIR "/") + QLatin1String(relative));
    // No failure is recorded here: an unreadable file gives an empty list, in which the callers'
    // indexOf() finds nothing and their assertions fail.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

// A manual page's line with the font escapes gone and its dashes plain.
QString unroff(QString line)
{
    // In the page's text this is a backslash, an f and one letter: "\fB\-\-help\fR" loses both
    // escapes here and becomes "--help" after the replacement below.
    static const QRegularExpression font(QStringLiteral("\\\\f[BIRP]"));
    return line.remove(font).replace(QStringLiteral("\\-"), QStringLiteral("-"));
}

// The forms --help prints are the README's usage block and the manual page's SYNOPSIS, and the
// manual page describes every option --help names.
TEST_F(CommandLineRun, TheReadmeAndTheManualPageShowTheFormsOfTheHelp)
{
    const Outcome help = run({"--help"});
    ASSERT_EQ(help.status, 0);
    const QStringList usage = QString::fromUtf8(help.out).split('\n');
    QStringList forms;
    // The forms end at the first blank line of the help; the option descriptions after it are not
    // compared as forms.
    for (const QString &line : usage) {
        if (line.isEmpty())
            break;
        forms << line.mid(QStringLiteral("Usage: ").size()); // "Usage: " and its indent alike
    }
    ASSERT_GT(forms.size(), 10) << help.out.toStdString();

    const QStringList readme = sourceLines("README.md");
    const qsizetype section = readme.indexOf("## Command line");
    ASSERT_GE(section, 0);
    const qsizetype open = readme.indexOf("```", section);
    const qsizetype close = readme.indexOf("```", open + 1);
    ASSERT_GT(close, open);
    EXPECT_EQ(readme.mid(open + 1, close - open - 1), forms);

    // The manual page's forms stand in one unfilled block, ".nf" to ".fi".
    const QStringList man = sourceLines("packaging/tallovan.1.in");
    const qsizetype synopsis = man.indexOf(".SH SYNOPSIS");
    ASSERT_GE(synopsis, 0);
    // value() gives an empty string past the end, so a page cut off after the heading fails here
    // instead of reading out of range.
    ASSERT_EQ(man.value(synopsis + 1), ".nf");
    QStringList manForms;
    for (qsizetype i = synopsis + 2; i < man.size() && man.at(i) != ".fi"; ++i)
        manForms << unroff(man.at(i));
    EXPECT_EQ(manForms, forms);

    const QString manText = unroff(man.join('\n'));
    // The lookbehind keeps hyphens inside words out: in "read-only" the dash follows a letter and
    // nothing matches, while " --no-splash" is taken whole.
    static const QRegularExpression option(QStringLiteral("(?<![\\w-])--?[a-z][a-z-]*"));
    auto it = option.globalMatch(QString::fromUtf8(help.out));
    while (it.hasNext()) {
        const QString name = it.next().captured();
        EXPECT_TRUE(manText.contains(name)) << name.toStdString() << " is not in the manual page";
    }
}

} // namespace
