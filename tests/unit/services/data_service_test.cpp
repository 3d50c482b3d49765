/*
 * Checks how DataService stores daily entries, sheets and the cash book, against real files in a
 * temporary folder and an in-memory cloud. A call goes to local files while nobody is signed in
 * and to users/u1 in the cloud once somebody is, and this choice is made anew on each call. Old
 * preference values are turned into local files before loads and syncs, and a sync then merges
 * local entries and sheets into the cloud. The tests share one fixture whose console capture is
 * compared line by line, so the wording and order of log lines are part of what is checked.
 */
#include "services/data_service.h"

#include "core/records.h"
#include "core/storage_error.h"
#include "fakes/in_memory_cloud.h"
#include "test_support.h"

#include <QDir>

#include <ostream>

// gtest finds this by argument-dependent lookup, so it has to stand in the global namespace beside
// QString and not in the anonymous one below. Failed comparisons then show readable quoted text.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// The expected paths below also spell this id out as "users/u1/...", so changing it here means
// changing them too.
const QString Uid = QStringLiteral("u1");

// The inner pairs make one object and Json::array keeps the list around it an array, so "items"
// holds exactly one purchase. The defaults let a test vary only the item name and price when two
// versions of a date must differ.
Json dailyDoc(const char *date, const char *itemName = "Tea", int price = 20)
{
    return Json{{"date", date},
                {"items", Json::array({{{"itemName", itemName}, {"price", price}, {"time", "09:05 PM"}}})}};
}

Json sheetDoc(const char *name)
{
    return Json{
        {"sheetName", name},
        {"items",
         Json::array(
             {{{"name", "Rice"}, {"price", 12.0}, {"date", "2025-03-07T14:05:09.123"}, {"status", "normal"}}})}};
}

// Keeps the map's own iteration order and does not sort, which is what lets the tests check the
// order in which a load lists its documents.
QStringList keysOf(const DocumentMap &map)
{
    QStringList keys;
    for (const auto &[key, doc] : map)
        keys << key;
    return keys;
}

// The four segments alternate between collection and document id, for example users, u1, entries,
// dailyItems_2025-03-07.
QStringList cloudPath(const QString &collection, const QString &id)
{
    return {QStringLiteral("users"), Uid, collection, id};
}

// The Local, Cloud, Migration and Sync suites are aliases of this class, so they differ only in
// name. A test starts with nobody signed in, whatever its suite, until it calls signIn().
class DataServiceTest : public ::testing::Test {
protected:
    DataServiceTest()
    {
        // The members, console included, are already built when this body runs, so anything logged
        // by the set-up is captured. Clearing it lets a test compare the complete list of lines
        // with its own calls alone.
        run(WindowsFileStorage::initialize());
        console.lines.clear();
    }

    // Can be called in the middle of a test: records saved before it went to local files, and
    // calls made after it use the cloud.
    void signIn()
    {
        cloud.signInAs(CloudUser{Uid,
                                 QStringLiteral("ann@example.com"),
                                 QStringLiteral("Ann"),
                                 std::nullopt,
                                 true,
                                 {{QStringLiteral("password")}},
                                 std::nullopt});
    }
    QString nativePath(const QString &relative) const { return QDir::toNativeSeparators(locations.path(relative)); }
    // Reads the file itself and not through the service, so a mistake made alike in saving and
    // loading cannot hide.
    Json fileJson(const QString &relative) const
    {
        return Json::parse(readFile(locations.path(relative)).toStdString());
    }
    // Plants text under a preference key as the old storage form would hold it. The text need not
    // be valid JSON, which the migration tests use.
    void setLegacy(const QString &key, const QString &text) { run(Preferences::setString(key, text)); }
    bool hasPreference(const QString &key) { return run(Preferences::getString(key)).has_value(); }

    // The order of these members matters. They are built from top to bottom and destroyed in
    // reverse, so the clock and the cloud exist before the scoped objects that refer to them and
    // outlive those objects.
    TempLocations locations;
    // A fixed time makes the "updatedAt" value that the fake cloud fills in predictable.
    FixedClock clock{QDateTime(QDate(2025, 3, 7), QTime(10, 0))};
    ScopedClock scopedClock{clock};
    InMemoryCloud cloud;
    ScopedCloud scopedCloud{cloud};
    DataService service;
    ConsoleCapture console;
};

// ---- nobody signed in: the local file store ----

using DataServiceLocal = DataServiceTest;

