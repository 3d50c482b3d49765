// Feeds the data folder bad input and checks, case by case, that the application starts, shows every
// record it can read, tells the user once what it could not read, writes nothing over what it could
// not read, and that a later save loses nothing. Each case builds its own fixture folder in a
// temporary directory. docs/reliability.md keeps the table of what the user sees per case.
#include "test_support.h"

#include "pages/credit_debit_page_state.h"
#include "pages/daily_items_model.h"
#include "pages/date_card_model.h"
#include "pages/tallovan_state.h"
#include "reports/report_command.h"
#include "services/sheet_store.h"

#include <QDirIterator>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>

#include <csignal>
#include <functional>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString FaultDate = QStringLiteral("2026-12-10");
const QString GoodDate = QStringLiteral("2026-12-01");

QByteArray dayText(const QString &date, const QString &name, int price)
{
    return documentText(
        Json{{"date", toStd(date)},
             {"items", Json::array({Json{{"itemName", toStd(name)}, {"price", price}, {"time", "09:05 AM"}}})}});
}

QByteArray itemsText(const char *items)
{
    return QByteArray(R"({"date": "2026-12-10", "items": )") + items + "}";
}

QByteArray deepText(int depth)
{
    return QByteArray(R"({"date": "2026-12-10", "items": [{"itemName": "x", "price": 1, "deep": )")
        + QByteArray(depth, '[') + QByteArray(depth, ']') + "}]}";
}

bool runningAsRoot()
{
    return ::geteuid() == 0;
}

QStringList column(const QAbstractItemModel &model, int role)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.data(model.index(row, 0), role).toString();
    return out;
}

// How a case ends for the main screen.
enum class Ends {
    Loads,     // the record is read like any other
    Skipped,   // the record is left out and named; the other dates show
    Abandoned, // the book's load is given up (a record it read is not usable): empty, with a message
};

// Every file under `dir` with its bytes (regular files only: FIFOs and links are not read).
QHash<QString, QByteArray> snapshot(const QString &dir)
{
    QHash<QString, QByteArray> files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        if (info.isFile() && !info.isSymLink() && info.isReadable())
            files.insert(path, readFile(path));
    }
    return files;
}

// Whether the bytes first found at `path` are still there, or in a backup made beside it.
bool keptSomewhere(const QString &path, const QByteArray &bytes)
{
    if (QFileInfo(path).isFile() && readFile(path) == bytes)
        return true;
    const QFileInfo info(path);
    const QStringList backups = QDir(info.path()).entryList({info.fileName() + ".bak-*"}, QDir::Files);
    for (const QString &name : backups)
        if (readFile(info.path() + '/' + name) == bytes)
            return true;
    return false;
}

// The main screen as the application starts it: one load, its message bar, its cards.
struct Screen {
    Screen()
        : messages(&state, &TallovanState::messageRequested)
    {
        run(state._loadSavedData());
    }
    QStringList dates() const { return column(*state.allCards(), DateCardModel::DateKeyRole); }
    QStringList names(const QString &date) { return column(*state.itemsOf(date), DailyItemsModel::NameRole); }
    QStringList notices() const
    {
        QStringList out;
        for (const auto &m : messages)
            out << m[0].toString();
        return out;
    }
    void add(const QString &name, const QString &date) { state.submitEntry(name, "5", date, "10:00 AM"); }

    TallovanState state;
    QSignalSpy messages;
};

// A restart: a new run has read nothing yet.
void restart()
{
    WindowsFileStorage::forgetReadFiles();
}

struct ReportRun {
    int status = -1;
    QStringList out, err;
};

ReportRun report(ReportCommand::Kind kind, const QString &date, const QString &sheet, const QString &output)
{
    ReportRun r;
    ReportCommand command;
    command.kind = kind;
    command.date = date;
    command.sheet = sheet;
    command.output = output;
    const Reports::CommandOutput sinks{
        [&](const QString &l) { r.out << l; }, [&](const QString &l) { r.err << l; }, {}};
    r.status = Reports::runReportCommandNow(command, QDir::tempPath(), sinks);
    return r;
}

