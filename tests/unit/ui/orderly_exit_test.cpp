// The end of a run on SIGTERM, SIGINT and SIGHUP: what the edit page changed is saved, the saves
// under way are waited for, and the event loop ends with status 0.
#include "test_support.h"

#include "services/orderly_exit.h"
#include "services/windows_file_storage.h"
#include "ui/main/edit_items_page_state.h"
#include "ui/main/tallovan_state.h"

#include <QCoreApplication>
#include <QTimer>

#include <csignal>

namespace {

const QString Day = QStringLiteral("2026-12-15");

} // namespace

TEST(OrderlyExit, ASignalRightAfterAnEditSavesItAndEndsWithStatusZero)
{
    OrderlyExit::install();
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(number);
        TempLocations at;
        ConsoleCapture console;
        writeFile(at.path("entries/" + Day + ".json"),
                  R"({"date":"2026-12-15","items":[{"itemName":"Tea","price":40,"time":"09:05 PM"}]})");
        WindowsFileStorage::initializeNow();
        TallovanState main;
        run(main._loadSavedData());
        // The page is still open: nothing has asked for a save yet.
        EditItemsPageState page;
        page.setScreen(&main);
        page.setDateKey(Day);
        ASSERT_TRUE(page._updateItem(0, "Green tea", "45", "09:05 PM"));
        ASSERT_FALSE(readFile(at.path("entries/" + Day + ".json")).contains("Green tea"));

        QTimer::singleShot(0, [number] { std::raise(number); });
        EXPECT_EQ(QCoreApplication::exec(), 0);
        const QByteArray saved = readFile(at.path("entries/" + Day + ".json"));
        EXPECT_TRUE(saved.contains("Green tea") && saved.contains("45")) << saved.toStdString();
    }
}

TEST(OrderlyExit, TheEndWaitsForASaveUnderWayButNotForever)
{
    OrderlyExit::install(std::chrono::milliseconds(300));
    bool flushed = false;
    bool saving = true;
    OrderlyExit::Participant finishing([&] { flushed = true; }, [&] { return saving; });
    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    QTimer::singleShot(100, [&] { saving = false; });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(flushed);
    EXPECT_FALSE(saving) << "ended before the save did";

    // A save that never ends holds the end only until the deadline.
    OrderlyExit::Participant stuck({}, [] { return true; });
    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
}