// The "dailyItems_" prefix is dropped for the file name and put back on loading. A key saved
// without it, "notes", is therefore stored as entries/notes.json and comes back as
// "dailyItems_notes".
TEST_F(DataServiceLocal, EntriesSheetsAndUnprefixedKeysLandInTheirFoldersAndLoadBackApart)
{
    run(service.saveEntryData(QStringLiteral("dailyItems_2025-03-07"), dailyDoc("2025-03-07")));
    run(service.saveEntryData(QStringLiteral("notes"), dailyDoc("x")));
    run(service.saveSheetData(QStringLiteral("Groceries"), sheetDoc("Groceries")));

    // Compares the raw bytes, so the layout of the written text is fixed too; the two checks after
    // it compare parsed values only.
    EXPECT_EQ(readFile(locations.path("entries/2025-03-07.json")), documentText(dailyDoc("2025-03-07")));
    EXPECT_EQ(fileJson("entries/notes.json"), dailyDoc("x"));
    EXPECT_EQ(fileJson("sheets/Groceries.json"), sheetDoc("Groceries"));
    // Each save logs twice, first the storage layer with the full path, then a line with the
    // file's base name.
    EXPECT_EQ(console.lines,
              (QStringList{
                  "Data saved to: " + nativePath("entries/2025-03-07.json"),
                  "Data saved to Windows file storage: 2025-03-07",
                  "Data saved to: " + nativePath("entries/notes.json"),
                  "Data saved to Windows file storage: notes",
                  "Data saved to: " + nativePath("sheets/Groceries.json"),
                  "Data saved to Windows file storage: Groceries",
              }));

    console.lines.clear();
    const DocumentMap entries = run(service.loadAllEntries());
    EXPECT_EQ(keysOf(entries), (QStringList{"dailyItems_2025-03-07", "dailyItems_notes"}));
    EXPECT_EQ(*entries.find("dailyItems_2025-03-07"), dailyDoc("2025-03-07"));
    // Loading the entries reads both folders: 2 entries and 1 sheet give the total of 3, though
    // the returned map holds the 2 entries only.
    EXPECT_EQ(console.lines,
              (QStringList{"Loaded 2 items from entries", "Loaded 1 items from sheets",
                           "Data loaded from Windows file storage: 3 entries"}));

    // The sheet screen's load reads the sheets folder only.
    console.lines.clear();
    const DocumentMap sheets = run(service.loadAllSheets());
    EXPECT_EQ(keysOf(sheets), QStringList{"Groceries"});
    EXPECT_EQ(*sheets.find("Groceries"), sheetDoc("Groceries"));
    EXPECT_EQ(console.lines,
              (QStringList{"Loaded 1 items from sheets", "Data loaded from Windows file storage: 1 entries"}));
    EXPECT_TRUE(cloud.writes().empty());
}

// The order goes by character code, so capitals come before small letters: "Bread", "Zucchini",
// then "apples".
TEST_F(DataServiceLocal, LoadsListInFileNameOrderWhateverTheSaveOrder)
{
    for (const char *name : {"Zucchini", "apples", "Bread"})
        run(service.saveSheetData(QString::fromLatin1(name), sheetDoc(name)));
    EXPECT_EQ(keysOf(run(service.loadAllSheets())), (QStringList{"Bread", "Zucchini", "apples"}));
}

TEST_F(DataServiceLocal, DeletesRemoveTheFileAndLogTheWholeKey)
{
    run(service.saveEntryData(QStringLiteral("dailyItems_2025-03-07"), dailyDoc("2025-03-07")));
    run(service.saveSheetData(QStringLiteral("Groceries"), sheetDoc("Groceries")));
    console.lines.clear();

    run(service.deleteEntry(QStringLiteral("dailyItems_2025-03-07")));
    run(service.deleteSheet(QStringLiteral("Groceries")));
    // Deleting a sheet that has no file is not an error. The "Deleted file" line is missing for
    // it, but the closing line is still logged.
    run(service.deleteSheet(QStringLiteral("Never saved")));

    EXPECT_FALSE(QFile::exists(locations.path("entries/2025-03-07.json")));
    EXPECT_FALSE(QFile::exists(locations.path("sheets/Groceries.json")));
    // The closing lines name the whole key, so a sheet appears with a "sheet_" prefix that its
    // file name does not have.
    EXPECT_EQ(console.lines,
              (QStringList{
                  "Deleted file: " + nativePath("entries/2025-03-07.json"),
                  "Entry deleted from Windows file storage: dailyItems_2025-03-07",
                  "Deleted file: " + nativePath("sheets/Groceries.json"),
                  "Entry deleted from Windows file storage: sheet_Groceries",
                  "Entry deleted from Windows file storage: sheet_Never saved",
              }));
}

// A slash and a colon cannot be part of a file name here, so both calls fail. The storage layer
// logs first, then the service logs the same reason under its own heading and the exception
// reaches the caller, which makes 2 lines for each call.
TEST_F(DataServiceLocal, SaveAndDeleteFailuresAreLoggedByBothLayersAndRaised)
{
    EXPECT_THROW(run(service.saveSheetData(QStringLiteral("a/b"), sheetDoc("a/b"))), StorageError);
    EXPECT_THROW(run(service.deleteEntry(QStringLiteral("dailyItems_a:b"))), StorageError);

    ASSERT_EQ(console.lines.size(), 4);
    EXPECT_TRUE(console.lines[0].startsWith("Error saving data to Windows file: "));
    // 35 is the length of "Error saving data to Windows file: ", so mid(35) leaves the bare
    // reason. The heading checked for the delete is 29 characters long.
    EXPECT_EQ(console.lines[1], "Error saving data: " + console.lines[0].mid(35));
    EXPECT_TRUE(console.lines[2].startsWith("Error deleting Windows file: "));
    EXPECT_EQ(console.lines[3], "Error deleting entry: " + console.lines[2].mid(29));
}

