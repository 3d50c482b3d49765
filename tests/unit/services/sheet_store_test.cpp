/*
 * Runs SheetStore's load and save to their end, against files in a temporary folder and against an
 * in-memory cloud, and checks what is left there, what the console says and what the caller is
 * told. Several tests follow one path: write files past the store, load them, change the returned
 * sheets, then hand the whole list back to save together with the names to delete. The store is
 * passed in as a shared pointer and carries knowledge from one call to the next, so a failed load
 * or a failed write shapes what the next save does. Where written files are counted, the console
 * lines are cleared first, so that the count belongs to one save.
 */
#include "services/sheet_store.h"

#include "services/csv_exchange.h"

#include "fakes/in_memory_cloud.h"

#include "test_support.h"

#include <QCoroTimer>
#include <QDir>

#include <chrono>

namespace {

// The date is fixed, so two items made from the same name, price and status give the same document
// text and can be compared byte for byte.
Records::SheetItem item(const QString &name, double price, const QString &status = QStringLiteral("normal"))
{
    Records::SheetItem i;
    i.name = name;
    i.price = price;
    i.date = Records::LocalDateTime{QDateTime(QDate(2025, 3, 5), QTime(14, 30)), 0};
    i.status = status;
    return i;
}

// Takes the next revision on every call, so a sheet built here counts as a fresh one even when its
// name and items repeat an earlier one.
Sheet sheet(const QString &name, SheetItems items = {})
{
    return Sheet{name, std::move(items), SheetBook::nextRevision()};
}

// The in-memory cloud, with each document write waiting a little first, so saves overlap as they
// do against a real network.
class SlowCloud final : public Cloud {
public:
    // Only references to the inner cloud are held, so it has to outlive this one. Sign-in and
    // files go straight through; documents go through the delaying wrapper.
    explicit SlowCloud(InMemoryCloud &inner)
        : m_inner(inner)
        , m_documents(inner.documents())
    { }
    CloudAuth &auth() override { return m_inner.auth(); }
    CloudDocuments &documents() override { return m_documents; }
    CloudFiles &files() override { return m_inner.files(); }
    int writesStarted() const { return m_documents.started; }

private:
    class Documents final : public CloudDocuments {
    public:
        explicit Documents(CloudDocuments &inner)
            : m_inner(inner)
        { }
        QCoro::Task<void> setMerge(QStringList path, Json fields) override
        {
            // Counted before the wait: a QCoro task runs up to its first suspension as soon as it
            // is called, so a write shows in the count the moment it is asked for, not when it
            // lands.
            ++started;
            // Suspending here hands control back to the caller with the save still unfinished,
            // which is what lets a test ask for further saves meanwhile. The path and fields are
            // taken by value, so they live on in the coroutine across the wait.
            co_await QCoro::sleepFor(std::chrono::milliseconds(20));
            co_await m_inner.setMerge(std::move(path), std::move(fields));
        }
        // Only setMerge is delayed. This and the calls below hand back the inner cloud's own task.
        QCoro::Task<void> update(QStringList path, Json fields) override
        {
            return m_inner.update(std::move(path), std::move(fields));
        }
        QCoro::Task<std::optional<Json>> get(QStringList path) override { return m_inner.get(std::move(path)); }
        QCoro::Task<DocumentMap> getCollection(QStringList path) override
        {
            return m_inner.getCollection(std::move(path));
        }
        QCoro::Task<void> remove(QStringList path) override { return m_inner.remove(std::move(path)); }
        int started = 0;

    private:
        CloudDocuments &m_inner;
    };
    InMemoryCloud &m_inner;
    Documents m_documents;
};

// A Berlin process pinned on 15 Dec 2026, fresh locations, console captured.
class SheetStoreTest : public ::testing::Test {
protected:
    // The order of these members matters. The zone comes before the clock because the pinned
    // QDateTime is in local time, and the clock comes before the ScopedClock that refers to it.
    ZoneGuard zone{"Europe/Berlin"};
    FixedClock clock{QDateTime(QDate(2026, 12, 15), QTime(10, 0))};
    ScopedClock scoped{clock};
    TempLocations locations;
    ConsoleCapture console;
    std::shared_ptr<SheetStore> store = std::make_shared<SheetStore>();

