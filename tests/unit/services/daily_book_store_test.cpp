/*
 * Runs the day book's load, save and delete against real files in temporary folders and checks
 * what ends up on disk, on the console and in the returned results. The loading tests fill
 * entries/ with one JSON file per date, load it through a shared store, change the returned book
 * in memory and save it through that same store, since what the store learned while loading
 * decides what a save writes or refuses. Two other tests build the book by hand to follow failed
 * writes, the reminder hook and the bulk save. Where rounds reuse a folder, it is emptied and
 * WindowsFileStorage::forgetReadFiles() is called before the next load.
 */
#include "services/daily_book_store.h"

#include "core/file_writing.h"
#include "services/record_texts.h"
#include "services/reminder_hooks.h"

#include "core/storage_error.h"

#include "test_support.h"

#include <QDir>

#include <map>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every item carries the same time, so two documents built from equal names and prices have equal
// bytes. 09:05 PM also differs from the pinned clock's 10:00, which keeps a stored time
// distinguishable from one filled in while loading.
Records::DailyItem item(const QString &name, qint64 price)
{
    return {name, price, QStringLiteral("09:05 PM")};
}

// A Berlin process pinned on Tuesday 15 Dec 2026, fresh locations, console captured.
class DailyBookStoreTest : public ::testing::Test {
protected:
    // Members are constructed in the order written here, and the zone has to come first: the
    // QDateTime below is given no zone, so it is a local time and its instant depends on the zone
    // in force.
    ZoneGuard zone{"Europe/Berlin"};
    FixedClock clock{QDateTime(QDate(2026, 12, 15), QTime(10, 0))};
    // Takes the clock declared just above. Destruction runs in reverse order, so the scope ends
    // while that clock still exists.
    ScopedClock scoped{clock};
    TempLocations locations;
    ConsoleCapture console;
    // One store serves the load and the later saves of a test. Handing a save a different store
    // would lose what the load noted, such as which dates are kept aside.
    std::shared_ptr<DailyBookStore> store = std::make_shared<DailyBookStore>();

    QStringList synced; // the folder of every file written, as the writer syncs it

    void SetUp() override
    {
        // Comes after the temporary locations are constructed. The bulk save test repeats this
        // call once it has made a second set of locations.
        WindowsFileStorage::initializeNow();
        FileWriting::setSyncReporter([this](const QString &folder) { synced << folder; });
    }
    void TearDown() override
    {
        // The reporter captures this fixture and the hooks capture locals of a test body, so
        // neither may stay registered once the test is over.
        FileWriting::setSyncReporter({});
        ReminderHooks::set({});
    }

    QString entryPath(const QString &key) const { return locations.path(QStringLiteral("entries/") + key + ".json"); }
    // The date files by inode: a save puts a new file in the old one's place, so a file with another
    // inode after a save is one the save wrote.
    QMap<QString, ino_t> inodes() const
    {
        // Keyed by file name and therefore sorted, which gives written() a stable order to compare
        // with. QDir::Files leaves out directories, so a directory standing in a date file's place
        // is not counted as a file.
        QMap<QString, ino_t> out;
        for (const QString &name : QDir(locations.path("entries")).entryList(QDir::Files)) {
            struct stat st { };
            if (::stat(QFile::encodeName(locations.path("entries/" + name)).constData(), &st) == 0)
                out.insert(name, st.st_ino);
        }
        return out;
    }
    QStringList written(const QMap<QString, ino_t> &before) const
    {
        // A name absent from the earlier map reads as inode 0, so a new file counts as written
        // just like a replaced one. With {14: 100} before and {14: 100, 16: 101} after, only 16 is
        // returned. Files that disappeared are not reported.
        QStringList names;
        const auto after = inodes();
        for (auto it = after.begin(); it != after.end(); ++it)
            if (before.value(it.key()) != it.value())
                names << it.key();
        return names;
    }
    void seed(int days)
    {
        // Goes back one day at a time from the pinned date, with one item per date and a price
        // that tells the dates apart: seed(2) writes 2026-12-15 at price 10 and 2026-12-14 at
        // price 11. The text is built by the same functions the expectations use, so a seeded file
        // is already in the form a save would write.
        for (int i = 0; i < days; ++i) {
            const QString key = Formatting::date(QDate(2026, 12, 15).addDays(-i), Formatting::DateKey);
            writeFile(entryPath(key), documentText(Records::dailyEntryDocument(key, {item("Tea", 10 + i)})));
        }
    }
    // What a save of every date would leave on disk.
    void expectFullRewrite(const DayMap &book)
    {
        // Looks only at dates the book holds. Which files were actually touched is a separate
        // question, answered by written() or by the console lines.
        for (const auto &entry : book)
            EXPECT_EQ(readFile(entryPath(entry.key)),
                      documentText(Records::dailyEntryDocument(entry.key, *entry.items)))
                << entry.key.toStdString();
    }
};

