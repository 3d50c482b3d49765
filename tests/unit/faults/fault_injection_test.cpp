// Feeds the data folder bad input and checks, case by case, that the application starts, shows every
// record it can read, tells the user once what it could not read, writes nothing over what it could
// not read, and that a later save loses nothing. Each case builds its own fixture folder in a
// temporary directory. docs/dev/reliability.md keeps the table of what the user sees per case.
#include "test_support.h"

#include "core/file_writing.h"
#include "reports/report_command.h"
#include "services/backup_command.h"
#include "services/backup_service.h"
#include "services/csv_exchange.h"
#include "services/folder_swap.h"
#include "services/instance_lock.h"
#include "services/sheet_store.h"
#include "ui/cashbook/credit_debit_page_state.h"
#include "ui/main/daily_items_model.h"
#include "ui/main/date_card_model.h"
#include "ui/main/tallovan_state.h"

#include <QDirIterator>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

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
    KeptAside, // the record was read but is not usable: the date is kept aside, named and refused
               // changes; the other dates show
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
        {"price as words", itemsText(R"([{"itemName": "Milk", "price": "thirty"}])"), Ends::KeptAside},
        {"price as float", itemsText(R"([{"itemName": "Milk", "price": 1.5}])"), Ends::KeptAside},
        {"price as bool", itemsText(R"([{"itemName": "Milk", "price": true}])"), Ends::KeptAside},
        {"price null", itemsText(R"([{"itemName": "Milk", "price": null}])"), Ends::KeptAside},
        {"price 1e300", itemsText(R"([{"itemName": "Milk", "price": 1e300}])"), Ends::KeptAside},
        {"price int64 min", itemsText(R"([{"itemName": "Milk", "price": -9223372036854775808}])"), Ends::Loads},
        {"price beyond int64", itemsText(R"([{"itemName": "Milk", "price": 9223372036854775808}])"), Ends::KeptAside},
        {"name as number", itemsText(R"([{"itemName": 12, "price": 1}])"), Ends::Loads},
        {"time as object", itemsText(R"([{"itemName": "Milk", "price": 1, "time": {"h": 1}}])"), Ends::Loads},
        {"items null", itemsText("null"), Ends::KeptAside},
        {"items not a list", itemsText(R"({"a": 1})"), Ends::KeptAside},
        {"item not an object", itemsText("[1]"), Ends::KeptAside},
        {"duplicate keys", R"({"date": "2026-12-10", "items": [], "items": [{"itemName": "Milk", "price": 1}]})",
         Ends::Loads},
        {"nested 100,000 deep", deepText(100000), Ends::Skipped},
        // The record, its "items" and the item add three levels: 64 in all loads, 65 does not.
        {"nested 64 deep", deepText(61), Ends::Loads},
        {"nested 65 deep", deepText(62), Ends::Skipped},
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
        // A price beyond the amount limit loads, counts 0 and is named at each load.
        const QStringList toldAtLoad = QByteArray(c.name) == "price int64 min"
            ? QStringList{"1 daily price is too large to count, kept as stored and counted as 0: "
                          "-9223372036854775808 on 10 Dec 2026"}
            : QStringList{};

        {
            Screen screen;
            switch (c.ends) {
            case Ends::Loads:
                EXPECT_EQ(screen.dates(), (QStringList{FaultDate, GoodDate}));
                EXPECT_EQ(screen.notices(), toldAtLoad) << screen.notices().join('\n').toStdString();
                break;
            case Ends::Skipped:
                EXPECT_EQ(screen.dates(), QStringList{GoodDate});
                ASSERT_EQ(screen.messages.size(), 1);
                EXPECT_EQ(screen.notices()[0],
                          "Could not read 1 record: entries/2026-12-10.json — it is kept unchanged");
                break;
            case Ends::KeptAside:
                EXPECT_EQ(screen.dates(), QStringList{GoodDate});
                ASSERT_EQ(screen.messages.size(), 1);
                EXPECT_EQ(screen.notices()[0], "Could not read 1 saved date: 10 Dec 2026 — it is kept unchanged");
                break;
            }
            // A neighbour's change writes nothing over what could not be read (a record that was
            // read may be rewritten in the written form: that is a save, not a loss).
            screen.add("Bread", GoodDate);
            if (c.ends != Ends::Loads) {
                EXPECT_EQ(readFile(faultPath), c.bytes);
            }
            // A change to the date itself replaces the file only with a copy of it kept; a date
            // kept aside refuses it, and the typed entry is not taken.
            const QVariantMap taken = screen.state.submitEntry("Bus", "5", FaultDate, "10:00 AM");
            EXPECT_EQ(taken.value("accepted").toBool(), c.ends != Ends::KeptAside);
            if (c.ends == Ends::KeptAside) {
                EXPECT_TRUE(taken.value("refusal").toString().startsWith("10 Dec 2026 cannot be changed: "))
                    << taken.value("refusal").toString().toStdString();
                EXPECT_EQ(readFile(faultPath), c.bytes);
            }
            EXPECT_EQ(screen.messages.size(), c.ends == Ends::Loads ? toldAtLoad.size() : 1); // told once only
        }
        // What was not read is kept byte for byte.
        for (auto it = before.begin(); it != before.end(); ++it) {
            if ((c.ends == Ends::Skipped || c.ends == Ends::KeptAside) && it.key() == faultPath) {
                EXPECT_TRUE(keptSomewhere(it.key(), it.value())) << it.key().toStdString();
            }
        }

        restart();
        Screen again;
        EXPECT_EQ(again.names(GoodDate), (QStringList{"Bread", "Tea"}));
        if (c.ends == Ends::KeptAside) {
            // Still unreadable, still kept aside and named; never replaced.
            EXPECT_EQ(again.dates(), QStringList{GoodDate});
            EXPECT_EQ(again.notices(), QStringList{"Could not read 1 saved date: 10 Dec 2026 — it is kept unchanged"});
            EXPECT_EQ(readFile(faultPath), c.bytes);
            continue;
        }
        EXPECT_EQ(again.dates(), (QStringList{FaultDate, GoodDate}));
        EXPECT_EQ(again.notices(), toldAtLoad) << again.notices().join('\n').toStdString();
        EXPECT_EQ(again.names(FaultDate).first(), "Bus");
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
        EXPECT_EQ(loaded.places(RecordStore::KeptRecord::Why::UnreadFile), QStringList{"sheets/Broken.json"});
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
    // Cuts every write beyond `bytes` short, as a full disk would (where no tmpfs can be mounted).
    void limitFileSize(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        m_limited = true;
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

// An import that meets a full disk puts nothing in place: the book is byte for byte what it was,
// nothing of the import is left beside it, and the summary says so. Each file holds many small
// records then one of about 300 KB: the small ones fill the 256 KB disk file by file (tmpfs), the
// large one goes beyond the file-size limit (64 KB) elsewhere.
TEST_F(FaultInjection, FullDiskDuringAnImportLeavesTheBookAsItWas)
{
    struct Case {
        CsvExchange::Kind kind;
        QByteArray header;
        std::function<QByteArray(int, const QByteArray &)> row; // the n-th row with a name
    };
    const std::vector<Case> cases{
        {CsvExchange::Kind::Daily, "date,time,item,price\n",
         [](int n, const QByteArray &name) {
             return QDate(2026, 1, 1).addDays(n).toString(Qt::ISODate).toLatin1() + ",09:05 AM," + name + ",5\n";
         }},
        {CsvExchange::Kind::Sheets, "sheet,date,item,price,status\n",
         [](int n, const QByteArray &name) {
             return "Sheet " + QByteArray::number(n) + ",2026-01-01," + name + ",5,normal\n";
         }},
        {CsvExchange::Kind::Cashbook, "date,type,amount,remark\n",
         [](int n, const QByteArray &name) {
             return QDate(2026, 1, 1).addDays(n).toString(Qt::ISODate).toLatin1() + ",credit,5," + name + "\n";
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(CsvExchange::nameOf(c.kind).toStdString());
        TempLocations at;
        FullDisk disk(at.data.filePath("disk"));
        WindowsFileStorage::setBaseDirectory(at.data.filePath("disk/tallovan"));
        WindowsFileStorage::initializeNow();
        writeFile(at.path("entries/" + GoodDate + ".json"), dayText(GoodDate, "Tea", 40));
        writeFile(at.path("sheets/Held.json"), R"({"sheetName": "Held", "items": []})");
        writeFile(at.path("cashbook/main.json"), R"({"entries": [{"amount": 5.0, "type": "debit"}]})");
        const auto before = snapshot(at.dataDir());
        QByteArray csv = c.header;
        for (int n = 0; n < 120; ++n)
            csv += c.row(n, "Small " + QByteArray::number(n));
        for (int i = 0; i < 5000; ++i)
            csv += c.row(200, "Large " + QByteArray::number(i));
        CsvExchange::setBeforeImportWrite(&CsvExchange::backUpBeforeImport);
        if (!disk.mounted())
            disk.limitFileSize(64 * 1024);
        restart();
        const CsvExchange::Summary done = run(CsvExchange::importCsv(c.kind, csv, {}));
        disk.release();
        CsvExchange::setBeforeImportWrite({});
        EXPECT_FALSE(done.succeeded());
        EXPECT_TRUE(done.undone);
        EXPECT_TRUE(done.text().startsWith("Nothing was imported: ")) << done.text().toStdString();
        EXPECT_TRUE(done.text().contains("the disk is full")) << done.text().toStdString();
        EXPECT_TRUE(done.text().endsWith("(your records are as they were before the import)"))
            << done.text().toStdString();
        EXPECT_EQ(snapshot(at.dataDir()), before) << "nothing of the import left, the records untouched";
    }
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

// A change that cannot be saved stays in the window; closing asks about it, and "Save a copy…"
// writes it as a daily CSV that Import takes back.
TEST_F(FaultInjection, FailingSaveIsCountedForTheClosePromptAndCanBeCopied)
{
    Screen screen;
    QSignalSpy unsaved(&screen.state, &TallovanState::unsavedChanged);
    WindowsFileStorage::setReadOnly(QStringLiteral("the file is read-only"));
    screen.add("Bus", FaultDate);
    EXPECT_EQ(screen.state.unsavedCount(), 1);
    EXPECT_EQ(screen.state.unsavedText(), "1 change could not be saved");
    const QString copy = locations.data.filePath("unsaved.csv");
    EXPECT_EQ(screen.state.saveUnsavedCopy(QUrl::fromLocalFile(copy)), "");
    EXPECT_EQ(readFile(copy), "date,time,item,price\r\n2026-12-10,10:00 AM,Bus,5\r\n");
    EXPECT_FALSE(screen.state.saveUnsavedCopy(QUrl::fromLocalFile(locations.data.filePath("no/such/x.csv"))).isEmpty());

    // Writable again: the next change saves everything and nothing is left to ask about.
    WindowsFileStorage::setReadOnly({});
    screen.add("Milk", GoodDate);
    EXPECT_EQ(screen.state.unsavedCount(), 0);
    EXPECT_EQ(unsaved.size(), 2);
    restart();
    Screen again;
    EXPECT_EQ(again.names(FaultDate), QStringList{"Bus"});
}

// ---- kill -9 during a burst of saves -----------------------------------------------------------

// A small driver saves a few records over and over; it is killed at random moments. Every record
// left is whole: one of the driver's complete documents.
TEST_F(FaultInjection, KillDuringABurstOfSavesLeavesEveryRecordWhole)
{
    const QString dir = locations.data.filePath("burst");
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
        ASSERT_EQ(driver.exitStatus(), QProcess::CrashExit) << "the driver must die by the kill, mid-burst";
    }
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
    const QString leftover = locations.path("entries/2026-12-01.json.tallovan-save-AbC123");
    writeFile(leftover, R"({"date": "2026-12-01", "items": [)");
    {
        QFile file(leftover); // left by an earlier run
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
    }
    // A window that opens read-only (another one holds the folder) leaves it: it may be that
    // window's save in progress.
    WindowsFileStorage::setReadOnly(QStringLiteral("another window holds the folder"));
    WindowsFileStorage::initializeNow();
    EXPECT_TRUE(QFile::exists(leftover));
    WindowsFileStorage::setReadOnly({});
    // The start that takes the lock removes it.
    InstanceLock lock;
    ASSERT_EQ(lock.acquire(locations.dataDir()), InstanceLock::Outcome::Owner);
    WindowsFileStorage::initializeNow();
    Screen screen;
    EXPECT_FALSE(QFile::exists(leftover));
    EXPECT_EQ(screen.dates(), QStringList{GoodDate});
}

// ---- The data folder and its backups ---------------------------------------------------------

// The data folder of a case, driven as a user drives it: the backup and restore commands, a start
// (the instance lock), the main screen.
struct Bench {
    explicit Bench(TempLocations &where)
        : loc(where)
    { }
    QString data() const { return loc.dataDir(); }
    QString path(const QString &relative) const { return loc.path(relative); }
    QString backups() const { return BackupService::defaultFolder(data()); }
    QString aside(const QString &name) const { return loc.data.filePath(name); }
    // What a kill of an import leaves: the backup made before it, its marker in `phase`, a date
    // staged beside the records.
    void importLeftByAKill(const char *phase)
    {
        const BackupResult kept = run(BackupService::backupNow("before import"));
        ASSERT_TRUE(kept.ok());
        writeFile(path(FolderSwap::importMarkerName()),
                  documentText(Json{{"kind", "daily"}, {"backup", toStd(kept.backup.path)}, {"phase", phase}}));
        writeFile(path("entries/2026-12-11.json") + FileWriting::stagedMarker(), dayText("2026-12-11", "Imported", 5));
    }
    void expectNoImportLeft()
    {
        EXPECT_FALSE(QFileInfo::exists(path(FolderSwap::importMarkerName())));
        EXPECT_EQ(QDir(path("entries")).entryList({"*" + FileWriting::stagedMarker()}, QDir::Files), QStringList());
        // Told once: the next start says nothing more.
        QStringList again;
        startAndShow(&again);
        EXPECT_TRUE(again.isEmpty()) << again.join('\n').toStdString();
    }
    // What kills of backups leave: partial files, two untouched for hours, one fresh; and a
    // user's own file.
    void partFilesLeft()
    {
        QDir().mkpath(backups());
        for (const char *name : {"tallovan-20261214-100000.zip.part.AbC123", "tallovan-20261213-100000.zip.part",
                                 "tallovan-20261215-095959.zip.part.XyZ789", "notes.txt"})
            writeFile(backups() + "/" + name, "partial");
        for (const char *stale : {"tallovan-20261214-100000.zip.part.AbC123", "tallovan-20261213-100000.zip.part"}) {
            QFile file(backups() + "/" + stale);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            file.setFileTime(QDateTime::currentDateTime().addSecs(-3 * 3600), QFileDevice::FileModificationTime);
        }
    }
    void record(const QString &date, const QString &name)
    {
        writeFile(path("entries/" + date + ".json"), dayText(date, name, 5));
    }
    int command(BackupCommand::Kind kind, const QString &file = {})
    {
        out.clear();
        err.clear();
        const Backups::CommandOutput sinks{[this](const QString &l) { out << l; },
                                           [this](const QString &l) { err << l; }};
        return status = Backups::runBackupCommandNow({kind, file}, loc.config.path(), sinks);
    }
    int backup() { return command(BackupCommand::Backup); }
    int restore(const QString &zip) { return command(BackupCommand::Restore, zip); }
    // A zip made of the folder as it is now, kept outside every folder the cases look at.
    QString zipNow(const QString &name)
    {
        const QString folder = aside("zips");
        const BackupInfo made = BackupService::createNow(data(), folder, QDateTime(QDate(2026, 12, 1), QTime(8, 0)));
        const QString path = folder + "/" + name;
        QFile::rename(made.path, path);
        return path;
    }
    QStringList zips(const QString &folder) const { return QDir(folder).entryList({"*.zip"}, QDir::Files, QDir::Name); }
    // What a start on the folder shows: the dates of the main screen, and its message bars.
    QStringList startAndShow(QStringList *notices = nullptr)
    {
        restart();
        InstanceLock lock;
        EXPECT_EQ(lock.acquire(data()), InstanceLock::Outcome::Owner) << lock.readOnlyReason().toStdString();
        Screen screen;
        if (notices)
            *notices = screen.notices();
        return screen.dates();
    }
    // The folder's leftovers of a swap beside the data folder, wherever it really is, once the
    // replaced folders being removed in the background are gone.
    QStringList swapLeftovers() const
    {
        FolderSwap::waitForRemovals();
        const QFileInfo real(FolderSwap::realPath(data()));
        return QDir(real.absolutePath()).entryList({"." + real.fileName() + ".*"}, QDir::AllEntries | QDir::Hidden);
    }

    TempLocations &loc;
    int status = -1;
    QStringList out, err;
};

QStringList zipEntries(const QString &path)
{
    QStringList names;
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!archive)
        return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
        names << QString::fromUtf8(zip_get_name(archive, zip_uint64_t(i), 0));
    zip_discard(archive);
    return names;
}

// A zip of our choosing: each entry's name and bytes, compressed (as a hostile or foreign file).
QString writeZipOf(const QString &path, const std::vector<std::pair<QByteArray, QByteArray>> &entries)
{
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    EXPECT_NE(archive, nullptr);
    for (const auto &[name, bytes] : entries) {
        zip_source_t *source = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        const zip_int64_t index = zip_file_add(archive, name.constData(), source, 0);
        EXPECT_GE(index, 0);
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 9);
    }
    EXPECT_EQ(zip_close(archive), 0); // the entries' bytes must live until here
    return path;
}

// One fault of the data folder: how it is set up, what the user does, and what must hold of the
// data folder and the backups afterwards.
struct FolderCase {
    const char *name;
    std::function<void(Bench &)> setUp;
    std::function<void(Bench &)> act;
    std::function<void(Bench &)> expect;
};

std::vector<FolderCase> folderCases()
{
    return {
        {"backup folder inside the data folder",
         [](Bench &b) {
             // Backups an earlier version wrote there, where a restore would replace them.
             const QString zip = b.zipNow("tallovan-20261201-080000.zip");
             QDir().mkpath(b.path("backups"));
             QFile::copy(zip, b.path("backups/tallovan-20261201-080000.zip"));
             run(Preferences::setString(BackupService::folderKey(), b.path("backups")));
             b.record("2026-12-12", "Later");
         },
         [](Bench &b) {
             EXPECT_EQ(b.backup(), 1);
             EXPECT_TRUE(b.err.value(0).contains("is inside the data folder")) << b.err.join('\n').toStdString();
             b.restore(b.path("backups/tallovan-20261201-080000.zip"));
         },
         [](Bench &b) {
             EXPECT_EQ(b.status, 1);
             EXPECT_TRUE(b.err.value(0).startsWith("Nothing was restored")) << b.err.join('\n').toStdString();
             EXPECT_EQ(b.zips(b.path("backups")), QStringList{"tallovan-20261201-080000.zip"});
             EXPECT_EQ(b.startAndShow(), (QStringList{"2026-12-12", GoodDate}));
         }},
        {"data folder that is a link",
         [](Bench &b) {
             // The records really live elsewhere (a synced or external disk).
             ASSERT_TRUE(QDir().rename(b.data(), b.aside("realdata")));
             ASSERT_TRUE(QFile::link(b.aside("realdata"), b.data()));
             b.zipNow("before.zip");
             b.record("2026-12-12", "Later");
         },
         [](Bench &b) { b.restore(b.aside("zips/before.zip")); },
         [](Bench &b) {
             EXPECT_EQ(b.status, 0) << b.err.join('\n').toStdString();
             EXPECT_EQ(QFileInfo(b.data()).symLinkTarget(), b.aside("realdata"));
             EXPECT_TRUE(QFileInfo(b.aside("realdata")).isDir());
             EXPECT_FALSE(QFileInfo(b.aside("realdata")).isSymLink());
             EXPECT_TRUE(
                 QDir(b.loc.data.path()).entryList({".realdata.replaced-*"}, QDir::AllEntries | QDir::Hidden).isEmpty())
                 << "the replaced book is removed when the command ends";
             EXPECT_EQ(b.startAndShow(), QStringList{GoodDate});
             EXPECT_TRUE(b.swapLeftovers().isEmpty()) << b.swapLeftovers().join(',').toStdString();
             EXPECT_TRUE(QDir(b.loc.data.path()).entryList({".tallovan.*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
             // The record written after the backup is in the backup made before the restore.
             const QStringList made = b.zips(b.backups());
             ASSERT_EQ(made.size(), 1);
             EXPECT_TRUE(zipEntries(b.backups() + "/" + made[0]).contains("entries/2026-12-12.json"));
         }},
        {"zip bomb: one entry beyond the record cap",
         [](Bench &b) {
             static const QByteArray zeros(20 << 20, '\0');
             writeZipOf(b.aside("bomb.zip"), {{"entries/", {}}, {"entries/2026-12-20.json", zeros}});
         },
         [](Bench &b) { b.restore(b.aside("bomb.zip")); },
         [](Bench &b) {
             EXPECT_EQ(b.status, 1);
             EXPECT_TRUE(b.err.value(0).contains("is larger than 16 MB")) << b.err.join('\n').toStdString();
             EXPECT_TRUE(b.zips(b.backups()).isEmpty()) << "refused before the current records were backed up";
             EXPECT_EQ(b.startAndShow(), QStringList{GoodDate});
         }},
        {"zip bomb: many entries far beyond the zip's size",
         [](Bench &b) {
             static const QByteArray zeros(8 << 20, ' ');
             std::vector<std::pair<QByteArray, QByteArray>> entries{{"entries/", {}}};
             for (int i = 0; i < 12; ++i)
                 entries.emplace_back("entries/2026-11-" + QByteArray::number(10 + i) + ".json", zeros);
             writeZipOf(b.aside("bomb.zip"), entries);
         },
         [](Bench &b) { b.restore(b.aside("bomb.zip")); },
         [](Bench &b) {
             EXPECT_EQ(b.status, 1);
             EXPECT_TRUE(b.err.value(0).contains("would unpack to more than")) << b.err.join('\n').toStdString();
             EXPECT_EQ(b.startAndShow(), QStringList{GoodDate});
             EXPECT_TRUE(b.swapLeftovers().isEmpty());
         }},
        {"zip with no entries",
         [](Bench &b) { writeFile(b.aside("empty.zip"), QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0')); },
         [](Bench &b) { b.restore(b.aside("empty.zip")); },
         [](Bench &b) {
             EXPECT_EQ(b.status, 1);
             EXPECT_TRUE(b.err.value(0).contains("holds no Tallovan records")) << b.err.join('\n').toStdString();
             EXPECT_EQ(b.startAndShow(), QStringList{GoodDate});
         }},
        {"zip of something else",
         [](Bench &b) {
             writeZipOf(b.aside("photos.zip"), {{"photos/cat.jpg", "not a record"}});
         },
         [](Bench &b) { b.restore(b.aside("photos.zip")); },
         [](Bench &b) {
             EXPECT_EQ(b.status, 1);
             EXPECT_TRUE(b.err.value(0).contains("holds no Tallovan records")) << b.err.join('\n').toStdString();
             EXPECT_EQ(b.startAndShow(), QStringList{GoodDate});
         }},
        {"entries folder that is a link",
         [](Bench &b) {
             ASSERT_TRUE(QDir().rename(b.path("entries"), b.aside("elsewhere")));
             ASSERT_TRUE(QFile::link(b.aside("elsewhere"), b.path("entries")));
         },
         [](Bench &) {
             restart();
             Screen screen;
             EXPECT_EQ(screen.notices(), QStringList{"Could not read 1 record: entries/ — it is kept unchanged"});
             screen.add("Bus", FaultDate);
         },
         [](Bench &b) {
             // Nothing written through the link: the folder it leads to holds what it held.
             EXPECT_EQ(QDir(b.aside("elsewhere")).entryList(QDir::Files | QDir::Hidden),
                       QStringList{GoodDate + ".json"});
             EXPECT_TRUE(QFileInfo(b.path("entries")).isSymLink());
         }},
        {"record linked to the cash book",
         [](Bench &b) {
             writeFile(b.path("cashbook/main.json"), R"({"entries": [{"amount": 500, "type": "credit"}]})");
             ASSERT_TRUE(QFile::link("../cashbook/main.json", b.path("entries/" + FaultDate + ".json")));
         },
         [](Bench &) {
             restart();
             const CsvExchange::Summary done = run(CsvExchange::importCsv(
                 CsvExchange::Kind::Daily, "date,time,item,price\r\n2026-12-10,09:05 AM,Tea,40\r\n", {}));
             EXPECT_FALSE(done.error.isEmpty()) << "a held record that cannot be read stops the import";
         },
         [](Bench &b) {
             EXPECT_EQ(readFile(b.path("cashbook/main.json")), R"({"entries": [{"amount": 500, "type": "credit"}]})");
             EXPECT_TRUE(QFileInfo(b.path("entries/" + FaultDate + ".json")).isSymLink());
         }},
        {"import cut short by a kill while it wrote", [](Bench &b) { b.importLeftByAKill("writing"); },
         [](Bench &b) {
             QStringList notices;
             b.out = b.startAndShow(&notices);
             b.out << notices;
         },
         [](Bench &b) {
             ASSERT_EQ(b.out.size(), 2) << b.out.join('\n').toStdString();
             EXPECT_EQ(b.out[0], GoodDate) << "the staged row is not part of the book";
             EXPECT_TRUE(b.out[1].startsWith("An import of daily records was cut short")) << b.out[1].toStdString();
             EXPECT_TRUE(b.out[1].contains("nothing of it was kept")) << b.out[1].toStdString();
             b.expectNoImportLeft();
         }},
        {"import cut short by a kill while it put its records in place",
         [](Bench &b) { b.importLeftByAKill("putting in place"); },
         [](Bench &b) {
             QStringList notices;
             b.out = b.startAndShow(&notices);
             b.out << notices;
         },
         [](Bench &b) {
             ASSERT_EQ(b.out.size(), 3) << b.out.join('\n').toStdString();
             EXPECT_EQ(b.out.mid(0, 2), QStringList({"2026-12-11", GoodDate}));
             EXPECT_TRUE(b.out[2].contains("it has been finished now")) << b.out[2].toStdString();
             b.expectNoImportLeft();
         }},
        {"backups cut short by a kill, another backup being written", [](Bench &b) { b.partFilesLeft(); },
         [](Bench &b) {
             // Another run writing into the folder holds it shared, as a backup does.
             const int fd = ::open(QFile::encodeName(b.backups()).constData(), O_RDONLY | O_DIRECTORY);
             ASSERT_EQ(::flock(fd, LOCK_SH), 0);
             EXPECT_EQ(b.backup(), 0);
             ::close(fd);
         },
         [](Bench &b) {
             const QStringList left = QDir(b.backups()).entryList(QDir::Files, QDir::Name);
             ASSERT_EQ(left.size(), 3) << left.join(',').toStdString();
             EXPECT_EQ(left[0], "notes.txt");
             EXPECT_EQ(left[1], "tallovan-20261215-095959.zip.part.XyZ789") << "the fresh one may be that run's";
             EXPECT_TRUE(left[2].endsWith(".zip"));
         }},
        {"backups cut short by a kill, none being written", [](Bench &b) { b.partFilesLeft(); },
         [](Bench &b) { EXPECT_EQ(b.backup(), 0); },
         [](Bench &b) {
             const QStringList left = QDir(b.backups()).entryList(QDir::Files, QDir::Name);
             ASSERT_EQ(left.size(), 2) << left.join(',').toStdString();
             EXPECT_EQ(left[0], "notes.txt");
             EXPECT_TRUE(left[1].endsWith(".zip"));
         }},
        {"backup cut short by a kill, then a start",
         [](Bench &b) {
             run(BackupService::backupNow("daily"));
             b.partFilesLeft();
         },
         [](Bench &) {
             BackupService::setDailyBackups(true);
             EXPECT_FALSE(run(BackupService::dailyBackupIfDue()).has_value()) << "today's backup is there";
             BackupService::setDailyBackups(false);
         },
         [](Bench &b) {
             const QStringList left = QDir(b.backups()).entryList(QDir::Files, QDir::Name);
             ASSERT_EQ(left.size(), 2) << left.join(',').toStdString();
             EXPECT_EQ(left[0], "notes.txt");
         }},
        {"cash book with a field this version does not keep",
         [](Bench &b) { writeFile(b.path("cashbook/main.json"), R"({"owner": "Asha", "entries": []})"); },
         [](Bench &) {
             restart();
             CreditDebitPageState state;
             run(state._loadData());
             EXPECT_TRUE(state.addTransaction("credit", "100", "Salary"));
             QCoreApplication::processEvents();
         },
         [](Bench &b) {
             const QStringList kept = QDir(b.path("cashbook")).entryList({"main.json.bak-*"}, QDir::Files);
             ASSERT_EQ(kept.size(), 1);
             EXPECT_EQ(readFile(b.path("cashbook/" + kept[0])), R"({"owner": "Asha", "entries": []})");
         }},
        {"users' own copies named like temporary files",
         [](Bench &b) {
             for (const char *name :
                  {"entries/2026-12-01.json.backup", "entries/2026-12-01.json.before", "cashbook/main.json.orig01"}) {
                 writeFile(b.path(name), "a copy the user made");
                 QFile file(b.path(name));
                 ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                 file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
             }
         },
         [](Bench &b) {
             b.startAndShow();
             WindowsFileStorage::initializeNow(); // the start's clean-up of leftovers
             EXPECT_EQ(b.backup(), 0);
         },
         [](Bench &b) {
             const QStringList zipped = zipEntries(b.out.value(0));
             for (const char *name :
                  {"entries/2026-12-01.json.backup", "entries/2026-12-01.json.before", "cashbook/main.json.orig01"}) {
                 EXPECT_EQ(readFile(b.path(name)), "a copy the user made") << name;
                 EXPECT_TRUE(zipped.contains(name)) << name;
             }
         }},
        {"empty lock file", [](Bench &b) { writeFile(b.path(InstanceLock::lockFileName()), ""); }, [](Bench &) {},
         [](Bench &b) { EXPECT_EQ(b.startAndShow(), QStringList{GoodDate}); }},
        {"garbage lock file",
         [](Bench &b) { writeFile(b.path(InstanceLock::lockFileName()), "\x01\x02 not a lock\n\n\n"); }, [](Bench &) {},
         [](Bench &b) { EXPECT_EQ(b.startAndShow(), QStringList{GoodDate}); }},
        {"folder as lock file", [](Bench &b) { QDir().mkpath(b.path(InstanceLock::lockFileName())); }, [](Bench &) {},
         [](Bench &b) {
             EXPECT_EQ(b.startAndShow(), QStringList{GoodDate});
             EXPECT_FALSE(QFileInfo(b.path(InstanceLock::lockFileName())).isDir());
         }},
    };
}

TEST_F(FaultInjection, DataFolderAndBackups)
{
    for (const FolderCase &c : folderCases()) {
        SCOPED_TRACE(c.name);
        TempLocations fresh;
        WindowsFileStorage::initializeNow();
        Bench bench(fresh);
        bench.record(GoodDate, "Tea");
        c.setUp(bench);
        c.act(bench);
        c.expect(bench);
    }
}

// A lock file that names no owner is taken over with one console line, not left read-only for good.
TEST_F(FaultInjection, LockFileNamingNoOwnerIsTakenOver)
{
    writeFile(locations.path(InstanceLock::lockFileName()), "");
    InstanceLock lock;
    ASSERT_EQ(lock.acquire(locations.dataDir()), InstanceLock::Outcome::Owner);
    EXPECT_EQ(console.matching("Took over the lock of ").size(), 1);
    // A live holder's lock is never taken, even while its file is being written.
    InstanceLock second;
    EXPECT_EQ(second.acquire(locations.dataDir()), InstanceLock::Outcome::AnotherWindow);
}

// A restore killed at each step of its swap, on a plain data folder and on one that is a link: the
// next start finds the data folder whole, either as it was or as restored, never empty, says which
// once, and leaves nothing of the swap behind.
TEST_F(FaultInjection, RestoreCutShortAtEachStepRecoversAtTheNextStart)
{
    using Step = FolderSwap::Step;
    const struct {
        Step step;
        bool restored;
    } steps[] = {{Step::Synced, false},
                 {Step::Ready, false},
                 {Step::MovedAside, true},
                 {Step::PutInPlace, true},
                 {Step::LockMoved, true}};
    for (const bool linked : {false, true}) {
        for (const auto &s : steps) {
            SCOPED_TRACE((linked ? "linked, step " : "step ") + std::to_string(int(s.step)));
            TempLocations fresh;
            WindowsFileStorage::initializeNow();
            Bench b(fresh);
            if (linked) {
                ASSERT_TRUE(QDir().rename(b.data(), b.aside("realdata")));
                ASSERT_TRUE(QFile::link(b.aside("realdata"), b.data()));
            }
            b.record("2026-12-05", "Restored");
            const QString zip = b.zipNow("chosen.zip");
            QFile::remove(b.path("entries/2026-12-05.json"));
            b.record(GoodDate, "Tea");

            QProcess driver;
            driver.start(QCoreApplication::applicationDirPath() + "/fault_restore_step",
                         {zip, b.data(), QString::number(int(s.step))});
            ASSERT_TRUE(driver.waitForFinished(60000));
            ASSERT_EQ(driver.exitStatus(), QProcess::CrashExit) << driver.readAllStandardError().toStdString();
            EXPECT_FALSE(b.swapLeftovers().isEmpty()) << "the kill left the swap half done";

            ConsoleCapture seen;
            QStringList notices;
            EXPECT_EQ(b.startAndShow(&notices), s.restored ? QStringList{"2026-12-05"} : QStringList{GoodDate});
            ASSERT_EQ(notices.size(), 1) << notices.join('\n').toStdString();
            EXPECT_TRUE(notices[0].startsWith("A restore was cut short")) << notices[0].toStdString();
            EXPECT_EQ(seen.matching(s.restored ? "Finished a restore that was cut short"
                                               : "Undid a restore that was cut short")
                          .size(),
                      1)
                << seen.lines.join('\n').toStdString();
            EXPECT_TRUE(b.swapLeftovers().isEmpty()) << b.swapLeftovers().join(',').toStdString();
            EXPECT_EQ(QFileInfo(b.data()).isSymLink(), linked);
        }
    }
}

// Messages that name what really happened: a missing folder is not "read-only" and is said once;
// a backslash in a zip entry is not an "absolute path"; a read-only data folder is not a window.
TEST_F(FaultInjection, MessagesNameTheRealCause)
{
    const QString missing = locations.data.filePath("no/such/folder/r.pdf");
    const ReportRun r = report(ReportCommand::Daily, GoodDate, {}, missing);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, QStringList{"Cannot write " + missing + ": the folder does not exist"});

    Bench b(locations);
    writeZipOf(b.aside("slash.zip"), {{"entries\\2026-12-01.json", "{}"}});
    EXPECT_EQ(b.restore(b.aside("slash.zip")), 1);
    EXPECT_TRUE(b.err.value(0).endsWith("has a backslash in its name")) << b.err.join('\n').toStdString();

    if (runningAsRoot())
        return; // root writes into read-only folders
    ASSERT_TRUE(QFile::setPermissions(b.data(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    EXPECT_EQ(b.restore(b.zipNow("x.zip")), 1);
    QFile::setPermissions(b.data(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(b.err, QStringList{"Cannot restore: the data folder " + b.data() + " is read-only"});
}

// ---- Private files ---------------------------------------------------------------------------

// The folders and files under `root` (itself included) whose modes are not their owner's alone:
// "path 755".
QStringList notPrivate(const QString &root)
{
    QStringList out;
    const auto check = [&](const QString &path) {
        struct stat st { };
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || S_ISLNK(st.st_mode))
            return;
        const mode_t want = S_ISDIR(st.st_mode) ? 0700 : 0600;
        if ((st.st_mode & 07777) != want)
            out << QStringLiteral("%1 %2").arg(path).arg(st.st_mode & 07777, 0, 8);
    };
    check(root);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        check(it.next());
    return out;
}

// Under Debian's umask 022, whatever the application writes into the data, config and backup
// folders, by every way it writes there, is its owner's alone; a file the user saves elsewhere
// follows the umask.
TEST(PrivateFiles, TheDataConfigAndBackupFoldersAreTheOwnersAlone)
{
    const mode_t previous = ::umask(022);
    ConsoleCapture quiet;
    TempLocations at;
    const QString data = at.dataDir();
    const QString config = at.config.path() + "/tallovan";
    Preferences::setConfigDirectory(config);
    const QString backups = BackupService::defaultFolder(data);
    std::optional<InstanceLock> lock;
    QString firstBackup;
    struct Step {
        const char *name;
        std::function<void()> act;
    };
    const std::vector<Step> steps{
        {"a start",
         [&] {
             lock.emplace();
             ASSERT_EQ(lock->acquire(data), InstanceLock::Outcome::Owner);
             WindowsFileStorage::initializeNow();
         }},
        {"a save",
         [&] {
             WindowsFileStorage::saveNow("2026-12-01", Json::parse(dayText("2026-12-01", "Tea", 40).toStdString()),
                                         "entry");
         }},
        {"a preference", [&] { run(Preferences::setString("themeMode", "2")); }},
        {"a backup", [&] { firstBackup = run(BackupService::backupNow("daily")).backup.path; }},
        {"an import",
         [&] {
             CsvExchange::setBeforeImportWrite(&CsvExchange::backUpBeforeImport);
             const auto done = run(CsvExchange::importCsv(CsvExchange::Kind::Daily,
                                                          "date,time,item,price\n2026-12-02,09:05 AM,Bus,5\n", {}));
             CsvExchange::setBeforeImportWrite({});
             EXPECT_TRUE(done.succeeded()) << done.text().toStdString();
         }},
        {"a restore",
         [&] {
             BackupService::restoreNow(firstBackup, data);
             FolderSwap::waitForRemovals();
         }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        for (const QString &folder : {data, config, backups})
            EXPECT_EQ(notPrivate(folder), QStringList());
    }
    EXPECT_TRUE(QFileInfo::exists(data + "/entries/2026-12-01.json"));
    const QString elsewhere = at.data.path() + "/daily.csv";
    writeWholeFile(elsewhere, "date,time,item,price\r\n");
    EXPECT_EQ(QFile::permissions(elsewhere),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser
                  | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    lock.reset();
    ::umask(previous);
}

// ---- What a restore takes --------------------------------------------------------------------

// A zip whose entry `from` is renamed `to` (of the same length) in its local and central headers:
// two entries of one name, which no zip tool writes.
void renameEntry(const QString &zip, const QByteArray &from, const QByteArray &to)
{
    QByteArray bytes = readFile(zip);
    bytes.replace(from, to);
    writeFile(zip, bytes);
}

// A restore takes only the folders and records it knows, refuses a zip whose records would not read
// as their kind or whose entries are malformed, naming what is wrong in words, and leaves the book
// as it was when it refuses.
TEST(RestoreChecks, ARestoreTakesOnlyWhatReadsAndSaysWhatIsWrong)
{
    ConsoleCapture quiet;
    const QByteArray day = dayText("2026-12-11", "Restored", 5);
    struct Case {
        const char *name;
        std::function<void(const QString &zip)> make;
        QString refusal; // empty: restored
    };
    const std::vector<Case> cases{
        {"a record that is not JSON",
         [&](const QString &zip) {
             writeZipOf(zip, {{"entries/2026-12-11.json", day}, {"entries/2026-12-12.json", "{oops"}});
         },
         "entries/2026-12-12.json is not a daily record: it is not valid JSON"},
        {"a sheet whose items are no list",
         [&](const QString &zip) {
             writeZipOf(zip, {{"entries/2026-12-11.json", day}, {"sheets/A.json", R"({"items": {"a": 1}})"}});
         },
         "sheets/A.json is not a sheet: its \"items\" is not a list"},
        {"a daily price that is no whole number",
         [&](const QString &zip) {
             writeZipOf(
                 zip,
                 {{"entries/2026-12-11.json", R"({"items": [{"itemName": "x", "price": 1.5, "time": "09:05 AM"}]})"}});
         },
         "entries/2026-12-11.json is not a daily record"},
        {"two entries of one name",
         [&](const QString &zip) {
             writeZipOf(zip, {{"entries/2026-12-11.json", day}, {"entries/2026-12-12.json", day}});
             renameEntry(zip, "entries/2026-12-12.json", "entries/2026-12-11.json");
         },
         "it holds the entry \"entries/2026-12-11.json\" twice"},
        {"a folder entry without its slash",
         [&](const QString &zip) {
             int code = 0;
             zip_t *archive = zip_open(QFile::encodeName(zip).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
             zip_source_t *source = zip_source_buffer(archive, day.constData(), zip_uint64_t(day.size()), 0);
             zip_file_add(archive, "entries/2026-12-11.json", source, 0);
             const zip_int64_t folder = zip_file_add(archive, "sheets", zip_source_buffer(archive, "", 0, 0), 0);
             zip_file_set_external_attributes(archive, zip_uint64_t(folder), 0, ZIP_OPSYS_UNIX,
                                              zip_uint32_t(S_IFDIR | 0700) << 16);
             EXPECT_EQ(zip_close(archive), 0);
         },
         "the entry \"sheets\" is marked as a folder, but its name does not end in \"/\""},
        {"junk beside the records",
         [&](const QString &zip) {
             std::vector<std::pair<QByteArray, QByteArray>> entries{{"entries/", {}}, {"entries/2026-12-11.json", day}};
             for (int i = 0; i < 50; ++i)
                 entries.push_back({"junk/" + QByteArray::number(i) + ".txt", "junk"});
             entries.push_back({"entries/notes.txt", "mine"});
             entries.push_back({"cashbook/main.json.bak-20261201-080000", "kept copy"});
             writeZipOf(zip, entries);
         },
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempLocations at;
        WindowsFileStorage::initializeNow();
        writeFile(at.path("entries/" + GoodDate + ".json"), dayText(GoodDate, "Tea", 40));
        const auto before = snapshot(at.dataDir());
        const QString zip = at.data.filePath("restore.zip");
        c.make(zip);
        QStringList out, err;
        const Backups::CommandOutput sinks{[&](const QString &l) { out << l; }, [&](const QString &l) { err << l; }};
        const int status = Backups::runBackupCommandNow({BackupCommand::Restore, zip}, at.config.path(), sinks);
        if (!c.refusal.isEmpty()) {
            EXPECT_EQ(status, 1);
            EXPECT_TRUE(err.join('\n').contains(c.refusal)) << err.join('\n').toStdString();
            EXPECT_FALSE(err.join('\n').contains("File already exists")) << "libzip's words are no message";
            EXPECT_EQ(snapshot(at.dataDir()), before);
            continue;
        }
        EXPECT_EQ(status, 0) << err.join('\n').toStdString();
        QStringList files;
        QDirIterator it(at.dataDir(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(at.dataDir()).relativeFilePath(it.next());
        files.removeAll(InstanceLock::lockFileName());
        files.sort();
        EXPECT_EQ(files, QStringList({"cashbook/main.json.bak-20261201-080000", "entries/2026-12-11.json"}));
        EXPECT_FALSE(QFileInfo::exists(at.path("junk")));
    }
}

} // namespace