    // Runs after the members are built, so the temporary locations are in place by the time the
    // storage initializes.
    void SetUp() override { WindowsFileStorage::initializeNow(); }

    QString sheetPath(const QString &name) const { return locations.path(QStringLiteral("sheets/") + name + ".json"); }
    // Writes the file directly, in the exact text a save would produce, so the store knows nothing
    // of it until a load.
    void seed(const Sheet &s) { writeFile(sheetPath(s.name), documentText(Records::sheetDocument(s.name, s.items))); }
    // What a save of every sheet would leave on disk.
    void expectFullRewrite(const std::vector<Sheet> &sheets)
    {
        for (const auto &s : sheets)
            EXPECT_EQ(readFile(sheetPath(s.name)), documentText(Records::sheetDocument(s.name, s.items)))
                << s.name.toStdString();
    }
    // The console lines are how the tests tell which files a save wrote, since comparing contents
    // cannot show that an identical file was written again.
    QStringList written() const { return console.matching(QStringLiteral("Data saved to: ")); }
};

} // namespace

TEST_F(SheetStoreTest, LoadReadsOlderFormsAsTheModelHoldsThem)
{
    // Three gaps at once: Rice has a whole-number price and no status, Tea has its price as text,
    // Salt has no price. They load as 12.0 with "normal", 7.5 and 0, and none of this is worth a
    // notice.
    writeFile(sheetPath("Default"), R"({"sheetName": "Default", "items": [
        {"name": "Rice", "price": 12, "date": "2025-03-05T14:30:00.000"},
        {"name": "Tea", "price": "7.5", "date": "2025-03-05T14:30:00.000", "status": "tick"},
        {"name": "Salt", "date": "2025-03-05T14:30:00.000", "status": "cross"}]})");
    const auto loaded = run(SheetStore::load(store));
    ASSERT_EQ(loaded.sheets.size(), 1u);
    const SheetItems &items = loaded.sheets[0].items;
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].price, 12.0);
    EXPECT_EQ(items[0].status, QStringLiteral("normal"));
    EXPECT_EQ(items[1].price, 7.5);
    EXPECT_EQ(items[2].price, 0);
    EXPECT_TRUE(loaded.notice().isEmpty());
    EXPECT_TRUE(console.contains("Loading sheets using DataService (isLoggedIn: false)"));
    EXPECT_TRUE(console.contains("Sheets loaded successfully: 1 sheets from Local Storage"));

    // The next save writes it in its stored form: 12.0 and "normal".
    run(SheetStore::save(store, loaded.sheets, {}));
    // The sheets go back just as they were loaded, yet one file is written, because the text on
    // disk differs from the stored form.
    EXPECT_EQ(written().size(), 1);
    expectFullRewrite(loaded.sheets);
    EXPECT_TRUE(readFile(sheetPath("Default")).contains("\"price\": 12.0"));
}

TEST_F(SheetStoreTest, WritesOnlyTheChangedSheetsAndDeletesOnlyWhatWasAsked)
{
    for (int i = 0; i < 6; ++i)
        seed(sheet(QStringLiteral("S%1").arg(i), {item("Tea", i)}));
    // The six files already hold their stored form, so saving the loaded sheets at once finds
    // nothing to write. The success line is still printed.
    auto sheets = run(SheetStore::load(store)).sheets;
    console.lines.clear();
    run(SheetStore::save(store, sheets, {}));
    EXPECT_TRUE(written().isEmpty()) << "nothing changed, nothing written";
    EXPECT_TRUE(console.contains("Sheets saved successfully to Local Storage"));

    // S2 gets new content and a new revision, S4 a new revision only. Just S2 may be written, so a
    // revision alone does not cause a write.
    sheets[2].items.push_back(item("Milk", 3));
    sheets[2].revision = SheetBook::nextRevision();
    sheets[4].revision = SheetBook::nextRevision(); // touched, but the same document
    // Leaving S5 out of the list is not what deletes it; its name is also passed as the third
    // argument below.
    sheets.erase(sheets.begin() + 5);
    console.lines.clear();
    run(SheetStore::save(store, sheets, {QStringLiteral("S5")}));
    EXPECT_EQ(written(), QStringList{"Data saved to: " + QDir::toNativeSeparators(sheetPath("S2"))});
    EXPECT_FALSE(QFile::exists(sheetPath("S5")));
    EXPECT_EQ(console.matching("Deleted file: ").size(), 1);
    // Though one file was written, the folder must look as if all five remaining sheets had been.
    expectFullRewrite(sheets);
}