TEST_F(DataServiceLocal, CashBookLivesInMainJsonAndIsNeverMigrated)
{
    // Loading entries or sheets would turn this value into files and remove the key. The cash book
    // calls must leave it alone, which the last check of the test confirms.
    setLegacy("dailyItems", R"({"2025-01-01": []})");
    EXPECT_EQ(run(service.loadCashbookEntries()), Json::array());

    const Json entries = Json::array(
        {{{"date", "2025-03-07T10:00:00.000"}, {"remark", "Cash Out"}, {"amount", 50.0}, {"type", "debit"}}});
    run(service.saveCashbookEntries(entries));
    EXPECT_EQ(fileJson("cashbook/main.json"), (Json{{"entries", entries}}));
    EXPECT_TRUE(console.contains("Data saved to Windows file storage: main"));
    EXPECT_EQ(run(service.loadCashbookEntries()), entries);
    EXPECT_TRUE(hasPreference("dailyItems"));
}

TEST_F(DataServiceLocal, CashBookEntriesThatAreNotAListOfObjectsRaise)
{
    struct Case {
        const char *file;
        bool raises;
    };
    // A missing or null "entries" counts as an empty cash book. A list holding something other
    // than objects, an object, or a string raises instead of being taken for an empty book.
    for (const Case &c : {Case{R"({})", false}, Case{R"({"entries": null})", false}, Case{R"({"entries": [1]})", true},
                          Case{R"({"entries": {"a": {}}})", true}, Case{R"({"entries": "x"})", true}}) {
        writeFile(locations.path("cashbook/main.json"), c.file);
        // The file was changed behind the storage's back, so what it remembers of earlier reads is
        // dropped and each case is judged by its own text.
        WindowsFileStorage::forgetReadFiles();
        if (c.raises)
            EXPECT_THROW(run(service.loadCashbookEntries()), StorageError) << c.file;
        else
            EXPECT_EQ(run(service.loadCashbookEntries()), Json::array()) << c.file;
    }
}

// ---- somebody signed in: users/<uid>/<collection> ----

using DataServiceCloud = DataServiceTest;

// Follows one entry through the cloud route: the write as it was sent, the document as it was
// stored, then the same document loaded back. Unlike a local file name, the cloud id keeps the
// "dailyItems_" prefix.
TEST_F(DataServiceCloud, EntryKeepsItsPrefixAndGetsAServerTimestamp)
{
    signIn();
    ASSERT_TRUE(service.isLoggedIn());
    EXPECT_EQ(service.currentUserId(), Uid);

    run(service.saveEntryData(QStringLiteral("dailyItems_2025-03-07"), dailyDoc("2025-03-07")));

    ASSERT_EQ(cloud.writes().size(), 1u);
    const auto &write = cloud.writes()[0];
    EXPECT_EQ(write.call, InMemoryCloud::Call::SetMerge);
    EXPECT_EQ(write.path, "users/u1/entries/dailyItems_2025-03-07");
    // The recorded write still carries the timestamp marker. The stored document has it replaced
    // by the clock's time in UTC, which is why the two are checked differently.
    EXPECT_TRUE(CloudDocuments::isServerTimestamp(write.fields["updatedAt"]));
    Json expected = dailyDoc("2025-03-07");
    expected["updatedAt"] = toStd(clock.now().toUTC().toString("yyyy-MM-ddTHH:mm:ss.zzzZ"));
    EXPECT_EQ(cloud.document(cloudPath("entries", "dailyItems_2025-03-07")), expected);
    EXPECT_FALSE(QFile::exists(locations.path("entries/2025-03-07.json")));

    const DocumentMap loaded = run(service.loadAllEntries());
    EXPECT_EQ(keysOf(loaded), QStringList{"dailyItems_2025-03-07"});
    EXPECT_EQ(*loaded.find("dailyItems_2025-03-07"), expected); // "updatedAt" included
    EXPECT_EQ(run(service.loadEntry(QStringLiteral("dailyItems_2025-03-07"))), expected);
    // An entry that does not exist gives an empty optional and does not raise.
    EXPECT_EQ(run(service.loadEntry(QStringLiteral("dailyItems_2025-03-08"))), std::nullopt);
    // This is the full list, so neither loadEntry call, the one that found its entry or the one
    // that did not, logs a line.
    EXPECT_EQ(console.lines,
              (QStringList{"Data saved to Firebase entries: dailyItems_2025-03-07",
                           "Data loaded from Firebase entries: 1 items"}));
}