// Follows one loaded book through three saves: one date changed, nothing changed, one date added.
// Each save must write just the difference from the save before it.
TEST_F(DailyBookStoreTest, LoadsTwelveDatesAndWritesOnlyTheChangedOne)
{
    seed(12);
    auto loaded = run(DailyBookStore::load(store));
    EXPECT_FALSE(loaded.failed());
    // Counts items, while the next line counts days. Both are 12 because seed() puts a single item
    // in each date.
    EXPECT_TRUE(console.contains("Loaded 12 items from entries"));
    EXPECT_TRUE(console.contains("Data loaded successfully: 12 days from Local Storage"));

    console.lines.clear();
    synced.clear();
    auto before = inodes();
    // The list is changed through the pointer the book holds and the store is not told, so the
    // save has to find the changed date by itself.
    loaded.book.value("2026-12-14")->insert(loaded.book.value("2026-12-14")->begin(), item("Bread", 45));
    run(DailyBookStore::save(store, loaded.book));
    // Comparing the whole list also fixes the number of syncs: one file written, one folder
    // reported.
    EXPECT_EQ(synced, QStringList{locations.path("entries")});
    EXPECT_EQ(written(before), QStringList{"2026-12-14.json"});
    EXPECT_TRUE(console.matching("Data saved to: ").value(0).endsWith("2026-12-14.json"));
    EXPECT_TRUE(console.contains("Saving data using DataService (isLoggedIn: false)"));
    EXPECT_TRUE(console.contains("Data saved successfully to Local Storage"));
    expectFullRewrite(loaded.book);

    // Nothing changed: nothing written; a new date: that date only.
    synced.clear();
    // A fresh snapshot is needed because the save above gave 2026-12-14.json a new inode. It then
    // serves both saves below, as the first of them must leave every inode alone.
    before = inodes();
    run(DailyBookStore::save(store, loaded.book));
    EXPECT_TRUE(synced.isEmpty());
    EXPECT_TRUE(written(before).isEmpty());
    loaded.book.insert("2026-12-16", std::make_shared<DailyItemList>(DailyItemList{item("Milk", 30)}));
    run(DailyBookStore::save(store, loaded.book));
    EXPECT_EQ(synced.size(), 1);
    EXPECT_EQ(written(before), QStringList{"2026-12-16.json"});
    expectFullRewrite(loaded.book);
}

// The load turns the text price "12" into the number 12 and fills the missing time from the pinned
// clock, giving 10:00 AM. The book then differs from the stored bytes although nobody edited it,
// and the save has to notice that.
TEST_F(DailyBookStoreTest, StoredFormsARewriteWouldChangeAreWrittenByTheFirstSave)
{
    // A text price and a missing time: the first save writes them as a full rewrite would.
    writeFile(entryPath("2026-12-10"), R"({"date":"2026-12-10","items":[{"itemName":"Tea","price":"12"}]})");
    // This date is already in the written form, so the single "Data saved to: " line expected
    // below belongs to 2026-12-10.
    seed(1);
    auto loaded = run(DailyBookStore::load(store));
    ASSERT_EQ(loaded.book.value("2026-12-10")->at(0).price, 12);
    EXPECT_EQ(loaded.book.value("2026-12-10")->at(0).time, "10:00 AM");
    console.lines.clear();
    run(DailyBookStore::save(store, loaded.book));
    EXPECT_EQ(console.matching("Data saved to: ").size(), 1);
    expectFullRewrite(loaded.book);
}

