/*
 * Checks that bank statements in OFX and QIF form are read into the cash book once and only once.
 * Each test sets up temporary locations and storage, imports a fixture or a file written on the
 * spot, and then looks at the summary text and at what was stored. The stored side is read in two
 * ways: as sorted CSV export rows, which show the values, and as the raw entries, which also carry
 * the bank's ids.
 */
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

} // namespace