TEST_F(DataServiceCloud, SheetsUseTheirPlainNamesListInIdOrderAndDelete)
{
    signIn();
    run(service.saveSheetData(QStringLiteral("b"), sheetDoc("b")));
    run(service.saveSheetData(QStringLiteral("a"), sheetDoc("a")));
    EXPECT_EQ(keysOf(run(service.loadAllSheets())), (QStringList{"a", "b"}));

    run(service.deleteSheet(QStringLiteral("a")));
    EXPECT_EQ(cloud.document(cloudPath("sheets", "a")), std::nullopt);
    EXPECT_EQ(console.lines,
              (QStringList{"Data saved to Firebase sheets: b", "Data saved to Firebase sheets: a",
                           "Data loaded from Firebase sheets: 2 items", "Entry deleted from Firebase sheets: a"}));
}

TEST_F(DataServiceCloud, SaveReplacesArraysWholeAndKeepsOtherFields)
{
    signIn();
    // Three stored items against one saved item show that the array is replaced whole: merging by
    // position would leave 2 and 3 behind. "note" is absent from the saved document and has to
    // survive.
    cloud.putDocument(cloudPath("entries", "dailyItems_2025-03-07"),
                      Json{{"date", "2025-03-07"}, {"items", Json::array({1, 2, 3})}, {"note", "kept"}});
    run(service.saveEntryData(QStringLiteral("dailyItems_2025-03-07"), dailyDoc("2025-03-07", "Milk", 5)));
    const Json stored = *cloud.document(cloudPath("entries", "dailyItems_2025-03-07"));
    EXPECT_EQ(stored["items"], dailyDoc("2025-03-07", "Milk", 5)["items"]);
    EXPECT_EQ(stored["note"], "kept");
}

// The local book is written before sign-in and must neither show up in the cloud nor change while
// the cloud book is used. After sign-out the same service object returns it again, so no route may
// be remembered between calls.
TEST_F(DataServiceCloud, CashBookIsMainCashbookInTheCloudAndMainLocallyAndTheRouteFollowsEachCall)
{
    const Json local = Json::array({{{"remark", "local"}}});
    const Json remote = Json::array({{{"remark", "cloud"}}});
    run(service.saveCashbookEntries(local));

    signIn();
    EXPECT_EQ(run(service.loadCashbookEntries()), Json::array()); // the cloud cash book starts empty
    run(service.saveCashbookEntries(remote));
    EXPECT_EQ(cloud.document(cloudPath("cashbook", "main_cashbook")).value()["entries"], remote);
    EXPECT_TRUE(console.contains("Data saved to Firebase cashbook: main_cashbook"));
    EXPECT_EQ(run(service.loadCashbookEntries()), remote);

    cloud.signOutNow();
    EXPECT_FALSE(service.isLoggedIn());
    EXPECT_EQ(service.currentUserId(), std::nullopt);
    EXPECT_EQ(run(service.loadCashbookEntries()), local);
    EXPECT_EQ(fileJson("cashbook/main.json"), (Json{{"entries", local}}));
}

// Loads log the error and return an empty result, while saves and deletes log it and then raise,
// so a caller learns that its change was not stored. The six calls give six lines, in call order.
TEST_F(DataServiceCloud, UnreachableCloudEmptiesLoadsAndRaisesSavesAndDeletes)
{
    signIn();
    cloud.setUnreachable(true);
    const QString error = QStringLiteral("[unavailable] The service is currently unavailable.");

    EXPECT_TRUE(run(service.loadAllEntries()).empty());
    EXPECT_TRUE(run(service.loadAllSheets()).empty());
    EXPECT_EQ(run(service.loadCashbookEntries()), Json::array());
    EXPECT_EQ(run(service.loadEntry(QStringLiteral("dailyItems_2025-03-07"))), std::nullopt);
    EXPECT_THROW(run(service.saveEntryData(QStringLiteral("dailyItems_2025-03-07"), dailyDoc("2025-03-07"))),
                 CloudError);
    EXPECT_THROW(run(service.deleteSheet(QStringLiteral("Groceries"))), CloudError);

    EXPECT_EQ(console.lines,
              (QStringList{
                  "Error loading from Firebase entries: " + error,
                  "Error loading from Firebase sheets: " + error,
                  "Error loading entry from Firebase cashbook: " + error,
                  "Error loading entry from Firebase entries: " + error,
                  "Error saving to Firebase entries: " + error,
                  "Error deleting from Firebase sheets: " + error,
              }));
}

