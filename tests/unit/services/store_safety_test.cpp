/*
 * Checks that saving protects data when something goes wrong: files changed, deleted or replaced
 * from outside, a full disk, a read-only window, links, interrupted saves and unknown fields. Most
 * tests drive the daily book store or the file storage beneath it, then compare the reported
 * failures and notices with the bytes left on disk. Others go through the screen state, the sheet
 * store and the preferences file. The read-only reason and the sync reporter are set through
 * static calls, so a test that sets one clears it before it ends.
 */
#include "core/file_writing.h"
#include "core/storage_error.h"
#include "services/daily_book_store.h"
#include "services/preferences.h"
#include "services/sheet_store.h"
#include "services/windows_file_storage.h"
#include "ui/main/tallovan_state.h"

#include "test_support.h"

#include <QDir>
#include <QSettings>
#include <QSignalSpy>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

Records::DailyItem item(const QString &name, qint64 price)
{
    return {name, price, QStringLiteral("09:05 PM")};
}

// Each call builds new item lists, so a second book shares nothing with one that was saved before.
// Every date holds a single "Tea" item, and its price is what marks a change.
DayMap bookOf(std::initializer_list<std::pair<const char *, qint64>> dates)
{
    DayMap book;
    for (const auto &[key, price] : dates)
        book.insert(QString::fromLatin1(key), std::make_shared<DailyItemList>(DailyItemList{item("Tea", price)}));
    return book;
}