TEST_F(SheetStoreTest, OneSheetThatCannotBeWrittenDoesNotStopTheOthers)
{
    std::vector<Sheet> sheets{sheet("A", {item("a", 1)}), sheet("B", {item("b", 2)}), sheet("C", {item("c", 3)})};
    QDir().mkpath(sheetPath("B")); // a directory where the file should be
    // B fails between A and C, so finding C on disk shows that the loop went on after the error.
    run(SheetStore::save(store, sheets, {}));
    EXPECT_TRUE(QFile::exists(sheetPath("A")));
    EXPECT_TRUE(QFile::exists(sheetPath("C")));
    const QStringList errors = console.matching("Error saving sheets: ");
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("B.json")) << errors[0].toStdString();
    // One failed sheet is enough to withhold the success line for the whole save.
    EXPECT_FALSE(console.contains("Sheets saved successfully to Local Storage"));

    QDir(sheetPath("B")).removeRecursively();
    console.lines.clear();
    // The same sheets with the same revisions are given again. B is written because its failure
    // was not recorded as a save, while A and C are left alone.
    run(SheetStore::save(store, sheets, {}));
    EXPECT_EQ(written(), QStringList{"Data saved to: " + QDir::toNativeSeparators(sheetPath("B"))})
        << "only the failed one is written again";
}

TEST_F(SheetStoreTest, UnreadAndUnsavableSheetsAreToldOnceAndKept)
{
    seed(sheet("Good", {item("a", 1)}));
    seed(sheet("What?", {item("q", 1)})); // a name Windows refuses, from older data
    writeFile(sheetPath("Broken"), "{not json");
    const auto loaded = run(SheetStore::load(store));
    // "Good" and "What?" are loaded; the broken file yields no sheet and appears only in the
    // notice. Unread files are told by their path, unsavable sheets by their name.
    ASSERT_EQ(loaded.sheets.size(), 2u);
    EXPECT_EQ(loaded.places(RecordStore::KeptRecord::Why::UnreadFile), QStringList{"sheets/Broken.json"});
    EXPECT_EQ(loaded.places(RecordStore::KeptRecord::Why::Unsavable), QStringList{"What?"});
    const QString notice = loaded.notice();
    EXPECT_TRUE(notice.contains("Could not read 1 sheet: sheets/Broken.json")) << notice.toStdString();
    EXPECT_TRUE(notice.contains("a copy is made before a save replaces it")) << notice.toStdString();
    EXPECT_TRUE(notice.contains("Cannot save 1 sheet under its name: What?")) << notice.toStdString();

    // A change to every sheet: the unsavable one is skipped, the others written, Broken untouched
    // until a sheet of that name replaces it, and then a copy is kept.
    auto sheets = loaded.sheets;
    for (auto &s : sheets) {
        s.items.push_back(item("new", 1));
        s.revision = SheetBook::nextRevision();
    }
    // A new sheet that happens to share its name with the unread file, which is the one case where
    // that file gets replaced.
    sheets.push_back(sheet("Broken", {item("fresh", 2)}));
    console.lines.clear();
    run(SheetStore::save(store, sheets, {}));
    EXPECT_EQ(console.matching("Skipped saving sheet \"What?\"").size(), 1);
    // A skipped sheet does not count as a failure, unlike the unwritable one in the test above, so
    // the success line appears.
    EXPECT_TRUE(console.contains("Sheets saved successfully to Local Storage"));
    const QStringList backups = QDir(locations.path("sheets")).entryList({"Broken.json.bak-*"});
    EXPECT_EQ(backups.size(), 1);
}