TEST_F(DataServiceCloud, NamesTheStoreCannotHoldAsOneIdAreRefusedBeforeAnyWrite)
{
    signIn();
    const QString tooLong(751, QChar(0x00e9)); // 1,502 bytes in UTF-8
    for (const QString &name : {QStringLiteral("a/b"), QStringLiteral("."), QStringLiteral(".."),
                                QStringLiteral("__name__"), QString(), tooLong}) {
        // EXPECT_THROW checks only the type, so the error code needs a catch block. ADD_FAILURE
        // reports the case in which nothing was thrown.
        try {
            run(service.saveSheetData(name, sheetDoc("x")));
            ADD_FAILURE() << "accepted " << name.toStdString();
        } catch (const CloudError &e) {
            EXPECT_EQ(e.code(), "invalid-argument") << name.toStdString();
        }
        EXPECT_THROW(run(service.deleteSheet(name)), CloudError);
    }
    // Zero calls of either kind show that the names were refused before a request was made, not
    // turned down by the store.
    EXPECT_EQ(cloud.callCount(InMemoryCloud::Call::SetMerge), 0);
    EXPECT_EQ(cloud.callCount(InMemoryCloud::Call::RemoveDocument), 0);
    EXPECT_TRUE(console.lines.first().startsWith("Error saving to Firebase sheets: [invalid-argument] \"a/b\""));

    // Near misses that must be accepted: dots within a name or three of them, underscores that do
    // not enclose a name on both sides, and 750 two-byte characters, which is exactly 1,500 bytes.
    for (const QString &name :
         {QStringLiteral("a.b"), QStringLiteral("..."), QStringLiteral("__"), QStringLiteral("_x_"),
          QStringLiteral("x__y__"), QString(750, QChar(0x00e9)), QStringLiteral("Groceries & more?#%")})
        EXPECT_NO_THROW(run(service.saveSheetData(name, sheetDoc("x")))) << name.toStdString();
}

TEST(DataServiceCloudIds, SegmentsArePercentEncodedInRequestPaths)
{
    // Only the slashes between segments stay as they are. Within a segment a space becomes %20 and
    // "&" becomes %26, so a sheet's name cannot change the shape of the path.
    EXPECT_EQ(CloudIds::requestPath({"users", "u1", "sheets", "Groceries & more?#%"}),
              "users/u1/sheets/Groceries%20%26%20more%3F%23%25");
    // A dot needs no encoding, and a letter outside ASCII is encoded byte by byte from its UTF-8
    // form.
    EXPECT_EQ(CloudIds::requestPath({"sheets", "a.b", QString::fromUtf8("\xc3\xa9")}), "sheets/a.b/%C3%A9");
}

// Uses plain TEST because the fixture would install the in-memory cloud; here the default one must
// be in place.
TEST(DataServiceNoCloud, WithoutAConfiguredCloudEveryRouteIsLocal)
{
    TempLocations locations;
    ConsoleCapture console;
    run(WindowsFileStorage::initialize());
    DataService service;
    EXPECT_FALSE(service.isLoggedIn());
    run(service.saveEntryData(QStringLiteral("dailyItems_2025-03-07"), dailyDoc("2025-03-07")));
    EXPECT_TRUE(QFile::exists(locations.path("entries/2025-03-07.json")));

    console.lines.clear();
    // Without a signed-in user the sync logs one line and returns normally; it does not raise.
    run(service.syncLocalDataToFirebase());
    EXPECT_EQ(console.lines, QStringList{"Cannot sync: User not logged in"});
    try {
        run(Cloud::instance().documents().get({"users", "u1"}));
        ADD_FAILURE() << "the default cloud answered";
    } catch (const CloudError &e) {
        EXPECT_EQ(e.code(), "operation-not-allowed");
    }
}

// ---- legacy preference values ----

using DataServiceMigration = DataServiceTest;

// The old form is one object for each kind, mapping a date or sheet name to its item list. Each
// pair becomes its own file with the name repeated inside, and a key is removed when its part is
// finished. Loading the entries migrates the sheets as well.
TEST_F(DataServiceMigration, LegacyValuesBecomeOneLocalDocumentEachAndTheKeysGo)
{
    setLegacy("dailyItems",
              R"({"2025-01-02": [{"itemName": "Tea", "price": 20, "time": "09:00 AM"}], "2025-01-01": []})");
    setLegacy("sheets", R"({"Groceries": [{"name": "Rice", "price": 12.5}]})");

    const DocumentMap entries = run(service.loadAllEntries());

    // The loaded keys are sorted by name, while the "Migrated" lines checked further down follow
    // the order in the old text, where 2025-01-02 stands first.
    EXPECT_EQ(keysOf(entries), (QStringList{"dailyItems_2025-01-01", "dailyItems_2025-01-02"}));
    EXPECT_EQ(
        fileJson("entries/2025-01-02.json"),
        Json::parse(R"({"date": "2025-01-02", "items": [{"itemName": "Tea", "price": 20, "time": "09:00 AM"}]})"));
    EXPECT_EQ(fileJson("entries/2025-01-01.json"), Json::parse(R"({"date": "2025-01-01", "items": []})"));
    EXPECT_EQ(fileJson("sheets/Groceries.json"),
              Json::parse(R"({"sheetName": "Groceries", "items": [{"name": "Rice", "price": 12.5}]})"));
    EXPECT_FALSE(hasPreference("dailyItems"));
    EXPECT_FALSE(hasPreference("sheets"));
    // Drops the ordinary save and load lines, leaving those of the migration in their original
    // order.
    const QStringList migrationLines = [&] {
        QStringList out;
        for (const QString &l : console.lines)
            if (!l.startsWith("Data saved to") && !l.startsWith("Loaded ") && !l.startsWith("Data loaded"))
                out << l;
        return out;
    }();
    EXPECT_EQ(migrationLines,
              (QStringList{
                  "Detecting legacy dailyItems data, starting migration...",
                  "Migrated entry for date: 2025-01-02",
                  "Migrated entry for date: 2025-01-01",
                  "Legacy dailyItems migration completed.",
                  "Detecting legacy sheets data, starting migration...",
                  "Migrated sheet: Groceries",
                  "Legacy sheets migration completed.",
              }));

    console.lines.clear();
    // With the keys gone, a second load finds nothing to migrate, so the work is done only once.
    EXPECT_EQ(keysOf(run(service.loadAllSheets())), QStringList{"Groceries"});
    EXPECT_TRUE(console.matching("Detecting").isEmpty());
}

