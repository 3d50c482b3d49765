/*
 * Runs CSV imports and exports and the cash-book statement inside the test process and compares
 * exit status, the bytes and lines put out, and the records left on disk. Tests that touch data
 * start with temporary locations, write their input there and go through runCsv(), or call the
 * command or reader directly where runCsv() does not fit. Two rules run through the cases: a file
 * with a bad row or an undecided date order imports nothing, and a refusal gives status 1 with its
 * reason among the error lines. Stored amounts that cannot count bring a notice, not a failure.
 */
#include "books/cash_book.h"
#include "reports/csv_command.h"
#include "reports/report_command.h"
#include "services/bank_statement.h"
#include "services/data_service.h"
#include "services/instance_lock.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

// What one command gave back. The status starts at -1, so an unset one cannot pass for success (0)
// or refusal (1).
struct Outcome {
    int status = -1;
    QByteArray data;
    QStringList out, err;
};

// Runs one command to its end and collects its output. The callbacks refer to the local outcome,
// so they must not be used after this call. Relative file names resolve against the working
// directory, while records belong to the storage's current base directory, so a test needs its
// TempLocations in place first.
Outcome runCsv(CsvCommand::Action action, const char *kind, const QString &file, const QString &workingDirectory,
               bool dryRun = false)
{
    Outcome o;
    CsvCommand command;
    command.action = action;
    command.kind = QString::fromLatin1(kind);
    command.file = file;
    command.dryRun = dryRun;
    const Reports::CsvOutput output{[&](const QByteArray &d) { o.data += d; }, [&](const QString &l) { o.out << l; },
                                    [&](const QString &l) { o.err << l; }};
    o.status = Reports::runCsvCommandNow(command, workingDirectory, WindowsFileStorage::baseDirectory(), output);
    return o;
}

// The CRLF matters: an export is compared byte for byte with text built on this header.
const QByteArray Header = "date,time,item,price\r\n";

TEST(CsvCommand, ExitStatusesAndWhereTheTextGoes)
{
    TempLocations at;
    ConsoleCapture console;
    const QString work = at.data.path();
    writeFile(work + "/good.csv", Header + "2026-12-15,09:05 PM,Tea,40\r\n");
    writeFile(work + "/bad.csv", Header + "2026-12-15,09:05 PM,Tea,40\r\n2026-12-16,09:05 PM,Tea,forty\r\n");

    const Outcome dry = runCsv(CsvCommand::Import, "daily", "good.csv", work, true);
    EXPECT_EQ(dry.status, 0);
    EXPECT_EQ(dry.out, QStringList{"Would add 1 item, would skip 0 duplicates (dry run: nothing was written)"});
    EXPECT_FALSE(QFile::exists(at.path("entries/2026-12-15.json")));

    const Outcome bad = runCsv(CsvCommand::Import, "daily", "bad.csv", work);
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err,
              (QStringList{"tallovan: bad.csv:3: price \"forty\" is not a whole number",
                           "tallovan: bad.csv: 1 bad row: nothing was imported"}));
    EXPECT_TRUE(bad.out.isEmpty());
    EXPECT_FALSE(QFile::exists(at.path("entries/2026-12-15.json")));

    const Outcome missing = runCsv(CsvCommand::Import, "daily", "none.csv", work);
    EXPECT_EQ(missing.status, 1);
    // An unreadable file is named by its resolved path, unlike the bad-row messages, which keep
    // the name as it was given.
    EXPECT_EQ(missing.err, QStringList{QStringLiteral("tallovan: cannot read %1/none.csv: no such file").arg(work)});

    const Outcome done = runCsv(CsvCommand::Import, "daily", "good.csv", work);
    EXPECT_EQ(done.status, 0);
    // Had the dry run or the refused file stored the tea, it would now be skipped as a duplicate.
    EXPECT_EQ(done.out, QStringList{"Added 1 item, skipped 0 duplicates"});

    // Without -o the CSV goes to standard output; with it, to the file, whose path is printed.
    const Outcome shown = runCsv(CsvCommand::Export, "daily", {}, work);
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.data, Header + "2026-12-15,09:05 PM,Tea,40\r\n");
    const Outcome written = runCsv(CsvCommand::Export, "daily", "out/daily.csv", work);
    EXPECT_EQ(written.status, 1); // the folder "out" does not exist
    const Outcome toFile = runCsv(CsvCommand::Export, "daily", "daily.csv", work);
    EXPECT_EQ(toFile.status, 0);
    EXPECT_EQ(toFile.out, QStringList{work + "/daily.csv"});
    EXPECT_EQ(readFile(work + "/daily.csv"), shown.data);
}