// A file that is no JSON is skipped and copied aside before a save of its date replaces it; a
// date whose record parses but cannot be read as the book's is kept aside: the dates beside it
// load, and no save or delete touches its file.
TEST_F(DailyBookStoreTest, AnUnreadRecordIsKeptBeforeASaveAndAnUnusableDateIsNeverWrittenOver)
{
    struct Case {
        const char *name;
        QByteArray content;
        // True when the text is valid JSON but its item cannot be read, which blocks changes to
        // the date. False when the text is no JSON at all, where a save may replace the file after
        // copying it.
        bool keptAside;
    };
    // Pastes the price into the JSON unquoted, so 12.5 arrives as a number and "\"abc\"" as a JSON
    // string.
    const auto priced = [](const char *price) {
        return QByteArray(R"({"date":"2026-12-15","items":[{"itemName":"Tea","price":)") + price
            + R"(,"time":"09:00 AM"}]})";
    };
    // 100.0 is a whole amount but is still refused because of how it is written, whereas the test
    // above shows that the text "12" is accepted.
    for (const Case &c : {Case{"fractional price", priced("12.5"), true},
                          Case{"price as words", priced("\"abc\""), true}, Case{"price 100.0", priced("100.0"), true},
                          Case{"price null", priced("null"), true}, Case{"not JSON", "{broken", false}}) {
        SCOPED_TRACE(c.name);
        // All rounds use the same store and the same paths with different content, so both the
        // folder and what storage remembers of files it has read are reset first.
        QDir(locations.path("entries")).removeRecursively();
        QDir().mkpath(locations.path("entries"));
        WindowsFileStorage::forgetReadFiles();
        writeFile(entryPath("2026-12-15"), c.content);
        writeFile(entryPath("2026-12-14"), documentText(Records::dailyEntryDocument("2026-12-14", {item("Bus", 20)})));
        auto loaded = run(DailyBookStore::load(store));
        // Both hold at once: the folder was read, and one of its records was not. The readable
        // neighbour must still be in the book.
        EXPECT_TRUE(loaded.read());
        EXPECT_TRUE(loaded.failed());
        EXPECT_EQ(loaded.book.keys(), QStringList{"2026-12-14"});
        EXPECT_EQ(loaded.notice(),
                  c.keptAside ? QString("Could not read 1 saved date: 15 Dec 2026 — it is kept unchanged")
                              : QString("Could not read 1 record: entries/2026-12-15.json — it is kept unchanged"));
        // Only a date that is kept aside refuses changes. For the text that is no JSON the refusal
        // is empty, because a save may go ahead once the bytes are copied.
        EXPECT_EQ(store->changeRefusal("2026-12-15").isEmpty(), !c.keptAside);
        EXPECT_TRUE(store->changeRefusal("2026-12-14").isEmpty());

        // Puts a new list under the date that did not load and changes its neighbour as well, so a
        // single save has to handle a blocked date and an ordinary one together.
        loaded.book.insert("2026-12-15", std::make_shared<DailyItemList>(DailyItemList{item("Milk", 30)}));
        loaded.book.listFor("2026-12-14")->push_back(item("Tea", 5));
        const SaveResult saved = run(DailyBookStore::save(store, loaded.book));
        EXPECT_TRUE(readFile(entryPath("2026-12-14")).contains("Tea"));
        const QStringList backups = QDir(locations.path("entries")).entryList({"2026-12-15.json.bak-*"});
        // A kept date needs no backup because its file is never replaced. The save reports the
        // date in its result instead of throwing, while deleteDate throws; the bytes are compared
        // after each of the two.
        if (c.keptAside) {
            EXPECT_EQ(readFile(entryPath("2026-12-15")), c.content);
            EXPECT_TRUE(backups.isEmpty());
            EXPECT_EQ(saved.failedKeys, QStringList{"2026-12-15"});
            ASSERT_EQ(saved.failures.size(), 1);
            EXPECT_TRUE(saved.failures[0].startsWith(
                "Could not save 15 Dec 2026: its saved file could not be read and is kept unchanged"));
            EXPECT_THROW(run(DailyBookStore::deleteDate(store, "2026-12-15")), StorageError);
            EXPECT_EQ(readFile(entryPath("2026-12-15")), c.content);
        } else {
            // Exactly one copy, holding the original bytes, must lie beside the new file.
            ASSERT_EQ(backups.size(), 1);
            EXPECT_EQ(readFile(locations.path("entries/") + backups[0]), c.content);
        }
    }
}

