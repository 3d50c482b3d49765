#include "test_support.h"

#include "core/waits.h"
#include "services/reminder_hooks.h"
#include "services/windows_file_storage.h"
#include "ui/common/screen_state.h"
#include "ui/main/tallovan_state.h"
#include "ui/sheets/sheet_manager_state.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <chrono>
#include <stdexcept>

namespace {

// The shared part alone, with a short loader.
class Screen : public ScreenState {
public:
    void componentComplete() override { }
    int loaderWaitMs() const override { return 20; }
    using ScreenState::tellSaveResult;
};

QStringList texts(const QSignalSpy &spy)
{
    QStringList out;
    for (const auto &args : spy)
        out << args[0].toString();
    return out;
}

} // namespace

TEST(ScreenState, TheLoaderShowsThenClosesBeforeTheTaskAndATaskFailurePassesOn)
{
    Screen screen;
    QStringList steps;
    QObject::connect(&screen, &ScreenState::loaderVisibleChanged,
                     [&] { steps << (screen.loaderVisible() ? "show" : "hide"); });
    run(screen._showLoaderAndRun([&]() -> QCoro::Task<void> {
        steps << "task";
        co_return;
    }));
    EXPECT_EQ(steps, (QStringList{"show", "hide", "task"}));

    steps.clear();
    EXPECT_THROW(run(screen._showLoaderAndRun([&]() -> QCoro::Task<void> {
                     steps << "task";
                     throw std::runtime_error("boom");
                     co_return;
                 })),
                 std::runtime_error);
    EXPECT_EQ(steps, (QStringList{"show", "hide", "task"})) << "closed once, before the task";

    // A screen closed during the wait runs nothing.
    auto *closing = new Screen;
    bool ran = false;
    auto waiting = closing->_showLoaderAndRun([&]() -> QCoro::Task<void> {
        ran = true;
        co_return;
    });
    delete closing;
    run(std::move(waiting));
    EXPECT_FALSE(ran);
}

// Each step: the result of one save, then the bars it adds and the bars it takes away.
// The waits a user sees keep their full length in the application (the QML tests shorten them):
// the main screen's loading wait one second, the loader before a receipt two, by the monotonic clock.
TEST(ScreenState, TheLoadingWaitAndTheReceiptLoaderKeepTheirLength)
{
    ASSERT_EQ(Waits::scale(), 1.0);
    TempLocations at;
    WindowsFileStorage::initializeNow();
    const auto lasted = [](QCoro::Task<void> task) {
        QElapsedTimer clock;
        clock.start();
        run(std::move(task));
        return clock.elapsed();
    };

    TallovanState main;
    ASSERT_TRUE(main.isLoading());
    const qint64 loading = lasted(main._loadData());
    EXPECT_FALSE(main.isLoading());
    EXPECT_GE(loading, 1000);
    EXPECT_LT(loading, 2000) << "one second, not a longer wait";

    SheetManagerState sheets;
    SheetManagerState::setLoaderWaitMs(-1);
    const qint64 loader = lasted(sheets._showLoaderAndRun([]() -> QCoro::Task<void> { co_return; }));
    EXPECT_GE(loader, 2000);
    EXPECT_LT(loader, 4000) << "two seconds, not a longer wait";
}

TEST(ScreenState, ASaveFailureIsToldOnceAndItsBarGoesOnceSaved)
{
    const QString f = "Could not save 15 Dec 2026: the disk is full";
    const QString g = "Could not save 16 Dec 2026: the file is not a regular file";
    const QString n = "entries/2026-12-15.json was changed outside Tallovan; that version is kept as x";
    struct Step {
        SaveResult result;
        QStringList told;
        QStringList withdrawn;
    };
    const Step steps[] = {
        {{{}, {n}, {}, {}, true}, {n}, {}},     {{{f}, {}, {}, {}, true}, {f}, {}},
        {{{f}, {}, {}, {}, true}, {}, {}},      // the same failure again: no second bar
        {{{f, g}, {}, {}, {}, false}, {g}, {}}, // stopped early: nothing is known saved
        {{{}, {n}, {}, {}, false}, {n}, {}},    // a notice is news each time
        {{{g}, {}, {}, {}, true}, {}, {f}},     {{{}, {}, {}, {}, true}, {}, {g}},
        {{{f}, {}, {}, {}, true}, {f}, {}}, // told again after its bar went
    };
    Screen screen;
    int at = 0;
    for (const Step &step : steps) {
        QSignalSpy told(&screen, &ScreenState::messageRequested);
        QSignalSpy withdrawn(&screen, &ScreenState::messageWithdrawn);
        screen.tellSaveResult(step.result);
        EXPECT_EQ(texts(told), step.told) << "step " << at;
        EXPECT_EQ(texts(withdrawn), step.withdrawn) << "step " << at;
        for (const auto &args : told)
            EXPECT_EQ(args[1].toInt(), -1) << "a save's bar stays until dismissed";
        ++at;
    }
}

// The main screen's save waits for the evening reminder after writing; a sheet saved meanwhile
// must not show the main screen's notice, which reaches the main screen when its save ends.
TEST(ScreenState, ASavesNoticeReachesOnlyTheScreenThatSaved)
{
    ZoneGuard zone{"Europe/Berlin"};
    FixedClock clock{QDateTime(QDate(2026, 12, 15), QTime(10, 0))};
    ScopedClock scoped{clock};
    TempLocations at;
    ConsoleCapture console;
    WindowsFileStorage::initializeNow();
    ReminderHooks hooks;
    hooks.rescheduleEveningNotificationWithTotal
        = [](DayMap) -> QCoro::Task<void> { co_await QCoro::sleepFor(std::chrono::milliseconds(50)); };
    ReminderHooks::set(hooks);

    TallovanState main;
    SheetManagerState sheets;
    run(main._loadSavedData());
    run(sheets._loadData());
    QSignalSpy mainBars(&main, &TallovanState::messageRequested);
    QSignalSpy sheetBars(&sheets, &SheetManagerState::messageRequested);
    QSignalSpy saved(&main, &TallovanState::entrySaved);
    ASSERT_TRUE(main.submitEntry("Tea", "10", "2026-12-15", "10:00 AM").value("accepted").toBool());
    ASSERT_TRUE(saved.wait(2000));
    writeFile(at.path("entries/2026-12-15.json"), R"({"date":"2026-12-15","items":[]})");

    ASSERT_TRUE(main.submitEntry("Bread", "5", "2026-12-15", "10:00 AM").value("accepted").toBool());
    ASSERT_TRUE(sheets.addItem("Salt", "15")); // while the main screen's save waits
    EXPECT_TRUE(QFileInfo(at.path("sheets/Default.json")).isFile());
    ASSERT_TRUE(saved.wait(2000));

    const QString notice = "entries/2026-12-15.json was changed outside Tallovan; that version is kept as "
                           "entries/2026-12-15.json.bak-20261215-100000";
    EXPECT_EQ(texts(sheetBars), QStringList());
    EXPECT_EQ(texts(mainBars), QStringList{notice});
    ReminderHooks::set({});
}