class FaultInjection : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock.emplace(QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
        pin.emplace(*clock);
        WindowsFileStorage::initializeNow();
        writeFile(locations.path("entries/" + GoodDate + ".json"), dayText(GoodDate, "Tea", 40));
    }
    QString entry(const QString &name) const { return locations.path("entries/" + name); }

    TempLocations locations;
    ConsoleCapture console;
    std::optional<FixedClock> clock;
    std::optional<ScopedClock> pin;
};

// ---- What a record holds ---------------------------------------------------------------------

struct ContentCase {
    const char *name;
    QByteArray bytes;
    Ends ends;
};

std::vector<ContentCase> contentCases()
{
    const QByteArray whole = dayText(FaultDate, "Milk", 30);
    return {
        {"invalid JSON", R"({"date": "2026-12-10", "items": [)", Ends::Skipped},
        {"truncated file", whole.left(whole.size() / 2), Ends::Skipped},
        {"empty file", "", Ends::Skipped},
        {"byte order mark", "\xEF\xBB\xBF" + whole, Ends::Loads},
        {"invalid UTF-8", itemsText("[{\"itemName\": \"\xC3\x28\xFF\", \"price\": 1}]"), Ends::Skipped},
        {"lone surrogate", itemsText(R"([{"itemName": "\ud800", "price": 1}])"), Ends::Skipped},
        {"raw NUL byte", itemsText(R"([{"itemName": "a)") + QByteArray(1, '\0') + R"(b", "price": 1}])", Ends::Skipped},
        {"escaped NUL in a name", itemsText(R"([{"itemName": "a\u0000b", "price": 1}])"), Ends::Loads},
        {"not an object", "[1, 2, 3]", Ends::Skipped},
        {"price as digits text", itemsText(R"([{"itemName": "Milk", "price": "30"}])"), Ends::Loads},
        {"price as words", itemsText(R"([{"itemName": "Milk", "price": "thirty"}])"), Ends::Abandoned},
        {"price as float", itemsText(R"([{"itemName": "Milk", "price": 1.5}])"), Ends::Abandoned},
        {"price as bool", itemsText(R"([{"itemName": "Milk", "price": true}])"), Ends::Abandoned},
        {"price null", itemsText(R"([{"itemName": "Milk", "price": null}])"), Ends::Abandoned},
        {"price 1e300", itemsText(R"([{"itemName": "Milk", "price": 1e300}])"), Ends::Abandoned},
        {"price int64 min", itemsText(R"([{"itemName": "Milk", "price": -9223372036854775808}])"), Ends::Loads},
        {"price beyond int64", itemsText(R"([{"itemName": "Milk", "price": 9223372036854775808}])"), Ends::Abandoned},
        {"name as number", itemsText(R"([{"itemName": 12, "price": 1}])"), Ends::Loads},
        {"time as object", itemsText(R"([{"itemName": "Milk", "price": 1, "time": {"h": 1}}])"), Ends::Loads},
        {"items null", itemsText("null"), Ends::Abandoned},
        {"items not a list", itemsText(R"({"a": 1})"), Ends::Abandoned},
        {"item not an object", itemsText("[1]"), Ends::Abandoned},
        {"duplicate keys", R"({"date": "2026-12-10", "items": [], "items": [{"itemName": "Milk", "price": 1}]})",
         Ends::Loads},
        {"nested 100,000 deep", deepText(100000), Ends::Skipped},
        {"nested 64 deep", deepText(60), Ends::Loads},
        {"20 MB file", itemsText("[]").replace("}", QByteArray(20 << 20, ' ') + "}"), Ends::Skipped},
    };
}

// Each content fault in a daily record: the screen, a neighbour's save, a save of the date itself
// and a restart.
TEST_F(FaultInjection, DailyRecordContent)
{
    for (const ContentCase &c : contentCases()) {
        SCOPED_TRACE(c.name);
        TempLocations fresh; // one fixture folder per case
        WindowsFileStorage::initializeNow();
        writeFile(locations.path("entries/" + GoodDate + ".json"), dayText(GoodDate, "Tea", 40));
        const QString faultPath = locations.path("entries/" + FaultDate + ".json");
        writeFile(faultPath, c.bytes);
        const auto before = snapshot(locations.dataDir());

        {
            Screen screen;
            switch (c.ends) {
            case Ends::Loads:
                EXPECT_EQ(screen.dates(), (QStringList{FaultDate, GoodDate}));
                EXPECT_TRUE(screen.notices().isEmpty()) << screen.notices().join('\n').toStdString();
                break;
            case Ends::Skipped:
                EXPECT_EQ(screen.dates(), QStringList{GoodDate});
                ASSERT_EQ(screen.messages.size(), 1);
                EXPECT_EQ(screen.notices()[0],
                          "Could not read 1 record: entries/2026-12-10.json — it is kept unchanged");
                break;
            case Ends::Abandoned:
                EXPECT_TRUE(screen.dates().isEmpty());
                ASSERT_EQ(screen.messages.size(), 1);
                EXPECT_TRUE(screen.notices()[0].startsWith("Some saved expenses could not be loaded."));
                break;
            }
            // A neighbour's change writes nothing over what could not be read (a record that was
            // read may be rewritten in the written form: that is a save, not a loss).
            screen.add("Bread", GoodDate);
            if (c.ends != Ends::Loads) {
                EXPECT_EQ(readFile(faultPath), c.bytes);
            }
            // A change to the date itself replaces the file only with a copy of it kept.
            screen.add("Bus", FaultDate);
            EXPECT_EQ(screen.messages.size(), c.ends == Ends::Loads ? 0 : 1); // told once only
        }
        // What was not read (after an abandoned load: nothing counts as read) is kept byte for byte.
        for (auto it = before.begin(); it != before.end(); ++it) {
            if (c.ends == Ends::Abandoned || (c.ends == Ends::Skipped && it.key() == faultPath)) {
                EXPECT_TRUE(keptSomewhere(it.key(), it.value())) << it.key().toStdString();
            }
        }

        restart();
        Screen again;
        EXPECT_EQ(again.dates(), (QStringList{FaultDate, GoodDate}));
        EXPECT_TRUE(again.notices().isEmpty()) << again.notices().join('\n').toStdString();
        EXPECT_EQ(again.names(FaultDate).first(), "Bus");
        EXPECT_EQ(again.names(GoodDate),
                  c.ends == Ends::Abandoned ? QStringList{"Bread"} : (QStringList{"Bread", "Tea"}));
        if (c.ends == Ends::Loads) {
            EXPECT_EQ(again.names(FaultDate).size(), 2);
        }
    }
}

// The report command reads the same records: a receipt whose date cannot be read fails with a
// message instead of leaving the date out; other dates still print.
TEST_F(FaultInjection, ReportCommandOverDailyRecordContent)
{
    for (const ContentCase &c : contentCases()) {
        SCOPED_TRACE(c.name);
        writeFile(entry(FaultDate + ".json"), c.bytes);
        const QString pdf = locations.data.filePath("r.pdf");
        QFile::remove(pdf);
        const ReportRun faulty = report(ReportCommand::Daily, FaultDate, {}, pdf);
        if (c.ends == Ends::Loads) {
            EXPECT_EQ(faulty.status, 0) << faulty.err.join('\n').toStdString();
            EXPECT_EQ(faulty.out, QStringList{pdf});
        } else {
            EXPECT_EQ(faulty.status, 1);
            ASSERT_EQ(faulty.err.size(), 1);
            EXPECT_TRUE(faulty.err[0].startsWith("Error generating PDF: ")) << faulty.err[0].toStdString();
            if (c.ends == Ends::Skipped) {
                EXPECT_TRUE(faulty.err[0].contains("entries/2026-12-10.json")) << faulty.err[0].toStdString();
            }
            EXPECT_FALSE(QFile::exists(pdf));
        }
        EXPECT_EQ(report(ReportCommand::Daily, GoodDate, {}, pdf).status, 0);
        EXPECT_EQ(readFile(entry(FaultDate + ".json")), c.bytes); // a report never writes a record
    }
}

// The sheet store and the sheet receipt: a sheet that cannot be read is named and kept, the others
// load and save.
TEST_F(FaultInjection, SheetContent)
{
    for (const ContentCase &c : contentCases()) {
        if (c.ends != Ends::Skipped)
            continue; // the daily book's field rules are not the sheets'
        SCOPED_TRACE(c.name);
        writeFile(locations.path("sheets/Broken.json"), c.bytes);
        writeFile(locations.path("sheets/Groceries.json"),
                  R"({"sheetName": "Groceries", "items": [{"name": "Rice", "price": 20, "status": "pending"}]})");
        auto store = std::make_shared<SheetStore>();
        SheetStore::LoadResult loaded = run(SheetStore::load(store));
        ASSERT_EQ(loaded.sheets.size(), 1u);
        EXPECT_EQ(loaded.sheets[0].name, "Groceries");
        EXPECT_EQ(loaded.unreadFiles, QStringList{"sheets/Broken.json"});
        EXPECT_TRUE(loaded.notice().contains("sheets/Broken.json")) << loaded.notice().toStdString();
        loaded.sheets[0].items.clear();
        loaded.sheets[0].revision = SheetBook::nextRevision();
        run(SheetStore::save(store, loaded.sheets, {}));
        EXPECT_EQ(readFile(locations.path("sheets/Broken.json")), c.bytes);

        const ReportRun r = report(ReportCommand::Sheet, {}, "Broken", locations.data.filePath("s.pdf"));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.value(0), "Error generating PDF: could not read sheets/Broken.json");
    }
}

