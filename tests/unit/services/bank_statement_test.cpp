#include "services/bank_statement.h"
#include "services/data_service.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

const QString Fixtures = QStringLiteral(TALLOVAN_FIXTURES_DIR "/bank/");

CsvExchange::Summary importStatement(const QString &path, CsvExchange::Options options = {})
{
    return run(BankStatement::importStatement(path, options));
}

// The cash book's rows as the CSV export writes them, sorted.
QStringList cashbookRows()
{
    // The export reads the records back from storage, so the rows show what was really written and
    // not what the import reported.
    QStringList rows = QString::fromUtf8(run(CsvExchange::exportCsv(CsvExchange::Kind::Cashbook)))
                           .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The header has to go before the sort, which would otherwise move it away from the front.
    rows.removeFirst();
    rows.sort();
    return rows;
}

// The entries in stored order, with the fitId field that the exported rows do not show.
Json storedEntries()
{
    return run(DataService().readCashbookEntries());
}

// Each statement's transactions land in the cash book once: credits as credit, debits as debit,
// the posting date at midnight, payee and memo the remark; a second import adds nothing.
TEST(BankStatement, StatementsImportOnceIntoTheCashBook)
{
    ZoneGuard zone("Asia/Karachi");
    ConsoleCapture console;
    struct Case {
        const char *file;
        QStringList rows;
        QStringList fitIds; // in the stored order (newest first)
    };
    // Two equal rows within one statement both count. The two Grocery Store payments have
    // different ids; the two QIF refunds have none, yet both come in, and both are skipped the
    // second time.
    const std::vector<Case> cases{
        {"statement-1x.ofx",
         {"2025-03-05T00:00:00.000,credit,2500,Salary ACME - March salary",
          "2025-03-07T00:00:00.000,debit,45.5,Grocery Store", "2025-03-07T00:00:00.000,debit,45.5,Grocery Store"},
         {"121000248 0012345678/2025030702", "121000248 0012345678/2025030703", "121000248 0012345678/2025030501"}},
        {"statement-2.ofx",
         {"2025-03-10T00:00:00.000,debit,1250.75,Lahore Cafe - Dinner", "2025-03-12T00:00:00.000,credit,300,Refund"},
         {"4111222233334444/CC-0002", "4111222233334444/CC-0001"}},
        {"statement.qif",
         {"2025-03-15T00:00:00.000,debit,1250,Landlord - March rent", "2025-03-16T00:00:00.000,credit,40,Refund",
          "2025-03-16T00:00:00.000,credit,40,Refund", "2025-03-17T00:00:00.000,debit,12.5,Cash Out"},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // Built anew for each statement, so each one starts from an empty cash book.
        TempLocations at;
        WindowsFileStorage::initializeNow();
        const auto dry = importStatement(Fixtures + c.file, {.dryRun = true});
        EXPECT_EQ(dry.text(),
                  QStringLiteral("Would add %1 transactions, would skip 0 duplicates (dry run: nothing "
                                 "was written)")
                      .arg(c.rows.size()));
        // A dry run may not even create the file.
        EXPECT_FALSE(QFile::exists(at.path("cashbook/main.json")));

        const auto first = importStatement(Fixtures + c.file);
        EXPECT_EQ(first.text(), QStringLiteral("Added %1 transactions, skipped 0 duplicates").arg(c.rows.size()));
        EXPECT_EQ(cashbookRows(), c.rows);
        QStringList fitIds;
        for (const Json &entry : storedEntries())
            if (entry.contains("fitId"))
                fitIds << fromStd(entry["fitId"].get<std::string>());
        EXPECT_EQ(fitIds, c.fitIds);

        const auto second = importStatement(Fixtures + c.file);
        EXPECT_EQ(second.text(), QStringLiteral("Added 0 transactions, skipped %1 duplicates").arg(c.rows.size()));
        EXPECT_EQ(cashbookRows(), c.rows);
    }
}

// An OFX transaction is known by its id alone: one the user since edited in the statement's
// amount is still skipped, and a new id with equal values comes in.
TEST(BankStatement, OfxTransactionsAreKnownByTheirIds)
{
    TempLocations at;
    ConsoleCapture console;
    WindowsFileStorage::initializeNow();
    // The first entry has the salary's id but another amount, and is still taken as held. The
    // second has the same values as the grocery payments but no id, so it matches neither. One of
    // the statement's three is skipped and two are added, which makes four.
    run(DataService().saveCashbookEntries(Json::array(
        {Json{{"date", "2025-03-05T00:00:00.000"},
              {"remark", "Salary"},
              {"amount", 1.0},
              {"type", "credit"},
              {"fitId", "121000248 0012345678/2025030501"}},
         Json{
             {"date", "2025-03-07T00:00:00.000"}, {"remark", "Grocery Store"}, {"amount", 45.5}, {"type", "debit"}}})));
    const auto summary = importStatement(Fixtures + "statement-1x.ofx");
    EXPECT_EQ(summary.text(), "Added 2 transactions, skipped 1 duplicate");
    EXPECT_EQ(storedEntries().size(), 4u);
}

// A QIF file is checked whole before anything is written: bad transactions are reported by line.
TEST(BankStatement, QifChecksEverythingFirst)
{
    TempLocations at;
    ConsoleCapture console;
    WindowsFileStorage::initializeNow();
    const QString file = at.data.path() + "/bad.qif";
    writeFile(file, "!Type:Bank\nD15/03/2025\nT-1.250,00\nPShop\n^\nD16/03/2025\nTlots\n^\nD31/02/2025\nT5,00\n^\n");
    const auto summary = importStatement(file);
    ASSERT_EQ(summary.badRows.size(), 2u);
    EXPECT_EQ(summary.badRows[0].text(), "line 7: amount \"lots\" is not a number other than 0");
    EXPECT_EQ(summary.badRows[1].text(), "line 9: date \"31/02/2025\" is not a date");
    EXPECT_EQ(summary.text(), "2 bad rows: nothing was imported");
    EXPECT_FALSE(QFile::exists(at.path("cashbook/main.json")));

    // The same file again, now with consent to leave out the bad rows. The minus sign makes the
    // remaining one a debit, and -1.250,00 is stored as 1250.
    const auto good = importStatement(file, {.goodRowsOnly = true});
    EXPECT_EQ(good.text(), "Added 1 transaction, skipped 0 duplicates, left out 2 bad rows");
    EXPECT_EQ(cashbookRows(), QStringList{"2025-03-15T00:00:00.000,debit,1250,Shop"});

    writeFile(file, "!Type:Invst\nD03/15/2025\n^\n");
    EXPECT_EQ(importStatement(file).text(),
              "Nothing was imported: line 1: an investment account is not a cash book (!Type:Invst)");
    writeFile(at.data.path() + "/x.ofx", "not an OFX file");
    EXPECT_EQ(importStatement(at.data.path() + "/x.ofx").text(),
              "Nothing was imported: no bank transactions were found in the file (is it an OFX statement?)");
}

// An OFX statement with one transaction posted at `posted` (none: no DTPOSTED), SGML or XML.
QByteArray ofxWith(const char *posted, bool xml = false)
{
    const QByteArray date = posted ? QByteArray("<DTPOSTED>") + posted + (xml ? "</DTPOSTED>" : "") + "\n" : "";
    return QByteArray(xml ? "<?xml version=\"1.0\"?>\n<?OFX OFXHEADER=\"200\" VERSION=\"211\"?>\n"
                          : "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\n\n")
        + "<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><CURDEF>PKR" + (xml ? "</CURDEF>" : "") + "\n"
        + "<BANKACCTFROM><BANKID>1" + (xml ? "</BANKID>" : "") + "<ACCTID>2" + (xml ? "</ACCTID>" : "")
        + "<ACCTTYPE>CHECKING" + (xml ? "</ACCTTYPE>" : "") + "</BANKACCTFROM>\n<BANKTRANLIST>\n<STMTTRN>\n"
        + "<TRNTYPE>DEBIT" + (xml ? "</TRNTYPE>" : "") + "\n" + date + "<TRNAMT>-10.00" + (xml ? "</TRNAMT>" : "")
        + "\n<FITID>A1" + (xml ? "</FITID>" : "") + "\n<NAME>Shop" + (xml ? "</NAME>" : "")
        + "\n</STMTTRN>\n</BANKTRANLIST>\n</STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n";
}

// The posting date is the calendar date the statement writes, whatever the time and zone; a
// missing or impossible one is a bad row naming the transaction, never 1970 or a date moved on.
TEST(BankStatement, OfxPostingDatesAreTheDatesWritten)
{
    TempLocations at;
    ConsoleCapture console;
    struct Case {
        const char *posted;
        QString date; // or the bad row
    };
    const Case cases[] = {
        {"20250112220000[-5:EST]", "2025-01-12"},
        {"20250112013000[+5:PKT]", "2025-01-12"},
        {"20250112235959.999[-8:PST]", "2025-01-12"},
        {"20250112", "2025-01-12"},
        {"20240229", "2024-02-29"},
        {nullptr, "transaction 1 (FITID A1): no posting date"},
        {"20251340", "transaction 1 (FITID A1): posting date \"20251340\" is not a date"},
        {"20250230", "transaction 1 (FITID A1): posting date \"20250230\" is not a date"},
        {"00000000", "transaction 1 (FITID A1): posting date \"00000000\" is not a date"},
        {"20250112250000", "transaction 1 (FITID A1): posting date \"20250112250000\" is not a date"},
        {"2025-01-12", "transaction 1 (FITID A1): posting date \"2025-01-12\" is not a date"},
    };
    for (const bool xml : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.posted ? c.posted : "none") + (xml ? " xml" : " sgml"));
            const QString file = at.data.path() + "/s.ofx";
            writeFile(file, ofxWith(c.posted, xml));
            const BankStatement::Statement read = BankStatement::read(file, {});
            ASSERT_TRUE(read.fileError.isEmpty()) << read.fileError.toStdString();
            if (c.date.startsWith("transaction")) {
                ASSERT_EQ(read.badRows.size(), 1u);
                EXPECT_EQ(read.badRows[0].reason, c.date);
                EXPECT_TRUE(read.transactions.empty());
            } else {
                ASSERT_EQ(read.transactions.size(), 1u);
                EXPECT_EQ(read.transactions[0].date.toString(Qt::ISODate), c.date);
            }
        }
    }
}

