/*
 * Runs report commands against record files written to a temporary data folder and checks the exit
 * status, the output and error lines and, where it matters, the console log. Each test sets up its
 * locations, console capture and pinned clock before initializing storage, then writes the entry
 * files and runs the command synchronously. The clock stands at Tuesday 15 December 2026, so a
 * command without a date means the week from Monday 14 December or the month of December.
 */
#include "reports/report_command.h"
#include "test_support.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

struct Outcome {
    // Starts at -1, which no test expects, so a status that was never assigned cannot pass for
    // success (0) or refusal (1).
    int status = -1;
    QStringList out, err;
};

Outcome runReport(ReportCommand::Kind kind, const QString &date, const QString &workingDirectory)
{
    Outcome o;
    ReportCommand command;
    command.kind = kind;
    command.date = date;
    // The callbacks write into the local outcome by reference, which works because the command
    // finishes before this function returns.
    const Reports::CommandOutput output{
        [&](const QString &l) { o.out << l; }, [&](const QString &l) { o.err << l; }, {}};
    o.status = Reports::runReportCommandNow(command, workingDirectory, output);
    return o;
}

TEST(ReportCommand, AnUnreadableRecordFailsTheReportInsteadOfLeavingItsDateOut)
{
    TempLocations at;
    ConsoleCapture console;
    FixedClock clock(QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
    ScopedClock pin(clock);
    WindowsFileStorage::initializeNow();
    writeFile(at.path("entries/2026-12-14.json"),
              R"({"date": "2026-12-14", "items": [{"itemName": "Tea", "price": 40, "time": "09:05 PM"}]})");

    // One file that cannot be read would silently leave its date out of the receipt.
    writeFile(at.path("entries/2026-12-15.json"), "{ not json");
    const Outcome refused = runReport(ReportCommand::Weekly, "", at.data.path());
    EXPECT_EQ(refused.status, 1);
    // Must stop the test on failure, since the next line indexes the first error.
    ASSERT_EQ(refused.err.size(), 1);
    EXPECT_TRUE(refused.err[0].startsWith("Error generating PDF: ")) << refused.err[0].toStdString();
    EXPECT_TRUE(refused.out.isEmpty());
}

// A receipt reads only the records of the dates it lists (the file names are the dates), so
// neither the rest of the book nor a broken record of another period touches it.
TEST(ReportCommand, AReceiptReadsOnlyTheDatesItLists)
{
    TempLocations at;
    ConsoleCapture console;
    FixedClock clock(QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
    ScopedClock pin(clock);
    WindowsFileStorage::initializeNow();
    for (const char *key : {"2026-12-14", "2026-12-01", "2026-11-30"})
        writeFile(at.path(QStringLiteral("entries/%1.json").arg(key)),
                  QStringLiteral(R"({"date": "%1", "items": [{"itemName": "Tea", "price": 40, "time": "09:05 PM"}]})")
                      .arg(key)
                      .toUtf8());
    // Neither file belongs to a period requested below: one is dated in October, the other has no
    // date as its name. Reading either would bring the load failure that the loop rules out.
    writeFile(at.path("entries/2026-10-02.json"), "{ not json");
    writeFile(at.path("entries/notes.json"), "{ not json");

    struct Case {
        ReportCommand::Kind kind;
        const char *date;
        const char *loaded; // the load's line: how many records were read
    };
    // The expected counts follow from the three good records. December holds the 14th and the 1st,
    // so 2; November holds only the 30th. The week of 2 December runs from Monday 30 November to
    // Sunday 6 December and crosses the month boundary, so it also finds 2.
    for (const Case &c : {Case{ReportCommand::Monthly, "", "Loaded 2 items from entries"},
                          Case{ReportCommand::Monthly, "2026-11", "Loaded 1 items from entries"},
                          Case{ReportCommand::Weekly, "", "Loaded 1 items from entries"},
                          Case{ReportCommand::Weekly, "2026-12-02", "Loaded 2 items from entries"},
                          Case{ReportCommand::Daily, "2026-12-01", "Loaded 1 items from entries"}}) {
        SCOPED_TRACE(std::string(c.date) + " " + std::to_string(int(c.kind)));
        // The capture is shared by all cases, so lines of an earlier run must not count for this
        // one.
        console.lines.clear();
        const Outcome o = runReport(c.kind, c.date, at.data.path());
        EXPECT_EQ(o.status, 0) << o.err.join('\n').toStdString();
        const QStringList loads = console.lines.filter(QRegularExpression("^Loaded .* from entries$"));
        // With no matching line the index is -1 and value() gives an empty string, so the check
        // fails with the log printed instead of reading out of range.
        EXPECT_EQ(loads.value(loads.size() - 1), c.loaded) << console.lines.join('\n').toStdString();
        EXPECT_TRUE(console.matching("Error loading all data").isEmpty());
    }
}

TEST(ReportCommand, AnOutputThatExistsAndIsNotARegularFileIsRefusedAndLeftAsItIs)
{
    TempLocations at;
    ConsoleCapture console;
    FixedClock clock(QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
    ScopedClock pin(clock);
    WindowsFileStorage::initializeNow();
    // The day has an item, so a refusal below comes from the output target and not from a lack of
    // data.
    writeFile(at.path("entries/2026-12-15.json"),
              R"({"date": "2026-12-15", "items": [{"itemName": "Tea", "price": 40, "time": "09:05 PM"}]})");
    const QString fifo = at.data.path() + "/pipe";
    // A write-only open of a FIFO normally blocks until a reader appears, and none does here, so
    // the target has to be judged before such an open.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = at.data.path() + "/folder";
    QDir().mkpath(folder);
    const QString linkToDevice = at.data.path() + "/null-link";
    QFile::link("/dev/null", linkToDevice);

    // /dev/null itself takes the output (the command-line test); another device, or a link to it, is refused.
    for (const QString &target : {QStringLiteral("/dev/zero"), fifo, folder, linkToDevice}) {
        SCOPED_TRACE(target.toStdString());
        ReportCommand command;
        command.kind = ReportCommand::Daily;
        command.date = "2026-12-15";
        command.output = target;
        Outcome o;
        const Reports::CommandOutput output{
            [&](const QString &l) { o.out << l; }, [&](const QString &l) { o.err << l; }, {}};
        o.status = Reports::runReportCommandNow(command, at.data.path(), output);
        EXPECT_EQ(o.status, 1);
        // The message repeats the path as it was given; for the link that is the link's own path,
        // not the device behind it.
        EXPECT_EQ(o.err, QStringList({"Cannot write " + target + ": not a regular file"}));
        EXPECT_TRUE(o.out.isEmpty());
    }
    // The file types are checked again because a finished file renamed over the target would leave
    // a regular file in its place.
    struct stat st { };
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    ASSERT_EQ(stat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

} // namespace
