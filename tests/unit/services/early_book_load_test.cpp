#include "services/data_service.h"
#include "services/early_book_load.h"
#include "services/windows_file_storage.h"
#include "ui/main/tallovan_state.h"

#include "test_support.h"

#include <QDir>
#include <QSignalSpy>
#include <QThread>
#include <QThreadPool>

namespace {

QStringList column(const QAbstractItemModel &model, int role)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.data(model.index(row, 0), role).toString();
    return out;
}

// What the main screen's first load leaves behind: its console lines, its cards and its bars.
struct FirstLoad {
    QStringList lines;
    QStringList dates;
    QStringList bars;
    bool canChange = false;
};

FirstLoad firstLoad(bool readEarly, const std::function<void()> &betweenStartAndScreen = {})
{
    ConsoleCapture console;
    if (readEarly) {
        EarlyBookLoad::start();
        EXPECT_TRUE(EarlyBookLoad::pending());
    }
    if (betweenStartAndScreen)
        betweenStartAndScreen();
    TallovanState state;
    QSignalSpy bars(&state, &TallovanState::messageRequested);
    run(state._loadSavedData());
    FirstLoad out{console.lines, column(*state.allCards(), DateCardModel::DateKeyRole), {}, state.canChange()};
    for (const auto &bar : bars)
        out.bars << bar[0].toString();
    return out;
}

class EarlyBookLoadTest : public ::testing::Test {
protected:
    FixedClock clock{QDateTime(QDate(2026, 12, 15), QTime(10, 0))};
    ScopedClock scoped{clock};
    TempLocations at;

    void SetUp() override
    {
        Console::setSink([](const QString &) {});
        WindowsFileStorage::initializeNow();
        Console::setSink({});
    }
    void write(const QString &relative, const QByteArray &bytes)
    {
        QFile file(at.path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

// The book read beside the window is the book the screen's own load reads: the same dates, the
// same console lines in the same order, the same bars, and a failure told as a failure.
TEST_F(EarlyBookLoadTest, TheScreenShowsWhatItsOwnLoadWouldShow)
{
    struct Case {
        const char *name;
        QList<std::pair<QString, QByteArray>> files;
    };
    const QList<Case> cases{
        {"nothing stored", {}},
        {"two dates, one without a time",
         {{"entries/2026-12-14.json", R"({"date":"2026-12-14","items":[{"itemName":"Tea","price":"40"}]})"},
          {"entries/2026-12-15.json",
           R"({"date":"2026-12-15","items":[{"itemName":"Milk","price":30,"time":"09:05 PM"}]})"}}},
        {"an unreadable record beside a good one",
         {{"entries/2026-12-14.json", R"({"date":"2026-12-14","items":[]})"}, {"entries/2026-12-13.json", "{"}}},
        {"items that are not a list (the whole load fails)",
         {{"entries/2026-12-14.json", R"({"date":"2026-12-14","items":[]})"},
          {"entries/2026-12-15.json", R"({"date":"2026-12-15","items":5})"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(at.path("entries")).removeRecursively();
        QDir().mkpath(at.path("entries"));
        for (const auto &[path, bytes] : c.files)
            write(path, bytes);
        const FirstLoad own = firstLoad(false);
        const FirstLoad early = firstLoad(true);
        EXPECT_EQ(early.lines, own.lines);
        EXPECT_EQ(early.dates, own.dates);
        EXPECT_EQ(early.bars, own.bars);
        EXPECT_EQ(early.canChange, own.canChange);
    }
}

TEST_F(EarlyBookLoadTest, AnUnreadableDateInTheEarlyReadIsToldAndKeepsItsFile)
{
    const QByteArray broken = R"({"date":"2026-12-15","items":5})";
    write("entries/2026-12-15.json", broken);
    const FirstLoad early = firstLoad(true);
    EXPECT_EQ(early.lines.filter("Could not read entries/2026-12-15.json: ").size(), 1)
        << early.lines.join('\n').toStdString();
    EXPECT_TRUE(early.dates.isEmpty());
    EXPECT_EQ(early.bars, QStringList{"Could not read 1 saved date: 15 Dec 2026 — it is kept unchanged"});
    QFile file(at.path("entries/2026-12-15.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), broken);
}

// The rule: the screen never shows an older book than the disk holds when it shows it. A save
// made after the early reading (none is, before the screen exists) makes the screen read again.
TEST_F(EarlyBookLoadTest, ASaveAfterTheEarlyReadingIsShown)
{
    write("entries/2026-12-14.json", R"({"date":"2026-12-14","items":[]})");
    const FirstLoad shown = firstLoad(true, [] {
        QThreadPool::globalInstance()->waitForDone();
        // Past the file system's clock tick, as any real save after a start is.
        QThread::msleep(20);
        DataService service;
        run(service.saveEntryData(QStringLiteral("dailyItems_2026-12-15"),
                                  Json::parse(R"({"date":"2026-12-15","items":[]})")));
    });
    EXPECT_EQ(shown.dates, QStringList({"2026-12-15", "2026-12-14"}));
    EXPECT_TRUE(shown.lines.contains("The expenses changed on disk while they were read at start: reading them again"));
    EXPECT_EQ(shown.lines.filter("Loading data using DataService").size(), 1)
        << "the early reading's lines are not told: " << shown.lines.join('\n').toStdString();
}

// A cloud user's book comes from the cloud, read as always.
TEST_F(EarlyBookLoadTest, NoEarlyReadingWhenACloudIsConfigured)
{
    write("entries/2026-12-14.json", R"({"date":"2026-12-14","items":[]})");
    QFile conf(Preferences::filePath());
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("[cloud]\napiKey=k\nprojectId=p\n");
    conf.close();
    EarlyBookLoad::start();
    EXPECT_FALSE(run(EarlyBookLoad::take()).has_value());
}

} // namespace