// The cash book is one record: when it cannot be read the screen says so once, stays unchanged and
// never writes; the statement command fails with a message.
TEST_F(FaultInjection, CashBookContent)
{
    const QString path = locations.path("cashbook/main.json");
    for (const ContentCase &c : contentCases()) {
        if (c.ends != Ends::Skipped)
            continue;
        SCOPED_TRACE(c.name);
        writeFile(path, c.bytes);
        CreditDebitPageState state;
        QSignalSpy messages(&state, &CreditDebitPageState::messageRequested);
        run(state._loadData());
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0][0].toString().startsWith("The cash book could not be read: "));
        EXPECT_FALSE(state.addTransaction("credit", "100", "")); // refused, with the reason shown
        state._saveData();
        QCoreApplication::processEvents();
        EXPECT_EQ(readFile(path), c.bytes);

        const ReportRun r = report(ReportCommand::CashbookAll, {}, {}, locations.data.filePath("c.pdf"));
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.value(0).startsWith("Error generating PDF: ")) << r.err.value(0).toStdString();
    }
}

// A neighbouring record's legacy value and the notification's reader go through the same bounds.
TEST_F(FaultInjection, LegacyPreferenceNestedDeepIsRefusedNotCrashing)
{
    run(Preferences::setString("dailyItems", QString::fromLatin1(QByteArray(100000, '['))));
    Screen screen; // the load runs the migration first
    EXPECT_EQ(screen.dates(), QStringList{GoodDate});
    EXPECT_FALSE(console.matching("Error during data migration: ").isEmpty());
    EXPECT_TRUE(console.matching("Error during data migration: ")[0].contains("nests JSON deeper than 64 levels"));
}