TEST(CsvCommand, AnImportRefusesADataDirectoryThatAWindowHolds)
{
    TempLocations at;
    ConsoleCapture console;
    const QString work = at.data.path();
    writeFile(work + "/good.csv", Header + "2026-12-15,09:05 PM,Tea,40\r\n");
    // This same process holds the lock until the test ends, so the import is refused although it
    // runs in the holder's own process. The test's command line names no import or restore, which
    // is why the holder is described as a window.
    InstanceLock window;
    ASSERT_EQ(window.acquire(at.dataDir()), InstanceLock::Outcome::Owner);

    const Outcome refused = runCsv(CsvCommand::Import, "daily", "good.csv", work);
    EXPECT_EQ(refused.status, 1);
    ASSERT_EQ(refused.err.size(), 1);
    EXPECT_TRUE(refused.err[0].startsWith("tallovan: cannot import: a Tallovan window (process "))
        << refused.err[0].toStdString();
    EXPECT_FALSE(QFile::exists(at.path("entries/2026-12-15.json")));

    // Reading beside the window is fine: a dry run and an export.
    EXPECT_EQ(runCsv(CsvCommand::Import, "daily", "good.csv", work, true).status, 0);
    EXPECT_EQ(runCsv(CsvCommand::Export, "daily", {}, work).status, 0);
}

