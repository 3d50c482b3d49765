/*
 * Checks the two daily reminders through the calls they make on the notification facility. The
 * fixture plugs an in-memory facility into NotificationService, pins the time zone and holds the
 * clock at 18:00 on 15 December 2026. A test then arranges stored items, preferences or a cloud
 * user, runs a service call to its end and reads the recorded calls back. The facility and the
 * platform profile are static state, so the fixture's destructor resets both. Tests with a case
 * table clear the recorder in each round, so that call counts and indices belong to that round
 * alone.
 */
#include "services/notification_service.h"

#include "core/platform.h"
#include "fakes/in_memory_cloud.h"
#include "fakes/in_memory_notifications.h"
#include "services/data_service.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

using Kind = InMemoryNotifications::Kind;

const QString MorningTitle = QStringLiteral("Good Morning! ☀️");
const QString MorningBody = QStringLiteral("Start your day by tracking your expenses. Add your morning purchases!");
const QString EveningTitle = QStringLiteral("Evening Summary 🌙");
const QString NothingToday = QStringLiteral("No expenses recorded today");

// Qt::LocalTime takes the zone the process is in, so under the fixture these are Berlin times:
// local(2026, 12, 15, 18, 0) is 17:00 UTC.
QDateTime local(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime);
}

// Today's daily document with the given items.
Json items(std::initializer_list<Json> list)
{
    // Made as an array from the start, so that items({}) stores an empty list under "items" and
    // not a null.
    Json array = Json::array();
    for (const Json &item : list)
        array.push_back(item);
    // The date is the fixture clock's day; a test that moves the clock to another day cannot use
    // this as today's document.
    return Json{{"date", "2026-12-15"}, {"items", array}};
}

class NotificationServiceTest : public ::testing::Test {
protected:
    // Members are constructed before this body runs, so the address handed over is that of a
    // finished object.
    NotificationServiceTest() { NotificationService::setFacility(&notifications); }
    ~NotificationServiceTest() override
    {
        // The destructor body runs before the members are destroyed, so the service lets go of the
        // facility while it still exists. The profile is reset because one test changes it.
        NotificationService::setFacility(nullptr);
        Platform::setCurrent(PlatformProfile::Desktop);
    }

    // Today's document in the local store.
    void saveToday(const Json &document)
    {
        // Storage is initialised on each call, because the locations may have changed since the
        // last one: a case table here puts new TempLocations in place for each round.
        WindowsFileStorage::initializeNow();
        run(DataService().saveEntryData("dailyItems_2026-12-15", document));
    }
    // Returns the one scheduled call. A gtest ASSERT cannot be used in a function that returns a
    // value, so a wrong count is recorded with EXPECT; with no call at all an empty Call is
    // returned, which avoids front() on an empty list.
    InMemoryNotifications::Call onlySchedule() const
    {
        const auto schedules = notifications.callsOf(Kind::Schedule);
        EXPECT_EQ(schedules.size(), 1u);
        return schedules.empty() ? InMemoryNotifications::Call{} : schedules.front();
    }

    // The order of these members matters. The temporary locations and the zone come first, so that
    // local() in the clock's initialiser already works in Berlin time, and scopedClock follows the
    // clock it refers to. Destruction runs the other way round.
    TempLocations at;
    ZoneGuard zone{"Europe/Berlin"};
    FixedClock clock{local(2026, 12, 15, 18, 0)};
    ScopedClock scopedClock{clock};
    InMemoryNotifications notifications;
    ConsoleCapture console;
};

// Each reminder is a Cancel followed by a Schedule under the same identifier, 1 for the morning
// and 2 for the evening, so two reminders make four calls. The order matters: a Cancel coming
// second would remove the reminder just scheduled.
TEST_F(NotificationServiceTest, EachReminderReplacesItsIdentifierWithItsTextsAndChannel)
{
    run(NotificationService::scheduleMorningReminder());
    run(NotificationService::scheduleEveningSummary());

    const auto &calls = notifications.calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].kind, Kind::Cancel);
    EXPECT_EQ(calls[0].id, 1);
    EXPECT_EQ(calls[1].kind, Kind::Schedule);
    EXPECT_EQ(calls[1].id, 1);
    EXPECT_EQ(calls[1].title, MorningTitle);
    EXPECT_EQ(calls[1].body, MorningBody);
    EXPECT_EQ(calls[1].channel,
              (NotificationChannel{"morning_reminder", "Daily Reminder", "Reminder to add daily expenses"}));
    EXPECT_EQ(calls[2].kind, Kind::Cancel);
    EXPECT_EQ(calls[2].id, 2);
    EXPECT_EQ(calls[3].kind, Kind::Schedule);
    EXPECT_EQ(calls[3].id, 2);
    EXPECT_EQ(calls[3].title, EveningTitle);
    EXPECT_EQ(calls[3].body, QStringLiteral("Here's your daily expense report"));
    EXPECT_EQ(calls[3].channel, (NotificationChannel{"evening_summary", "Daily Summary", "Daily expense summary"}));

    run(NotificationService::scheduleMorningReminder());
    EXPECT_EQ(notifications.pending().size(), 2u); // identifier 1 replaced, not added
}