// ---- What a record's name is ------------------------------------------------------------------

// Odd names: the application starts, shows the dates it can, names what it cannot save under its
// name, and never writes over those files.
TEST_F(FaultInjection, OddRecordNames)
{
    struct Case {
        const char *file;
        bool shown;         // appears as a card
        const char *notice; // the message bar; "" for none
    };
    const Case cases[] = {
        {"CON.json", true, "Cannot save 1 record under its name: entries/CON.json — it is kept unchanged"},
        {" .json", true, "Cannot save 1 record under its name: entries/ .json — it is kept unchanged"},
        {".json", true, "Cannot save 1 record under its name: entries/.json — it is kept unchanged"},
        {"a?.json", true, "Cannot save 1 record under its name: entries/a?.json — it is kept unchanged"},
        {"a.json.json", true, ""},
        {"2025-02-30.json", true, ""},
        {"9999-99-99.json", true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        TempLocations fresh;
        WindowsFileStorage::initializeNow();
        writeFile(entry(GoodDate + ".json"), dayText(GoodDate, "Tea", 40));
        const QByteArray bytes = dayText(QString::fromUtf8(c.file).chopped(5), "Odd", 7);
        writeFile(entry(c.file), bytes);
        {
            Screen screen;
            EXPECT_EQ(screen.dates().size(), c.shown ? 2 : 1) << screen.dates().join(',').toStdString();
            EXPECT_TRUE(screen.dates().contains(GoodDate));
            EXPECT_EQ(screen.notices(), *c.notice ? QStringList{c.notice} : QStringList{});
            screen.add("Bread", GoodDate);
            screen.state.editPageClosed(); // a save of the whole book
        }
        EXPECT_EQ(readFile(entry(c.file)), bytes);
        restart();
        Screen again;
        EXPECT_EQ(again.names(GoodDate), (QStringList{"Bread", "Tea"}));
    }
}

// ---- What sits in a record's place -------------------------------------------------------------

// Things that are not regular files named like records: each is named once, the others show, and
// nothing is written through them.
TEST_F(FaultInjection, NonRegularFilesInPlaceOfRecords)
{
    struct Case {
        const char *name;
        std::function<void(const QString &path)> make;
        bool named; // told to the user (a folder is not a record at all and is passed over)
    };
    const Case cases[] = {
        {"directory named like a record", [](const QString &p) { QDir().mkpath(p); }, false},
        {"FIFO", [](const QString &p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); }, true},
        {"dangling symlink", [](const QString &p) { QFile::link(p + ".missing", p); }, true},
        {"looping symlink", [](const QString &p) { QFile::link(p, p); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempLocations fresh;
        WindowsFileStorage::initializeNow();
        writeFile(entry(GoodDate + ".json"), dayText(GoodDate, "Tea", 40));
        const QString path = entry(FaultDate + ".json");
        c.make(path);
        const QFileInfo made(path);
        Screen screen; // a FIFO would block here if it were opened for reading
        EXPECT_EQ(screen.dates(), QStringList{GoodDate});
        const QStringList told{"Could not read 1 record: entries/2026-12-10.json — it is kept unchanged"};
        EXPECT_EQ(screen.notices(), c.named ? told : QStringList{});
        screen.add("Bread", GoodDate);
        screen.add("Bus", FaultDate); // refused: the thing stays what it was
        const QFileInfo after(path);
        EXPECT_EQ(after.isDir(), made.isDir());
        EXPECT_EQ(after.isSymLink(), made.isSymLink());
        EXPECT_FALSE(after.isFile() && !after.isSymLink() && !made.isFile());
        restart();
        Screen again;
        EXPECT_EQ(again.names(GoodDate), (QStringList{"Bread", "Tea"}));
    }
}

// A record file that is a link to a file outside the data directory is refused like an unreadable
// record and never written through.
TEST_F(FaultInjection, SymlinkToOutsideTheDataDirectory)
{
    const QString outside = locations.data.filePath("outside.json");
    writeFile(outside, dayText(FaultDate, "Elsewhere", 1));
    ASSERT_TRUE(QFile::link(outside, entry(FaultDate + ".json")));
    Screen screen;
    EXPECT_EQ(screen.dates(), QStringList{GoodDate});
    EXPECT_EQ(screen.messages.size(), 1);
    screen.add("Bus", FaultDate);
    EXPECT_EQ(readFile(outside), dayText(FaultDate, "Elsewhere", 1));
}

// Permissions that a normal user meets; root reads and writes through them, so these run only as a
// normal user.
TEST_F(FaultInjection, UnreadableFileAndFolder)
{
    if (runningAsRoot())
        GTEST_SKIP() << "runs as a normal user only: root reads files whatever their mode";
    const QString path = entry(FaultDate + ".json");
    writeFile(path, dayText(FaultDate, "Milk", 30));
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions()));
    {
        Screen screen;
        EXPECT_EQ(screen.dates(), QStringList{GoodDate});
        EXPECT_EQ(screen.notices(),
                  QStringList{"Could not read 1 record: entries/2026-12-10.json — it is kept unchanged"});
        screen.add("Bread", GoodDate);
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(readFile(path), dayText(FaultDate, "Milk", 30));

    // The whole folder: nothing can be listed, and the user is told so instead of seeing an empty book.
    const QString folder = locations.path("entries");
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::Permissions()));
    {
        restart();
        Screen screen;
        EXPECT_TRUE(screen.dates().isEmpty());
        ASSERT_EQ(screen.messages.size(), 1);
        EXPECT_TRUE(screen.notices()[0].startsWith("Some saved expenses could not be loaded."));
    }
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    restart();
    Screen again;
    EXPECT_EQ(again.names(GoodDate), (QStringList{"Bread", "Tea"}));
    EXPECT_EQ(again.names(FaultDate), QStringList{"Milk"});
}