// A sheet whose items cannot be read as items is kept aside: shown without items, named in one
// bar, never written over or deleted, refused changes, and an export of it fails.
TEST_F(SheetStoreTest, ASheetWhoseItemsCannotBeReadIsKeptAsItIs)
{
    const QByteArray one = R"({"name":"Tent","price":500.0,"date":"2026-12-01T10:00:00.000","status":"normal"})";
    // Items as an object, as a list mixing one good item with a number and a text, and as a bare
    // text. In the second case the good item does not rescue the sheet: it too is shown without
    // items.
    for (const QByteArray &items :
         {QByteArray(R"({"a":)") + one + "}", "[" + one + R"(,5,"x"])", QByteArray("\"x\"")}) {
        SCOPED_TRACE(items.toStdString());
        // Every round uses the same paths with other text, so the folder and what the storage
        // remembers of the last round are both cleared first.
        QDir(locations.path("sheets")).removeRecursively();
        QDir().mkpath(locations.path("sheets"));
        WindowsFileStorage::forgetReadFiles();
        seed(sheet("Home", {item("a", 1)}));
        const QByteArray text = R"({"sheetName":"Trip","items":)" + items + "}";
        writeFile(sheetPath("Trip"), text);

        const auto loaded = run(SheetStore::load(store));
        ASSERT_EQ(loaded.sheets.size(), 2u);
        EXPECT_EQ(loaded.sheets[1].name, "Trip");
        EXPECT_TRUE(loaded.sheets[1].items.empty());
        EXPECT_EQ(loaded.notice(), "Could not read 1 saved sheet: \"Trip\" — it is kept unchanged");
        EXPECT_TRUE(store->changeRefusal("Trip").startsWith("This sheet cannot be changed: "));
        EXPECT_TRUE(store->changeRefusal("Home").isEmpty());
        EXPECT_THROW(run(CsvExchange::exportCsv(CsvExchange::Kind::Sheets)), std::runtime_error);

        // Whatever a save is given for it, its file stays; the other sheet is still written.
        auto sheets = loaded.sheets;
        // Trip is changed as well, as by a caller that never asked changeRefusal, and below it is
        // also named for deletion. Neither may touch its file.
        for (auto &s : sheets) {
            s.items.push_back(item("new", 1));
            s.revision = SheetBook::nextRevision();
        }
        SaveResult result;
        store->setOnSaved([&](const SaveResult &r) { result = r; });
        run(SheetStore::save(store, sheets, {"Trip"}));
        EXPECT_EQ(readFile(sheetPath("Trip")), text);
        EXPECT_TRUE(readFile(sheetPath("Home")).contains("new"));
        // The save ends without throwing; the refused sheet is reported by name through the
        // callback.
        EXPECT_EQ(result.failedKeys, QStringList{"Trip"});
    }
}

