#include "../../../bench/ten_year_folder.h"
#include "core/command_line.h"
#include "core/records.h"
#include "core/storage_error.h"
#include "services/backup_command.h"
#include "services/backup_service.h"
#include "services/folder_swap.h"
#include "services/instance_lock.h"
#include "test_support.h"
#include "ui/restore/restore_page_state.h"

#include <QAbstractItemModelTester>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLockFile>
#include <QProcess>

#include <sys/stat.h>
#include <zip.h>

namespace {

// Every file under `dir` with its bytes, by relative path; directories as "name/" with no bytes.
std::map<QString, QByteArray> snapshot(const QString &dir)
{
    // Keyed and sorted by path, so two snapshots compare equal whatever order the directory
    // iterator returned the files in.
    std::map<QString, QByteArray> files;
    // Hidden entries are asked for as well: a stray dot file left in the folder must make two
    // snapshots differ.
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString relative = QDir(dir).relativeFilePath(info.filePath());
        // The slash keeps a directory apart from a file of the same name and makes an empty
        // directory count: losing "entries/" changes the snapshot even when no file goes with it.
        files[info.isDir() ? relative + QLatin1Char('/') : relative]
            = info.isDir() ? QByteArray() : readFile(info.filePath());
    }
    return files;
}

// Returns the entry names in archive order. An archive that cannot be opened gives an empty list,
// so a check that a name is absent proves something only beside a check that another is present.
QStringList zipNames(const QString &path)
{
    QStringList names;
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!archive)
        return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
        names << QString::fromUtf8(zip_get_name(archive, zip_uint64_t(i), 0));
    // Closes the archive without writing anything. The names were copied into QStrings before
    // this, since the pointers from zip_get_name belong to the archive.
    zip_discard(archive);
    return names;
}

// A zip holding one entry of our choosing, as a hostile or broken backup would.
void writeZip(const QString &path, const QByteArray &name, bool asLink = false)
{
    int code = 0;
    // An archive already at this path is started over, not added to: the refusal test writes its
    // cases one after another to the same bad.zip.
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    // The ASSERT macros return from this function only, which is why it must return void; the
    // calling test runs on after a failure here.
    ASSERT_NE(archive, nullptr);
    // libzip reads the buffer no earlier than zip_close, so the text is static and outlives the
    // calls between. The length of 2 leaves out the terminating zero, and the last argument of 0
    // tells libzip not to free the buffer.
    static const char text[] = "{}";
    zip_source_t *source = zip_source_buffer(archive, text, 2, 0);
    const zip_int64_t index = zip_file_add(archive, name.constData(), source, 0);
    ASSERT_GE(index, 0);
    // Zip keeps the Unix mode in the upper 16 bits of the external attributes: S_IFLNK | 0777 is
    // 0xA1FF, stored as 0xA1FF0000. The value is unsigned because that shift reaches the top bit,
    // which a signed int could not hold.
    if (asLink)
        zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
    // Closing is the step that writes the file; until then nothing of the new entry is on disk.
    ASSERT_EQ(zip_close(archive), 0);
}

