#include "services/daily_book_store.h"

#include "services/reminder_hooks.h"

#include "test_support.h"

#include <QDir>

namespace {

Records::DailyItem item(const QString &name, qint64 price)
{
    return {name, price, QStringLiteral("09:05 PM")};
}

// A Berlin process pinned on Tuesday 15 Dec 2026, fresh locations, console captured.
class DailyBookStoreTest : public ::testing::Test {
protected:
    ZoneGuard zone{"Europe/Berlin"};
    FixedClock clock{QDateTime(QDate(2026, 12, 15), QTime(10, 0))};
    ScopedClock scoped{clock};
    TempLocations locations;
    ConsoleCapture console;
    std::shared_ptr<DailyBookStore> store = std::make_shared<DailyBookStore>();

    void SetUp() override { WindowsFileStorage::initializeNow(); }
    void TearDown() override { ReminderHooks::set({}); }

    QString entryPath(const QString &key) const { return locations.path(QStringLiteral("entries/") + key + ".json"); }
    void seed(int days)
    {
        for (int i = 0; i < days; ++i) {
            const QString key = Formatting::date(QDate(2026, 12, 15).addDays(-i), Formatting::DateKey);
            writeFile(entryPath(key), documentText(Records::dailyEntryDocument(key, {item("Tea", 10 + i)})));
        }
    }
    // What a save of every date would leave on disk.
    void expectFullRewrite(const DayMap &book)
    {
        for (const auto &entry : book)
            EXPECT_EQ(readFile(entryPath(entry.key)),
                      documentText(Records::dailyEntryDocument(entry.key, *entry.items)))
                << entry.key.toStdString();
    }
};

TEST_F(DailyBookStoreTest, LoadsTwelveDatesAndWritesOnlyTheChangedOne)
{
    seed(12);
    auto loaded = run(DailyBookStore::load(store));
    EXPECT_FALSE(loaded.failed);
    EXPECT_TRUE(console.contains("Loaded 12 items from entries"));
    EXPECT_TRUE(console.contains("Data loaded successfully: 12 days from Local Storage"));

    console.lines.clear();
    loaded.book.value("2026-12-14")->insert(loaded.book.value("2026-12-14")->begin(), item("Bread", 45));
    run(DailyBookStore::save(store, loaded.book));
    EXPECT_EQ(console.matching("Data saved to: ").size(), 1);
    EXPECT_TRUE(console.matching("Data saved to: ").value(0).endsWith("2026-12-14.json"));
    EXPECT_TRUE(console.contains("Saving data using DataService (isLoggedIn: false)"));
    EXPECT_TRUE(console.contains("Data saved successfully to Local Storage"));
    expectFullRewrite(loaded.book);

    // Nothing changed: nothing written; a new date: that date only.
    console.lines.clear();
    run(DailyBookStore::save(store, loaded.book));
    EXPECT_TRUE(console.matching("Data saved to: ").isEmpty());
    loaded.book.insert("2026-12-16", std::make_shared<DailyItemList>(DailyItemList{item("Milk", 30)}));
    run(DailyBookStore::save(store, loaded.book));
    EXPECT_EQ(console.matching("Data saved to: ").size(), 1);
    expectFullRewrite(loaded.book);
}

TEST_F(DailyBookStoreTest, StoredFormsARewriteWouldChangeAreWrittenByTheFirstSave)
{
    // A text price and a missing time: the first save writes them as a full rewrite would.
    writeFile(entryPath("2026-12-10"), R"({"date":"2026-12-10","items":[{"itemName":"Tea","price":"12"}]})");
    seed(1);
    auto loaded = run(DailyBookStore::load(store));
    ASSERT_EQ(loaded.book.value("2026-12-10")->at(0).price, 12);
    EXPECT_EQ(loaded.book.value("2026-12-10")->at(0).time, "10:00 AM");
    console.lines.clear();
    run(DailyBookStore::save(store, loaded.book));
    EXPECT_EQ(console.matching("Data saved to: ").size(), 1);
    expectFullRewrite(loaded.book);
}

TEST_F(DailyBookStoreTest, AFailedLoadKeepsEveryStoredFileBeforeASaveReplacesIt)
{
    struct Case {
        const char *name;
        QByteArray content;
    };
    for (const Case &c : {Case{"fractional price",
                               R"({"date":"2026-12-15","items":[{"itemName":"Tea","price":12.5,"time":"09:00 AM"}]})"},
                          Case{"not JSON", "{broken"}}) {
        SCOPED_TRACE(c.name);
        QDir(locations.path("entries")).removeRecursively();
        QDir().mkpath(locations.path("entries"));
        WindowsFileStorage::forgetReadFiles();
        writeFile(entryPath("2026-12-15"), c.content);
        auto loaded = run(DailyBookStore::load(store));
        EXPECT_TRUE(loaded.failed);
        EXPECT_TRUE(loaded.book.isEmpty());

        loaded.book.insert("2026-12-15", std::make_shared<DailyItemList>(DailyItemList{item("Milk", 30)}));
        run(DailyBookStore::save(store, loaded.book));
        const QStringList backups = QDir(locations.path("entries")).entryList({"2026-12-15.json.bak-*"});
        ASSERT_EQ(backups.size(), 1);
        EXPECT_EQ(readFile(locations.path("entries/") + backups[0]), c.content);
    }
}

TEST_F(DailyBookStoreTest, AFailedWriteIsRetriedByTheNextSaveAndTodayRearmsTheEveningReminder)
{
    int rearmed = 0;
    ReminderHooks hooks;
    hooks.rescheduleEveningNotificationWithTotal = [&]() -> QCoro::Task<void> {
        ++rearmed;
        co_return;
    };
    ReminderHooks::set(hooks);
    DayMap book;
    book.insert("2026-12-14", std::make_shared<DailyItemList>(DailyItemList{item("Tea", 5)}));
    // A directory where the file should be makes the write fail.
    QDir().mkpath(entryPath("2026-12-14"));
    run(DailyBookStore::save(store, book));
    EXPECT_FALSE(console.matching("Error saving data: ").isEmpty());
    QDir(entryPath("2026-12-14")).removeRecursively();
    console.lines.clear();
    run(DailyBookStore::save(store, book));
    EXPECT_EQ(console.matching("Data saved to: ").size(), 1);
    EXPECT_EQ(rearmed, 0); // today has no items

    book.insert("2026-12-15", std::make_shared<DailyItemList>(DailyItemList{item("Tea", 5)}));
    run(DailyBookStore::save(store, book));
    EXPECT_EQ(rearmed, 1);
}

} // namespace