// Day files are read by a fast reader when they have the shape a save writes and by the full
// document otherwise: whatever the text, the book must come out exactly as the full document
// reads it (items, an unreadable file skipped, a failed load, and whether the first save
// rewrites the file).
TEST_F(DailyBookStoreTest, EveryTextLoadsAsTheFullDocumentReadsIt)
{
    // The names hold quotes, a newline and non-ASCII letters, and one price is negative, so the
    // fast reader meets escapes and a sign in text that a save itself produces.
    const QByteArray written = documentText(Records::dailyEntryDocument(
        "2026-12-15", {item("Tea \"hot\"\n", 12), item(QString::fromUtf8("Caf\u00e9 \u20ac"), -3)}));
    const QByteArray one = R"({"itemName":"Tea","price":12,"time":"09:00 AM"})";
    // Wraps the given text without checking it, which lets the cases below build broken lists such
    // as one with a trailing comma.
    const auto day = [](const QByteArray &items) { return R"({"date":"2026-12-15","items":[)" + items + "]}"; };
    // No expected outcome is listed, because each one is worked out from the full document further
    // down. The two long prices sit at the edge of a signed 64-bit number: -9223372036854775808 is
    // the lowest value that fits, and 9223372036854775808 is one more than the highest.
    const QList<std::pair<const char *, QByteArray>> cases = {
        {"written by a save", written},
        {"written, no items", documentText(Records::dailyEntryDocument("2026-12-15", {}))},
        {"written under another date", documentText(Records::dailyEntryDocument("2026-12-14", {item("Tea", 1)}))},
        {"compact", day(one)},
        {"keys in another order", R"({"items":[)" + one + R"(],"date":"2026-12-15"})"},
        {"item keys in another order", day(R"({"price":12,"itemName":"Tea","time":"09:00 AM"})")},
        {"another top-level key", R"({"date":"2026-12-15","items":[],"note":"x"})"},
        {"another item key", day(R"({"itemName":"Tea","price":12,"time":"09:00 AM","tag":1})")},
        {"a key twice", R"({"date":"2026-12-15","date":"2026-12-15","items":[]})"},
        {"an escaped key", R"({"d\u0061te":"2026-12-15","items":[]})"},
        {"escapes in texts", day(R"({"itemName":"T\u00e9a \ud83d\ude00 \/","price":1,"time":"\t9"})")},
        {"price 12.0", day(R"({"itemName":"Tea","price":12.0,"time":"09:00 AM"})")},
        {"price 1e2", day(R"({"itemName":"Tea","price":1e2,"time":"09:00 AM"})")},
        {"price as text", day(R"({"itemName":"Tea","price":"12","time":"09:00 AM"})")},
        {"price -0", day(R"({"itemName":"Tea","price":-0,"time":"09:00 AM"})")},
        {"price beyond 64 bits", day(R"({"itemName":"Tea","price":9223372036854775808,"time":"09:00 AM"})")},
        {"lowest price", day(R"({"itemName":"Tea","price":-9223372036854775808,"time":"09:00 AM"})")},
        {"price 012", day(R"({"itemName":"Tea","price":012,"time":"09:00 AM"})")},
        {"price +1", day(R"({"itemName":"Tea","price":+1,"time":"09:00 AM"})")},
        {"price NaN", day(R"({"itemName":"Tea","price":NaN,"time":"09:00 AM"})")},
        {"no time, a null name", day(R"({"itemName":null,"price":5})")},
        {"item not an object", day("[1]")},
        {"items not a list", R"({"date":"2026-12-15","items":{}})"},
        {"trailing comma", day(one + ",")},
        {"text after the document", day(one) + " x"},
        {"a second document", day(one) + "{}"},
        {"a brace too many", day(one) + "}"},
        {"whitespace around", "\n\t " + day(one) + " \r\n"},
        {"cut short", day(one).chopped(1)},
        {"unterminated text", R"({"date":"2026-12-15)"},
        {"raw control character", day("{\"itemName\":\"T\x01\",\"price\":1,\"time\":\"x\"}")},
        {"bad escape", day(R"({"itemName":"\x","price":1,"time":"x"})")},
        {"lone surrogate", day(R"({"itemName":"\ud800","price":1,"time":"x"})")},
        {"invalid UTF-8", day("{\"itemName\":\"\xff\",\"price\":1,\"time\":\"x\"}")},
        {"byte order mark", "\xef\xbb\xbf" + day(one)},
        {"empty file", ""},
        {"a list", "[]"},
        {"null", "null"},
    };
    for (const auto &[name, text] : cases) {
        SCOPED_TRACE(name);
        QDir(locations.path("entries")).removeRecursively();
        QDir().mkpath(locations.path("entries"));
        WindowsFileStorage::forgetReadFiles();
        writeFile(entryPath("2026-12-15"), text);

        // What the full document gives.
        std::optional<Json> document;
        // The reference result. A StorageError here leaves document empty, which stands for a file
        // that the load must skip as unread.
        try {
            document = RecordTexts::decode(text, entryPath("2026-12-15"));
        } catch (const StorageError &) {
        }
        // Together with document this gives three outcomes: no document means an unread file, a
        // document without items means a date kept aside, and both set means the date loads with
        // exactly these items.
        std::optional<DailyItemList> items;
        bool rewrites = true;
        if (document) {
            try {
                // A missing "items" key still goes to the reader, while one that is not a list,
                // such as {}, leaves items unset. The reader gets the pinned time, so a time it
                // fills in equals the one the load fills in.
                const auto list = document->find("items");
                if (list == document->end() || list->is_array())
                    items = Records::DailyItemReader(clock.now()).read(*document);
            } catch (const std::invalid_argument &) {
            }
            rewrites = !Records::isWrittenForm(*document, "2026-12-15", text);
        }

        const auto loaded = run(DailyBookStore::load(store));
        EXPECT_EQ(loaded.places(RecordStore::KeptRecord::Why::UnreadFile),
                  document ? QStringList() : QStringList{"entries/2026-12-15.json"});
        EXPECT_TRUE(loaded.read());
        EXPECT_EQ(loaded.keeps("2026-12-15"), document && !items);
        // Without items there is no date in the book to compare or save, so the round ends here.
        if (!items)
            continue;
        ASSERT_TRUE(loaded.book.value("2026-12-15"));
        EXPECT_EQ(*loaded.book.value("2026-12-15"), *items);
        // The book is saved just as it was loaded, so a write can only come from the stored text
        // not being in the written form: one line if it is not, none if it is.
        console.lines.clear();
        run(DailyBookStore::save(store, loaded.book));
        EXPECT_EQ(console.matching("Data saved to: ").size(), rewrites ? 1 : 0);
    }
}