// A read-only data folder: the book shows; a change cannot be saved and is kept in the window; once
// the folder is writable again the next change saves everything.
TEST_F(FaultInjection, ReadOnlyDataFolder)
{
    if (runningAsRoot())
        GTEST_SKIP() << "runs as a normal user only: root writes into read-only folders";
    const QString folder = locations.path("entries");
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    Screen screen;
    EXPECT_EQ(screen.dates(), QStringList{GoodDate});
    screen.add("Bread", GoodDate);
    EXPECT_EQ(readFile(entry(GoodDate + ".json")), dayText(GoodDate, "Tea", 40));
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    screen.add("Bus", FaultDate);
    restart();
    Screen again;
    EXPECT_EQ(again.names(GoodDate), (QStringList{"Bread", "Tea"}));
    EXPECT_EQ(again.names(FaultDate), QStringList{"Bus"});
}

// A full disk. A small tmpfs where one can be mounted (as root); otherwise a file-size limit, which
// cuts writes short the same way.
class FullDisk {
public:
    explicit FullDisk(const QString &where)
        : m_dir(where)
    {
        QDir().mkpath(where);
        if (::mount("tmpfs", QFile::encodeName(where).constData(), "tmpfs", 0, "size=256k") == 0)
            m_mounted = true;
    }
    ~FullDisk()
    {
        release();
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    // Takes the last free byte.
    void fill()
    {
        if (!m_mounted) {
            std::signal(SIGXFSZ, SIG_IGN);
            ::getrlimit(RLIMIT_FSIZE, &m_old);
            rlimit none = m_old;
            none.rlim_cur = 0;
            ::setrlimit(RLIMIT_FSIZE, &none);
            m_limited = true;
            return;
        }
        QFile filler(m_dir + "/filler");
        filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
        while (filler.write(block.left(1)) == 1) {
        }
    }
    void release()
    {
        if (m_limited)
            ::setrlimit(RLIMIT_FSIZE, &m_old);
        m_limited = false;
        QFile::remove(m_dir + "/filler");
    }

private:
    QString m_dir;
    bool m_mounted = false;
    bool m_limited = false;
    rlimit m_old{};
};

TEST_F(FaultInjection, FullDiskKeepsOldRecordsAndLosesNothingOnceFreed)
{
    FullDisk disk(locations.data.filePath("disk"));
    WindowsFileStorage::setBaseDirectory(locations.data.filePath("disk/tallovan"));
    WindowsFileStorage::initializeNow();
    writeFile(entry(GoodDate + ".json"), dayText(GoodDate, "Tea", 40));
    Screen screen;
    EXPECT_EQ(screen.dates(), QStringList{GoodDate});
    disk.fill();
    screen.add("Bread", GoodDate);
    screen.add("Bus", FaultDate);
    disk.release();
    EXPECT_EQ(readFile(entry(GoodDate + ".json")), dayText(GoodDate, "Tea", 40)); // the old record whole
    EXPECT_FALSE(QFile::exists(entry(FaultDate + ".json")) && readFile(entry(FaultDate + ".json")).isEmpty());
    EXPECT_EQ(QDir(locations.path("entries")).entryList(QDir::Files).size(), 1) << "no temporary file left";
    // The items stay in the window and the next change writes them all.
    screen.add("Milk", GoodDate);
    restart();
    Screen again;
    EXPECT_EQ(again.names(GoodDate), (QStringList{"Milk", "Bread", "Tea"}));
    EXPECT_EQ(again.names(FaultDate), QStringList{"Bus"});
}

TEST_F(FaultInjection, FullDiskLeavesPreferencesWhole)
{
    FullDisk disk(locations.data.filePath("conf"));
    Preferences::setConfigDirectory(locations.data.filePath("conf"));
    run(Preferences::setString("theme", "dark"));
    const QByteArray before = readFile(Preferences::filePath());
    ASSERT_FALSE(before.isEmpty());
    disk.fill();
    EXPECT_ANY_THROW(run(Preferences::setString("windowGeometry", QString(2000, 'x'))));
    disk.release();
    EXPECT_EQ(readFile(Preferences::filePath()), before);
}

TEST_F(FaultInjection, FullDiskFailsTheReportWithAMessage)
{
    FullDisk disk(locations.data.filePath("out"));
    disk.fill();
    const QString pdf = locations.data.filePath("out/r.pdf");
    const ReportRun r = report(ReportCommand::Daily, GoodDate, {}, pdf);
    disk.release();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.size(), 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_FALSE(QFile::exists(pdf) && QFileInfo(pdf).size() == 0) << "no empty PDF left behind";
}

// ---- kill -9 during a burst of saves -----------------------------------------------------------

// A small driver saves a few records over and over; it is killed at random moments. Every record
// left is whole: one of the driver's complete documents.
TEST_F(FaultInjection, KillDuringABurstOfSavesLeavesEveryRecordWhole)
{
    const QString dir = locations.data.filePath("burst");
    int kills = 0;
    for (int round = 0; round < 12; ++round) {
        QProcess driver;
        driver.start(QCoreApplication::applicationDirPath() + "/fault_save_burst", {dir}); // built beside the tests
        ASSERT_TRUE(driver.waitForStarted());
        // Wait for some saves to have happened, then a little more at random.
        QByteArray seen;
        while (seen.count("Data saved to:") < 5 && driver.waitForReadyRead(5000))
            seen += driver.readAllStandardOutput();
        QThread::usleep(unsigned(1000 * (round % 7)));
        ::kill(pid_t(driver.processId()), SIGKILL);
        driver.waitForFinished();
        ++kills;
    }
    EXPECT_EQ(kills, 12);
    WindowsFileStorage::setBaseDirectory(dir);
    const DocumentMap all = WindowsFileStorage::loadAllNow(Records::EntryType);
    EXPECT_TRUE(WindowsFileStorage::unreadFiles(Records::EntryType).isEmpty())
        << WindowsFileStorage::unreadFiles(Records::EntryType).join(',').toStdString();
    EXPECT_EQ(all.size(), 4u);
    for (const auto &[id, doc] : all) {
        SCOPED_TRACE(toStd(id));
        const Json &items = doc.at("items");
        ASSERT_TRUE(items.is_array());
        ASSERT_FALSE(items.empty());
        // Each document the driver writes is "n items, each priced n": a torn one would not be.
        EXPECT_EQ(items.size(), items[0].at("price").get<size_t>());
    }
}

TEST_F(FaultInjection, KillDuringSavesLeavesNoTemporaryFileAfterTheNextStart)
{
    const QString dir = locations.path("entries");
    writeFile(dir + "/2026-12-01.json.AbC123", R"({"date": "2026-12-01", "items": [)");
    WindowsFileStorage::initializeNow();
    Screen screen;
    EXPECT_FALSE(QFile::exists(dir + "/2026-12-01.json.AbC123"));
}

} // namespace