// GoogleTest builds a new fixture object for each test, so the locations, the clock and the
// captured console are made afresh every time.
class BackupServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SetUp runs after all members are built, so the temporary locations and the scoped clock
        // are in place when storage starts.
        WindowsFileStorage::initializeNow();
        // The starting point for the names the tests expect: a backup made now is called
        // tallovan-20261210-093000.zip.
        clock.set(QDateTime(QDate(2026, 12, 10), QTime(9, 30)));
    }
    // The default place, worked out from the data folder alone. It does not follow the folder
    // preference, so a test can use it to show that the default was left unused.
    QString folder() const { return BackupService::defaultFolder(loc.dataDir()); }
    // Names run from year down to second, so the first is the oldest and the last the newest. The
    // exception is a second backup of the same second, whose "-2" sorts before the plain name.
    // Every zip counts, not just backups, and a missing folder gives an empty list.
    QStringList backups() const { return QDir(folder()).entryList({QStringLiteral("*.zip")}, QDir::Files, QDir::Name); }
    // A book with every kind of record: ten years of dates, two sheets, the cash book, and a kept
    // copy of a replaced file; plus the lock and a save's leftover, which a backup leaves out.
    void fillBook(int years)
    {
        // A year is taken as 365 days, leap days disregarded: 10 gives 3650 dates going back from
        // 10 December 2026. With 0 no date records are made, but the sheets, the cash book and the
        // stray files still are.
        const QDate last(2026, 12, 10);
        for (int day = 0; day < 365 * years; ++day) {
            const QString key = Formatting::date(last.addDays(-day), Formatting::DateKey);
            WindowsFileStorage::saveNow(key, Records::dailyEntryDocument(key, TenYearFolder::items(day)),
                                        Records::EntryType);
        }
        const auto when = *Records::LocalDateTime::fromIsoText(QStringLiteral("2026-11-02T10:00:00.000"));
        // The second name has a character outside ASCII, so the sheet's file name and its zip
        // entry must both survive the trip in the right encoding.
        for (const QString &name : {QStringLiteral("Rent"), QStringLiteral("Trip ✈")})
            WindowsFileStorage::saveNow(
                name, Records::sheetDocument(name, {{QStringLiteral("Hotel"), 120.5, when, QStringLiteral("tick")}}),
                Records::SheetType);
        WindowsFileStorage::saveNow(QStringLiteral("main"),
                                    Records::cashbookDocument(Json::parse(R"([{"amount": 500, "type": "credit"}])")),
                                    Records::CashbookType);
        // These three are written straight to disk because they are not records. The .bak copy has
        // to travel with a backup; the other two must stay out of it.
        writeFile(loc.path(QStringLiteral("entries/2026-01-01.json.bak-20260101-101010")), "old");
        writeFile(loc.path(InstanceLock::lockFileName()), "123\nhost\n");
        writeFile(loc.path(QStringLiteral("entries/2026-12-10.json.tallovan-save-Ab12Cd")), "half a sa");
    }

    // Members are built in this order and destroyed in reverse: the clock must exist before the
    // ScopedClock that takes it, and must outlast it.
    TempLocations loc;
    ConsoleCapture console;
    // Holds no valid time until SetUp sets one, which happens before any test body runs.
    FixedClock clock{QDateTime()};
    ScopedClock scoped{clock};
};