// A file already present wins over the old value for the same date. The skipped date does not hold
// up the rest: the migration completes and the key is removed.
TEST_F(DataServiceMigration, AnExistingLocalDocumentIsKeptAndItsDateSkipped)
{
    run(service.saveEntryData(QStringLiteral("dailyItems_2025-01-01"), dailyDoc("2025-01-01", "Newer", 99)));
    setLegacy("dailyItems", R"({"2025-01-01": [{"itemName": "Older", "price": 1, "time": "09:00 AM"}]})");
    console.lines.clear();

    run(service.loadAllEntries());

    EXPECT_EQ(fileJson("entries/2025-01-01.json"), dailyDoc("2025-01-01", "Newer", 99));
    EXPECT_TRUE(console.matching("Migrated").isEmpty());
    EXPECT_TRUE(console.contains("Legacy dailyItems migration completed."));
    EXPECT_FALSE(hasPreference("dailyItems"));
}

TEST_F(DataServiceMigration, AWriteFailureInterruptsAndTheNextRunSkipsWhatWasWritten)
{
    setLegacy("dailyItems", R"({"2025-01-01": [], "2025-01-02": [], "2025-01-03": []})");
    setLegacy("sheets", R"({"Groceries": []})");
    // A directory where the second date's file belongs makes its write fail.
    ASSERT_TRUE(QDir().mkpath(locations.path("entries/2025-01-02.json")));

    // The failure is logged and not raised. The first date is written, the second fails and the
    // third is not tried. Both keys stay, because a key goes only after its whole part succeeded,
    // and so nothing unwritten is lost.
    run(service.migrateLegacyData());

    EXPECT_TRUE(console.contains("Migrated entry for date: 2025-01-01"));
    ASSERT_EQ(console.matching("Error during data migration: ").size(), 1);
    EXPECT_FALSE(QFile::exists(locations.path("entries/2025-01-03.json")));
    EXPECT_TRUE(hasPreference("dailyItems"));
    EXPECT_TRUE(hasPreference("sheets")); // the migration ended at the failure
    EXPECT_FALSE(QFile::exists(locations.path("sheets/Groceries.json")));

    ASSERT_TRUE(QDir(locations.path("entries/2025-01-02.json")).removeRecursively());
    // Changes the file that the first run wrote. If the second run wrote that date again, "edited"
    // would be replaced by the empty list.
    writeFile(locations.path("entries/2025-01-01.json"), R"({"date": "2025-01-01", "items": ["edited"]})");
    console.lines.clear();

    run(service.migrateLegacyData());

    EXPECT_EQ(console.matching("Migrated"),
              (QStringList{"Migrated entry for date: 2025-01-02", "Migrated entry for date: 2025-01-03",
                           "Migrated sheet: Groceries"}));
    EXPECT_EQ(fileJson("entries/2025-01-01.json")["items"], Json::array({"edited"}));
    EXPECT_FALSE(hasPreference("dailyItems"));
    EXPECT_FALSE(hasPreference("sheets"));
}

// Covers an array, text that does not parse, and valid JSON that is a plain string. The old text
// must stay exactly as it was, and the load still returns the sheets already on disk.
TEST_F(DataServiceMigration, LegacyTextThatIsNotAJsonObjectStaysAndLoadsGoOn)
{
    run(service.saveSheetData(QStringLiteral("Kept"), sheetDoc("Kept")));
    for (const char *text : {"[1, 2]", "not json", R"("text")"}) {
        setLegacy("sheets", QString::fromLatin1(text));
        console.lines.clear();

        EXPECT_EQ(keysOf(run(service.loadAllSheets())), QStringList{"Kept"}) << text;

        EXPECT_TRUE(hasPreference("sheets")) << text;
        EXPECT_EQ(run(Preferences::getString("sheets")), QString::fromLatin1(text));
        // The count is for one load, since the console is cleared for each text. The key stays, so
        // a later load tries again and logs again.
        EXPECT_EQ(console.matching("Error during data migration: ").size(), 1) << text;
    }
}