// A file cut short imports nothing, and one too large for the OFX reader is refused with the limit.
TEST(BankStatement, OfxFilesCutShortOrTooLargeAreRefused)
{
    TempLocations at;
    ConsoleCapture console;
    WindowsFileStorage::initializeNow();
    const QString file = at.data.path() + "/s.ofx";
    const QByteArray whole = ofxWith("20250112");
    const QByteArray oneMore = "<STMTTRN>\n<TRNTYPE>DEBIT\n<DTPOSTED>20250113\n<TRNAMT>-1.00\n<FITID>B"
                               "\n<NAME>Shop\n</STMTTRN>\n";
    struct Case {
        const char *name;
        QByteArray bytes;
        QString error;
    };
    const Case cases[] = {
        {"cut inside the transaction list", whole.left(whole.indexOf("</STMTTRN>") + 10),
         "the file ends before </STMTRS> closes its statement: it looks cut short"},
        {"cut before </OFX>", whole.left(whole.indexOf("</OFX>")),
         "the file ends before </OFX> closes its statement: it looks cut short"},
        {"over 1 MB", QByteArray(whole).replace("</BANKTRANLIST>", oneMore.repeated(12000) + "</BANKTRANLIST>"),
         "the OFX file is larger than 1 MB, which would take minutes to read (the time grows with the square of "
         "the size): export a shorter period"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(file, c.bytes);
        const auto summary = importStatement(file);
        EXPECT_EQ(summary.fileError, c.error);
        EXPECT_FALSE(QFile::exists(at.path("cashbook/main.json")));
    }
}

// Two-digit years are read in the window of the eighty years before this one and the nineteen
// after, and the summary says so; Quicken's apostrophe stays 2000 onwards.
TEST(BankStatement, QifTwoDigitYearsAreReadAroundToday)
{
    TempLocations at;
    ConsoleCapture console;
    WindowsFileStorage::initializeNow();
    FixedClock clock{QDateTime(QDate(2027, 1, 5), QTime(10, 0))};
    ScopedClock pinned{clock};
    struct Case {
        const char *date;
        const char *read;
        bool windowed;
    };
    const Case cases[] = {
        {"1/31/25", "2025-01-31", true},     {"31.01.25", "2025-01-31", true}, {"12/31/46", "2046-12-31", true},
        {"12/31/47", "1947-12-31", true},    {"3/15'25", "2025-03-15", false}, {"3/15' 5", "2005-03-15", false},
        {"03/15/2025", "2025-03-15", false},
    };
    const QString file = at.data.path() + "/s.qif";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.date);
        writeFile(file, QByteArray("!Type:Bank\nD") + c.date + "\nT-5.00\nPShop\n^\n");
        const BankStatement::Statement read = BankStatement::read(file, {});
        ASSERT_EQ(read.transactions.size(), 1u) << read.fileError.toStdString();
        EXPECT_EQ(read.transactions[0].date.toString(Qt::ISODate), c.read);
        const QString note = QStringLiteral("Two-digit years were read as years from 1947 to 2046: \"%1\" as %2")
                                 .arg(c.date, QString(c.read).left(4));
        EXPECT_EQ(read.yearsNote, c.windowed ? note : QString());
        if (c.windowed) {
            EXPECT_EQ(importStatement(file, {.dryRun = true}).text(),
                      "Would add 1 transaction, would skip 0 duplicates (dry run: nothing was written). " + note);
        }
    }
}

} // namespace