// The messages name the program, the file as it was named and the line, in the GNU form; a value
// with a NUL byte or another control character is shown escaped, not cut there.
TEST(CsvCommand, MessagesNameTheProgramTheFileAndTheLineAndShowControlsEscaped)
{
    TempLocations at;
    ConsoleCapture console;
    const QString work = at.data.path();
    // Texts with a NUL need an explicit length, because a QByteArray built from a plain char
    // pointer ends at the first one. The literal is split after "4\0" since "\00" would be a
    // single octal escape and lose the digit. In latin.csv the byte \xe9 is followed by a comma,
    // which is not valid UTF-8.
    const struct {
        const char *file;
        QByteArray text;
        QString message;
    } cases[] = {
        {"nul.csv",
         Header
             + QByteArray("2026-12-15,09:05 PM,Tea,4\0"
                          "0\r\n",
                          30),
         R"(tallovan: nul.csv:2: price "4\00" is not a whole number)"},
        {"tab.csv", Header + "2026-12-15,09:05 PM,Tea,\"4\t\x1b\"\r\n",
         R"(tallovan: tab.csv:2: price "4\t\x1b" is not a whole number)"},
        {"head.csv", QByteArray("d\0ate,time,item,price\r\n", 23),
         R"(tallovan: head.csv:1: the header "d\0ate,time,item,price" has no column date (expected date,time,item,price) (nothing was imported))"},
        {"latin.csv", Header + "2026-12-15,09:05 PM,Caf\xe9,40\r\n",
         "tallovan: latin.csv:2: the file is not UTF-8 text; name its encoding with --encoding windows-1252, "
         "iso-8859-1 or utf-16 (nothing was imported)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        writeFile(work + "/" + c.file, c.text);
        const Outcome o = runCsv(CsvCommand::Import, "daily", c.file, work);
        EXPECT_EQ(o.status, 1);
        ASSERT_FALSE(o.err.isEmpty());
        // A bad row is followed by a summary line, so the first line alone is compared.
        EXPECT_EQ(o.err.first(), c.message);
    }
}

// Two imports at once: the second names what holds the folder, from the holder's command line.
TEST(CsvCommand, TheHolderOfTheDataFolderIsNamedFromItsCommandLine)
{
    // Options before the command must not hide it: "--data-dir" takes "/tmp/b" with it, so the
    // path is not mistaken for a command. With neither import nor restore among the arguments, the
    // holder is taken for a window.
    const struct {
        QStringList args;
        const char *shown;
    } cases[] = {
        {{"import", "daily", "in.csv"}, "another tallovan import (process 42)"},
        {{"--data-dir", "/tmp/b", "import", "cashbook", "-"}, "another tallovan import (process 42)"},
        {{"restore", "b.zip"}, "another tallovan restore (process 42)"},
        {{"--data-dir", "/tmp/b", "--no-splash"}, "a Tallovan window (process 42)"},
        {{}, "a Tallovan window (process 42)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(InstanceLock::describeHolder(42, c.args), c.shown) << c.args.join(' ').toStdString();
    // Read from the process itself; a process that is gone is only "another Tallovan".
    EXPECT_TRUE(InstanceLock::describeHolder(QCoreApplication::applicationPid())
                    .endsWith(QStringLiteral("(process %1)").arg(QCoreApplication::applicationPid())));
    // Process 0 offers no command line to read, so the description falls back to the general name.
    EXPECT_EQ(InstanceLock::describeHolder(0), "another Tallovan (process 0)");
}

// A bank statement goes into the cash book by its extension; a file whose dates leave the order
// open says which option decides it, and the option does.
TEST(CsvCommand, StatementsAndTheFileReadingOptions)
{
    TempLocations at;
    ConsoleCapture console;
    const QString work = at.data.path();
    const Outcome statement = runCsv(CsvCommand::Import, "cashbook",
                                     QStringLiteral(TALLOVAN_FIXTURES_DIR "/bank/statement.qif"), work, true);
    EXPECT_EQ(statement.status, 0);
    EXPECT_EQ(statement.out,
              QStringList{"Would add 4 transactions, would skip 0 duplicates (dry run: nothing was written)"});

    // 3 and 4 are both possible months and no other row settles the order, so the import has to
    // ask. The semicolons and the 24-hour time need no option.
    writeFile(work + "/open.csv", "date;time;item;price\n03/04/2025;09:05;Tea;40\n");
    const Outcome asked = runCsv(CsvCommand::Import, "daily", "open.csv", work);
    EXPECT_EQ(asked.status, 1);
    EXPECT_EQ(asked.err,
              QStringList{"tallovan: open.csv: a date such as 03/04/2025 can be DD/MM/YYYY or MM/DD/YYYY: "
                          "choose the date order with --date-order DMY or MDY (nothing was imported)"});

    CsvCommand command;
    command.action = CsvCommand::Import;
    command.kind = QStringLiteral("daily");
    command.file = QStringLiteral("open.csv");
    // With DMY, 03/04/2025 is 3 April, hence the record 2025-04-03 below; MDY would make it 4
    // March.
    command.dateOrder = QStringLiteral("DMY");
    QStringList out;
    const Reports::CsvOutput output{[](const QByteArray &) {}, [&](const QString &l) { out << l; },
                                    [&](const QString &) {}};
    EXPECT_EQ(Reports::runCsvCommandNow(command, work, WindowsFileStorage::baseDirectory(), output), 0);
    EXPECT_EQ(out, QStringList{"Added 1 item, skipped 0 duplicates"});
    EXPECT_TRUE(QFile::exists(at.path("entries/2025-04-03.json")));
}

// Amounts beyond the limit the dialogs enforce are refused at import, as the dialogs refuse them:
// stored, they would count 0 and the totals would read "Rs. 0".
TEST(CsvCommand, ImportsRefuseAmountsBeyondTheLimit)
{
    TempLocations at;
    ConsoleCapture console;
    const QString work = at.data.path();
    const QString limit = "The amount can be at most 1,000,000,000,000";
    struct Case {
        const char *kind;
        QByteArray text;
        QString badRow; // empty: the row is taken
    };
    // The limit is inclusive: 1000000000000 is taken, half a unit more is refused. It bounds the
    // size in both directions, so the large negative price gets the same message, and 1e23, too
    // big for a 64-bit integer, is refused for its size rather than as unreadable text.
    const Case cases[] = {
        {"cashbook", "2025-03-05,credit,999999999999999,r", "tallovan: in.csv:2: amount \"999999999999999\": " + limit},
        {"cashbook", "2025-03-05,credit,1e308,r", "tallovan: in.csv:2: amount \"1e308\": " + limit},
        {"cashbook", "2025-03-05,debit,1000000000000.5,r", "tallovan: in.csv:2: amount \"1000000000000.5\": " + limit},
        {"cashbook", "2025-03-05,debit,1000000000000,r", {}},
        {"daily", "2025-03-05,09:05 PM,Gold,1000000000001", "tallovan: in.csv:2: price \"1000000000001\": " + limit},
        {"daily", "2025-03-05,09:05 PM,Gold,-9223372036854775807",
         "tallovan: in.csv:2: price \"-9223372036854775807\": " + limit},
        {"sheets", "Default,2025-03-05T10:00,Gold,1e23,", "tallovan: in.csv:2: price \"1e23\": " + limit},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QByteArray header = QByteArray(c.kind) == "cashbook" ? "date,type,amount,remark\r\n"
            : QByteArray(c.kind) == "daily"                        ? Header
                                                                   : "sheet,date,item,price,status\r\n";
        writeFile(work + "/in.csv", header + c.text + "\r\n");
        // A dry run checks the rows without storing the accepted one, so no case leaves records
        // for the next.
        const Outcome o = runCsv(CsvCommand::Import, c.kind, "in.csv", work, true);
        if (c.badRow.isEmpty()) {
            EXPECT_EQ(o.status, 0) << o.err.join('\n').toStdString();
        } else {
            EXPECT_EQ(o.status, 1);
            // value(0) gives an empty string when the list is empty, so a missing message fails
            // the comparison instead of reading out of range.
            EXPECT_EQ(o.err.value(0), c.badRow);
        }
    }

    // The bank statements: an OFX amount of 1e23 and a QIF one beyond the limit are bad rows.
    writeFile(work + "/s.ofx",
              "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\n\n<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS>"
              "<CURDEF>PKR\n<BANKACCTFROM><BANKID>1<ACCTID>2<ACCTTYPE>CHECKING</BANKACCTFROM>\n"
              "<BANKTRANLIST>\n<STMTTRN>\n<TRNTYPE>CREDIT\n<DTPOSTED>20250305\n<TRNAMT>1e23\n"
              "<FITID>A1\n</STMTTRN>\n</BANKTRANLIST>\n</STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n");
    const auto ofx = BankStatement::read(work + "/s.ofx", {});
    ASSERT_EQ(ofx.badRows.size(), 1u);
    // An OFX row is named by its place and FITID, and the amount is printed from the parsed
    // number: 1e23 becomes 1e+23.
    EXPECT_EQ(ofx.badRows[0].reason, "transaction 1 (FITID A1): amount 1e+23: " + limit);
    writeFile(work + "/s.qif", "!Type:Bank\nD03/15/2025\nT-999999999999999\n^\n");
    const auto qif = BankStatement::read(work + "/s.qif", {});
    ASSERT_EQ(qif.badRows.size(), 1u);
    EXPECT_EQ(qif.badRows[0].text(), "line 3: amount \"-999999999999999\": " + limit);
}

// A stored amount is read one way everywhere: a number counts, one beyond the limit or anything
// that is no number (a text, even "50") counts 0. The screen, the statement and the export each
// name what counts 0; the export writes it as stored.
TEST(CsvCommand, AStoredAmountIsReadOneWayAndWhatCountsNothingIsTold)
{
    TempLocations at;
    ConsoleCapture console;
    WindowsFileStorage::initializeNow();
    ZoneGuard zone{"Europe/Berlin"};
    FixedClock clock{QDateTime(QDate(2025, 3, 20), QTime(10, 0))};
    ScopedClock pinned{clock};
    const auto entry = [](const char *day, Json amount) {
        return Json{{"date", std::string("2025-03-") + day + "T10:00:00.000"},
                    {"remark", "r"},
                    {"amount", std::move(amount)},
                    {"type", "credit"}};
    };
    // Saved through the data service, because an import would refuse an amount such as 1e308. Of
    // the seven, 100 alone counts; 1e308 is over the limit, and days 02 to 06 hold a text, an
    // array, a boolean, a null and an object.
    run(DataService().saveCashbookEntries(
        Json::array({entry("01", 100), entry("02", "50"), entry("03", Json::array({1})), entry("04", true),
                     entry("05", nullptr), entry("06", Json{{"a", 1}}), entry("07", 1e308)})));
    // The amount over the limit is told first, then the five that are not numbers: three are
    // spelled out, and the null and the object fold into "and 2 more".
    const QStringList told{
        "1 cash-book amount is too large to count, kept as stored and counted as 0: 1e+308 (07 Mar 2025, 10:00 AM)",
        "5 cash-book amounts are not numbers, kept as stored and counted as 0: \"50\" (02 Mar 2025, 10:00 AM), [1] "
        "(03 Mar 2025, 10:00 AM), true (04 Mar 2025, 10:00 AM) and 2 more"};

    // The screen's book.
    CashBook book{clock.now()};
    book.setEntries(run(DataService().readCashbookEntries()));
    book.setViewMode(CashBook::ViewMode::All);
    // The 100 of day 01 is the whole credit: "50" is not read as 50, nor true as 1.
    EXPECT_EQ(book._totalCredit, 100.0);
    EXPECT_EQ(book.amountNotices(), told);

    // The export: every amount as stored, and the same words.
    const Outcome exported = runCsv(CsvCommand::Export, "cashbook", {}, at.data.path());
    EXPECT_EQ(exported.status, 0);
    QStringList toldByTheCommand;
    for (const QString &line : told)
        toldByTheCommand << "tallovan: " + line;
    // The export puts the program's name before each notice; the statement below gives the same
    // words without it.
    EXPECT_EQ(exported.err, toldByTheCommand);
    // The text "50" is written bare, and the object as JSON with its quotes doubled for CSV.
    EXPECT_TRUE(exported.data.contains("2025-03-02T10:00:00.000,credit,50,r")) << exported.data.toStdString();
    EXPECT_TRUE(exported.data.contains("2025-03-06T10:00:00.000,credit,\"{\"\"a\"\":1}\",r"))
        << exported.data.toStdString();

    // The statement.
    const CommandLine cl = CommandLine::parse({"report", "cashbook", "all"});
    QStringList err;
    const Reports::CommandOutput output{
        [](const QString &) {}, [&](const QString &l) { err << l; }, {}, [](const QByteArray &) {}};
    ReportCommand command = cl.report;
    // Set on a copy, since the parsed command line is const. The document itself is not examined
    // here: the callback for bytes drops what it gets.
    command.output = QStringLiteral("-");
    EXPECT_EQ(Reports::runReportCommandNow(command, at.data.path(), output), 0);
    EXPECT_EQ(err, told);
}

} // namespace