// Migration only changes the local form of the data; reaching the cloud is the sync's work. The
// load therefore returns the cloud's empty list although a local file has just been written.
TEST_F(DataServiceMigration, MigrationWritesLocallyEvenWhileSignedIn)
{
    signIn();
    setLegacy("dailyItems", R"({"2025-01-01": []})");
    EXPECT_TRUE(run(service.loadAllEntries()).empty()); // the cloud's entries
    EXPECT_TRUE(QFile::exists(locations.path("entries/2025-01-01.json")));
    EXPECT_TRUE(cloud.writes().empty());
}

// ---- local to cloud at sign-in ----

using DataServiceSync = DataServiceTest;

TEST_F(DataServiceSync, CopiesLocalEntriesWithTheirPrefixAndSheetsByNameButNotTheCashBook)
{
    setLegacy("dailyItems", R"({"2025-03-06": []})"); // migrated first, then synced
    run(service.saveEntryData(QStringLiteral("dailyItems_2025-03-07"), dailyDoc("2025-03-07")));
    run(service.saveSheetData(QStringLiteral("Groceries"), sheetDoc("Groceries")));
    run(service.saveCashbookEntries(Json::array({{{"remark", "local"}}})));
    // Kept to show that the sync only reads the local file and does not write the merged result or
    // a timestamp back into it.
    const QByteArray localBefore = readFile(locations.path("entries/2025-03-07.json"));
    signIn();
    // The cloud's item here is a bare string, and the expected result is the local list alone.
    // Merging lists of objects has its own test below.
    cloud.putDocument(cloudPath("entries", "dailyItems_2025-03-07"),
                      Json{{"date", "2025-03-07"}, {"items", Json::array({"old"})}});
    // A date that only the cloud holds. It must come through without even a new "updatedAt", so
    // the sync may write only what exists locally.
    cloud.putDocument(cloudPath("entries", "dailyItems_2020-01-01"), Json{{"date", "2020-01-01"}});
    console.lines.clear();

    run(service.syncLocalDataToFirebase());

    QStringList written;
    for (const auto &w : cloud.writes()) {
        written << w.path;
        EXPECT_TRUE(CloudDocuments::isServerTimestamp(w.fields["updatedAt"]));
    }
    // The date the cloud had already is written once its version has been read.
    EXPECT_EQ(written,
              (QStringList{"users/u1/entries/dailyItems_2025-03-06", "users/u1/sheets/Groceries",
                           "users/u1/entries/dailyItems_2025-03-07"}));
    EXPECT_EQ(cloud.document(cloudPath("entries", "dailyItems_2025-03-07")).value()["items"],
              dailyDoc("2025-03-07")["items"]);
    EXPECT_EQ(cloud.document(cloudPath("entries", "dailyItems_2020-01-01")), (Json{{"date", "2020-01-01"}}));
    EXPECT_EQ(readFile(locations.path("entries/2025-03-07.json")), localBefore);

    EXPECT_EQ(console.lines.first(), "Starting data sync from SharedPreferences to Firebase...");
    EXPECT_EQ(console.matching("Data saved to Firebase"),
              (QStringList{"Data saved to Firebase entries: dailyItems_2025-03-06",
                           "Data saved to Firebase sheets: Groceries",
                           "Data saved to Firebase entries: dailyItems_2025-03-07"}));
    // The 2 entries are the migrated 2025-03-06 and the saved 2025-03-07. The cash book is neither
    // copied nor counted.
    EXPECT_EQ(console.lines.last(), "Data sync completed: 2 entries + 1 sheets synced to Firebase");
}

TEST_F(DataServiceSync, NoLocalRecordsMeansNoCloudWrite)
{
    signIn();
    run(service.syncLocalDataToFirebase());
    EXPECT_TRUE(cloud.writes().empty());
    // The sync reads the local files first and stops when both folders are empty, before it sends
    // anything to the cloud.
    EXPECT_EQ(console.lines,
              (QStringList{"Starting data sync from SharedPreferences to Firebase...", "Loaded 0 items from entries",
                           "Loaded 0 items from sheets", "Data loaded from Windows file storage: 0 entries",
                           "No local data to sync"}));
}

