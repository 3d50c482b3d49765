/*
 * Tests the file storage beneath the stores: one JSON file per record, sorted into folders by
 * type. Records are saved, loaded, listed and deleted, and the files, console lines and exceptions
 * are compared with exact expectations. Much of it turns on what the current run has read or
 * written itself, because replacing a file with other contents first keeps a copy. The last tests
 * fork a child that is killed or runs out of space in the middle of a save, and the parent then
 * inspects what is left on disk.
 */
#include "core/storage_error.h"
#include "services/windows_file_storage.h"
#include "test_support.h"

#include <QDirIterator>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Invalid text throws here, so a slip in a test's own JSON shows up at once.
Json doc(const char *text)
{
    return Json::parse(text);
}

// Paths are relative to dir and sorted, as the iterator promises no order; that lets two snapshots
// be compared directly. Hidden files are included so that leftovers are seen.
QStringList filesUnder(const QString &dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

class WindowsFileStorageTest : public ::testing::Test {
protected:
    // The members below are constructed before this runs, so the folders are made in the temporary
    // location. The messages about creating them land in the console, which is why tests that
    // compare all lines clear it first.
    void SetUp() override { WindowsFileStorage::initializeNow(); }
    TempLocations at;
    ConsoleCapture console;
};

TEST(WindowsFileStorageInit, CreatesWhatIsMissingOnlyOnce)
{
    TempLocations at;
    ConsoleCapture console;
    // The fixture is left out because its SetUp would already have created the folders.
    run(WindowsFileStorage::initialize());
    const QString dir = at.dataDir();
    EXPECT_EQ(
        console.lines,
        QStringList({"Created base directory: " + dir, "Created subdirectory: entries", "Created subdirectory: sheets",
                     "Created subdirectory: cashbook", "Windows file storage initialized at: " + dir}));
    console.lines.clear();
    run(WindowsFileStorage::initialize());
    // The second start finds everything in place and reports only the closing line.
    EXPECT_EQ(console.lines, QStringList({"Windows file storage initialized at: " + dir}));
}

TEST(WindowsFileStorageInit, APlainFileInPlaceOfTheDirectoryIsLoggedAndEveryCallFails)
{
    TempLocations at;
    writeFile(at.dataDir(), "not a directory");
    ConsoleCapture console;
    run(WindowsFileStorage::initialize()); // must not throw
    ASSERT_EQ(console.lines.size(), 1);
    EXPECT_TRUE(console.lines[0].startsWith("Error initializing Windows file storage: "))
        << console.lines[0].toStdString();
    // The failed start was only logged, so each later call meets the problem by itself: a save
    // throws, a load gives no value and a listing is empty.
    EXPECT_THROW(run(WindowsFileStorage::saveData("2025-03-07", doc("{}"), "entry")), StorageError);
    EXPECT_EQ(run(WindowsFileStorage::loadData("2025-03-07", "entry")), std::nullopt);
    EXPECT_TRUE(run(WindowsFileStorage::loadAllData("entry")).empty());
    EXPECT_EQ(readFile(at.dataDir()), "not a directory");
}

TEST_F(WindowsFileStorageTest, SavesAndListsRecordsByType)
{
    run(WindowsFileStorage::saveData("Groceries", doc(R"({"sheetName": "Groceries", "items": []})"), "sheet"));
    EXPECT_TRUE(console.contains("Data saved to: " + at.path("sheets/Groceries.json")));
    // The stored form is indented by two spaces, keeps the order of the keys and ends without a
    // line break.
    EXPECT_EQ(readFile(at.path("sheets/Groceries.json")), "{\n  \"sheetName\": \"Groceries\",\n  \"items\": []\n}");

    run(WindowsFileStorage::saveData("main", doc(R"({"entries": []})"), "cashbook"));
    run(WindowsFileStorage::saveData("2025-03-07", doc(R"({"date": "2025-03-07", "items": []})"), "entry"));
    // The id becomes the file name a.json.b.json. The listing strips both ".json" parts, so the
    // record comes back as "a.b" instead of the id it was saved under.
    run(WindowsFileStorage::saveData("a.json.b", doc(R"({"items": []})"), "sheet"));
    writeFile(at.path("entries/notes.txt"), "not a record");
    writeFile(at.path("entries/2025-03-06.JSON"), "{}"); // the suffix test is exact

    const auto sheets = run(WindowsFileStorage::loadAllData("sheet"));
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_TRUE(sheets.contains("Groceries"));
    EXPECT_TRUE(sheets.contains("a.b")); // every ".json" leaves the id
    EXPECT_TRUE(QFileInfo::exists(at.path("sheets/a.json.b.json")));
    EXPECT_TRUE(console.contains("Loaded 2 items from sheets"));

    const auto entries = run(WindowsFileStorage::loadAllData("entry"));
    // Only the record counts here: notes.txt and the file with the upper-case suffix are passed
    // over.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ((*entries.find("2025-03-07"))["date"], "2025-03-07");
    EXPECT_EQ(run(WindowsFileStorage::loadData("main", "cashbook")), doc(R"({"entries": []})"));
    EXPECT_EQ(run(WindowsFileStorage::loadData("never-saved", "cashbook")), std::nullopt);
}

TEST_F(WindowsFileStorageTest, ListingIsInFileNameOrder)
{
    // Saved in neither order of date nor reverse, so a listing in order of creation would fail.
    for (const char *id : {"2025-03-09", "2024-12-31", "2025-03-07"})
        run(WindowsFileStorage::saveData(id, doc("{}"), "entry"));
    QStringList ids;
    for (const auto &[id, d] : run(WindowsFileStorage::loadAllData("entry")))
        ids << id;
    EXPECT_EQ(ids, QStringList({"2024-12-31", "2025-03-07", "2025-03-09"}));
}

TEST_F(WindowsFileStorageTest, AnInvalidFileCostsOnlyItself)
{
    run(WindowsFileStorage::saveData("Good", doc(R"({"items": [1]})"), "sheet"));
    // Cut off inside the array, as a partly written file would be.
    writeFile(at.path("sheets/Broken.json"), "{\"items\": [");
    console.lines.clear();
    const auto sheets = run(WindowsFileStorage::loadAllData("sheet"));
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(*sheets.find("Good"), doc(R"({"items": [1]})"));
    const QStringList errors = console.matching("Error loading all data from Windows files: ");
    // The listing and the single load below log under different prefixes, so each is counted by
    // its own.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(at.path("sheets/Broken.json") + " is not valid JSON: ")) << errors[0].toStdString();
    EXPECT_TRUE(console.contains("Loaded 1 items from sheets"));
    // The unread list is kept per type and renewed by each listing, so the mended file disappears
    // from it further down.
    EXPECT_EQ(WindowsFileStorage::unreadFiles("sheet"), QStringList{"sheets/Broken.json"});
    EXPECT_EQ(run(WindowsFileStorage::loadData("Broken", "sheet")), std::nullopt);
    EXPECT_EQ(console.matching("Error loading data from Windows file: ").size(), 1);
    EXPECT_EQ(run(WindowsFileStorage::loadAllData("entry")).size(), 0u); // other types unaffected
    EXPECT_TRUE(WindowsFileStorage::unreadFiles("entry").isEmpty());

    // Mended by hand: the next listing reads it.
    writeFile(at.path("sheets/Broken.json"), "{\"items\": []}");
    EXPECT_EQ(run(WindowsFileStorage::loadAllData("sheet")).size(), 2u);
    EXPECT_TRUE(WindowsFileStorage::unreadFiles("sheet").isEmpty());
}

TEST_F(WindowsFileStorageTest, DeletingRemovesTheFileAndAMissingOneIsNoError)
{
    run(WindowsFileStorage::saveData("2025-03-07", doc("{}"), "entry"));
    console.lines.clear();
    run(WindowsFileStorage::deleteData("2025-03-07", "entry"));
    EXPECT_EQ(console.lines, QStringList({"Deleted file: " + at.path("entries/2025-03-07.json")}));
    EXPECT_FALSE(QFileInfo::exists(at.path("entries/2025-03-07.json")));
    console.lines.clear();
    // Deleting a record that is already gone does not throw and logs nothing, so a repeated delete
    // does no harm.
    EXPECT_NO_THROW(run(WindowsFileStorage::deleteData("2025-03-07", "entry")));
    EXPECT_TRUE(console.lines.isEmpty());
}

TEST_F(WindowsFileStorageTest, UnsafeIdsAreRefusedEverywhereAndTouchNothing)
{
    // This is the file that the id "../outside" would reach from the entries folder, so a path
    // that escaped would overwrite or delete it.
    writeFile(at.dataDir() + "/outside.json", "{\"keep\": true}");
    // The file exists, so loading "CON" must give nothing because the id is refused, not because
    // there is nothing to read.
    writeFile(at.path("entries/CON.json"), "{}");
    const QStringList before = filesUnder(at.data.path());
    // Covers path parts, characters Windows forbids, trailing dots and spaces, and device names.
    // The last one ends in a superscript one, which Windows treats like COM1.
    const char *ids[]
        = {"",    ".",   "..",        "../outside", "a/b",   "a\\b", "a<b", "a>b",     "a:b",  "a\"b", "a|b",
           "a?b", "a*b", "tab\there", "ends.",      "ends ", "CON",  "con", "nul.txt", "COM1", "LPT9", "COM\u00b9"};
    for (const char *raw : ids) {
        const QString id = QString::fromUtf8(raw);
        SCOPED_TRACE(raw);
        console.lines.clear();
        try {
            run(WindowsFileStorage::saveData(id, doc(R"({"x": 1})"), "entry"));
            ADD_FAILURE() << "saved";
        } catch (const StorageError &e) {
            EXPECT_TRUE(e.message().contains("\"" + id + "\"")) << e.message().toStdString();
        }
        EXPECT_EQ(console.matching("Error saving data to Windows file: ").size(), 1);
        // Loading answers a refused id with no value, while saving and deleting throw.
        EXPECT_EQ(run(WindowsFileStorage::loadData(id, "entry")), std::nullopt);
        EXPECT_THROW(run(WindowsFileStorage::deleteData(id, "entry")), StorageError);
    }
    EXPECT_EQ(filesUnder(at.data.path()), before);
    // Close neighbours of the refused ids: COM10 and CONSOLE only begin like device names, and a
    // leading dot is allowed where a trailing one is not.
    for (const char *fine : {"Groceries 2025", "a.json.b", "چائے", "COM10", "CONSOLE", ".hidden"})
        EXPECT_TRUE(WindowsFileStorage::idProblem(QString::fromUtf8(fine)).isEmpty()) << fine;
}

TEST_F(WindowsFileStorageTest, ReplacingAFileThisRunHasNotReadKeepsItsBytes)
{
    // The pinned 04:30:05 gives the backup ending 20261215-043005 used below.
    FixedClock clock(QDateTime(QDate(2026, 12, 15), QTime(4, 30, 5)));
    ScopedClock pin(clock);
    const QString path = at.path("entries/2025-03-07.json");
    const QString backup = path + ".bak-20261215-043005";

    // A file that failed to decode.
    writeFile(path, "{\"date\": \"2025-03-07\", \"items\": [ garbage");
    // A failed load does not count as having read the file, so the save that follows must keep its
    // bytes.
    EXPECT_EQ(run(WindowsFileStorage::loadData("2025-03-07", "entry")), std::nullopt);
    run(WindowsFileStorage::saveData("2025-03-07", doc(R"({"items": []})"), "entry"));
    EXPECT_EQ(readFile(backup), "{\"date\": \"2025-03-07\", \"items\": [ garbage");
    EXPECT_EQ(console.matching("Kept the unread file ").size(), 1);
    // Once written by this run its content is known: no second copy.
    run(WindowsFileStorage::saveData("2025-03-07", doc(R"({"items": [1]})"), "entry"));
    // The console was not cleared in between, so a count of 1 means the second save added no copy.
    EXPECT_EQ(console.matching("Kept the unread file ").size(), 1);

    // A listing reads the valid neighbours of an invalid file and skips the invalid one.
    writeFile(at.path("entries/2025-03-08.json"), "{\"items\": [2]}");
    writeFile(at.path("entries/2025-03-09.json"), "nonsense");
    // Two records are valid, the 7th and the 8th. Listing marks these as read, while the 9th stays
    // unread.
    EXPECT_EQ(run(WindowsFileStorage::loadAllData("entry")).size(), 2u);
    console.lines.clear();
    run(WindowsFileStorage::saveData("2025-03-08", doc(R"({"items": [3]})"), "entry"));
    // The 8th was read by the listing, so it is replaced without a copy; the 9th below still gets
    // one.
    EXPECT_TRUE(console.matching("Kept the unread file ").isEmpty());
    run(WindowsFileStorage::saveData("2025-03-09", doc(R"({"items": []})"), "entry"));
    EXPECT_EQ(readFile(at.path("entries/2025-03-09.json.bak-20261215-043005")), "nonsense");
    // The backups are not records.
    EXPECT_EQ(run(WindowsFileStorage::loadAllData("entry")).size(), 3u);

    // A file read before that another program spoils counts as unread again once a listing skips it.
    writeFile(at.path("entries/2025-03-08.json"), "spoilt");
    EXPECT_EQ(run(WindowsFileStorage::loadAllData("entry")).size(), 2u);
    // The clock moves on so that this copy gets a name of its own, ending in 043100.
    clock.set(QDateTime(QDate(2026, 12, 15), QTime(4, 31, 0)));
    run(WindowsFileStorage::saveData("2025-03-08", doc(R"({"items": [4]})"), "entry"));
    EXPECT_EQ(readFile(at.path("entries/2025-03-08.json.bak-20261215-043100")), "spoilt");
}

TEST_F(WindowsFileStorageTest, TwoFilesOfOneIdLeaveTheOneNotHandedOutUnread)
{
    // Both name the id a.b; the later listed one wins and the other was never handed out.
    writeFile(at.path("sheets/a.b.json"), "{\"items\": [1]}");
    writeFile(at.path("sheets/a.json.b.json"), "{\"items\": [2]}");
    // In name order a.b.json comes before a.json.b.json, so the second file's [2] is what the
    // caller sees under "a.b".
    const auto sheets = run(WindowsFileStorage::loadAllData("sheet"));
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(*sheets.find("a.b"), doc(R"({"items": [2]})"));
    // The save goes to a.b.json, whose [1] was replaced in the listing and never reached the
    // caller, so it has to be kept aside.
    run(WindowsFileStorage::saveData("a.b", doc(R"({"items": [3]})"), "sheet"));
    EXPECT_EQ(console.matching("Kept the unread file ").size(), 1);
    EXPECT_EQ(QDir(at.path("sheets")).entryList({"a.b.json.bak-*"}).size(), 1);
}

TEST_F(WindowsFileStorageTest, ARecordThatIsNotARegularFileIsNeitherReadNorReplaced)
{
    const QString path = at.path("cashbook/main.json");
    // A named pipe: opening one for reading normally waits for a writer, so a load that did not
    // check the file type first could hang the test.
    ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    console.lines.clear();
    EXPECT_EQ(run(WindowsFileStorage::loadData("main", "cashbook")), std::nullopt); // must not block
    EXPECT_EQ(console.lines, QStringList{"Error loading data from Windows file: " + path + " is not a regular file"});
    // A save must refuse as well, since moving a new file over the pipe would silently remove it.
    EXPECT_THROW(run(WindowsFileStorage::saveData("main", doc(R"({"entries": []})"), "cashbook")), StorageError);
    EXPECT_TRUE(QFileInfo(path).exists() && !QFileInfo(path).isFile());
}

// Runs body in a child process and returns its wait status.
template<typename Body>
int inChild(Body body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        body();
        // Skips destructors, so the child does not remove the temporary folder that belongs to the
        // parent.
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Returned undecoded, so callers have to test WIFEXITED before they read an exit code.
    return status;
}

TEST_F(WindowsFileStorageTest, AKilledSaveLeavesTheOldFileOrTheNewOneWhole)
{
    const QString path = at.path("entries/big.json");
    // Five thousand items make each write long enough for the kill to have a fair chance of
    // landing inside it. The two versions differ in every price, so a mixture of both would equal
    // neither.
    auto big = [](int fill) {
        Json items = Json::array();
        for (int i = 0; i < 5000; ++i)
            items.push_back({{"itemName", "item " + std::to_string(i)}, {"price", fill}, {"time", "09:00 AM"}});
        return Json{{"date", "big"}, {"items", items}};
    };
    const Json a = big(1), b = big(2);
    // One complete save before the first fork, so there is a whole file to find even if a child
    // dies before finishing any write.
    WindowsFileStorage::saveNow("big", a, "entry");
    for (int round = 0; round < 12; ++round) {
        const pid_t pid = fork();
        if (pid == 0) {
            Console::setSink([](const QString &) {});
            for (int i = 0;; ++i)
                WindowsFileStorage::saveNow("big", i % 2 ? a : b, "entry");
        }
        // The delay grows from 20 ms in round 0 to 97 ms in round 11, so the kill falls at
        // different points of the save loop.
        usleep(useconds_t(20000 + round * 7000));
        // SIGKILL cannot be caught, so no clean-up code runs in the child, much as in a sudden
        // loss of the process.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        const Json onDisk = Json::parse(readFile(path).toStdString()); // throws when truncated
        EXPECT_TRUE(onDisk == a || onDisk == b) << "round " << round;
    }
}

TEST_F(WindowsFileStorageTest, NewRecordsAppearWholeUnderTheirNamesAndAreKnownOnceWritten)
{
    // Killed while it makes record after record: each file there is whole, and no temporary file
    // is left for a later start to clear.
    const pid_t pid = fork();
    if (pid == 0) {
        Console::setSink([](const QString &) {});
        Json items = Json::array();
        for (int i = 0; i < 2000; ++i)
            items.push_back({{"itemName", "item " + std::to_string(i)}, {"price", i}, {"time", "09:00 AM"}});
        // Every pass uses a new id, so this covers creating files, where the test above covers
        // replacing one.
        for (int i = 0;; ++i)
            WindowsFileStorage::saveNow(QString::number(i), Json{{"items", items}}, "entry");
    }
    usleep(150000);
    kill(pid, SIGKILL);
    // The child has to be gone before the folder is listed, or files could still be changing.
    waitpid(pid, nullptr, 0);
    const QStringList files = filesUnder(at.path("entries"));
    // Without this check an empty folder would pass, as the loop below would have nothing to
    // examine.
    EXPECT_FALSE(files.isEmpty());
    for (const QString &file : files) {
        ASSERT_TRUE(file.endsWith(".json")) << file.toStdString();
        EXPECT_NO_THROW(Json::parse(readFile(at.path("entries/" + file)).toStdString())) << file.toStdString();
    }

    // Written by this run, a new record is saved again without a copy or a notice; changed by
    // someone else, it is kept aside first.
    EXPECT_TRUE(WindowsFileStorage::saveNow("2025-03-07", doc(R"({"items": [1]})"), "entry").isEmpty());
    EXPECT_TRUE(WindowsFileStorage::saveNow("2025-03-07", doc(R"({"items": [2]})"), "entry").isEmpty());
    EXPECT_TRUE(console.matching("Kept ").isEmpty());
    writeFile(at.path("entries/2025-03-07.json"), "{\"items\": [\"theirs\"]}");
    // The bytes on disk are no longer those of the last save, so this one returns a single notice
    // and first keeps the other version.
    EXPECT_EQ(WindowsFileStorage::saveNow("2025-03-07", doc(R"({"items": [3]})"), "entry").size(), 1);
    EXPECT_EQ(console.matching("Kept ").filter("it was changed outside the application").size(), 1);
}

TEST_F(WindowsFileStorageTest, AFullDiskFailsTheSaveAndKeepsTheOldFile)
{
    run(WindowsFileStorage::saveData("2025-03-07", doc(R"({"items": ["old"]})"), "entry"));
    const int status = inChild([] {
        // The file-size limit stands in for a disk that fills up part way through the write.
        signal(SIGXFSZ, SIG_IGN);
        // 64 bytes is more than the small old record needs and far less than the document below,
        // which runs to over 4,000.
        rlimit limit{64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        Json items = Json::array();
        for (int i = 0; i < 100; ++i)
            items.push_back("a long enough line of text to pass the limit");
        // A record replaced, and one new: each save must fail.
        int failed = 0;
        for (const char *id : {"2025-03-07", "2025-03-08"}) {
            try {
                WindowsFileStorage::saveNow(id, Json{{"items", items}}, "entry");
            } catch (const StorageError &) {
                ++failed;
            }
        }
        // The number of failed saves serves as the exit code, so 2 means both threw; a save that
        // wrongly succeeded would lower it.
        _exit(failed);
    });
    // An exit code is meaningful only if the child ended by itself, so this is settled before the
    // code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2) << "both saves must report the failure";
    EXPECT_EQ(readFile(at.path("entries/2025-03-07.json")), "{\n  \"items\": [\n    \"old\"\n  ]\n}");
    // The failed new record must leave neither a partial file under its name nor a temporary one.
    EXPECT_EQ(filesUnder(at.path("entries")), QStringList({"2025-03-07.json"}));
}

} // namespace
