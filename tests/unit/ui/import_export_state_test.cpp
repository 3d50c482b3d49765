#include "test_support.h"

#include "ui/import_export/import_export_state.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// The import writes on a worker thread: wait in time, not in turns of an event loop that may have
// nothing to do yet.
void waitUntilIdle(ImportExportState &state)
{
    QElapsedTimer waited;
    waited.start();
    while (state.busy() && waited.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    ASSERT_FALSE(state.busy());
}

// The bad rows reach the list row by row; agreeing to the good rows adds them once, and choosing
// other records withdraws the offer.
TEST(ImportExportState, BadRowsThenTheGoodRowsOnly)
{
    TempLocations at;
    ConsoleCapture console;
    WindowsFileStorage::initializeNow();
    const QString file = at.data.path() + "/in.csv";
    writeFile(file,
              "date,time,item,price\n2026-12-15,09:05 PM,Tea,40\n2026-12-15,09:05 PM,Tea,x\n"
              "2026-12-16,09:05 PM,,1\n");

    ImportExportState state;
    QAbstractItemModelTester tester(state.badRows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(state.badRows(), &QAbstractItemModel::rowsInserted);
    state.importFrom(QUrl::fromLocalFile(file));
    // Previewed first: nothing is imported until the user says so.
    EXPECT_TRUE(state.hasFile());
    EXPECT_EQ(state.summary(), "");
    state.importPreviewed();
    waitUntilIdle(state);
    EXPECT_EQ(state.summary(), "2 bad rows: nothing was imported");
    ASSERT_EQ(state.badRows()->count(), 2);
    EXPECT_EQ(state.badRows()->data(state.badRows()->index(1), BadRowsModel::LineRole).toInt(), 4);
    EXPECT_EQ(state.pendingGoodRows(), 1);
    EXPECT_FALSE(state.imported());

    state.setKind(1); // the sheets: the daily rows are no longer on offer
    EXPECT_EQ(state.pendingGoodRows(), 0);
    state.importGoodRows();
    EXPECT_FALSE(QFile::exists(at.path("entries/2026-12-15.json")));

    state.setKind(0);
    state.importFrom(QUrl::fromLocalFile(file));
    state.importPreviewed();
    waitUntilIdle(state);
    state.importGoodRows();
    waitUntilIdle(state);
    EXPECT_EQ(state.summary(), "Added 1 item, skipped 0 duplicates, left out 2 bad rows");
    EXPECT_EQ(state.pendingGoodRows(), 0);
    EXPECT_TRUE(state.imported());
    EXPECT_EQ(state.badRows()->count(), 2);
    EXPECT_EQ(inserted.count(), 3);
    EXPECT_TRUE(QFile::exists(at.path("entries/2026-12-15.json")));

    state.importFrom(QUrl::fromLocalFile(at.data.path() + "/missing.csv"));
    EXPECT_EQ(state.summary(), QStringLiteral("Cannot read %1/missing.csv: not a file").arg(at.data.path()));
    EXPECT_EQ(state.badRows()->count(), 0);
}

// The preview reads the file as the import will: detected separator, encoding and columns at
// first; a changed date order or column changes the rows in place.
TEST(ImportExportState, PreviewFollowsTheChosenReading)
{
    TempLocations at;
    ConsoleCapture console;
    WindowsFileStorage::initializeNow();
    const QString file = at.data.path() + "/bank.csv";
    // cp1252 "é", semicolons, reordered columns, an ambiguous date.
    writeFile(file, "Price;Item;Time;Date\r\n\"1.250,00\";Caf\xE9;9:05 PM;03/04/2025\r\n");

    ImportExportState state;
    QAbstractItemModelTester tester(state.previewRows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester mappingTester(state.columnMapping(),
                                           QAbstractItemModelTester::FailureReportingMode::Fatal);
    state.importFrom(QUrl::fromLocalFile(file));
    EXPECT_EQ(state.previewText(), "Cannot import bank.csv: line 2: the file is not UTF-8 text");
    state.chooseEncoding(3); // Windows-1252
    EXPECT_EQ(state.separatorIndex(), 1);
    EXPECT_TRUE(state.dateOrderAsked());
    EXPECT_FALSE(state.canImport());
    EXPECT_EQ(state.previewText(),
              "Cannot import bank.csv: a date such as 03/04/2025 can be DD/MM/YYYY or MM/DD/YYYY: choose the date "
              "order");
    ASSERT_EQ(state.previewRows()->count(), 1);

    auto cell = [&](int role) { return state.previewRows()->data(state.previewRows()->index(0), role).toString(); };
    QSignalSpy changed(state.previewRows(), &QAbstractItemModel::dataChanged);
    state.chooseDateOrder(1); // DMY
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(state.canImport());
    EXPECT_EQ(cell(ImportPreviewModel::DateRole), "2025-04-03");
    EXPECT_EQ(cell(ImportPreviewModel::NameRole), QString::fromUtf8("Caf\xC3\xA9"));
    EXPECT_EQ(cell(ImportPreviewModel::TimeRole), "09:05 PM");
    EXPECT_EQ(cell(ImportPreviewModel::AmountRole), "1250");
    EXPECT_EQ(cell(ImportPreviewModel::ProblemRole), "");
    state.chooseDateOrder(2); // MDY
    EXPECT_EQ(cell(ImportPreviewModel::DateRole), "2025-03-04");

    // The item read from the price column: the row now shows what that would import.
    EXPECT_EQ(state.columnMapping()->data(state.columnMapping()->index(2), ColumnMappingModel::FileColumnRole), 2);
    state.chooseColumn(2, 3); // item <- Time
    EXPECT_EQ(cell(ImportPreviewModel::NameRole), "9:05 PM");
    EXPECT_EQ(state.columnMapping()->data(state.columnMapping()->index(2), ColumnMappingModel::FileColumnRole), 3);

    state.closeFile();
    EXPECT_FALSE(state.hasFile());
    EXPECT_EQ(state.previewRows()->count(), 0);
}

} // namespace