// Runs body in a forked process, so that resource limits and signal settings made there cannot
// leak into the test run. Returns the exit code, or -1 when the child was ended by a signal.
// Reaching the end of body gives 0, so a body reports its findings with other codes.
template<typename Body>
int inChild(Body body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        Console::setSink([](const QString &) {});
        body();
        // Leaves without running destructors or exit handlers; otherwise the child could remove
        // the temporary folders the parent still uses.
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A Berlin process pinned on Tuesday 15 Dec 2026 10:00, fresh locations, console captured.
class StoreSafetyTest : public ::testing::Test {
protected:
    ZoneGuard zone{"Europe/Berlin"};
    // This moment also shapes backup names: 15 Dec 2026 10:00:00 gives the ending
    // .bak-20261215-100000.
    FixedClock clock{QDateTime(QDate(2026, 12, 15), QTime(10, 0))};
    ScopedClock scoped{clock};
    TempLocations at;
    ConsoleCapture console;
    std::shared_ptr<DailyBookStore> store = std::make_shared<DailyBookStore>();

    void SetUp() override { WindowsFileStorage::initializeNow(); }
    QString entry(const QString &key) const { return at.path("entries/" + key + ".json"); }
    // Hidden and system names are listed as well, so a stray temporary file would show up in the
    // comparisons.
    QStringList entries() const
    {
        return QDir(at.path("entries")).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
};

TEST_F(StoreSafetyTest, AFileChangedOutsideIsKeptAsABackupBeforeTheNextSaveAndTheUserIsTold)
{
    run(DailyBookStore::save(store, bookOf({{"2026-12-15", 10}})));
    // The replacement is valid JSON for the same date, so the copy is made because the content
    // differs from what this store wrote, not because the file is damaged.
    const QByteArray outside = R"({"date":"2026-12-15","items":[{"itemName":"Other window","price":99}]})";
    writeFile(entry("2026-12-15"), outside);

    const auto report = run(DailyBookStore::save(store, bookOf({{"2026-12-15", 11}})));
    EXPECT_TRUE(report.failures.isEmpty());
    EXPECT_EQ(report.notices,
              QStringList({"entries/2026-12-15.json was changed outside Tallovan; that version is "
                           "kept as entries/2026-12-15.json.bak-20261215-100000"}));
    EXPECT_EQ(readFile(entry("2026-12-15") + ".bak-20261215-100000"), outside);
    EXPECT_EQ(readFile(entry("2026-12-15")),
              documentText(Records::dailyEntryDocument("2026-12-15", {item("Tea", 11)})));

    // What this run wrote itself is no outside change.
    const auto again = run(DailyBookStore::save(store, bookOf({{"2026-12-15", 12}})));
    EXPECT_TRUE(again.isEmpty());
    // The record and its one backup; a third file would mean that the run took its own write for
    // an outside change.
    EXPECT_EQ(entries().size(), 2);
}

TEST_F(StoreSafetyTest, AFileDeletedOutsideIsSavedAgainOnlyWithANotice)
{
    run(DailyBookStore::save(store, bookOf({{"2026-12-14", 10}, {"2026-12-15", 10}})));
    // Removed behind the store's back, while the store still holds what it wrote for that date.
    QFile::remove(entry("2026-12-15"));
    // An unchanged date is not written, so nothing comes back by itself.
    EXPECT_TRUE(run(DailyBookStore::save(store, bookOf({{"2026-12-14", 11}, {"2026-12-15", 10}}))).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(entry("2026-12-15")));

    // Only now does the price of the 15th move from 10 to 12, which makes the date due for writing
    // and reveals that its file is gone. The 14th stays at 11 and adds no notice.
    const auto report = run(DailyBookStore::save(store, bookOf({{"2026-12-14", 11}, {"2026-12-15", 12}})));
    EXPECT_EQ(
        report.notices,
        QStringList({"entries/2026-12-15.json was deleted outside Tallovan; this window's version is saved again"}));
    EXPECT_TRUE(QFileInfo::exists(entry("2026-12-15")));
}

TEST_F(StoreSafetyTest, AFailingDateIsToldByNameAndReasonAndNeverStopsTheOthers)
{
    // A folder in a record's place fails its write, whoever runs the test.
    QDir().mkpath(entry("2026-12-14"));
    QDir().mkpath(entry("2026-12-12"));
    // The good date lies between two failing ones, so stopping at the first failure would leave
    // the 13th without a file.
    const auto report
        = run(DailyBookStore::save(store, bookOf({{"2026-12-12", 1}, {"2026-12-13", 2}, {"2026-12-14", 3}})));
    // Dates that fail for the same reason share one message, listed in order and worded in the
    // plural.
    EXPECT_EQ(report.failures,
              QStringList({"Could not save 12 Dec 2026, 14 Dec 2026: the file is not a regular file — your changes "
                           "are kept in the window; they will be saved again with your next change"}));
    EXPECT_TRUE(QFileInfo(entry("2026-12-13")).isFile());

    // Once the cause is gone, the next save writes what failed and nothing is lost.
    QDir(entry("2026-12-14")).removeRecursively();
    QDir(entry("2026-12-12")).removeRecursively();
    // The book is equal to the one before, so the two failed dates are written because they were
    // never recorded as saved, not because they changed.
    const auto retried
        = run(DailyBookStore::save(store, bookOf({{"2026-12-12", 1}, {"2026-12-13", 2}, {"2026-12-14", 3}})));
    EXPECT_TRUE(retried.isEmpty());
    // A fresh store knows nothing of the earlier saves, so the three dates it finds come from
    // disk.
    auto loaded = run(DailyBookStore::load(std::make_shared<DailyBookStore>()));
    EXPECT_EQ(loaded.book.size(), 3);
}

TEST_F(StoreSafetyTest, AFullDiskIsToldAsSuchAndTheOldRecordStaysWhole)
{
    run(DailyBookStore::save(store, bookOf({{"2026-12-15", 10}})));
    const QByteArray before = readFile(entry("2026-12-15"));
    const int status = inChild([this] {
        // The file-size limit stands in for a disk that fills up part way through the write.
        signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit are both 64 bytes. An ordinary process cannot raise its hard limit
        // again, which is one more reason to do this in a child.
        rlimit limit{64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        DayMap book = bookOf({{"2026-12-15", 10}});
        // The map hands back a copy of the shared pointer, so the items are added to the list
        // inside the book. Fifty of them take the document far beyond 64 bytes.
        for (int i = 0; i < 50; ++i)
            book.value("2026-12-15")->push_back(item("a long enough name", i));
        const auto report = run(DailyBookStore::save(store, book));
        // 3 means the report matched word for word and 4 that it did not; 0 is left for a body
        // that returned early.
        _exit(report.failures
                      == QStringList({"Could not save 15 Dec 2026: the disk is full — your change is kept in the "
                                      "window; it will be saved again with your next change"})
                  ? 3
                  : 4);
    });
    EXPECT_EQ(status, 3);
    EXPECT_EQ(readFile(entry("2026-12-15")), before);
    // The failed write must leave no temporary file beside the old record.
    EXPECT_EQ(entries(), QStringList({"2026-12-15.json"}));
}

TEST_F(StoreSafetyTest, AReadOnlyWindowRefusesEveryChangeWithItsReason)
{
    run(DailyBookStore::save(store, bookOf({{"2026-12-15", 10}})));
    const QByteArray before = readFile(entry("2026-12-15"));
    WindowsFileStorage::setReadOnly("another Tallovan is using the data folder");
    // The store turns the refusal into a failure in its report, whereas the direct delete below
    // throws.
    const auto report = run(DailyBookStore::save(store, bookOf({{"2026-12-15", 11}})));
    EXPECT_EQ(report.failures,
              QStringList({"Could not save 15 Dec 2026: another Tallovan is using the data folder — "
                           "your change is kept in the window; it will be saved again with your "
                           "next change"}));
    EXPECT_THROW(WindowsFileStorage::deleteNow("2026-12-15", "entry"), StorageError);
    EXPECT_EQ(readFile(entry("2026-12-15")), before);
    // An empty reason makes the storage writable again; without this, later tests in the same
    // process would be refused too.
    WindowsFileStorage::setReadOnly({});
}

TEST_F(StoreSafetyTest, RecordsAreReadAndWrittenOnlyAsRegularFilesInsideTheDataDirectory)
{
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.path() + "/outside.json";
    const QByteArray outsideText = R"({"date":"2026-12-13","items":[]})";
    writeFile(outside, outsideText);
    writeFile(at.path("inside.txt"), R"({"date":"2026-12-14","items":[]})");
    // One link leads out of the data folder and the other to a file inside it. What counts is
    // where the link ends: the inner target is accepted although its own name has no .json suffix.
    QFile::link(outside, entry("2026-12-13"));
    QFile::link(at.path("inside.txt"), entry("2026-12-14"));

    const DocumentMap loaded = WindowsFileStorage::loadAllNow("entry");
    EXPECT_EQ(loaded.size(), 1u); // the link that stays inside is a record
    EXPECT_EQ(WindowsFileStorage::unreadFiles("entry"), QStringList({"entries/2026-12-13.json"}));

    // The reason is checked as well as the type, so a StorageError raised for some other cause
    // does not pass.
    try {
        WindowsFileStorage::saveNow("2026-12-13", Json::object(), "entry");
        ADD_FAILURE() << "a save through a link to outside must fail";
    } catch (const StorageError &e) {
        EXPECT_EQ(e.reason(), "the file leads outside the data folder");
    }
    // Neither the file behind the link nor the link itself may be replaced by the refused save.
    EXPECT_EQ(readFile(outside), outsideText);
    EXPECT_TRUE(QFileInfo(entry("2026-12-13")).isSymLink());
}

TEST_F(StoreSafetyTest, EverySaveSyncsTheFolderOfTheNewName)
{
    QStringList synced;
    // A file moved to a new name survives a power cut only once its folder has been synced too, so
    // the test records the folders rather than the files.
    FileWriting::setSyncReporter([&](const QString &folder) { synced << folder; });
    WindowsFileStorage::saveNow("2026-12-15", Json::object(), "entry");
    WindowsFileStorage::saveNow("a", Json::object(), "sheet");
    run(Preferences::setInt("themeMode", 1));
    // The reporter refers to the local list, so it has to be removed before that list goes out of
    // scope.
    FileWriting::setSyncReporter({});
    EXPECT_EQ(synced, QStringList({at.path("entries"), at.path("sheets"), at.config.path()}));
}

TEST_F(StoreSafetyTest, TemporaryFilesOfAnInterruptedSaveGoAtTheNextStartAndNothingElseDoes)
{
    // A user's own copies are kept whatever they are named, and so is a save of this run in progress.
    const QStringList kept{"2026-12-15.json",
                           "2026-12-15.json.bak-20261215-100000",
                           "2026-12-15.json.bak",
                           "notes.json.tx",
                           "2026-12-15.json.AbC12",
                           "2026-12-15.json.AbC123",
                           "2026-12-15.json.backup",
                           "2026-12-15.json.orig01",
                           "2026-12-16.json.tallovan-save-Now123"};
    for (const QString &name : kept)
        writeFile(at.path("entries/" + name), "{}");
    // Writes a file and dates it an hour back by the real clock, because age is what separates a
    // leftover from a save in progress. The pinned test clock has no influence on file times.
    const auto leftBefore = [&](const QString &path, const QByteArray &bytes) {
        writeFile(path, bytes);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
    };
    leftBefore(at.path("entries/2026-12-15.json.tallovan-save-AbC123"), "{\"half");
    leftBefore(at.path("sheets/Trip.json.tallovan-save-x1Y2z3"), "");

    WindowsFileStorage::setReadOnly("another window holds the folder");
    WindowsFileStorage::initializeNow();
    // All nine kept files plus the stale one in entries, so ten: a read-only window clears
    // nothing.
    EXPECT_EQ(entries().size(), kept.size() + 1) << "a window beside another must not take its files";

    WindowsFileStorage::setReadOnly({});
    WindowsFileStorage::initializeNow();
    QStringList expected = kept;
    expected.sort();
    EXPECT_EQ(entries(), expected);
    EXPECT_TRUE(QDir(at.path("sheets")).isEmpty());
    // One leftover from entries and one from sheets.
    EXPECT_EQ(console.matching("Removed the temporary file of an interrupted save: ").size(), 2);
}

TEST_F(StoreSafetyTest, ARecordWithFieldsTheBookDoesNotKeepIsCopiedAsideBeforeItIsRewritten)
{
    // The extra fields sit at two levels, "note" on the record and "category" on its first item,
    // so the check has to look inside the items too.
    const QByteArray extra
        = R"({"date":"2026-12-15","note":"from a newer version","items":[{"itemName":"Tea","price":40,"time":"09:05 PM","category":"food"}]})";
    const QByteArray textPrice = R"({"date":"2026-12-14","items":[{"itemName":"Tea","price":"40","time":"09:05 PM"}]})";
    writeFile(entry("2026-12-15"), extra);
    writeFile(entry("2026-12-14"), textPrice);
    auto loaded = run(DailyBookStore::load(store));
    // Both dates are changed, so both get rewritten; the difference in copies then comes from
    // their fields alone.
    for (const char *key : {"2026-12-14", "2026-12-15"})
        loaded.book.value(key)->push_back(item("Milk", 30));
    run(DailyBookStore::save(store, loaded.book));

    EXPECT_EQ(readFile(entry("2026-12-15") + ".bak-20261215-100000"), extra);
    EXPECT_EQ(console.matching("Kept ").size(), 1) << console.lines.join('\n').toStdString();
    // The message names each unknown field by its path, with the item index counted from 0.
    EXPECT_TRUE(console.matching("Kept ").value(0).endsWith(
        "before replacing it: it holds fields this version does not keep (note, items[0].category)"));
    // Only the known fields in another spelling: rewritten without a copy.
    EXPECT_FALSE(QFileInfo::exists(entry("2026-12-14") + ".bak-20261215-100000"));

    // The copy is made once: the file now holds what this run wrote.
    loaded.book.value("2026-12-15")->push_back(item("Bread", 20));
    run(DailyBookStore::save(store, loaded.book));
    // The clock stands still, so the file count alone might miss a second copy under the same
    // name; the save itself relies on the content being known by now.
    EXPECT_EQ(entries().filter(".bak-").size(), 1);
}

TEST_F(StoreSafetyTest, TheScreenTellsAFailedSaveOnceWithABarThatStaysAndRefusesATooLongName)
{
    TallovanState state;
    // The spies are connected before the first entry, since a signal sent earlier would be lost to
    // them.
    QSignalSpy bars(&state, &TallovanState::messageRequested);
    QSignalSpy saved(&state, &TallovanState::entrySaved);
    QDir().mkpath(entry("2026-12-14"));
    for (const char *name : {"Tea", "Milk"}) {
        state.submitEntry(name, "10", "2026-12-14", "10:00 AM");
        // The signal may already have arrived during submitEntry, and wait() notices only later
        // ones, so waiting without this check could run into the timeout. The signal is expected
        // even though the date cannot be written.
        if (saved.isEmpty()) {
            ASSERT_TRUE(saved.wait(5000));
        }
        // Cleared so that the next round does not take this signal for its own.
        saved.clear();
    }
    ASSERT_EQ(bars.size(), 1) << "the same failure again is not stacked";
    EXPECT_EQ(bars[0][0].toString(),
              "Could not save 14 Dec 2026: the file is not a regular file — your change is "
              "kept in the window; it will be saved again with your next change");
    EXPECT_EQ(bars[0][1].toInt(), -1) << "a warning stays until dismissed";

    const QString pasted(100000, QLatin1Char('x'));
    // 100,000 characters are over the limit of 32,767, so the call is turned down with a text for
    // the name field and nothing is saved. The call after it uses exactly the maximum length,
    // which must still be accepted.
    const QVariantMap refused = state.submitEntry(pasted, "10", "2026-12-13", "10:00 AM");
    EXPECT_FALSE(refused.value("accepted").toBool());
    EXPECT_EQ(refused.value("nameError").toString(), "Name is too long: 100,000 characters (at most 32,767)");
    EXPECT_TRUE(state.submitEntry(QString(Records::MaxNameLength, QLatin1Char('x')), "10", "2026-12-13", "10:00 AM")
                    .value("accepted")
                    .toBool());
    if (saved.isEmpty()) {
        ASSERT_TRUE(saved.wait(5000));
    }
    saved.clear();

    // Once the date saves, its bar goes.
    QSignalSpy withdrawn(&state, &TallovanState::messageWithdrawn);
    QDir(entry("2026-12-14")).removeRecursively();
    state.submitEntry("Bread", "5", "2026-12-14", "10:00 AM");
    if (saved.isEmpty()) {
        ASSERT_TRUE(saved.wait(5000));
    }
    ASSERT_EQ(withdrawn.size(), 1);
    // The withdrawal carries the same text as the request, which lets the receiver find the bar to
    // remove.
    EXPECT_EQ(withdrawn[0][0].toString(), bars[0][0].toString());
    EXPECT_TRUE(QFileInfo(entry("2026-12-14")).isFile());
}

TEST_F(StoreSafetyTest, AReadOnlyWindowSaysWhyInABarThatStays)
{
    WindowsFileStorage::setReadOnly("the data folder /x is read-only");
    TallovanState state;
    QSignalSpy bars(&state, &TallovanState::messageRequested);
    state.initState();
    // Unlike the entry test, this one waits without looking first, so the message has to arrive
    // after initState returns.
    ASSERT_TRUE(bars.wait(5000));
    EXPECT_EQ(bars[0][0].toString(), "Changes in this window are not saved: the data folder /x is read-only");
    EXPECT_EQ(bars[0][1].toInt(), -1);
    WindowsFileStorage::setReadOnly({});
}

TEST_F(StoreSafetyTest, ASheetThatCannotBeWrittenIsToldAndTheOthersAreWritten)
{
    auto sheets = std::make_shared<SheetStore>();
    QStringList told;
    // Failures and notices go into one list, so an unexpected notice would break the comparison as
    // well.
    sheets->setOnSaved([&](const SaveResult &result) { told << result.failures << result.notices; });
    QDir().mkpath(at.path("sheets/Trip.json"));
    run(SheetStore::save(
        sheets, {Sheet{"Home", {}, SheetBook::nextRevision()}, Sheet{"Trip", {}, SheetBook::nextRevision()}}, {}));
    EXPECT_EQ(told,
              QStringList({"Could not save the sheet \"Trip\": the file is not a regular file — your change is "
                           "kept in the window; it will be saved again with your next change"}));
    EXPECT_TRUE(QFileInfo(at.path("sheets/Home.json")).isFile());
}

TEST(PreferencesFile, ReadsBackThroughQSettingsAsWrittenAndAFullDiskLeavesItWhole)
{
    // No fixture is used here, because preferences live in the configuration folder and need none
    // of the record folders.
    TempLocations at;
    // Chosen to strain the INI format: commas and semicolons, outer spaces that a reader would
    // trim, a leading @ that QSettings reserves, quotes and line breaks. The control character is
    // followed by "1f" because those are hex digits, and an unguarded escape would swallow them.
    const QStringList texts{"plain",
                            "a, b; c = d",
                            " leading and trailing ",
                            "@at the start",
                            "quote \" and \\",
                            "line\nbreak\ttab",
                            QString::fromUtf8("ünïcødé ₹ 💰"),
                            QString(QChar(1)) + "1f",
                            ""};
    for (qsizetype i = 0; i < texts.size(); ++i)
        run(Preferences::setString(QStringLiteral("text%1").arg(i), texts[i]));
    run(Preferences::setInt("themeMode", 2));
    run(Preferences::setBool("seen", true));
    run(Preferences::setString("key with spaces/and slash", "x"));

    // QSettings reads the file independently, so an error shared by the application's own writer
    // and reader could not hide.
    const QSettings reader(Preferences::filePath(), QSettings::IniFormat);
    for (qsizetype i = 0; i < texts.size(); ++i)
        EXPECT_EQ(reader.value(QStringLiteral("text%1").arg(i)).toString(), texts[i]) << i;
    EXPECT_EQ(reader.value("themeMode").toInt(), 2);
    EXPECT_EQ(reader.value("key with spaces/and slash").toString(), "x");

    const QByteArray before = readFile(Preferences::filePath());
    const int status = inChild([] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            // 3 stands for a full disk, 4 for another storage error, and 0 means the save did not
            // throw.
            run(Preferences::setString("windowGeometry", "0,0,1280,900"));
        } catch (const StorageError &e) {
            _exit(e.reason() == "the disk is full" ? 3 : 4);
        }
        _exit(0);
    });
    EXPECT_EQ(status, 3);
    EXPECT_EQ(readFile(Preferences::filePath()), before);
    // No temporary file may stay beside the configuration after the failed save.
    EXPECT_EQ(QDir(at.config.path()).entryList(QDir::Files), QStringList({"tallovan.conf"}));

    // A file that is there but cannot be read is neither taken for a first start nor written over.
    QFile::remove(Preferences::filePath());
    // A directory takes the place of the file, so the path exists but cannot be read as settings.
    // Both reading and writing have to throw rather than fall back to defaults.
    QDir().mkpath(Preferences::filePath());
    Preferences::setConfigDirectory(at.config.path());
    EXPECT_THROW(run(Preferences::getInt("themeMode")), StorageError);
    EXPECT_THROW(run(Preferences::setInt("themeMode", 1)), StorageError);
    EXPECT_TRUE(QFileInfo(Preferences::filePath()).isDir());
}

} // namespace