TEST_F(SheetStoreTest, AnUnlistableFolderIsTold)
{
    seed(sheet("A"));
    // Without the read right the folder cannot be listed, though it exists. That must be told
    // apart from a folder with no sheets.
    QFile::setPermissions(locations.path("sheets"), QFileDevice::WriteOwner);
    if (QFileInfo(locations.path("sheets")).isReadable())
        GTEST_SKIP() << "running with rights that read any folder";
    const auto loaded = run(SheetStore::load(store));
    // The rights are given back before the check, so the folder is usable again whatever the check
    // finds.
    QFile::setPermissions(locations.path("sheets"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(loaded.notice().startsWith("Could not load the sheets: the folder sheets cannot be read"))
        << loaded.notice().toStdString();
}

TEST(SheetNames, WhatTheStoreRefuses)
{
    // True means nameProblem returns an empty text. Refused are path separators, Windows device
    // names in either case and with an extension, trailing dots and spaces (which Windows drops),
    // blank names, control characters, a name wrapped in double underscores, and 300 characters,
    // too long for a file name. Inner spaces and other scripts are fine.
    const std::pair<QString, bool> cases[] = {
        {"Groceries", true},
        {"Home Items", true},
        {"a/b", false},
        {"a\\b", false},
        {"CON", false},
        {"con.txt", false},
        {"..", false},
        {"ends.", false},
        {"ends ", false},
        {"   ", false},
        {QStringLiteral("tab\there"), false},
        {"__id__", false},
        {QString(300, QLatin1Char('x')), false},
        {QStringLiteral("قائمة"), true},
    };
    for (const auto &[name, ok] : cases)
        EXPECT_EQ(SheetStore::nameProblem(name).isEmpty(), ok) << name.toStdString();
}

// Saves that overlap (one per change, none awaited) against a store that takes its time: they run
// one after another, and the ones asked for meanwhile fold into one more save of the latest state.
TEST_F(SheetStoreTest, OverlappingSavesFoldAndTheLatestStateLandsLast)
{
    InMemoryCloud memory;
    SlowCloud slow(memory);
    ScopedCloud scopedCloud(slow);
    memory.signInAs(CloudUser{"u1", "ann@example.com", "Ann", std::nullopt, true, {{"password"}}, std::nullopt});
    // Hides the fixture's store, so that this one is made with the cloud in place and the user
    // signed in.
    auto store = std::make_shared<SheetStore>();
    int idle = 0;
    store->setOnIdle([&] { ++idle; });

    std::vector<Sheet> v1{sheet("A", {item("one", 1)})};
    std::vector<Sheet> v2{sheet("A", {item("two", 2)})};
    std::vector<Sheet> v3{sheet("A", {item("three", 3)}), sheet("B")};
    // Not awaited: it runs as far as the wait inside its first document write and stays there, so
    // the store is saving when the next two are asked for.
    auto first = SheetStore::save(store, v1, {});
    EXPECT_TRUE(store->isSaving());
    run(SheetStore::save(store, v2, {})); // folded: returns at once
    run(SheetStore::save(store, v3, {}));
    EXPECT_EQ(slow.writesStarted(), 1) << "the second and third wait for the first";
    // Finishing the first save also brings the folded one to its end: nothing is saving
    // afterwards, and onIdle has been called once for the whole run, not once per save.
    run(std::move(first));
    EXPECT_FALSE(store->isSaving());
    EXPECT_EQ(idle, 1);
    EXPECT_EQ(console.matching("Saving sheets using DataService (isLoggedIn: true)").size(), 2);
    EXPECT_EQ(slow.writesStarted(), 3) << "A once for v1, then A and B of v3; v2 never written";
    const auto a = memory.document({"users", "u1", "sheets", "A"});
    ASSERT_TRUE(a);
    EXPECT_EQ((*a)["items"][0]["name"], "three");
    EXPECT_TRUE(memory.document({"users", "u1", "sheets", "B"}));
}

// An unreachable cloud is not an empty one: the screen is told, and no save writes over sheets
// that were never read until a load has succeeded.
TEST_F(SheetStoreTest, AFailedCloudLoadBlocksSavesUntilALoadSucceeds)
{
    InMemoryCloud memory;
    ScopedCloud scopedCloud(memory);
    memory.signInAs(CloudUser{"u1", "ann@example.com", "Ann", std::nullopt, true, {{"password"}}, std::nullopt});
    memory.putDocument({"users", "u1", "sheets", "A"}, Records::sheetDocument("A", {item("cloud", 5)}));
    auto cloudStore = std::make_shared<SheetStore>();

    memory.setUnreachable(true);
    // The load does not throw. It returns no sheets plus a notice, and the notice is what sets
    // this apart from an account without sheets.
    const auto failed = run(SheetStore::load(cloudStore));
    EXPECT_TRUE(failed.sheets.empty());
    EXPECT_EQ(failed.notice(), "Could not reach your cloud data: The service is currently unavailable.");
    memory.setUnreachable(false);

    // The cloud answers again by now, but that alone does not lift the block. A failed load sets
    // it, not the mere lack of one: the store in the test above saves without ever loading.
    run(SheetStore::save(cloudStore, {sheet("A", {item("local", 1)})}, {}));
    EXPECT_EQ((*memory.document({"users", "u1", "sheets", "A"}))["items"][0]["name"], "cloud");
    EXPECT_TRUE(console.contains("Not saving sheets: the cloud data has not been loaded yet"));

    const auto loaded = run(SheetStore::load(cloudStore));
    ASSERT_EQ(loaded.sheets.size(), 1u);
    EXPECT_TRUE(loaded.notice().isEmpty());
    // The very save that was refused before goes through now that a load has succeeded.
    run(SheetStore::save(cloudStore, {sheet("A", {item("local", 1)})}, {}));
    EXPECT_EQ((*memory.document({"users", "u1", "sheets", "A"}))["items"][0]["name"], "local");
}