namespace {

// A QIF file too large for the cash book to hold is refused before it is read (a 100 MB one took
// 2.5 GB of memory); a smaller one whose transactions would still make the cash book unreadable is
// refused before anything is written.
TEST(BankStatement, StatementsTooLargeForTheCashBookAreRefused)
{
    TempLocations at;
    ConsoleCapture console;
    WindowsFileStorage::initializeNow();
    const QString file = at.data.path() + "/s.qif";
    // A quote takes two bytes in the cash book, one in the file.
    const QByteArray one = "D01/15/2025\nT-1.00\nP" + QByteArray(15000, '"') + "\n^\n";
    struct Case {
        const char *name;
        QByteArray bytes;
        QString said;
    };
    const Case cases[] = {
        {"over 16 MB", "!Type:Bank\n" + QByteArray("D01/15/2025\nT-1.00\n^\n").repeated(900000),
         "Nothing was imported: the QIF file is larger than 16 MB, more than the cash book can hold (a cash book "
         "beyond 16 MB cannot be read back)"},
        {"a cash book beyond 16 MB", "!Type:Bank\n" + one.repeated(600),
         "Nothing was imported: the cash book would grow to 17.2 MB, more than the 16 MB a record may have to be "
         "read back"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(file, c.bytes);
        EXPECT_EQ(importStatement(file).text(), c.said);
        EXPECT_FALSE(QFile::exists(at.path("cashbook/main.json")));
    }
}

} // namespace
