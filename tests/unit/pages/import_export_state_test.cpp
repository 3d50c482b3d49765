/*
 * Drives one screen state through a whole import: a CSV file with two bad rows is read, its good
 * row is offered, the offer is withdrawn, and a second read adds that row. Reading and adding
 * finish in the event loop, so waitUntilIdle has to run before their results are checked. One
 * state object serves the whole test, and each step starts from what the last one left.
 */
#include "test_support.h"

#include "pages/import_export_state.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

void waitUntilIdle(ImportExportState &state)
{
    // The cap of 200 passes, each at most about 10 ms of event handling, makes a stuck import fail
    // the assertion below instead of hanging the run.
    for (int i = 0; i < 200 && state.busy(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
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
    // Setting the kind back does not bring the offer back here; the file is read again to get one.
    state.importFrom(QUrl::fromLocalFile(file));
    waitUntilIdle(state);
    state.importGoodRows();
    waitUntilIdle(state);
    EXPECT_EQ(state.summary(), "Added 1 item, skipped 0 duplicates, left out 2 bad rows");
    EXPECT_EQ(state.pendingGoodRows(), 0);
    EXPECT_TRUE(state.imported());
    EXPECT_EQ(state.badRows()->count(), 2);
    EXPECT_EQ(inserted.count(), 3);
    EXPECT_TRUE(QFile::exists(at.path("entries/2026-12-15.json")));

    // No wait is needed: a missing file is reported before importFrom returns, and the old bad
    // rows are gone by then.
    state.importFrom(QUrl::fromLocalFile(at.data.path() + "/missing.csv"));
    EXPECT_EQ(state.summary(), QStringLiteral("Cannot read %1/missing.csv: not a file").arg(at.data.path()));
    EXPECT_EQ(state.badRows()->count(), 0);
}

} // namespace