// Every save that walks the book re-arms the evening reminder with that book, today's date in it or
// not: a save that leaves today empty must not leave an earlier total armed.
TEST_F(DailyBookStoreTest, AFailedWriteIsRetriedByTheNextSaveAndEverySaveRearmsTheEveningReminder)
{
    // Collects the book passed to the hook by each save. Its size counts the saves that re-armed
    // the reminder, and its last entry shows whether today was in the book.
    std::vector<DayMap> rearmed;
    ReminderHooks hooks;
    hooks.rescheduleEveningNotificationWithTotal = [&](DayMap book) -> QCoro::Task<void> {
        rearmed.push_back(book);
        co_return;
    };
    ReminderHooks::set(hooks);
    DayMap book;
    book.insert("2026-12-14", std::make_shared<DailyItemList>(DailyItemList{item("Tea", 5)}));
    // A directory where the file should be makes the write fail.
    QDir().mkpath(entryPath("2026-12-14"));
    // The failed write is logged and the call still returns, so the test can go on. This save also
    // counts as one of the two re-arms checked below.
    run(DailyBookStore::save(store, book));
    EXPECT_FALSE(console.matching("Error saving data: ").isEmpty());
    QDir(entryPath("2026-12-14")).removeRecursively();
    console.lines.clear();
    // The book has not changed since the failed save, so the one line expected here shows that the
    // date still counted as unsaved.
    run(DailyBookStore::save(store, book));
    EXPECT_EQ(console.matching("Data saved to: ").size(), 1);
    ASSERT_EQ(rearmed.size(), 2u);
    EXPECT_FALSE(rearmed.back().contains("2026-12-15"));

    book.insert("2026-12-15", std::make_shared<DailyItemList>(DailyItemList{item("Tea", 5)}));
    run(DailyBookStore::save(store, book));
    ASSERT_EQ(rearmed.size(), 3u);
    EXPECT_TRUE(rearmed.back().contains("2026-12-15"));
    // The date is taken out of the map directly, so the store is told before the next save. That
    // save must still call the hook, a fourth time, with a book that no longer holds today.
    book.remove("2026-12-15");
    store->noteStructureChange();
    run(DailyBookStore::save(store, book));
    ASSERT_EQ(rearmed.size(), 4u);
    EXPECT_FALSE(rearmed.back().contains("2026-12-15"));
}