// Goes there and back twice: the first restore undoes the changes to the book, and the second,
// from the backup which that restore made of the changed book, brings the changes back.
TEST_F(BackupServiceTest, TenYearBookComesBackByteForByte)
{
    fillBook(10);
    auto original = snapshot(loc.dataDir());
    const BackupResult made = run(BackupService::backupNow(QStringLiteral("test")));
    ASSERT_TRUE(made.ok()) << made.error.toStdString();
    EXPECT_EQ(made.backup.fileName(), "tallovan-20261210-093000.zip");
    // The .bak copy and the half-finished save also lie in entries, yet only the 3650 dated
    // records are counted.
    EXPECT_EQ(made.backup.dates, 3650);
    EXPECT_EQ(made.backup.sheets, 2);
    EXPECT_EQ(made.backup.cashbook, 1);
    const QStringList names = zipNames(made.backup.path);
    EXPECT_FALSE(names.contains(InstanceLock::lockFileName()));
    EXPECT_FALSE(names.contains("entries/2026-12-10.json.tallovan-save-Ab12Cd"));
    EXPECT_TRUE(names.contains("sheets/Trip ✈.json"));
    EXPECT_TRUE(console.contains("Backup (test) written: " + made.backup.path));

    // The book changes: a date gone, one edited, one added, a sheet removed.
    QFile::remove(loc.path("entries/2026-12-09.json"));
    writeFile(loc.path("entries/2026-12-08.json"), R"({"date": "2026-12-08", "items": []})");
    writeFile(loc.path("entries/2027-01-01.json"), "{}");
    QFile::remove(loc.path("sheets/Rent.json"));
    // Taken before the restore, since it is what the restore's own backup is measured against at
    // the end.
    const auto changed = snapshot(loc.dataDir());

    // A minute on, the backup made by the restore gets a name of its own, ending in 093100.
    clock.set(clock.now().addSecs(60));
    // An empty string means success; a refused restore returns its reason here.
    EXPECT_EQ(run(BackupService::restore(made.backup.path)), QString());
    // The lock stays where the holder left it; the leftover temporary file is gone with the old folder.
    original.erase("entries/2026-12-10.json.tallovan-save-Ab12Cd");
    EXPECT_EQ(snapshot(loc.dataDir()), original);
    // Nothing but the data directory and the backup folder beside it, once the replaced book
    // (removed in the background) is gone.
    FolderSwap::waitForRemovals();
    EXPECT_EQ(QDir(loc.data.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"tallovan", "tallovan-backups"}));

    // The state before the restore was kept first, and restores as it was.
    ASSERT_EQ(backups(), QStringList({"tallovan-20261210-093000.zip", "tallovan-20261210-093100.zip"}));
    // Unlike restore, this call returns no text: it throws a StorageError when it fails, which
    // would fail the test at this point.
    BackupService::restoreNow(folder() + "/tallovan-20261210-093100.zip", loc.dataDir());
    auto expected = changed;
    // The snapshot was taken while the leftover was still in the folder, but the backup skipped
    // it, so it cannot come back.
    expected.erase("entries/2026-12-10.json.tallovan-save-Ab12Cd");
    EXPECT_EQ(snapshot(loc.dataDir()), expected);
}

TEST_F(BackupServiceTest, KeepsTheNewestFourteen)
{
    fillBook(0);
    // Sixteen backups an hour apart run from 09:30 to 00:30 the next day. Fourteen are kept, so
    // those of 09:30 and 10:30 go and 11:30 becomes the oldest.
    for (int i = 0; i < 16; ++i) {
        ASSERT_TRUE(run(BackupService::backupNow(QStringLiteral("test"))).ok());
        clock.set(clock.now().addSecs(3600));
    }
    const QStringList kept = backups();
    ASSERT_EQ(kept.size(), BackupService::Kept);
    EXPECT_EQ(kept.first(), "tallovan-20261210-113000.zip"); // the two oldest went
    EXPECT_EQ(kept.last(), "tallovan-20261211-003000.zip");
    // Two in the same second keep apart, and the later one counts as newer.
    clock.set(QDateTime(QDate(2026, 12, 11), QTime(0, 30)));
    EXPECT_EQ(run(BackupService::backupNow(QStringLiteral("test"))).backup.fileName(),
              "tallovan-20261211-003000-2.zip");
    EXPECT_TRUE(backups().contains("tallovan-20261211-003000.zip"));
    // The extra backup makes fifteen, which pushes out the next oldest, that of 11:30.
    EXPECT_FALSE(backups().contains("tallovan-20261210-113000.zip"));
    // Files of other names in the folder are never touched.
    writeFile(folder() + "/notes.zip", "mine");
    // In plain character order "-" comes before ".", so the "-2" file would pass for the older of
    // the pair. That it is the one left with a limit of 1 shows that pruning takes the number into
    // account.
    BackupService::pruneNow(folder(), 1);
    EXPECT_EQ(backups(), QStringList({"notes.zip", "tallovan-20261211-003000-2.zip"}));
}