// The morning reminder falls at 07:30 and the evening one at 23:30, strictly after now: at exactly
// 07:30 the next day is chosen. The day is advanced on the calendar and not by 24 hours, which
// keeps the clock reading across a change of summer time.
TEST_F(NotificationServiceTest, RemindersFallOnTheNextWallClockOccurrence)
{
    struct Case {
        const char *name;
        QDateTime now;
        bool morning;
        QDateTime expected;
    };
    const Case cases[] = {
        {"after the morning time", local(2026, 12, 15, 8, 0), true, local(2026, 12, 16, 7, 30)},
        {"before the morning time", local(2026, 12, 15, 7, 0), true, local(2026, 12, 15, 7, 30)},
        {"exactly the morning time", local(2026, 12, 15, 7, 30), true, local(2026, 12, 16, 7, 30)},
        {"after the evening time", local(2026, 12, 15, 23, 45), false, local(2026, 12, 16, 23, 30)},
        {"before the evening time", local(2026, 12, 15, 23, 0), false, local(2026, 12, 15, 23, 30)},
        // 24 hours on would give 08:30 and 22:30 on these days.
        {"clocks go forward overnight", local(2026, 3, 28, 8, 0), true, local(2026, 3, 29, 7, 30)},
        {"clocks go back on the next day", local(2026, 10, 24, 23, 45), false, local(2026, 10, 25, 23, 30)},
    };
    // In Berlin, 07:30 on 29 March 2026 is already summer time, two hours ahead of UTC. Without
    // that offset the two clock-change rows would pass without testing anything, so the test stops
    // here.
    ASSERT_EQ(local(2026, 3, 29, 7, 30).offsetFromUtc(), 2 * 3600) << "the zone is not pinned";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        notifications.clear();
        clock.set(c.now);
        run(c.morning ? NotificationService::scheduleMorningReminder() : NotificationService::scheduleEveningSummary());
        const QDateTime scheduled = onlySchedule().at;
        // QDateTime equality compares instants; the line after it checks the local clock reading
        // as well.
        EXPECT_EQ(scheduled, c.expected) << qPrintable(scheduled.toString(Qt::ISODate));
        EXPECT_EQ(scheduled.toLocalTime().time(), c.expected.time());
    }
}