// The bulk save writes what save writes, byte for byte, with the same console lines in the same
// order and the same result, on a book with a date to write, one the store refuses by name, one
// whose write fails and today; then, as save, only what changed since.
TEST_F(DailyBookStoreTest, TheBulkSaveWritesAndTellsWhatSaveDoes)
{
    // Counts across both kinds of save, which is why its value is noted after the first run and
    // compared with double that at the end.
    int rearmed = 0;
    ReminderHooks hooks;
    hooks.rescheduleEveningNotificationWithTotal = [&](DayMap) -> QCoro::Task<void> {
        ++rearmed;
        co_return;
    };
    ReminderHooks::set(hooks);
    DayMap book;
    book.insert("2026-12-10", std::make_shared<DailyItemList>(DailyItemList{item("Tea", 5), item("Chai", 7)}));
    book.insert("CON", std::make_shared<DailyItemList>(DailyItemList{item("Odd", 1)}));
    book.insert("2026-12-14", std::make_shared<DailyItemList>(DailyItemList{item("Bread", 40)}));
    book.insert("2026-12-15", std::make_shared<DailyItemList>(DailyItemList{item("Milk", 30)}));
    // What one first save leaves behind, gathered so that both ways of saving can be compared
    // piece by piece.
    struct Run {
        SaveResult result;
        QStringList lines;
        std::map<QString, QByteArray> files;
    };
    // A directory where a file should be makes its write fail.
    const auto saveWith = [&](auto save, const TempLocations &at) {
        // Repeated for each run because the second one uses a new set of locations.
        WindowsFileStorage::initializeNow();
        QDir().mkpath(at.path("entries/2026-12-14.json"));
        console.lines.clear();
        // A fresh store for each run, so neither begins with knowledge of files the other has
        // written and both have the whole book to save.
        auto bookStore = std::make_shared<DailyBookStore>();
        Run out{run(save(bookStore, book)), {}, {}};
        // The data folder differs between the two runs, so it is replaced by a fixed word before
        // the lines are compared.
        for (const QString &line : console.lines)
            out.lines << QString(line).replace(at.dataDir(), "DATA");
        for (const QString &name : QDir(at.path("entries")).entryList(QDir::Files))
            out.files[name] = readFile(at.path("entries/" + name));
        QDir(at.path("entries/2026-12-14.json")).removeRecursively();
        // Only the date that failed is written again.
        console.lines.clear();
        // Same store and same book, with the obstacle gone. Dates already written and the refused
        // CON must produce no "Data saved to: " line, which leaves only the 14th.
        run(save(bookStore, book));
        EXPECT_EQ(console.matching("Data saved to: ").size(), 1);
        EXPECT_TRUE(console.matching("Data saved to: ").value(0).endsWith("2026-12-14.json"));
        return out;
    };
    const Run one = saveWith(&DailyBookStore::save, locations);
    const int rearmedBySave = rearmed;
    // Created only after the first run has finished. The save functions take no folder, so the
    // locations in force at the time of the call decide where the files go.
    TempLocations other;
    const Run bulk = saveWith(&DailyBookStore::saveInOneJob, other);

    EXPECT_EQ(bulk.lines, one.lines);
    EXPECT_EQ(bulk.files, one.files);
    // Of the four entries, CON is refused by name and the 14th is blocked by a directory, which
    // leaves two files.
    EXPECT_EQ(bulk.files.size(), 2u) << "today's and the 10th's";
    EXPECT_EQ(bulk.result.failures, one.result.failures);
    // CON is missing from the failed keys: a refused name is not counted as a failed write. The
    // result is still complete although one date failed.
    EXPECT_EQ(bulk.result.failedKeys, QStringList{"2026-12-14"});
    EXPECT_EQ(bulk.result.failedKeys, one.result.failedKeys);
    EXPECT_EQ(bulk.result.error, one.result.error);
    EXPECT_EQ(bulk.result.notices, one.result.notices);
    EXPECT_TRUE(bulk.result.complete);
    // Each run saves twice, the first attempt and the retry, and both re-arm the reminder. The two
    // runs together make four.
    EXPECT_EQ(rearmedBySave, 2);
    EXPECT_EQ(rearmed, 2 * rearmedBySave);
}