TEST_F(BackupServiceTest, DailyBackupOncePerDayAndOnlyWhenEnabled)
{
    fillBook(0);
    EXPECT_FALSE(run(BackupService::dailyBackupIfDue()).has_value()); // tests and commands: off
    BackupService::setDailyBackups(true);
    EXPECT_TRUE(run(BackupService::dailyBackupIfDue()).has_value());
    clock.set(QDateTime(QDate(2026, 12, 10), QTime(23, 59)));
    EXPECT_FALSE(run(BackupService::dailyBackupIfDue()).has_value());
    clock.set(QDateTime(QDate(2026, 12, 11), QTime(0, 1)));
    writeFile(loc.path("entries/2026-12-11.json"), R"({"date": "2026-12-11", "items": []})");
    EXPECT_TRUE(run(BackupService::dailyBackupIfDue()).has_value());
    // A window that does not own the data directory leaves backups to the one that does.
    clock.set(QDateTime(QDate(2026, 12, 12), QTime(8, 0)));
    WindowsFileStorage::setReadOnly(QStringLiteral("another window"));
    EXPECT_FALSE(run(BackupService::dailyBackupIfDue()).has_value());
    WindowsFileStorage::setReadOnly(QString());
    BackupService::setDailyBackups(false);
    EXPECT_EQ(backups(), QStringList({"tallovan-20261210-093000.zip", "tallovan-20261211-000100.zip"}));
}

// A day with nothing changed since the newest backup (of any kind) makes none; any change to what
// a backup holds (a file saved, added or removed, a folder added) makes one, and so does a missing
// or unreadable note of the last backup, or the noted backup deleted.
TEST_F(BackupServiceTest, DailyBackupOnlyWhenSomethingChangedSinceTheLastBackup)
{
    fillBook(0);
    BackupService::setDailyBackups(true);
    ASSERT_TRUE(run(BackupService::backupNow(QStringLiteral("before import"))).ok());
    int day = 11;
    const auto nextDay = [&] { clock.set(QDateTime(QDate(2026, 12, day++), QTime(9, 0))); };
    const auto daily = [&] { return run(BackupService::dailyBackupIfDue()).has_value(); };
    nextDay();
    EXPECT_FALSE(daily());
    EXPECT_TRUE(console.contains("No daily backup: nothing changed since the last backup"));
    // Left out of a backup, so no change: the lock and a save's leftover.
    writeFile(loc.path(QStringLiteral("entries/2026-12-10.json.tallovan-save-Zz99Yy")), "half");
    EXPECT_FALSE(daily());

    const std::vector<std::pair<const char *, std::function<void()>>> changes = {
        {"a date added",
         [&] { writeFile(loc.path("entries/2026-12-12.json"), R"({"date": "2026-12-12", "items": []})"); }},
        {"that date saved again, the same bytes",
         [&] { writeFile(loc.path("entries/2026-12-12.json"), R"({"date": "2026-12-12", "items": []})"); }},
        {"a sheet removed", [&] { QFile::remove(loc.path("sheets/Rent.json")); }},
        {"a folder added", [&] { QDir().mkpath(loc.path("attachments")); }},
        {"the note unreadable", [&] { writeFile(folder() + "/.tallovan-last-backup", "nonsense"); }},
        {"the noted backup deleted",
         [&] {
             const QStringList zips = backups();
             QFile::remove(folder() + "/" + zips.last());
         }},
    };
    for (const auto &[what, change] : changes) {
        nextDay();
        change();
        EXPECT_TRUE(daily()) << what;
        nextDay();
        EXPECT_FALSE(daily()) << what << ", then nothing";
    }
    BackupService::setDailyBackups(false);
}

