#include "fakes/in_memory_notifications.h"
#include "services/notification_service.h"
#include "services/preferences.h"
#include "services/reminder_hooks.h"
#include "services/windows_file_storage.h"
#include "ui/main/tallovan_state.h"

#include "test_support.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

// The main screen left open across midnight, and the reminders it arms: the evening summary always
// tells of the day it is shown on, and the morning one comes every day.
namespace {

using Kind = InMemoryNotifications::Kind;
const QString NothingToday = QStringLiteral("No expenses recorded today");

QDateTime local(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

class DayChangeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WindowsFileStorage::initializeNow();
        NotificationService::setFacility(&notifications);
        ReminderHooks::set({&NotificationService::requestPermissions, [] { return notificationsOn(); },
                            &NotificationService::scheduleMorningReminder, &NotificationService::scheduleEveningSummary,
                            &NotificationService::rescheduleEveningSummaryFrom});
        run(Preferences::setBool("hasShownCreditDebitTutorial_v14", true));
    }
    void TearDown() override
    {
        ReminderHooks::set({});
        NotificationService::setFacility(nullptr);
    }
    static QCoro::Task<bool> notificationsOn() { co_return true; }

    // The last notification scheduled with the identifier.
    InMemoryNotifications::Call last(int id) const
    {
        InMemoryNotifications::Call found;
        for (const auto &call : notifications.callsOf(Kind::Schedule))
            if (call.id == id)
                found = call;
        return found;
    }
    // Starts the screen as the window does, up to its reminders.
    void start(TallovanState &screen)
    {
        QSignalSpy started(&screen, &TallovanState::startUpFinished);
        screen.initState();
        ASSERT_TRUE(started.wait(5000));
    }
    void add(TallovanState &screen, const QString &date, const QString &price)
    {
        QSignalSpy saved(&screen, &TallovanState::entrySaved);
        ASSERT_TRUE(screen.submitEntry("Tea", price, date, "10:00 AM").value("accepted").toBool());
        ASSERT_TRUE(saved.count() > 0 || saved.wait(2000));
    }

    ZoneGuard zone{"Europe/Berlin"};
    TempLocations at;
    FixedClock clock{local(2026, 12, 15, 10, 0)};
    ScopedClock scopedClock{clock};
    ConsoleCapture console;
    InMemoryNotifications notifications;
};

} // namespace

// Each save of the book re-arms the evening summary for the day it will be shown on: after Delete
// All of today it has nothing to tell, after 23:30 it is tomorrow's (nothing yet), and the new day
// re-arms both reminders.
TEST_F(DayChangeTest, TheEveningSummaryTellsTheDayItIsShownOn)
{
    TallovanState screen;
    start(screen);
    add(screen, "2026-12-15", "1501");
    EXPECT_EQ(last(NotificationService::EveningId).body,
              "💰 Today you spent Rs 1,501.00 in total. Great job tracking your expenses!");

    struct Step {
        const char *name;
        QDateTime at;
        std::function<void()> act;
        QString body;
        QDateTime shownAt;
    };
    const Step steps[] = {
        {"Delete All of today", local(2026, 12, 15, 18, 0),
         [&] {
             screen.deleteAllItems("2026-12-15");
             QTest::qWait(50);
         },
         NothingToday, local(2026, 12, 15, 23, 30)},
        {"an item added to today again", local(2026, 12, 15, 19, 0), [&] { add(screen, "2026-12-15", "20"); },
         "💰 Today you spent Rs 20.00 in total. Great job tracking your expenses!", local(2026, 12, 15, 23, 30)},
        {"a change after 23:30 arms tomorrow's, which has nothing", local(2026, 12, 15, 23, 45),
         [&] { add(screen, "2026-12-15", "5"); }, NothingToday, local(2026, 12, 16, 23, 30)},
        {"the day's change", local(2026, 12, 16, 0, 0, 1),
         [&] {
             screen.checkDayChange();
             QTest::qWait(50);
         },
         NothingToday, local(2026, 12, 16, 23, 30)},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        clock.set(s.at);
        s.act();
        const auto evening = last(NotificationService::EveningId);
        EXPECT_EQ(evening.body, s.body);
        EXPECT_EQ(evening.at, s.shownAt);
    }
    // The new day armed the morning reminder for its own 07:30.
    EXPECT_EQ(last(NotificationService::MorningId).at, local(2026, 12, 16, 7, 30));
}

// Past midnight the add dialog proposes the new day, the labels move on ("Today" becomes
// "Yesterday"), and the current week and month shown follow, while a month the user chose stays.
TEST_F(DayChangeTest, AWindowOpenAcrossMidnightFollowsTheNewDay)
{
    clock.set(local(2026, 12, 31, 23, 59));
    TallovanState screen;
    run(screen._loadSavedData());
    add(screen, "2026-12-31", "10");
    QSignalSpy dayChanged(&screen, &TallovanState::dayChanged);
    EXPECT_EQ(screen.defaultEntryDate(), "2026-12-31");
    const auto label = [&](int tab) {
        DateCardModel *cards = screen.cards(tab);
        return cards->count() > 0 ? cards->data(cards->index(0), DateCardModel::LabelRole).toString() : QString();
    };
    EXPECT_EQ(label(DailyBook::AllTab), "Today");
    EXPECT_EQ(screen.monthlyCards()->count(), 1);

    clock.set(local(2027, 1, 1, 0, 0, 1));
    screen.checkDayChange();
    EXPECT_EQ(dayChanged.count(), 1);
    EXPECT_EQ(screen.defaultEntryDate(), "2027-01-01");
    EXPECT_EQ(label(DailyBook::AllTab), "Yesterday");
    EXPECT_EQ(screen.monthlyCards()->count(), 0); // January, which has nothing yet
    EXPECT_EQ(screen.monthOptions().value(0).toMap().value("label").toString(), "January 2027");
    screen.checkDayChange(); // the same day: nothing moves
    EXPECT_EQ(dayChanged.count(), 1);

    // A month chosen by the user stays chosen across the next midnight.
    screen.selectMonth(double(local(2026, 12, 1, 0, 0).toMSecsSinceEpoch()));
    clock.set(local(2027, 1, 2, 0, 0, 1));
    screen.checkDayChange();
    EXPECT_EQ(screen.monthlyCards()->count(), 1);
    EXPECT_EQ(screen.defaultEntryDate(), "2027-01-02");
}