// Files put in entries/ by hand, by a sync tool or by another system: every readable record loads,
// the rest is named once and kept as it is, and none of them stops a save of today.
TEST_F(DailyBookStoreTest, OddFilesInTheEntriesFolderNeverCostARecord)
{
    // Opening a FIFO for reading normally blocks until something opens it for writing, so the load
    // has to recognise one without opening it as a text file.
    enum Kind { Text, Fifo, Link };
    struct File {
        QString name;
        Kind kind = Text;
        QByteArray content = {}; // the text, or where a link points (relative to entries/)
    };
    struct Case {
        const char *what;
        QList<File> files;      // besides a readable 2026-12-14.json
        QStringList loads;      // the book's dates, in listing order
        QStringList lines;      // console lines of the load and the save; "..." ends a prefix
        QString notice;         // the message bar
        bool backupWhenSaved{}; // saving the unread id keeps the file's bytes first
    };
    // A text price: the first save would rewrite it, so every save meets it.
    const QByteArray tea = R"({"date":"CON","items":[{"itemName":"Tea","price":"5","time":"08:00 AM"}]})";
    const QString dir = locations.path("entries");
    const QString neighbour = "2026-12-14";
    const QByteArray rewritten13 = documentText(Records::dailyEntryDocument("2026-12-13", {item("Rice", 90)}));
    // %1 is used twice, so one argument fills both places: with CON the line reads
    // entries/CON.json and then record id "CON".
    const QString fileNameLine = QStringLiteral("Skipped saving entries/%1.json: record id \"%1\" cannot be used as a "
                                                "file name: %2");
    const QString skippedLine = "Error loading all data from Windows files: " + dir + "/";
    // Deep enough to exhaust the stack of a recursive walk, and one byte over the size cap.
    const QByteArray deep = R"({"date":"x","items":)" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
    // 16777215 spaces and two braces make 16777217 bytes, one more than 16 MB. The text is
    // otherwise a valid empty object, so only its size can get it refused.
    const QByteArray huge = QByteArray(16 * 1024 * 1024 - 1, ' ') + "{}";
    // The book's key comes from the file name and not from the stored date: tea says CON, yet
    // a?.json loads as "a?" and .json as an empty key. Skipped files are logged by the load, so
    // their lines come before the refusals logged by the save. A notice names at most three
    // records here, so five unread ones end in "and 2 more".
    const Case cases[] = {
        {"reserved device name",
         {{"CON.json", Text, tea}},
         {neighbour, "CON"},
         {"Loaded 2 items from entries", fileNameLine.arg("CON", "CON is a reserved device name on Windows")},
         "Cannot save 1 record under its name: entries/CON.json — it is kept unchanged"},
        {"character not allowed on Windows",
         {{"a?.json", Text, tea}},
         {neighbour, "a?"},
         {"Loaded 2 items from entries", fileNameLine.arg("a?", "it holds the character ?")},
         "Cannot save 1 record under its name: entries/a?.json — it is kept unchanged"},
        {"no name before .json",
         {{".json", Text, tea}},
         {"", neighbour},
         {"Loaded 2 items from entries", fileNameLine.arg("", "it is empty")},
         "Cannot save 1 record under its name: entries/.json — it is kept unchanged"},
        {"FIFO",
         {{"x.json", Fifo}},
         {neighbour},
         {skippedLine + "x.json is not a regular file", "Loaded 1 items from entries"},
         "Could not read 1 record: entries/x.json — it is kept unchanged"},
        {"dangling link",
         {{"old.json", Link, "gone.json"}},
         {neighbour},
         {skippedLine + "old.json is a link whose target is missing", "Loaded 1 items from entries"},
         "Could not read 1 record: entries/old.json — it is kept unchanged"},
        {"link to a regular file",
         {{"2026-12-13.json", Link, "../elsewhere/day.json"}},
         {"2026-12-13", neighbour},
         {"Loaded 2 items from entries"},
         ""},
        {"corrupt neighbour",
         {{"x.json", Text, "{broken"}},
         {neighbour},
         {skippedLine + "x.json is not valid JSON: ...", "Loaded 1 items from entries"},
         "Could not read 1 record: entries/x.json — it is kept unchanged",
         true},
        {"an array",
         {{"x.json", Text, "[]"}},
         {neighbour},
         {skippedLine + "x.json does not hold a JSON object", "Loaded 1 items from entries"},
         "Could not read 1 record: entries/x.json — it is kept unchanged",
         true},
        {"null",
         {{"x.json", Text, "null"}},
         {neighbour},
         {skippedLine + "x.json does not hold a JSON object", "Loaded 1 items from entries"},
         "Could not read 1 record: entries/x.json — it is kept unchanged",
         true},
        {"nested deeper than 64 levels",
         {{"x.json", Text, deep}},
         {neighbour},
         {skippedLine + "x.json nests JSON deeper than 64 levels", "Loaded 1 items from entries"},
         "Could not read 1 record: entries/x.json — it is kept unchanged",
         true},
        {"larger than 16 MB",
         {{"x.json", Text, huge}},
         {neighbour},
         {skippedLine + "x.json is larger than 16 MB", "Loaded 1 items from entries"},
         "Could not read 1 record: entries/x.json — it is kept unchanged",
         true},
        {"several at once",
         {{"a.json", Text, "["},
          {"b.json", Text, "null"},
          {"c.json", Fifo},
          {"d.json", Text, "1"},
          {"e.json", Text, "x"},
          {"PRN.json", Text, tea}},
         {neighbour, "PRN"},
         {skippedLine + "a.json is not valid JSON: ...", skippedLine + "b.json does not hold a JSON object",
          skippedLine + "c.json is not a regular file", skippedLine + "d.json does not hold a JSON object",
          skippedLine + "e.json is not valid JSON: ...", "Loaded 2 items from entries",
          fileNameLine.arg("PRN", "PRN is a reserved device name on Windows")},
         "Could not read 5 records: entries/a.json, entries/b.json, entries/c.json and 2 more — they are kept "
         "unchanged\nCannot save 1 record under its name: entries/PRN.json — it is kept unchanged"},
    };
    // No case expects the last two prefixes. They are watched so that a failed save or an
    // unexpected backup adds a line and breaks the count.
    const QStringList watched = {"Error loading all data from Windows files: ", "Loaded ", "Skipped saving ",
                                 "Error saving data", "Kept the unread file "};
    auto watchedLines = [&] {
        QStringList out;
        for (const QString &line : console.lines)
            if (std::any_of(watched.begin(), watched.end(), [&](const QString &p) { return line.startsWith(p); })
                && !line.endsWith(" from sheets"))
                out << line;
        return out;
    };
    // What the odd file is on disk: its bytes, "fifo", or "-> target".
    auto state = [&](const File &f) -> QByteArray {
        const QString path = dir + "/" + f.name;
        // lstat looks at the link itself, so a dangling link is reported with its target and not
        // as missing. The FIFO check has to come before readFile, which could otherwise block.
        struct stat st { };
        if (lstat(QFile::encodeName(path).constData(), &st) != 0)
            return "missing";
        if (S_ISFIFO(st.st_mode))
            return "fifo";
        if (S_ISLNK(st.st_mode))
            return "-> " + QFile::encodeName(QFileInfo(path).symLinkTarget());
        return readFile(path);
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(dir).removeRecursively();
        QDir(locations.path("elsewhere")).removeRecursively();
        QDir().mkpath(dir);
        WindowsFileStorage::forgetReadFiles();
        // Seeding two days and deleting today leaves a readable neighbour and a book without
        // today, so the save below has to create that file.
        seed(2); // 2026-12-15 (today, removed below) and 2026-12-14
        QFile::remove(entryPath("2026-12-15"));
        // Written in every round, although only the link case points to it, so the later check
        // that it is unchanged applies throughout.
        writeFile(locations.path("elsewhere/day.json"), rewritten13);
        for (const File &f : c.files) {
            const QByteArray path = QFile::encodeName(dir + "/" + f.name);
            if (f.kind == Text)
                writeFile(dir + "/" + f.name, f.content);
            else if (f.kind == Fifo)
                ASSERT_EQ(mkfifo(path.constData(), 0600), 0);
            else
                ASSERT_EQ(symlink(f.content.constData(), path.constData()), 0);
        }
        // Taken before the load, so a change made by either the load or the save shows up in the
        // comparison below.
        QList<QByteArray> before;
        for (const File &f : c.files)
            before << state(f);
        console.lines.clear();

        auto loaded = run(DailyBookStore::load(store));
        EXPECT_EQ(loaded.book.keys(), c.loads);
        EXPECT_EQ(loaded.notice(), c.notice);

        // Today is not in the loaded book at this point, so listFor has to add an empty list for
        // it before the item is appended.
        loaded.book.listFor("2026-12-15")->push_back(item("Milk", 30));
        run(DailyBookStore::save(store, loaded.book));
        const QStringList lines = watchedLines();
        ASSERT_EQ(lines.size(), c.lines.size()) << lines.join('\n').toStdString();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // The text after the prefix is the detail of the parse error, so the three dots are
            // cut off and only the part before them is compared.
            if (c.lines[i].endsWith("..."))
                EXPECT_TRUE(lines[i].startsWith(c.lines[i].chopped(3))) << lines[i].toStdString();
            else
                EXPECT_EQ(lines[i], c.lines[i]);
        }
        // Exactly one file is written, even in the cases where a record with a text price would
        // also be due for a rewrite but has an unusable name.
        EXPECT_EQ(console.matching("Data saved to: "), QStringList{"Data saved to: " + entryPath("2026-12-15")});
        EXPECT_EQ(readFile(entryPath("2026-12-15")),
                  documentText(Records::dailyEntryDocument("2026-12-15", {item("Milk", 30)})));
        for (qsizetype i = 0; i < c.files.size(); ++i)
            EXPECT_EQ(state(c.files[i]), before[i]) << c.files[i].name.toStdString();
        EXPECT_EQ(readFile(locations.path("elsewhere/day.json")), rewritten13);
        // Hidden entries are included because a copy of .json would have a name that begins with a
        // dot.
        EXPECT_TRUE(QDir(dir).entryList({"*.bak-*"}, QDir::Files | QDir::Hidden).isEmpty());

        // Set only for cases whose single odd file is a text named x.json, so files[0] is the
        // record whose id is saved here. Until now that id was not in the book and its file was
        // left alone; adding it makes the save replace the file, which calls for one copy of the
        // old bytes first.
        if (c.backupWhenSaved) {
            // The unread record's id is saved after all: its bytes are kept first.
            loaded.book.listFor("x")->push_back(item("Salt", 20));
            run(DailyBookStore::save(store, loaded.book));
            const QStringList backups = QDir(dir).entryList({"x.json.bak-*"});
            ASSERT_EQ(backups.size(), 1);
            EXPECT_EQ(readFile(dir + "/" + backups[0]), c.files[0].content);
            EXPECT_EQ(readFile(dir + "/x.json"), documentText(Records::dailyEntryDocument("x", {item("Salt", 20)})));
        }
    }
}

} // namespace