// The daily backup waits for its delay, then for the window to be left alone that long.
TEST_F(BackupServiceTest, DailyBackupWaitsUntilNoInputForTheQuietTime)
{
    fillBook(0);
    BackupService::setDailyBackups(true);
    BackupService::setDailyTiming(std::chrono::milliseconds(0), std::chrono::milliseconds(1500));
    bool done = false;
    auto task = [](bool &done) -> QCoro::Task<void> {
        co_await BackupService::dailyBackupWhenIdle();
        done = true;
    }(done);
    QObject target;
    QElapsedTimer typing;
    typing.start();
    while (typing.elapsed() < 700) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(&target, &key);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_FALSE(done);
    EXPECT_TRUE(backups().isEmpty());
    QElapsedTimer quiet;
    quiet.start();
    while (!done && quiet.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(done);
    EXPECT_GE(quiet.elapsed(), 1400);
    EXPECT_EQ(backups().size(), 1);
    BackupService::setDailyTiming(std::chrono::seconds(15), std::chrono::seconds(3));
    BackupService::setDailyBackups(false);
}

TEST_F(BackupServiceTest, TheFolderComesFromThePreferences)
{
    fillBook(0);
    const QString chosen = loc.config.path() + "/elsewhere";
    // Set after storage has started and still followed by the next backup. The default folder is
    // then not even created.
    run(Preferences::setString(BackupService::folderKey(), chosen));
    const BackupResult made = run(BackupService::backupNow(QStringLiteral("test")));
    EXPECT_EQ(QFileInfo(made.backup.path).absolutePath(), chosen);
    EXPECT_FALSE(QFileInfo::exists(folder()));
}

TEST_F(BackupServiceTest, UnreadableOrHostileBackupsAreRefusedWithNothingChanged)
{
    fillBook(0);
    // Supplies the bytes that the damaged cases are cut from, and is the single backup that must
    // still be alone in the folder after each refusal.
    const BackupResult good = run(BackupService::backupNow(QStringLiteral("test")));
    const QByteArray bytes = readFile(good.backup.path);
    // Lies beside the data folder, where both names with ".." would lead if they were followed
    // from it; the absolute-path case names it directly.
    const QString outside = loc.data.path() + "/evil.json";
    // Each case writes its bad file and gives a part of the message expected for it. The cut-short
    // file still begins like a zip, but it has lost the directory at its end, without which a zip
    // cannot be opened.
    const struct {
        const char *what;
        std::function<void(const QString &)> make;
        const char *reason;
    } cases[] = {
        {"not a zip", [](const QString &p) { writeFile(p, "PK\3\4 but nothing more of a zip"); }, "Not a zip archive"},
        {"cut short", [&](const QString &p) { writeFile(p, bytes.left(bytes.size() / 2)); }, "Not a zip archive"},
        {"a bit flipped",
         [&](const QString &p) {
             // A byte of the cash book's compressed data, behind its local header.
             QByteArray broken = bytes;
             // The first match is the name in the local header, as the zip's central directory
             // comes after all the data.
             const qsizetype name = broken.indexOf("cashbook/main.json");
             // The two bytes before the name hold the length of the extra field, low byte first.
             // Without the uchar casts a byte above 127 could count as negative and spoil the sum.
             const int extra = uchar(broken[name - 2]) | uchar(broken[name - 1]) << 8;
             // The name is 18 bytes long and the extra field follows it, so with an extra length
             // of 9 the data begins 27 bytes after the start of the name.
             const qsizetype data = name + 18 + extra;
             // The xor with 0x55 flips four bits, so the byte is sure to change whatever it held,
             // while the headers stay whole and the archive still opens.
             broken[data + 2] = char(broken[data + 2] ^ 0x55);
             writeFile(p, broken);
         },
         ""},
        {"zip-slip", [](const QString &p) { writeZip(p, "../evil.json"); }, "points outside the data folder"},
        {"zip-slip deeper", [](const QString &p) { writeZip(p, "entries/../../evil.json"); }, "points outside"},
        {"absolute path", [&](const QString &p) { writeZip(p, outside.toUtf8()); }, "has an absolute path"},
        {"a link", [](const QString &p) { writeZip(p, "entries/2026-12-10.json", true); }, "is a link"},
    };
    const auto before = snapshot(loc.dataDir());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Kept with the configuration, away from the data and backup folders, so that the file
        // itself does not show up in the listings checked below.
        const QString path = loc.config.path() + "/bad.zip";
        c.make(path);
        // The same file is tried both ways: the direct call must throw, and the task must turn the
        // failure into a message.
        EXPECT_THROW(BackupService::restoreNow(path, loc.dataDir()), StorageError);
        const QString error = run(BackupService::restore(path));
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
        // Checked apart from the reason, because an empty message is how a restore reports
        // success.
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(snapshot(loc.dataDir()), before);
        EXPECT_FALSE(QFileInfo::exists(outside));
        // No half-unpacked folder may be left beside the data folder either.
        EXPECT_EQ(QDir(loc.data.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList({"tallovan", "tallovan-backups"}));
        // A refused file is refused before the current state is backed up.
        EXPECT_EQ(backups().size(), 1);
    }
    // The list says why such a file cannot be restored.
    writeZip(folder() + "/tallovan-20261201-080000.zip", "../evil.json");
    // The list runs newest first: the good backup of 10 December is at 0 and the bad file, named
    // for 1 December, is at 1.
    const QList<BackupInfo> listed = BackupService::listNow(folder());
    ASSERT_EQ(listed.size(), 2);
    EXPECT_TRUE(listed.at(0).problem.isEmpty());
    EXPECT_EQ(listed.at(1).problem, "the entry \"../evil.json\" points outside the data folder");
}

TEST_F(BackupServiceTest, CommandLineBackupAndRestore)
{
    fillBook(0);
    QStringList out, err;
    const Backups::CommandOutput output{[&](const QString &l) { out << l; }, [&](const QString &l) { err << l; }};
    // A backup leaves out both the lock and the leftover. Were they still here when the first
    // snapshot is taken, the restored folder could not equal it.
    QFile::remove(loc.path(InstanceLock::lockFileName()));
    QFile::remove(loc.path("entries/2026-12-10.json.tallovan-save-Ab12Cd"));
    // The path passed along is the working directory for relative file names, and the result is
    // the exit code. A backup prints one line, the path of the zip it made.
    EXPECT_EQ(Backups::runBackupCommandNow({BackupCommand::Backup, {}}, loc.config.path(), output), 0);
    ASSERT_EQ(out.size(), 1);
    const QString made = out.first();
    EXPECT_TRUE(QFileInfo(made).isFile());
    const auto before = snapshot(loc.dataDir());

    // While a window holds the data directory the restore is refused and nothing moves.
    writeFile(loc.path("entries/2027-01-01.json"), "{}");
    const auto changed = snapshot(loc.dataDir());
    {
        // Locks the same file that a running window would. A timeout of 0 means the lock is taken
        // at once or not at all.
        QLockFile window(loc.path(InstanceLock::lockFileName()));
        ASSERT_TRUE(window.tryLock(0));
        EXPECT_EQ(Backups::runBackupCommandNow({BackupCommand::Restore, made}, loc.config.path(), output), 1);
        EXPECT_TRUE(err.last().startsWith("Cannot restore while Tallovan is using the data folder"))
            << err.last().toStdString();
        window.unlock();
    }
    EXPECT_EQ(snapshot(loc.dataDir()), changed);
    EXPECT_EQ(Backups::runBackupCommandNow({BackupCommand::Restore, "missing.zip"}, loc.config.path(), output), 1);

    // A relative file name is taken from the working directory; the lock is gone afterwards.
    clock.set(clock.now().addSecs(5));
    EXPECT_EQ(Backups::runBackupCommandNow({BackupCommand::Restore, QFileInfo(made).fileName()},
                                           QFileInfo(made).absolutePath(), output),
              0);
    EXPECT_EQ(snapshot(loc.dataDir()), before);
    EXPECT_EQ(backups().size(), 2);
    // First the backup of the records as they were (the way back), then what was restored.
    ASSERT_GE(out.size(), 2);
    // The restore ran five seconds after the first backup, so the backup it made sorts last.
    const QString safety = QDir::toNativeSeparators(folder() + "/" + backups().last());
    EXPECT_EQ(out.at(out.size() - 2), "Backed up the data folder first to " + safety);
    EXPECT_TRUE(out.last().startsWith("Restored ")) << out.last().toStdString();
}

TEST_F(BackupServiceTest, ZippedEntriesAreTheOwnersAlone)
{
    fillBook(0);
    // Called with the folder and time given outright, so neither the preferences nor the task
    // around a backup takes part.
    const BackupInfo made = BackupService::createNow(loc.dataDir(), folder(), clock.now());
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(made.path).constData(), ZIP_RDONLY, &code);
    ASSERT_NE(archive, nullptr);
    int dirs = 0;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        const QString name = QString::fromUtf8(zip_get_name(archive, zip_uint64_t(i), 0));
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        ASSERT_EQ(zip_file_get_external_attributes(archive, zip_uint64_t(i), 0, &system, &attributes), 0);
        // The upper attribute bits are a Unix mode only when the entry says that it was made on
        // Unix, so this must hold for the next check to mean anything.
        EXPECT_EQ(system, ZIP_OPSYS_UNIX) << name.toStdString();
        const bool isDir = name.endsWith('/');
        // Adds 1 for a directory and 0 for a file.
        dirs += isDir;
        // Type and permissions together: 040700 for a directory and 0100600 for a file, so group
        // and others get nothing.
        EXPECT_EQ(attributes >> 16, isDir ? (S_IFDIR | 0700u) : (S_IFREG | 0600u)) << name.toStdString();
    }
    zip_discard(archive);
    EXPECT_EQ(dirs, 3); // entries/, sheets/, cashbook/
}