// Pins down where today's items come from. A "dailyItems" preference with text in it decides
// alone, even when it lacks today or cannot be decoded; only an absent or empty one leads to the
// day's document. The prices are then added up: 500 and 750 give "Rs 1,250.00", 100 and 20.5 give
// "Rs 120.50".
TEST_F(NotificationServiceTest, EveningTotalReadsTodaysItems)
{
    const QString withTotal1250
        = QStringLiteral("💰 Today you spent Rs 1,250.00 in total. Great job tracking your expenses!");
    struct Case {
        const char *name;
        // No value means the preference is not set, while an empty string is stored as such; both
        // lead to the document.
        std::optional<QString> legacy; // the "dailyItems" preference
        std::optional<Json> document;  // today's local document
        QString body;
        // On an error one line is logged and the reminder is still scheduled, with the text for no
        // expenses. A partial sum is not told: 500 next to "five" does not give Rs 500.00.
        bool logsError = false;
    };
    const Case cases[] = {
        {"two items today",
         {},
         items({{{"itemName", "a"}, {"price", 500}}, {{"itemName", "b"}, {"price", 750}}}),
         withTotal1250},
        {"legacy value without today hides today's document", R"({"2026-12-14": [{"price": 5}]})",
         items({{{"price", 500}}, {{"price", 750}}}), NothingToday},
        {"legacy value with today wins", R"({"2026-12-15": [{"itemName": "tea", "price": 100}, {"price": 20.5}]})",
         items({{{"price", 999}}}),
         QStringLiteral("💰 Today you spent Rs 120.50 in total. Great job tracking your expenses!")},
        {"empty legacy text reads the document", QString(""), items({{{"price", 500}}, {{"price", 750}}}),
         withTotal1250},
        {"no document today", {}, {}, NothingToday},
        {"no items today", {}, items({}), NothingToday},
        {"a missing price counts as 0, a text of digits as its number",
         {},
         items({{{"itemName", "x"}}, {{"price", "1250"}}}),
         withTotal1250},
        {"undecodable legacy value", QString("{\"2026-12-15\": ["), items({{{"price", 500}}}), NothingToday, true},
        {"a price that is not a number", {}, items({{{"price", 500}}, {{"price", "five"}}}), NothingToday, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // New locations for each case, so that a preference or document stored by an earlier row
        // cannot decide a later one.
        TempLocations fresh;
        notifications.clear();
        console.lines.clear();
        if (c.legacy)
            run(Preferences::setString("dailyItems", *c.legacy));
        if (c.document)
            saveToday(*c.document);

        // The clock stands at 18:00, so the next 23:30 is still today, the day whose items are
        // summed.
        run(NotificationService::rescheduleEveningNotificationWithTotal());

        // An ASSERT, because the lines below index the two calls.
        ASSERT_EQ(notifications.calls().size(), 2u);
        EXPECT_EQ(notifications.calls()[0].kind, Kind::Cancel);
        EXPECT_EQ(notifications.calls()[0].id, 2);
        const auto scheduled = notifications.calls()[1];
        EXPECT_EQ(scheduled.id, 2);
        EXPECT_EQ(scheduled.title, EveningTitle);
        EXPECT_EQ(scheduled.body, c.body);
        EXPECT_EQ(scheduled.channel.id, QStringLiteral("evening_summary"));
        EXPECT_EQ(scheduled.at, local(2026, 12, 15, 23, 30));
        EXPECT_EQ(console.matching("Error loading today's expenses: ").size(), c.logsError ? 1 : 0)
            << qPrintable(console.lines.join('\n'));
    }
}

// The two stores hold different totals, 1 locally and 1,250 in the cloud, so the body shows which
// one was read. The local document is saved before the sign-in, while the local store is still the
// one in use.
TEST_F(NotificationServiceTest, EveningTotalReadsTheSignedInUsersCloudDocument)
{
    InMemoryCloud cloud;
    ScopedCloud scopedCloud(cloud);
    saveToday(items({{{"price", 1}}})); // the local file is not the store in use once signed in
    CloudUser user;
    user.uid = "u1";
    cloud.signInAs(user);
    cloud.putDocument({"users", "u1", "entries", "dailyItems_2026-12-15"}, items({{{"price", 500}}, {{"price", 750}}}));

    run(NotificationService::rescheduleEveningNotificationWithTotal());

    EXPECT_EQ(onlySchedule().body,
              QStringLiteral("💰 Today you spent Rs 1,250.00 in total. Great job tracking your expenses!"));
    // One evening total costs a single document read in the cloud.
    EXPECT_EQ(cloud.callCount(InMemoryCloud::Call::Get), 1);
}

// With a monthly budget the body gains a line with the share of it this month's dates used, today's
// and later ones included; another month's dates do not count, and a stored value that is no budget
// changes nothing.
TEST_F(NotificationServiceTest, EveningSummaryTellsTheShareOfTheMonthlyBudgetUsed)
{
    const QString withTotal1250
        = QStringLiteral("💰 Today you spent Rs 1,250.00 in total. Great job tracking your expenses!");
    WindowsFileStorage::initializeNow();
    DataService data;
    // Stores a document with one item of the given price under the given date.
    const auto day = [&data](const char *key, int price) {
        run(data.saveEntryData(QStringLiteral("dailyItems_") + key,
                               Json{{"date", key}, {"items", Json::array({{{"itemName", "x"}, {"price", price}}})}}));
    };
    // The two December dates add up to 27,000, to which each case adds today's items. The 99,999
    // on either side of the month would show at once if counted: with one of them the share in the
    // "a budget" row would be 256 % and not 57 %.
    day("2026-12-01", 20000);
    day("2026-12-31", 7000);
    day("2026-11-30", 99999);
    day("2027-01-01", 99999);

    struct Case {
        const char *name;
        std::optional<QString> budget; // as stored
        Json today;
        QString body;
    };
    // The share is rounded to a whole percent and not capped at 100: 27,000 of 50,000 is 54 %, and
    // 28,000 of 9,000 is 311 %.
    const Case cases[] = {
        {"no budget", {}, items({{{"price", 500}}, {{"price", 750}}}), withTotal1250},
        // 28,250 of 50,000 is 56.5 %.
        {"a budget", "50000", items({{{"price", 500}}, {{"price", 750}}}),
         withTotal1250 + "\n57 % of this month's budget used"},
        {"nothing today", "50000", items({}), NothingToday + "\n54 % of this month's budget used"},
        {"past the budget", "9000", items({{{"price", 1000}}}),
         QStringLiteral("💰 Today you spent Rs 1,000.00 in total. Great job tracking your expenses!\n"
                        "311 % of this month's budget used")},
        {"a stored value that is no budget", "-5", items({{{"price", 500}}, {{"price", 750}}}), withTotal1250},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        notifications.clear();
        // The cases share one set of locations here, so the budget is removed where a row has
        // none, and today's document is written anew each time. The other dates stay as stored
        // above.
        if (c.budget)
            run(Preferences::setString("monthlyBudget", *c.budget));
        else
            run(Preferences::remove("monthlyBudget"));
        saveToday(c.today);

        run(NotificationService::rescheduleEveningNotificationWithTotal());

        EXPECT_EQ(onlySchedule().body, c.body);
    }
    // The negative budget is passed over silently, without an error line.
    EXPECT_TRUE(console.matching("Error").isEmpty()) << qPrintable(console.lines.join('\n'));
}

// Unlike an error while reading the items, a failure of the facility itself is not swallowed. The
// recorder keeps failed calls too, so the single Schedule counted at the end is the attempt that
// threw; the failed Cancel ended the morning reminder before its own Schedule.
TEST_F(NotificationServiceTest, FailuresOfScheduleAndCancelReachTheCaller)
{
    saveToday(items({{{"price", 500}}}));
    notifications.fail(Kind::Schedule, "facility gone");
    EXPECT_THROW(run(NotificationService::rescheduleEveningNotificationWithTotal()), std::runtime_error);
    notifications.fail(Kind::Cancel, "facility gone");
    EXPECT_THROW(run(NotificationService::scheduleMorningReminder()), std::runtime_error);
    EXPECT_EQ(notifications.callsOf(Kind::Schedule).size(), 1u); // nothing scheduled after the failed cancel
}

// A failed first attempt is logged and repeated with the launcher icon. There is no third attempt:
// when that one fails as well, the exception reaches the caller.
TEST_F(NotificationServiceTest, InitialisationFallsBackToTheLauncherIconOnce)
{
    run(NotificationService::initialize());
    ASSERT_EQ(notifications.calls().size(), 1u);
    EXPECT_EQ(notifications.calls()[0].settings.icon, QStringLiteral("@drawable/tallovan_notification_icon"));
    EXPECT_TRUE(console.lines.isEmpty());

    notifications.clear();
    notifications.fail(Kind::Initialize, "icon not found");
    run(NotificationService::initialize());
    ASSERT_EQ(notifications.calls().size(), 2u);
    EXPECT_EQ(notifications.calls()[1].settings.icon, QStringLiteral("@mipmap/ic_launcher"));
    EXPECT_EQ(console.lines,
              QStringList{QStringLiteral("Notification init failed, falling back to default icon: icon not found")});

    // Set to fail twice, so that both the first icon and the fallback are refused.
    notifications.fail(Kind::Initialize, "still broken", 2);
    EXPECT_THROW(run(NotificationService::initialize()), std::runtime_error);
}

// Android asks for permission only in requestPermissions(), iOS asks in the initialisation
// settings and again on request, and the desktop asks in neither place.
TEST_F(NotificationServiceTest, PermissionsAndTheEnabledAnswerFollowThePlatform)
{
    struct Case {
        PlatformProfile platform;
        bool asksAtInitialisation;
        std::optional<NotificationPermission> requested;
    };
    const Case cases[] = {
        {PlatformProfile::Desktop, false, std::nullopt},
        {PlatformProfile::Android, false, NotificationPermission::Notifications},
        {PlatformProfile::Ios, true, NotificationPermission::AlertBadgeSound},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(Platform::name(c.platform)));
        Platform::setCurrent(c.platform);
        notifications.clear();
        run(NotificationService::initialize());
        run(NotificationService::requestPermissions());
        const auto inits = notifications.callsOf(Kind::Initialize);
        ASSERT_EQ(inits.size(), 1u);
        EXPECT_EQ(inits[0].settings.requestAlertBadgeSound, c.asksAtInitialisation);
        const auto requests = notifications.callsOf(Kind::RequestPermission);
        // Must stop the test on a wrong count, since requests[0] is read next.
        ASSERT_EQ(requests.size(), c.requested ? 1u : 0u);
        if (c.requested) {
            EXPECT_EQ(requests[0].permission, *c.requested);
        }

        // The facility's answer on every platform; no answer is disabled.
        for (const auto &[answer, expected] :
             {std::pair{std::optional<bool>(true), true}, {false, false}, {std::nullopt, false}}) {
            notifications.setEnabledAnswer(answer);
            EXPECT_EQ(run(NotificationService::areNotificationsEnabled()), expected);
        }
    }
}

} // namespace
