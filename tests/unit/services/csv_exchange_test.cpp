/*
 * Drives CSV export and import for the daily, sheets and cashbook kinds against a temporary data
 * directory, then checks the summary text and the stored files. Most tests go the same way: set up
 * locations, initialize or seed storage, run an import through the import helper, and compare the
 * records, bytes or counts that result. Seeded records serve both as the source of exports and as
 * held records that incoming rows may duplicate. The import hook and the sync reporter outlive a
 * single call, so the tests that set them also clear them. Later tests cover foreign spreadsheet
 * formats, outside edits, durable writing and size limits.
 */
#include "core/file_writing.h"
#include "fakes/in_memory_cloud.h"
#include "services/csv_exchange.h"
#include "services/folder_swap.h"
#include "test_support.h"

#include <QDirIterator>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using CsvExchange::Kind;

namespace {

// The ten escaped bytes are UTF-8 for five two-byte characters, so the text does not depend on how
// the compiler reads this source file.
const QString Urdu = QString::fromUtf8("\xDA\xA9\xDA\xBE\xD8\xA7\xD9\x86\xD8\xA7"); // "khana"

Records::LocalDateTime localTime(const char *iso)
{
    // The parsed result is dereferenced without a check, so callers must pass text that
    // fromIsoText accepts.
    return *Records::LocalDateTime::fromIsoText(QString::fromLatin1(iso));
}

// Every stored file of a data directory by its path under it.
QMap<QString, QByteArray> storedFiles(const QString &dataDir)
{
    // A QMap is ordered by key, so two snapshots compare equal whatever order the directory
    // iterator visited the files in.
    QMap<QString, QByteArray> files;
    // Only JSON files enter the snapshot. Other files in the directory cannot make two snapshots
    // differ, so a test that must rule out leftovers of other types has to list the directory
    // itself.
    QDirIterator it(dataDir, {QStringLiteral("*.json")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Relative keys let snapshots of two different temporary directories be compared directly.
        files.insert(QDir(dataDir).relativeFilePath(path), readFile(path));
    }
    return files;
}

// Runs the import task to its end and returns its summary. With default options the import writes,
// and one bad row stops the whole file; tests override single options by name, such as dryRun or
// goodRowsOnly.
CsvExchange::Summary import(Kind kind, const QByteArray &csv, CsvExchange::Options options = {})
{
    return run(CsvExchange::importCsv(kind, csv, options));
}

// Records in their stored form, with the names a CSV file finds hardest.
void seed()
{
    using Records::DailyItem;
    // Call this only while a TempLocations is alive, so the records land in its directory. It
    // leaves four files: two dates with five items in all, one sheet with two items and a cash
    // book with two entries. Several tests count on these numbers.
    WindowsFileStorage::initializeNow();
    // The two equal "Tea, hot" items are deliberate: duplicate handling must count copies, not
    // just ask whether an equal item exists. The middle item looks like a spreadsheet formula and
    // has a negative price.
    WindowsFileStorage::saveNow(QStringLiteral("2026-12-14"),
                                Records::dailyEntryDocument(QStringLiteral("2026-12-14"),
                                                            {DailyItem{"Tea, hot", 40, "09:05 PM"},
                                                             DailyItem{"=HYPERLINK(\"x\")", -5, "08:00 AM"},
                                                             DailyItem{"Tea, hot", 40, "09:05 PM"}}),
                                Records::EntryType);
    // Covers text outside ASCII, and a name holding both a line break and quotes, which must be
    // quoted and have its quotes doubled in CSV.
    WindowsFileStorage::saveNow(QStringLiteral("2026-12-15"),
                                Records::dailyEntryDocument(QStringLiteral("2026-12-15"),
                                                            {DailyItem{Urdu, 120, "12:30 PM"},
                                                             DailyItem{"two\nlines \"quoted\"", 7, "01:00 AM"}}),
                                Records::EntryType);
    // The sheet's name itself needs quoting because of its comma. The microseconds and 0.1 would
    // show up as a difference if the export rounded times or numbers.
    WindowsFileStorage::saveNow(
        QStringLiteral("Trip, 2026"),
        Records::sheetDocument(QStringLiteral("Trip, 2026"),
                               {Records::SheetItem{"+Fuel", 12.5, localTime("2026-12-01T10:00:00.123456"), "tick"},
                                Records::SheetItem{Urdu, 0.1, localTime("2026-12-02T11:30:00.000"), "normal"}}),
        Records::SheetType);
    // The remark begins with @, another character that the export guards with an apostrophe, and
    // the second amount and time carry fractions.
    WindowsFileStorage::saveNow(
        QStringLiteral("main"),
        Records::cashbookDocument(Json::array(
            {Json{{"date", "2026-12-03T09:00:00.000"}, {"remark", "@salary"}, {"amount", 50000.0}, {"type", "credit"}},
             Json{
                 {"date", "2026-12-04T18:45:10.250"}, {"remark", toStd(Urdu)}, {"amount", 99.99}, {"type", "debit"}}})),
        Records::CashbookType);
}

TEST(CsvExchange, ExportThenImportIntoAnEmptyDataDirectoryGivesTheSameRecords)
{
    ConsoleCapture console;
    QMap<QString, QByteArray> original;
    QMap<Kind, QByteArray> csv;
    {
        // The inner scope ends the source directory's life before the target is created, so the
        // import can draw only on the CSV bytes held outside it.
        TempLocations from;
        seed();
        original = storedFiles(from.dataDir());
        for (Kind kind : {Kind::Daily, Kind::Sheets, Kind::Cashbook})
            csv[kind] = run(CsvExchange::exportCsv(kind));
    }
    // Two dates, one sheet and one cash book. Without this check, an empty seed would let the
    // comparison below pass on nothing.
    EXPECT_EQ(original.size(), 4);
    EXPECT_TRUE(csv[Kind::Daily].startsWith("date,time,item,price\r\n"));
    // The name =HYPERLINK("x") first gets a leading apostrophe, so a spreadsheet shows it as text,
    // and then its quotes are doubled and the cell is quoted. The price -5 gets no apostrophe,
    // since it has to stay a number.
    EXPECT_TRUE(csv[Kind::Daily].contains("2026-12-14,08:00 AM,\"'=HYPERLINK(\"\"x\"\")\",-5\r\n"));
    // The apostrophe alone does not force quotes: '+Fuel stays bare, while the sheet name is
    // quoted for its comma. All six digits of the fraction are kept.
    EXPECT_TRUE(csv[Kind::Sheets].contains("\"Trip, 2026\",2026-12-01T10:00:00.123456,'+Fuel,12.5,tick\r\n"));
    // A whole amount loses its decimals, so 50000.0 is written as 50000.
    EXPECT_TRUE(csv[Kind::Cashbook].contains("2026-12-03T09:00:00.000,credit,50000,'@salary\r\n"));

    TempLocations to;
    WindowsFileStorage::initializeNow();
    for (Kind kind : {Kind::Daily, Kind::Sheets, Kind::Cashbook}) {
        // The added apostrophes must come off again here, or the stored names would differ from
        // the originals.
        const auto summary = import(kind, csv[kind]);
        EXPECT_TRUE(summary.succeeded()) << summary.text().toStdString();
        EXPECT_EQ(summary.skipped, 0);
    }
    // Compares whole files byte for byte, so item order, repeated items and number formatting must
    // all survive the trip, not just the set of values.
    EXPECT_EQ(storedFiles(to.dataDir()), original);
    // And once more: every row is now a duplicate, and nothing changes.
    const auto again = import(Kind::Daily, csv[Kind::Daily]);
    // Three rows of the first date and two of the second make five. The repeated tea rows are
    // matched one to one with the two held copies.
    EXPECT_EQ(again.text(), "Added 0 items, skipped 5 duplicates");
    EXPECT_EQ(storedFiles(to.dataDir()), original);
}

TEST(CsvExchange, DuplicatesOfHeldRecordsAreSkippedAndCounted)
{
    TempLocations at;
    ConsoleCapture console;
    seed();
    // The held "Tea, hot" pair takes up two equal rows; the third equal row is a new item.
    const QByteArray csv = "date,time,item,price\n"
                           "2026-12-14,09:05 PM,\"Tea, hot\",40\n"
                           "2026-12-14,09:05 PM,\"Tea, hot\",40\n"
                           "2026-12-14,09:05 PM,\"Tea, hot\",40\n"
                           "2026-12-14,09:05 PM,\"Tea, hot\",41\n"
                           "2026-12-16,21:05,Bread,60\n";

    const QByteArray before = readFile(at.path("entries/2026-12-14.json"));
    // Of the five rows, two are covered by the held pair. The third equal tea row, the one priced
    // 41 and the bread are new, which gives three to add.
    const auto dry = import(Kind::Daily, csv, {.dryRun = true});
    EXPECT_EQ(dry.text(), "Would add 3 items, would skip 2 duplicates (dry run: nothing was written)");
    EXPECT_FALSE(dry.written);
    EXPECT_EQ(readFile(at.path("entries/2026-12-14.json")), before);
    // The bread row is for a date with no record yet, so this shows that a dry run does not create
    // files either.
    EXPECT_FALSE(QFile::exists(at.path("entries/2026-12-16.json")));

    const auto done = import(Kind::Daily, csv);
    // The counts match the dry run's, which also shows that the dry run left no trace that would
    // turn new rows into duplicates.
    EXPECT_EQ(done.text(), "Added 3 items, skipped 2 duplicates");
    const auto items = Records::readDailyItems(Json::parse(readFile(at.path("entries/2026-12-14.json")).toStdString()),
                                               QDateTime::currentDateTime());
    // Three held items plus two new ones; the bread went to its own date. The check is fatal
    // because the lines below index into the list.
    ASSERT_EQ(items.size(), 5u);
    // New items go in front, in the file's order, as the add dialog puts a new one.
    EXPECT_EQ(items[0].price, 40);
    EXPECT_EQ(items[1].price, 41);
    EXPECT_EQ(items[2].itemName, "Tea, hot");
    EXPECT_EQ(items[3].itemName, "=HYPERLINK(\"x\")");
    // The row said 21:05, and the stored form is the 12-hour one.
    EXPECT_TRUE(readFile(at.path("entries/2026-12-16.json")).contains("\"time\": \"09:05 PM\""));

    // The cash book compares the type, the sheets leave the mark out (a changed mark is no new item).
    const auto cash = import(Kind::Cashbook,
                             "date,type,amount,remark\n"
                             "2026-12-03T09:00:00,credit,50000.00,'@salary\n"
                             "2026-12-03T09:00:00,debit,50000,'@salary\n");
    // The credit row matches the held entry although it lacks milliseconds, writes 50000.00 and
    // carries the guarding apostrophe. The debit row differs only in type, and that is enough to
    // make it new.
    EXPECT_EQ(cash.text(), "Added 1 transaction, skipped 1 duplicate");
    // One +Fuel item is held, so it can account for only one of these two rows. The other is left
    // over and is added.
    const auto sheet = import(Kind::Sheets,
                              "sheet,date,item,price,status\n"
                              "\"Trip, 2026\",2026-12-01T10:00:00.123456,'+Fuel,12.5,tick\n"
                              "\"Trip, 2026\",2026-12-01T10:00:00.123456,'+Fuel,12.5,cross\n");
    EXPECT_EQ(sheet.text(), "Added 1 item, skipped 1 duplicate");
}

TEST(CsvExchange, BadRowsAreReportedByLineAndNothingIsWritten)
{
    struct Case {
        Kind kind;
        QByteArray csv;
        std::vector<std::pair<int, const char *>> bad;
    };
    const std::vector<Case> cases{
        {Kind::Daily,
         "date,time,item,price\n"
         "2026-12-14,09:05 PM,Tea,40\n"
         "2026-02-30,09:05 PM,Tea,40\n"
         "2026-12-14,25:00,Tea,40\n"
         "2026-12-14,09:05 PM,,40\n"
         "2026-12-14,09:05 PM,Tea,12.5\n"
         "\"2026-12-14\",\"09:05\nPM\",Tea\n"
         "10000-01-01,09:05 PM,Tea,40\n",
         {{3, "date \"2026-02-30\" is not a date (YYYY-MM-DD)"},
          {4, "time \"25:00\" is not a time of day (09:05 PM or 21:05, seconds allowed)"},
          {5, "item is empty"},
          {6, "price \"12.5\" is not a whole number"},
          {7, "3 columns, expected 4"},
          // A date the report command could not take.
          {9, "date \"10000-01-01\" is not a date (YYYY-MM-DD)"}}},
        {Kind::Sheets,
         "sheet,date,item,price,status\n"
         "Trip,2026-12-01,Fuel,ten,tick\n"
         "Trip,yesterday,Fuel,10,tick\n"
         "Trip,2026-12-01,Fuel,10,done\n"
         "CON,2026-12-01,Fuel,10,\n"
         "Trip,2026-12-01,Fuel,10,\n",
         {{2, "price \"ten\" is not a number"},
          {3, "date \"yesterday\" is not a date (YYYY-MM-DD, a time may follow)"},
          {4, "status \"done\" is not normal, tick or cross"},
          {5, nullptr}}},
        {Kind::Cashbook,
         "date,type,amount,remark\n"
         "2026-12-01,refund,10,x\n"
         "2026-12-01,debit,0,x\n"
         "2026-12-01,debit,-5,x\n"
         "2026-12-01,credit,1e999,x\n"
         "2026-12-01,debit,10,\n",
         {{2, "type \"refund\" is not credit or debit"},
          {3, "amount \"0\" is not a number above 0"},
          {4, "amount \"-5\" is not a number above 0"},
          {5, "amount \"1e999\" is not a number above 0"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(CsvExchange::nameOf(c.kind).toStdString());
        TempLocations at;
        ConsoleCapture console;
        WindowsFileStorage::initializeNow();
        const auto summary = import(c.kind, c.csv);
        EXPECT_FALSE(summary.succeeded());
        // Must be fatal: the loop below indexes both lists with the same counter.
        ASSERT_EQ(summary.badRows.size(), c.bad.size());
        for (size_t i = 0; i < c.bad.size(); ++i) {
            EXPECT_EQ(summary.badRows[i].line, c.bad[i].first);
            if (c.bad[i].second) {
                EXPECT_EQ(summary.badRows[i].reason.toStdString(), c.bad[i].second);
            }
        }
        EXPECT_EQ(summary.text(), QStringLiteral("%1 bad rows: nothing was imported").arg(c.bad.size()));
        // Each file has a good row, yet no record exists: by default a file is imported whole or
        // not at all.
        EXPECT_TRUE(storedFiles(at.dataDir()).isEmpty());

        // With the user's consent only the good row is added.
        const auto good = import(c.kind, c.csv, {.goodRowsOnly = true});
        EXPECT_TRUE(good.succeeded()) << good.text().toStdString();
        // The first attempt wrote nothing, so the good row counts as new here and not as a
        // duplicate.
        EXPECT_EQ(good.added, 1);
        EXPECT_TRUE(good.text().endsWith(QStringLiteral(", left out %1 bad rows").arg(c.bad.size())))
            << good.text().toStdString();
        EXPECT_EQ(storedFiles(at.dataDir()).size(), 1);
    }
}

TEST(CsvExchange, ValuesAreStoredAsTheScreensStoreThem)
{
    TempLocations at;
    ConsoleCapture console;
    // A fixed zone is needed for the row ending in Z below: Berlin is one hour ahead of UTC in
    // December, so 08:00Z must be stored as 09:00 local time.
    ZoneGuard zone("Europe/Berlin");
    WindowsFileStorage::initializeNow();
    // Header names match in any case, "7:05 pm" is padded and capitalised to "07:05 PM", and the
    // plus sign of +40 is dropped.
    ASSERT_TRUE(import(Kind::Daily, "Date,Time,Item,Price\n2026-12-14,7:05 pm,Tea,+40\n").succeeded());
    EXPECT_EQ(readFile(at.path("entries/2026-12-14.json")),
              documentText(Records::dailyEntryDocument("2026-12-14", {{"Tea", 40, "07:05 PM"}})));

    ASSERT_TRUE(import(Kind::Sheets, "sheet,date,item,price,status\nTrip,2026-12-01,Fuel,10,\n").succeeded());
    // A date without a time becomes local midnight, and an empty status becomes normal.
    EXPECT_EQ(
        readFile(at.path("sheets/Trip.json")),
        documentText(Records::sheetDocument("Trip", {{"Fuel", 10.0, localTime("2026-12-01T00:00:00"), "normal"}})));

    // Covers a UTC time and a date and time split by a space instead of a T. Both remarks are
    // empty, so each is filled in from its type: "Cash Out" for debit and "Cash In" for credit.
    ASSERT_TRUE(import(Kind::Cashbook,
                       "date,type,amount,remark\n"
                       "2026-12-01T08:00:00Z,Debit,10,\n"
                       "2026-12-02 09:30,credit,5.5,\n")
                    .succeeded());
    const Json entries = Json::parse(readFile(at.path("cashbook/main.json")).toStdString())["entries"];
    // Comparing parsed JSON ignores layout and key order but keeps the order of the entries, which
    // here is the order of the rows.
    EXPECT_EQ(
        entries,
        Json::parse(R"([{"date": "2026-12-01T09:00:00.000", "remark": "Cash Out", "amount": 10.0, "type": "debit"},
                              {"date": "2026-12-02T09:30:00.000", "remark": "Cash In", "amount": 5.5, "type": "credit"}])"));
}

TEST(CsvExchange, AFileThatIsNotThisKindsCsvOrRecordsThatCannotBeReadStopTheImport)
{
    TempLocations at;
    ConsoleCapture console;
    // These three files fail as a whole, before any row is judged, so the summary gives one reason
    // instead of a list of bad rows.
    EXPECT_EQ(import(Kind::Daily, "").text(),
              "Nothing was imported: the file is empty (expected the columns date,time,item,price)");
    // The sheets header has date, item and price in common with the daily one, so time is the
    // column it is found to lack.
    EXPECT_EQ(import(Kind::Daily, "sheet,date,item,price,status\n").text(),
              "Nothing was imported: line 1: the header \"sheet,date,item,price,status\" has no column time (expected "
              "date,time,item,price)");
    // The open quote swallows the rest of the file, so the line reported is the one where the
    // quoted field starts.
    EXPECT_EQ(import(Kind::Cashbook, "date,type,amount,remark\n\"open,x\n").text(),
              "Nothing was imported: line 2: a quoted field is not closed");

    // A held record that cannot be read might hold the rows being added: nothing is written.
    WindowsFileStorage::initializeNow();
    writeFile(at.path("entries/2026-12-14.json"), "{ not json");
    writeFile(at.path("cashbook/main.json"), "{ not json");
    // The new row is for the 15th while the unreadable record is for the 14th: a damaged record
    // stops a daily import even when no row touches its date.
    const auto daily = import(Kind::Daily, "date,time,item,price\n2026-12-15,09:05 PM,Tea,40\n");
    EXPECT_FALSE(daily.succeeded());
    EXPECT_TRUE(daily.text().startsWith("Nothing was imported: ")) << daily.text().toStdString();
    EXPECT_FALSE(QFile::exists(at.path("entries/2026-12-15.json")));
    const auto cash = import(Kind::Cashbook, "date,type,amount,remark\n2026-12-01,debit,10,x\n");
    EXPECT_TRUE(cash.text().startsWith("Nothing was imported: could not read the cash book: "))
        << cash.text().toStdString();
    // The damaged bytes must stay as they were, because overwriting them would destroy what might
    // still be recovered by hand.
    EXPECT_EQ(readFile(at.path("cashbook/main.json")), "{ not json");
    // An export fails outright as well; leaving out the unreadable date would give a file that
    // looks complete but is not.
    EXPECT_THROW(run(CsvExchange::exportCsv(Kind::Daily)), std::runtime_error);
}

// The exported rows after the header, cells joined by commas (unquoted), sorted: the records as
// stored, whatever their order.
QStringList exportedRows(Kind kind)
{
    const Csv::Table table = Csv::parse(run(CsvExchange::exportCsv(kind)));
    QStringList rows;
    // Starts at 1 to pass over the header. Joining drops the quotes, so a cell holding a comma
    // looks like two cells; expected rows have to be written the same way.
    for (size_t i = 1; i < table.rows.size(); ++i)
        rows << table.rows[i].cells.join(u',');
    // Expected lists must be in this same sorted order, since they are compared element by
    // element.
    rows.sort();
    return rows;
}

QByteArray utf16WithBom(const char *utf8)
{
    const QString text = QString::fromUtf8(utf8);
    // FF FE marks little-endian order, while utf16() returns units in the machine's own order, so
    // the bytes fit the mark only on a little-endian machine. The size counts 16-bit units, hence
    // the doubling, and leaves out the closing null.
    return QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

// Files as spreadsheets and banks write them: each is read into the expected records, and importing
// it a second time adds nothing.
TEST(CsvExchange, FilesAsSpreadsheetsWriteThemImportOnceAndOnlyOnce)
{
    ZoneGuard zone("Asia/Karachi");
    ConsoleCapture console;
    struct Case {
        const char *name;
        Kind kind;
        QByteArray csv;
        QStringList stored; // the exported rows afterwards, sorted
        // Left at its default, the reader works out the encoding and date order itself; only the
        // Windows-1252 case sets it.
        CsvExchange::ReadOptions read = {};
    };
    // In the first case 15/03/2025 can only be day first, so 03/04/2025 in the same file is 3
    // April, and "1.250,00" is 1250. In the sheets case 03/15/2025 can only be month first, so
    // 3/1/2025 is 1 March. Seconds are dropped from daily times (12:30:59 AM becomes 12:30 AM),
    // but the sheet keeps them, along with the CRLF inside its quoted cell.
    const std::vector<Case> cases{
        {"semicolons, decimal comma, day first",
         Kind::Daily,
         "Date;Time;Item;Price\r\n15/03/2025;09:05 PM;Rent;1.250,00\r\n03/04/2025;21:05;Tea;40,00\r\n",
         {"2025-03-15,09:05 PM,Rent,1250", "2025-04-03,09:05 PM,Tea,40"}},
        {"UTF-16 with a byte order mark, tabs",
         Kind::Daily,
         utf16WithBom(
             "date\ttime\titem\tprice\r\n2025-03-07\t08:00 AM\t\xDA\xA9\xDA\xBE\xD8\xA7\xD9\x86\xD8\xA7\t120\r\n"),
         {"2025-03-07,08:00 AM," + Urdu + ",120"}},
        {"Windows-1252 chosen",
         Kind::Cashbook,
         "date,type,amount,remark\r\n2025-03-07,debit,\"1,250.50\",Caf\xE9 cr\xE8me\r\n",
         {QString::fromUtf8("2025-03-07T00:00:00.000,debit,1250.5,Caf\xC3\xA9 cr\xC3\xA8me")},
         {.encoding = Csv::Encoding::Windows1252}},
        {"reordered columns in other cases, 12-hour times with seconds",
         Kind::Daily,
         "PRICE, Item ,Date,TIME\r\n40,Tea,2025-03-07,09:05:00 PM\r\n5,Bun,2025-03-07,12:30:59 AM\r\n",
         {"2025-03-07,09:05 PM,Tea,40", "2025-03-07,12:30 AM,Bun,5"}},
        {"a line break inside a quoted cell, month first, a spreadsheet's date-time",
         Kind::Sheets,
         "sheet,date,item,price,status\r\nTrip,03/15/2025 14:05:09,\"two\r\nlines\",12.5,tick\r\n"
         "Trip,3/1/2025 2:05 PM,Fuel,\"1,000\",\r\n",
         {"Trip,2025-03-01T14:05:00.000,Fuel,1000,normal", "Trip,2025-03-15T14:05:09.000,two\r\nlines,12.5,tick"}},
        {"a month name, no remark column",
         Kind::Cashbook,
         "Date,Type,Amount\n7 Mar 2025,credit,500\n\"Mar 8, 2025\",debit,20.5\n",
         {"2025-03-07T00:00:00.000,credit,500,Cash In", "2025-03-08T00:00:00.000,debit,20.5,Cash Out"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a directory of its own, so the rows exported afterwards are those of this
        // file alone.
        TempLocations at;
        WindowsFileStorage::initializeNow();
        const auto first = import(c.kind, c.csv, {.read = c.read});
        EXPECT_TRUE(first.succeeded()) << first.text().toStdString() << " "
                                       << (first.badRows.empty() ? "" : first.badRows[0].text().toStdString());
        EXPECT_EQ(first.added, c.stored.size());
        // Reads the records back through the export rather than from the JSON, so the two
        // directions check each other.
        EXPECT_EQ(exportedRows(c.kind), c.stored);
        const auto second = import(c.kind, c.csv, {.read = c.read});
        EXPECT_EQ(second.added, 0);
        // The second pass has to match rows in the file's foreign formats to records already in
        // stored form, so it shows that both sides are brought to the same values before they are
        // compared.
        EXPECT_EQ(second.skipped, c.stored.size());
    }
}

// What a spreadsheet does to our own export: times with seconds, fractions cut to milliseconds,
// CRLF in a cell turned into LF, numbers written 40.00. None of it makes a row new.
TEST(CsvExchange, DuplicatesCompareValuesNotText)
{
    TempLocations at;
    ConsoleCapture console;
    seed();
    const auto daily = import(Kind::Daily,
                              "date,time,item,price\n2026-12-14,09:05:00 PM,\"Tea, hot\",40.00\n"
                              "2026-12-15,01:00:00 AM,\"two\r\nlines \"\"quoted\"\"\",7\n"
                              "2026-12-15,13:00,\"two\nlines \"\"quoted\"\"\",7\n");
    // The first row equals a held tea item once 09:05:00 PM and 40.00 are read as values, and the
    // second equals the two-line item despite its CRLF. The third is new because 13:00 is 01:00
    // PM, while the held item is at 01:00 AM.
    EXPECT_EQ(daily.text(), "Added 1 item, skipped 2 duplicates");
    const auto sheets
        = import(Kind::Sheets,
                 "sheet,date,item,price,status\n\"Trip, 2026\",2026-12-01T10:00:00.123,'+Fuel,12.50,tick\n"
                 "\"Trip, 2026\",2026-12-01 10:01,'+Fuel,12.50,tick\n");
    // The fraction .123 still matches the held .123456, but a time one minute later is a different
    // item.
    EXPECT_EQ(sheets.text(), "Added 1 item, skipped 1 duplicate");
    const auto cash
        = import(Kind::Cashbook, "date,type,amount,remark\n2026-12-04T18:45:10.9,debit,99.990," + Urdu.toUtf8() + "\n");
    // The held entry ends in .250 and this row in .9, so a different fraction of the same second
    // does not make a transaction new. 99.990 equals 99.99 as a number.
    EXPECT_EQ(cash.text(), "Added 0 transactions, skipped 1 duplicate");
}

// The day/month order is the whole file's: a file that leaves it open, or mixes orders, is asked
// about, never read row by row; a chosen order reports the rows that do not fit it.
TEST(CsvExchange, TheDateOrderIsDecidedForTheWholeFileOrAsked)
{
    TempLocations at;
    ConsoleCapture console;
    WindowsFileStorage::initializeNow();
    // In all of these dates both the first and second numbers are 12 or less, so either order
    // gives a valid date and the file offers no evidence for one.
    const QByteArray open = "date,time,item,price\n03/04/2025,09:05,Tea,40\n05/06/2025,09:05,Tea,40\n";
    const auto asked = import(Kind::Daily, open);
    // The flag lets a caller tell this case from other failures without reading the message, and
    // so ask for the order.
    EXPECT_TRUE(asked.dateOrderAsked);
    EXPECT_EQ(asked.text(),
              "Nothing was imported: a date such as 03/04/2025 can be DD/MM/YYYY or MM/DD/YYYY: choose "
              "the date order");
    // 13/04 can only be day first and 04/13 only month first, so no single order fits both rows.
    const auto mixed = import(Kind::Daily, "date,time,item,price\n13/04/2025,09:05,Tea,40\n04/13/2025,09:05,Tea,40\n");
    EXPECT_EQ(
        mixed.text(),
        "Nothing was imported: the dates mix day/month orders (13/04/2025 and 04/13/2025): choose the date order");
    // One unambiguous date decides for every row.
    const auto decided = import(Kind::Daily, QByteArray(open).append("13/04/2025,09:05,Tea,40\n"), {.dryRun = true});
    // 13/04/2025 settles the day-first order, so the two open dates are now accepted. A dry run is
    // enough to show it and leaves the directory empty for the next import.
    EXPECT_EQ(decided.text(), "Would add 3 items, would skip 0 duplicates (dry run: nothing was written)");

    // Month first is forced here, so 03/04/2025 is read as 4 March, and 13/04/2025 becomes a bad
    // row because there is no month 13. The chosen order is not overruled by what the file
    // suggests.
    const auto chosen = import(Kind::Daily, "date,time,item,price\n03/04/2025,09:05,Tea,40\n13/04/2025,09:05,Tea,40\n",
                               {.read = {.dateOrder = CsvValues::DateOrder::MDY}});
    ASSERT_EQ(chosen.badRows.size(), 1u);
    EXPECT_EQ(chosen.badRows[0].text(), "line 3: date \"13/04/2025\" is not a date (MM/DD/YYYY or YYYY-MM-DD)");
}

// A file as a spreadsheet in India or Pakistan writes it imports as the amounts it shows; a
// grouping that fits neither thousands nor lakhs is refused on its line, with the reason.
TEST(CsvExchange, RupeeAmountsInTheirSpreadsheetFormsAndARefusedGrouping)
{
    TempLocations at;
    ConsoleCapture console;
    WindowsFileStorage::initializeNow();
    const auto cash = import(Kind::Cashbook,
                             "date,type,amount,remark\n"
                             "2026-12-01,credit,\"\u20B91,25,000.50\",salary\n"
                             "2026-12-02,debit,\"Rs. 1,250\",rent\n"
                             "2026-12-03,debit,PKR 500,tea\n");
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(cash.badRows.empty()) << cash.badRows.front().text().toStdString();
    EXPECT_EQ(cash.added, 3);
    const QByteArray stored = readFile(at.path("cashbook/main.json"));
    EXPECT_TRUE(stored.contains("125000.5")) << stored.toStdString();
    EXPECT_TRUE(stored.contains("1250")) << stored.toStdString();

    // 1,25,000 is grouped by lakhs: three digits at the end, then pairs, which gives 125000. In
    // 1,2,345 the middle group has one digit, which neither grouping allows.
    const auto refused = import(Kind::Daily,
                                "date,time,item,price\n"
                                "2026-12-04,09:05 PM,Tea,\"1,25,000\"\n"
                                "2026-12-04,09:05 PM,Rice,\"1,2,345\"\n");
    ASSERT_EQ(refused.badRows.size(), 1u);
    EXPECT_EQ(refused.badRows[0].text(),
              "line 3: price \"1,2,345\": its digits are grouped neither by thousands "
              "(1,234,567) nor by lakhs (12,34,567)");
    EXPECT_EQ(refused.added, 0);
}

// The export for spreadsheets starts with a UTF-8 byte order mark and reads back as nothing new
// (the Urdu names too); the plain export has none.
TEST(CsvExchange, TheExportForSpreadsheetsHasAByteOrderMarkAndReadsBackAsNothingNew)
{
    TempLocations at;
    ConsoleCapture console;
    seed();
    for (Kind kind : {Kind::Daily, Kind::Sheets, Kind::Cashbook}) {
        SCOPED_TRACE(CsvExchange::nameOf(kind).toStdString());
        const QByteArray plain = run(CsvExchange::exportCsv(kind));
        const QByteArray marked = CsvExchange::withByteOrderMark(plain);
        EXPECT_FALSE(plain.startsWith("\xEF\xBB\xBF"));
        EXPECT_EQ(marked, "\xEF\xBB\xBF" + plain);
        // The mark sits directly before the first header name, so the reader must strip it or the
        // date column would not be recognised. The seeded records are still held, so every row
        // should be a duplicate.
        const auto summary = import(kind, marked);
        EXPECT_TRUE(summary.badRows.empty());
        EXPECT_EQ(summary.added, 0) << summary.text().toStdString();
    }
}

// Our export opened and saved back by LibreOffice imports with no row refused and nothing added
// twice, the plain one and the one for spreadsheets. Runs only where LibreOffice is installed
// (libreoffice-calc-nogui). Headless, LibreOffice takes the character set it is told and not the
// byte order mark, so the mark is read here as the text import dialog reads it: as UTF-8.
TEST(CsvExchange, ALibreOfficeRoundTripAddsNothing)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    // GTEST_SKIP returns from the test at once, so nothing below runs with an empty program path.
    if (soffice.isEmpty())
        GTEST_SKIP() << "soffice is not installed: the LibreOffice round trip is not run";
    TempLocations at;
    ConsoleCapture console;
    seed();
    for (const bool marked : {false, true}) {
        SCOPED_TRACE(marked ? "with a byte order mark" : "plain");
        // The flag is part of both folder names, so output from the plain round cannot be mistaken
        // for output from the marked one.
        const QString in = at.data.path() + "/lo-in" + QString::number(marked),
                      out = at.data.path() + "/lo-out" + QString::number(marked);
        QDir().mkpath(in);
        for (Kind kind : {Kind::Daily, Kind::Sheets, Kind::Cashbook}) {
            const QByteArray csv = run(CsvExchange::exportCsv(kind));
            // The file names must be the three that are passed to soffice below; a change in
            // defaultFileName would break the conversion.
            writeFile(in + "/" + CsvExchange::defaultFileName(kind),
                      marked ? CsvExchange::withByteOrderMark(csv) : csv);
        }
        QProcess office;
        // UTF-8 in and out (76), commas (44) and double quotes (34); a profile of its own.
        office.start(soffice,
                     {QStringLiteral("-env:UserInstallation=file://") + at.data.path() + "/lo-profile",
                      QStringLiteral("--headless"), QStringLiteral("--infilter=CSV:44,34,76"),
                      QStringLiteral("--convert-to"), QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                      QStringLiteral("--outdir"), out, in + "/daily.csv", in + "/sheets.csv", in + "/cashbook.csv"});
        // Waits up to three minutes, and also fails if the program could not be started. The exit
        // code is not looked at; a failed conversion shows up as an empty or absent output file
        // below.
        ASSERT_TRUE(office.waitForFinished(180000)) << "soffice did not finish";
        for (Kind kind : {Kind::Daily, Kind::Sheets, Kind::Cashbook}) {
            SCOPED_TRACE(CsvExchange::nameOf(kind).toStdString());
            const QByteArray saved = readFile(out + "/" + CsvExchange::defaultFileName(kind));
            ASSERT_FALSE(saved.isEmpty());
            const auto summary = import(kind, saved);
            EXPECT_TRUE(summary.badRows.empty()) << summary.badRows.front().text().toStdString();
            EXPECT_EQ(summary.added, 0) << summary.text().toStdString();
        }
    }
}

TEST(CsvExchange, TheHookBeforeAnImportWritesCanStopIt)
{
    TempLocations at;
    ConsoleCapture console;
    WindowsFileStorage::initializeNow();
    QList<Kind> called;
    // The lambda holds references to locals of this test, so it must be removed before the test
    // returns. Throwing inside the coroutine reaches the import when it awaits the task.
    CsvExchange::setBeforeImportWrite([&](Kind kind) -> QCoro::Task<void> {
        called << kind;
        if (kind == Kind::Sheets)
            throw std::runtime_error("no room for a backup");
        co_return;
    });
    const QByteArray daily = "date,time,item,price\n2026-12-15,09:05 PM,Tea,40\n";
    import(Kind::Daily, daily, {.dryRun = true});
    // A dry run has nothing to write, so it must not trigger a backup.
    EXPECT_TRUE(called.isEmpty());
    EXPECT_TRUE(import(Kind::Daily, daily).succeeded());
    import(Kind::Daily, daily); // only duplicates: nothing to write
    // One call for three imports: the dry run writes nothing, and the last import finds only
    // duplicates. The hook therefore runs after the rows have been compared with the held records.
    EXPECT_EQ(called, QList<Kind>{Kind::Daily});

    const auto refused = import(Kind::Sheets, "sheet,date,item,price,status\nTrip,2026-12-01,Fuel,10,\n");
    // The exception's text becomes the reason in the summary; it does not escape from the import
    // to its caller.
    EXPECT_EQ(refused.text(), "Nothing was imported: no room for a backup");
    EXPECT_FALSE(QFile::exists(at.path("sheets/Trip.json")));
    CsvExchange::setBeforeImportWrite({});
}

// A record changed outside Tallovan while an import runs is kept aside before the import writes
// over it, and the import says so after its summary: it still succeeded.
TEST(CsvExchange, AnImportTellsOfARecordChangedOutsideMeanwhile)
{
    // Each file adds one row to a record that seed() has already stored, since only an existing
    // record can be changed by someone else.
    const struct {
        Kind kind;
        const char *record;
        QByteArray csv;
    } cases[] = {
        {Kind::Daily, "entries/2026-12-15.json", "date,time,item,price\n2026-12-15,09:05 PM,Coffee,40\n"},
        {Kind::Sheets, "sheets/Trip, 2026.json", "sheet,date,item,price,status\n\"Trip, 2026\",2026-12-01,Oil,10,\n"},
        {Kind::Cashbook, "cashbook/main.json", "date,type,amount,remark\n2026-12-02T10:00:00.000,credit,70,Refund\n"},
    };
    for (const auto &c : cases) {
        TempLocations at;
        ConsoleCapture console;
        seed();
        const QString record = at.path(QString::fromUtf8(c.record));
        ASSERT_TRUE(QFile::exists(record)) << c.record;
        // The hook runs between the reading of the held records and the writing of the new ones,
        // which makes it the place to imitate another program's edit.
        CsvExchange::setBeforeImportWrite([&](Kind) -> QCoro::Task<void> {
            QByteArray changed = readFile(record);
            // A trailing space leaves the JSON valid and its meaning unchanged, so it is the
            // difference in the stored bytes that must be noticed.
            changed.append(' ');
            writeFile(record, changed);
            co_return;
        });
        const auto done = import(c.kind, c.csv);
        // Cleared before the checks, because a fatal check below would leave the loop with a hook
        // that refers to a destroyed record path.
        CsvExchange::setBeforeImportWrite({});
        EXPECT_TRUE(done.succeeded()) << c.record << ": " << done.text().toStdString();
        EXPECT_EQ(done.added, 1) << c.record;
        ASSERT_EQ(done.notices.size(), 1) << c.record << ": " << done.text().toStdString();
        EXPECT_TRUE(done.notices.front().contains(QStringLiteral("was changed outside Tallovan")))
            << done.notices.front().toStdString();
        EXPECT_TRUE(done.text().endsWith(done.notices.front())) << done.text().toStdString();
        // The kept copy lies beside the record under its full name plus a dot and a suffix. The
        // pattern ends in ".*" after .json, so the record itself is not counted.
        EXPECT_EQ(QDir(QFileInfo(record).absolutePath())
                      .entryList({QFileInfo(record).fileName() + QStringLiteral(".*")}, QDir::Files)
                      .size(),
                  1)
            << c.record << ": the outside version kept aside";
    }
}

// Behind its backup and marker, an import's files are made durable together at its end, each
// folder once, before the marker goes; later saves sync one by one again.
TEST(CsvExchange, AnImportBehindItsBackupSyncsItsFilesTogetherAtTheEnd)
{
    TempLocations at;
    ConsoleCapture console;
    WindowsFileStorage::initializeNow();
    CsvExchange::setBeforeImportWrite(&CsvExchange::backUpBeforeImport);
    const QString marker = at.path(FolderSwap::importMarkerName());
    QStringList synced;
    // Notes whether the marker exists at the moment of each sync, which turns the order of syncing
    // and marker removal into something the list can be compared with.
    FileWriting::setSyncReporter(
        [&](const QString &folder) { synced << folder + (QFileInfo::exists(marker) ? " (marked)" : ""); });
    const auto done = import(Kind::Daily,
                             "date,time,item,price\n2026-12-13,09:05 PM,Tea,40\n"
                             "2026-12-14,09:05 PM,Tea,40\n2026-12-15,09:05 PM,Tea,40\n");
    EXPECT_TRUE(done.succeeded()) << done.text().toStdString();
    // Staged, synced together, the marker's phase turned, renamed into place, each folder synced.
    EXPECT_EQ(synced,
              QStringList({at.dataDir() + " (marked)", at.path("entries") + " (marked)", at.dataDir() + " (marked)",
                           at.path("entries") + " (marked)"}));
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_EQ(console.matching("Backup (before import) written: ").size(), 1);

    synced.clear();
    WindowsFileStorage::saveNow("2026-12-16", Json::object(), "entry");
    // An ordinary save reports its folder right away and without the marked suffix, so the import
    // did not leave syncing switched to the grouped way.
    EXPECT_EQ(synced, QStringList{at.path("entries")});
    // The reporter refers to synced and marker, both local to this test.
    FileWriting::setSyncReporter({});
    CsvExchange::setBeforeImportWrite({});
}

} // namespace

namespace {

// An import whose record would be written beyond what can be read back is refused before anything
// is written, naming the record, its size and the limit: the reader's 16 MB for a file, and while
// signed in the cloud's 1 MiB for one document.
TEST(CsvExchange, AnImportThatWouldMakeARecordUnreadableIsRefusedBeforeWriting)
{
    struct Case {
        Kind kind;
        bool signedIn;
        int rows; // of 30,000-character names each
        QString expected;
    };
    // 600 names of 30,000 bytes are 18,000,000 bytes, or 17.2 when divided by 1024 twice, which is
    // over 16. Forty names are 1,200,000 bytes, or 1.1, which is over the cloud's 1,048,576 but
    // far below the file limit.
    const QByteArray name(30000, 'n');
    const std::vector<Case> cases{
        {Kind::Cashbook, false, 600, "the cash book would grow to 17.2 MB, more than the 16 MB"},
        {Kind::Daily, false, 600, "the date 2026-12-13 would grow to 17.2 MB, more than the 16 MB"},
        {Kind::Sheets, false, 600, "the sheet \"Big\" would grow to 17.2 MB, more than the 16 MB"},
        {Kind::Cashbook, true, 40, "the cash book would grow to 1.1 MB in the cloud, more than the 1 MiB"},
        {Kind::Daily, true, 40, "the date 2026-12-13 would grow to 1.1 MB in the cloud, more than the 1 MiB"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(CsvExchange::nameOf(c.kind).toStdString() + (c.signedIn ? ", signed in" : ""));
        TempLocations at;
        InMemoryCloud cloud;
        // Declared after the cloud it refers to, so it is destroyed first.
        ScopedCloud scoped(cloud);
        if (c.signedIn)
            cloud.signInAs(
                CloudUser{"uid-1", "ann@example.com", "Ann", std::nullopt, true, {{"password"}}, std::nullopt});
        WindowsFileStorage::initializeNow();
        const QByteArray header = c.kind == Kind::Daily ? "date,time,item,price\n"
            : c.kind == Kind::Sheets                    ? "sheet,date,item,price,status\n"
                                                        : "date,type,amount,remark\n";
        QByteArray csv = header;
        for (int i = 0; i < c.rows; ++i) {
            // The number at the end makes each name different, so no row equals another and the
            // expected size rests on distinct items.
            const QByteArray unique = name + QByteArray::number(i);
            csv += c.kind == Kind::Daily ? "2026-12-13,09:05 PM," + unique + ",40\n"
                : c.kind == Kind::Sheets ? "Big,2026-12-13," + unique + ",40,normal\n"
                                         : "2026-12-13,credit,40," + unique + "\n";
        }
        // With the real backup in place, a size check that came too late would leave a backup file
        // behind, and the check below would find it.
        CsvExchange::setBeforeImportWrite(&CsvExchange::backUpBeforeImport);
        const auto done = import(c.kind, csv);
        CsvExchange::setBeforeImportWrite({});
        EXPECT_FALSE(done.succeeded());
        EXPECT_FALSE(done.written);
        EXPECT_TRUE(done.text().startsWith("Nothing was imported: " + c.expected)) << done.text().toStdString();
        // The backup folder lies beside the data directory, not inside it. A folder that does not
        // exist also gives an empty list.
        EXPECT_EQ(QDir(QFileInfo(at.dataDir()).absolutePath() + "/tallovan-backups").entryList(QDir::Files),
                  QStringList())
            << "refused before the backup and before any write";
        // Covers the calls that would change cloud data; reads are not counted, since an import
        // may need them to find the held records.
        for (const auto call : {InMemoryCloud::Call::SetMerge, InMemoryCloud::Call::Update,
                                InMemoryCloud::Call::WriteDocument, InMemoryCloud::Call::WriteBatch})
            EXPECT_EQ(cloud.callCount(call), 0);
        // Hidden files and all types are included, unlike in storedFiles, so a leftover marker or
        // staged file would be caught too. next() runs only when the check fails, that is, when
        // there is a file to name.
        QDirIterator files(at.dataDir(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        EXPECT_FALSE(files.hasNext()) << files.next().toStdString();
    }
}

} // namespace