// The book's zip is written in one pass; a folder holding a file too large to hold in memory goes
// through libzip instead. Either is a zip that Info-ZIP's unzip accepts, with each file's time.
TEST_F(BackupServiceTest, BothZipWritersGiveAZipThatUnzipAcceptsWithTheFilesTimes)
{
    fillBook(1);
    // An odd second does not fit a zip's two-second steps: 31 has to become 30 or 32, which is why
    // the check at the end allows a difference of 1.
    const QDateTime stamped(QDate(2025, 7, 4), QTime(18, 45, 31));
    QFile cashbook(loc.path("cashbook/main.json"));
    // The modification time can be set only through an open file. ReadWrite does not truncate, so
    // the cash book keeps its content.
    ASSERT_TRUE(cashbook.open(QIODevice::ReadWrite));
    ASSERT_TRUE(cashbook.setFileTime(stamped, QFileDevice::FileModificationTime));
    cashbook.close();
    // The order matters: the big file stays in the folder once it is made, so the round without it
    // has to come first.
    for (const bool large : {false, true}) {
        SCOPED_TRACE(large ? "with a 65 MB file" : "the book");
        if (large) {
            QFile big(loc.path("kept/big.bin"));
            QDir().mkpath(loc.path("kept"));
            ASSERT_TRUE(big.open(QIODevice::WriteOnly));
            // 65 << 20 is 68,157,440 bytes.
            ASSERT_TRUE(big.resize(qint64(65) << 20)); // sparse: no disk needed
        }
        // A minute further in each round, so the second zip does not get the first one's name.
        clock.set(clock.now().addSecs(60));
        const BackupInfo made = BackupService::createNow(loc.dataDir(), folder(), clock.now());
        EXPECT_EQ(made.dates, 365);
        QProcess unzip;
        // The -t option makes unzip test every entry and write nothing to disk. The program must
        // be on the PATH: if it cannot be started, waiting for it fails and the test stops there.
        unzip.start("unzip", {"-tq", made.path});
        ASSERT_TRUE(unzip.waitForFinished(60000));
        EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardOutput().toStdString();
        EXPECT_EQ(zipNames(made.path).contains("kept/big.bin"), large);

        int code = 0;
        zip_t *archive = zip_open(QFile::encodeName(made.path).constData(), ZIP_RDONLY, &code);
        ASSERT_NE(archive, nullptr);
        zip_stat_t entry;
        ASSERT_EQ(zip_stat(archive, "cashbook/main.json", 0, &entry), 0);
        // The time was copied into the entry, so it can still be read once the archive is gone.
        zip_discard(archive);
        // A zip keeps local time in two-second steps.
        EXPECT_LE(std::abs(qint64(entry.mtime) - stamped.toSecsSinceEpoch()), 1);
    }
}