TEST_F(DataServiceSync, AFailedCloudWriteEndsTheSyncAndRaisesKeepingEarlierWrites)
{
    // 501 dates: two requests of at most 500 writes; the second fails.
    const QDate first(2024, 1, 1);
    for (int day = 0; day < 501; ++day) {
        const QString key = first.addDays(day).toString(Qt::ISODate);
        // Stores directly under the bare date, the form local file names have. The days run from
        // 2024-01-01 to 2025-05-15, so the 501 keys are all different.
        WindowsFileStorage::saveNow(key, Records::dailyEntryDocument(key, {{"Tea", 5, "08:00 AM"}}),
                                    Records::EntryType);
    }
    signIn();
    // Lets the first batch through and fails the second, which carries the one remaining entry.
    cloud.failCall(InMemoryCloud::Call::WriteBatch, CloudError("permission-denied", "Missing permissions."), 1, 1);
    console.lines.clear();

    EXPECT_THROW(run(service.syncLocalDataToFirebase()), CloudError);

    // The batch that succeeded is not undone, so a failed sync can leave the cloud with part of
    // the records.
    EXPECT_EQ(cloud.collection({"users", Uid, "entries"}).size(), 500u);
    EXPECT_EQ(cloud.callCount(InMemoryCloud::Call::WriteBatch), 2);
    // The failing save and the sync around it each log the error, in that order, before it reaches
    // the caller.
    EXPECT_EQ(console.lines.mid(console.lines.size() - 2),
              (QStringList{"Error saving to Firebase entries: [permission-denied] Missing permissions.",
                           "Error syncing data to Firebase: [permission-denied] Missing permissions."}));
}

// What the cloud holds already is merged with the local records, not replaced: each side keeps
// what only it has, an item both hold is one, and for a sheet item both changed the local one wins.
TEST_F(DataServiceSync, TheCopyMergesWithWhatTheCloudHolds)
{
    // The time is the same for all items, so two with equal name and price are equal throughout.
    // The duplicate case depends on this.
    const auto daily = [](std::initializer_list<std::pair<const char *, int>> items) {
        Json list = Json::array();
        for (const auto &[name, price] : items)
            list.push_back(Json{{"itemName", name}, {"price", price}, {"time", "09:05 PM"}});
        return list;
    };
    // Name and date can be kept equal while the price differs, which is how the last case shows
    // one item changed on both sides.
    const auto sheetItem = [](const char *name, double price, const char *date) {
        return Json{{"name", name}, {"price", price}, {"date", date}, {"status", "normal"}};
    };
    struct Case {
        const char *name;
        Json local, cloud, expected; // "items"
        bool sheet = false;
    };
    // Equal items are matched one to one: two local "Tea" against one in the cloud give two, not
    // three or one. For the sheet, "Tent" takes the local price of 500 but keeps its place in the
    // cloud's list, and "Map", which only the cloud has, stays.
    const Case cases[] = {
        // The cloud's own items come first, as the screens put new items at the front.
        {"each side adds", daily({{"Tea", 20}}), daily({{"Milk", 30}}), daily({{"Milk", 30}, {"Tea", 20}})},
        {"the same item on both", daily({{"Tea", 20}, {"Bus", 5}}), daily({{"Tea", 20}}),
         daily({{"Tea", 20}, {"Bus", 5}})},
        {"two equal purchases here, one there", daily({{"Tea", 20}, {"Tea", 20}}), daily({{"Tea", 20}}),
         daily({{"Tea", 20}, {"Tea", 20}})},
        {"a sheet item changed on both: ours", Json::array({sheetItem("Tent", 500, "2025-03-01T10:00:00.000")}),
         Json::array(
             {sheetItem("Tent", 450, "2025-03-01T10:00:00.000"), sheetItem("Map", 20, "2025-03-02T10:00:00.000")}),
         Json::array(
             {sheetItem("Tent", 500, "2025-03-01T10:00:00.000"), sheetItem("Map", 20, "2025-03-02T10:00:00.000")}),
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so files of the case before would be synced again. Both
        // folders are emptied and then set up anew.
        QDir(locations.path("entries")).removeRecursively();
        QDir(locations.path("sheets")).removeRecursively();
        WindowsFileStorage::initializeNow();
        signIn();
        const QStringList path = c.sheet ? cloudPath("sheets", "Trip") : cloudPath("entries", "dailyItems_2025-03-07");
        if (c.sheet) {
            // Written through the storage directly, because the user is already signed in and the
            // service would send the save to the cloud.
            WindowsFileStorage::saveNow("Trip", Json{{"sheetName", "Trip"}, {"items", c.local}}, Records::SheetType);
            cloud.putDocument(path, Json{{"sheetName", "Trip"}, {"items", c.cloud}});
        } else {
            // The local key is the bare date, while the cloud document for it carries the
            // "dailyItems_" prefix. The sync has to pair the two.
            WindowsFileStorage::saveNow("2025-03-07", Json{{"date", "2025-03-07"}, {"items", c.local}},
                                        Records::EntryType);
            cloud.putDocument(path, Json{{"date", "2025-03-07"}, {"items", c.cloud}});
        }
        run(service.syncLocalDataToFirebase());
        EXPECT_EQ(cloud.document(path).value()["items"], c.expected);
        // The cloud's version before the merge is kept beside the data.
        EXPECT_EQ(QDir(locations.path(c.sheet ? "cloud-backup/u1/sheets" : "cloud-backup/u1/entries"))
                      .entryList(QDir::Files)
                      .size(),
                  1);
        // Removed so that the count of 1 holds for each case and does not include a backup left by
        // an earlier one.
        QDir(locations.path("cloud-backup")).removeRecursively();
    }
}

} // namespace