// A book replaced by a restore is removed in the background; when the run ends first, the next
// start removes it without a word (it is no restore cut short).
TEST_F(BackupServiceTest, AReplacedBookLeftByAnEndedRunGoesSilentlyAtTheNextStart)
{
    fillBook(0);
    const auto before = snapshot(loc.dataDir());
    // Lies beside the data folder under the name a replaced book is given, which is what recover
    // goes by.
    const QString leftover = loc.data.path() + "/.tallovan.replaced-Ab12Cd";
    writeFile(leftover + "/entries/2026-12-01.json", "{}");
    const FolderSwap::Recovery done = FolderSwap::recover(loc.dataDir());
    // The removal runs in the background, so looking for the folder without waiting could still
    // find it.
    FolderSwap::waitForRemovals();
    EXPECT_EQ(done.consoleLine, QString());
    EXPECT_EQ(done.notice, QString());
    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_EQ(snapshot(loc.dataDir()), before);
}

TEST(BackupCommandLine, BackupAndRestoreWords)
{
    // An empty environment, so variables set on the machine running the tests cannot change the
    // result.
    const QProcessEnvironment none;
    EXPECT_EQ(CommandLine::parse({"backup"}, none).backup.kind, BackupCommand::Backup);
    const CommandLine restore = CommandLine::parse({"restore", "a b.zip", "--data-dir", "/d"}, none);
    EXPECT_EQ(restore.backup.kind, BackupCommand::Restore);
    EXPECT_EQ(restore.backup.file, "a b.zip");
    EXPECT_EQ(restore.dataDir, "/d");
    // The restore words must leave the report part of the command line untouched.
    EXPECT_EQ(restore.report.kind, ReportCommand::None);
    const struct {
        QStringList args;
        const char *error;
    } cases[] = {
        {{"restore"}, "'restore' needs a backup file"},
        {{"restore", "a", "b"}, "unexpected argument 'b'"},
        {{"backup", "now"}, "unexpected argument 'now'"},
        {{"backup", "-o", "x"}, "options '-o', '-v' and '--preview' belong to 'report'"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CommandLine::parse(c.args, none).error.toStdString(), c.error);
}

TEST_F(BackupServiceTest, ListModelFollowsTheFolderRowByRow)
{
    fillBook(0);
    BackupListModel model;
    // Watches every change signal of the model and checks that it fits the row count and the
    // indexes; with Fatal, a mismatch ends the run.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto at = [](int day, int hour) { return QDateTime(QDate(2026, 12, day), QTime(hour, 0)); };
    // Made oldest first, while the model lists the newest first: 3 December ends up in row 0.
    for (int day : {1, 2, 3})
        BackupService::createNow(loc.dataDir(), folder(), at(day, 8));
    model.apply(BackupService::listNow(folder()));
    ASSERT_EQ(model.count(), 3);
    EXPECT_EQ(model.data(model.index(0), BackupListModel::DateRole).toString(), "03 Dec 2026, 08:00 AM");
    EXPECT_EQ(model.data(model.index(0), BackupListModel::CountsRole).toString(), "0 dates · 2 sheets · 1 cash book");

    // A new backup arrives at the top, the oldest goes: one insert and one removal, no reset.
    QPersistentModelIndex kept = model.index(1);
    int inserted = 0, removed = 0;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&] { ++removed; });
    QObject::connect(&model, &QAbstractItemModel::modelReset, [] { ADD_FAILURE() << "reset"; });
    BackupService::createNow(loc.dataDir(), folder(), at(4, 8));
    // Four backups with a limit of 3: only the one of 1 December goes.
    BackupService::pruneNow(folder(), 3);
    model.apply(BackupService::listNow(folder()));
    EXPECT_EQ(inserted, 1);
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(kept.row(), 2);
    EXPECT_EQ(model.data(model.index(0), BackupListModel::FileNameRole).toString(), "tallovan-20261204-080000.zip");
    EXPECT_EQ(model.data(model.index(2), BackupListModel::FileNameRole).toString(), "tallovan-20261202-080000.zip");
}

} // namespace
