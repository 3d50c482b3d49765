// Desktop notifications against a real D-Bus peer. Runs under dbus-run-session, so the session bus
// is private to this process and starts without a notification service.
#include "core/console.h"
#include "services/instance_lock.h"
#include "services/notification_service.h"
#include "services/notifications/desktop_notifications.h"
#include "services/reminders_only.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <exception>
#include <optional>

namespace {

// The application finds the service by this name and path, so the test server must claim exactly
// these two values.
const QString ServiceName = QStringLiteral("org.freedesktop.Notifications");
const QString ObjectPath = QStringLiteral("/org/freedesktop/Notifications");

// A small notification service: records what it is asked to show and close.
class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // One Notify call as it arrived. Notify fills this by position, so the fields must keep the
    // order of its initializer list; the action list is not kept.
    struct Shown {
        QString appName;
        uint replacesId;
        QString appIcon;
        QString summary;
        QString body;
        QVariantMap hints;
        int expireTimeout;
        QDateTime receivedAt;
    };
    // Calls in order of arrival. A replacement is appended too, so the size counts Notify calls
    // rather than notifications on screen.
    std::vector<Shown> shown;
    std::vector<uint> closed;

public slots:
    // QtDBus derives the method's D-Bus signature from these parameter types and sends the return
    // value back as the reply. Changing a type here would stop the application's call from
    // matching.
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &, const QVariantMap &hints, int expireTimeout)
    {
        shown.push_back(
            {appName, replacesId, appIcon, summary, body, hints, expireTimeout, QDateTime::currentDateTime()});
        // A call with replacesId 0 gets a fresh number: 41 first, then 42. A call that replaces 41
        // gets 41 back and uses up no number.
        return replacesId ? replacesId : ++m_lastId;
    }
    void CloseNotification(uint id) { closed.push_back(id); }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
    // The return value and the three reference parameters become the four values of the reply, in
    // that order.
    QString GetServerInformation(QString &vendor, QString &version, QString &protocolVersion)
    {
        vendor = QStringLiteral("Tallovan tests");
        version = QStringLiteral("1");
        protocolVersion = QStringLiteral("1.2");
        return QStringLiteral("test-notifications");
    }

private:
    // Starting at 40 makes the first identifier 41, a value the replacement test can tell from a
    // default 0 or from its own reminder identifier 2.
    uint m_lastId = 40;
};

// The service on a connection of its own, so the application's calls really cross the bus.
class WithNotificationServer : public ::testing::Test {
protected:
    // The object is registered before the name is claimed, so whoever sees the name on the bus can
    // already call the object. A failed assertion here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        ASSERT_TRUE(m_connection.registerObject(ObjectPath, &server, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(m_connection.registerService(ServiceName));
    }
    // Gives the name back so that a later test on the same bus starts without a service. The
    // facility is reset because a test may have set it to a local object that is gone by now.
    void TearDown() override
    {
        m_connection.unregisterService(ServiceName);
        m_connection.unregisterObject(ObjectPath);
        // Takes the connection's name out of Qt's table, so the next fixture's connectToBus opens
        // a new connection instead of being handed this one.
        QDBusConnection::disconnectFromBus(m_connection.name());
        NotificationService::setFacility(nullptr);
    }

    NotificationServer server;
    QTemporaryDir iconDir;

private:
    // Named, and therefore separate from sessionBus(), which the application side uses. A test
    // reaches this private connection by asking for the same name again, so the two strings must
    // agree.
    QDBusConnection m_connection
        = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("test-notification-server"));
};

// A plain TEST without the fixture, so nobody owns the service name while it runs.
TEST(NotificationDesktopWithoutService, NothingAnswersSoNotificationsAreOff)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
    auto facility = run(NotificationFacility::forThisMachine());
    EXPECT_NE(dynamic_cast<NoNotificationFacility *>(facility.get()), nullptr);
    EXPECT_FALSE(run(NotificationService::areNotificationsEnabled()));
    NotificationService::setFacility(nullptr);
}

TEST_F(WithNotificationServer, AnsweringServiceTurnsNotificationsOnUntilItLeaves)
{
    auto facility = run(NotificationFacility::forThisMachine());
    EXPECT_NE(dynamic_cast<DesktopNotifications *>(facility.get()), nullptr);
    EXPECT_TRUE(run(NotificationService::areNotificationsEnabled()));

    // connectToBus with a name already in use returns the existing connection, so this releases
    // the name the fixture holds.
    QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("test-notification-server"))
        .unregisterService(ServiceName);
    // The facility was chosen while the service was there; the answer must still come from the bus
    // now, as a remembered one would be true.
    EXPECT_FALSE(run(NotificationService::areNotificationsEnabled()));
}

// A run given folders of its own writes the icon there, not into the user's cache folder.
TEST_F(WithNotificationServer, TheIconIsWrittenUnderTheFolderTheRunWasGiven)
{
    // forThisMachine takes no folder, so the test passes it through this static default
    // beforehand. The "config" folder does not exist yet and has to be made along with the icon.
    DesktopNotifications::setDefaultIconDirectory(iconDir.path() + "/config");
    auto facility = run(NotificationFacility::forThisMachine());
    run(facility->initialize({QStringLiteral("@drawable/tallovan_notification_icon"), false}));
    EXPECT_TRUE(QFile::exists(iconDir.path() + "/config/tallovan.svg"));
    // The default is static and would otherwise carry this test's temporary folder into later
    // tests.
    DesktopNotifications::setDefaultIconDirectory({});
}

TEST_F(WithNotificationServer, ShowsAReminderWhenDueAndNeverACancelledOne)
{
    DesktopNotifications desktop(QDBusConnection::sessionBus(), iconDir.path());
    run(desktop.initialize({QStringLiteral("@drawable/tallovan_notification_icon"), false}));

    // Far enough ahead for the calls below, the cancellation included, to be made before anything
    // falls due.
    const QDateTime due = QDateTime::currentDateTime().addMSecs(200);
    run(desktop.schedule(1, QStringLiteral("Good Morning! ☀️"),
                         QStringLiteral("Start your day by tracking your expenses. Add your morning purchases!"),
                         {QStringLiteral("morning_reminder"), {}, {}}, due));
    run(desktop.schedule(2, QStringLiteral("Evening Summary 🌙"), QStringLiteral("Here's your daily expense report"),
                         {QStringLiteral("evening_summary"), {}, {}}, due.addMSecs(50)));
    run(desktop.cancel(2));
    // Due after the cancelled one: once it shows, the cancelled one's time has passed.
    run(desktop.schedule(3, QStringLiteral("Later"), QStringLiteral("after the cancelled one"),
                         {QStringLiteral("morning_reminder"), {}, {}}, due.addMSecs(100)));

    // qWaitFor runs the event loop, which the timers and the incoming D-Bus calls need; 3000 ms is
    // a limit, not a fixed delay.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.shown.empty(); }, 3000));
    // A reference into the vector: the next Notify may reallocate it, so the checks on it stand
    // before the next wait.
    const auto &note = server.shown.front();
    EXPECT_GE(note.receivedAt, due);
    EXPECT_EQ(note.appName, QStringLiteral("Tallovan"));
    EXPECT_EQ(note.summary, QStringLiteral("Good Morning! ☀️"));
    EXPECT_EQ(note.body, QStringLiteral("Start your day by tracking your expenses. Add your morning purchases!"));
    EXPECT_EQ(note.replacesId, 0u);
    EXPECT_EQ(note.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("tallovan"));
    // The icon is a file the service can read: the application's own SVG.
    const QUrl icon(note.appIcon);
    ASSERT_TRUE(icon.isLocalFile()) << qPrintable(note.appIcon);
    QFile iconFile(icon.toLocalFile());
    ASSERT_TRUE(iconFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(iconFile.readAll().contains("#0E0D65"));

    // The due times are 200, 250 and 300 ms from the start. Had the cancelled reminder been sent,
    // it would be the second entry and the summary below would differ.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.shown.size() >= 2; }, 3000));
    ASSERT_EQ(server.shown.size(), 2u);
    EXPECT_EQ(server.shown[1].summary, QStringLiteral("Later")) << "the cancelled one never shows";
}

// The reminder's own identifier, 2, is not the one the service knows. The first Notify is answered
// with 41, so the second must carry replacesId 41 and the cancellation must close 41.
TEST_F(WithNotificationServer, RescheduledIdentifierReplacesWhatItShowsAndCancelClosesIt)
{
    DesktopNotifications desktop(QDBusConnection::sessionBus(), iconDir.path());
    run(desktop.initialize({QStringLiteral("@drawable/tallovan_notification_icon"), false}));
    // A time already past: the reminder is expected to show promptly, not to be dropped.
    const QDateTime past = QDateTime::currentDateTime().addSecs(-1);

    run(desktop.schedule(2, QStringLiteral("Evening Summary 🌙"), QStringLiteral("first"), {}, past));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.shown.size() == 1; }, 3000));
    // A moment ahead: the service's answer to the first has arrived by then, as it has by any real
    // rescheduling.
    run(desktop.schedule(2, QStringLiteral("Evening Summary 🌙"), QStringLiteral("second"), {},
                         QDateTime::currentDateTime().addMSecs(200)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.shown.size() == 2; }, 3000));
    EXPECT_EQ(server.shown[1].body, QStringLiteral("second"));
    EXPECT_EQ(server.shown[1].replacesId, 41u);

    run(desktop.cancel(2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.closed.empty(); }, 3000));
    EXPECT_EQ(server.closed, std::vector<uint>{41u});
}

TEST(NotificationDesktopIcon, UnwritableIconFallsBackToTheInstalledThemeIcon)
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("not-a-directory")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The icon folder is a regular file here, so nothing can be created beneath it.
    DesktopNotifications desktop(QDBusConnection::sessionBus(), blocker.fileName());
    NotificationService::setFacility(&desktop);
    QStringList lines;
    Console::setSink([&](const QString &line) { lines << line; });

    // Called through NotificationService, not on the facility itself, since the fallback and its
    // console line are what is checked.
    run(NotificationService::initialize());

    // The sink holds a reference to the local list, so it is removed before the test returns.
    Console::setSink({});
    NotificationService::setFacility(nullptr);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Notification init failed, falling back to default icon: ")))
        << qPrintable(lines[0]);
    // A bare icon name, where a written icon would give a file URL.
    EXPECT_EQ(desktop.appIcon(), QStringLiteral("tallovan"));
}

// `tallovan --reminders-only`: both reminders at their times from the clock, the evening one
// with the total of the book as it is at 23:30.
TEST_F(WithNotificationServer, RemindersOnlyShowsBothRemindersAtTheirTimesWithTodaysTotal)
{
    ZoneGuard zone{"Europe/Berlin"};
    TempLocations places;
    const auto at
        = [](int day, int h, int m, int s) { return QDateTime(QDate(2026, 12, day), QTime(h, m, s), Qt::LocalTime); };
    FixedClock clock{at(15, 7, 29, 59)};
    ScopedClock scoped(clock);
    // Declared before the reminders, so it is destroyed after them and they do not outlive the
    // facility they use.
    DesktopNotifications desktop(QDBusConnection::sessionBus(), iconDir.path());
    NotificationService::setFacility(&desktop);
    RemindersOnly reminders(places.dataDir());
    // Reading the clock again after 20 ms lets a jump of the fixed clock be noticed quickly.
    reminders.setRecheckMs(20);

    QSignalSpy clockReads(&reminders, &RemindersOnly::clockRead);
    // Three readings of the clock with nothing due, and every call made to the service by then
    // answered (one connection keeps its calls in order).
    const auto nothingShownOverThreeReadings = [&] {
        // Counted from the moment of the call, so readings made earlier do not count towards the
        // three.
        const qsizetype from = clockReads.count();
        return QTest::qWaitFor([&] { return clockReads.count() >= from + 3; }, 3000)
            && run(NotificationService::areNotificationsEnabled());
    };

    ASSERT_TRUE(run(reminders.start()));
    EXPECT_EQ(reminders.nextAt(), at(15, 7, 30, 0));
    ASSERT_TRUE(nothingShownOverThreeReadings());
    EXPECT_TRUE(server.shown.empty()) << "shown before its time";

    // One second past the time, not on it: a reminder whose moment fell between two readings must
    // still show.
    clock.set(at(15, 7, 30, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.shown.size() == 1; }, 3000));
    EXPECT_EQ(server.shown[0].summary, QStringLiteral("Good Morning! ☀️"));
    EXPECT_EQ(server.shown[0].body,
              QStringLiteral("Start your day by tracking your expenses. Add your morning purchases!"));
    // The clock may move on once the evening reminder is the next one planned.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reminders.nextAt() == at(15, 23, 30, 0); }, 3000));

    // The day's items, written by the window after the morning reminder.
    writeFile(places.path(QStringLiteral("entries/2026-12-15.json")),
              R"({"date":"2026-12-15","items":[{"itemName":"Rent share","price":500,"time":"09:00 AM"},)"
              R"({"itemName":"Groceries","price":750,"time":"06:10 PM"}]})");
    // Exactly on the time, which already counts as due. The file written above gives 500 + 750 =
    // 1250, shown as "Rs 1,250.00"; a total taken at the start would miss it.
    clock.set(at(15, 23, 30, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.shown.size() == 2; }, 3000));
    EXPECT_EQ(server.shown[1].summary, QStringLiteral("Evening Summary 🌙"));
    EXPECT_EQ(server.shown[1].body,
              QStringLiteral("💰 Today you spent Rs 1,250.00 in total. Great job tracking your expenses!"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reminders.nextAt() == at(16, 7, 30, 0); }, 3000));
    // The clock still stands at 23:30:00, so further readings would show the evening reminder
    // again if the plan had not moved to the next day.
    ASSERT_TRUE(nothingShownOverThreeReadings());
    EXPECT_EQ(server.shown.size(), 2u);
}

// Started at login before the desktop's notification service: the reminder still reaches it.
TEST(RemindersOnlyAtLogin, FindsANotificationServiceThatStartedAfterIt)
{
    ZoneGuard zone{"Europe/Berlin"};
    TempLocations places;
    QTemporaryDir cache; // where the facility writes the icon: not the user's own cache
    // Set before the start, so that it is in place whenever the facility gets chosen.
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    FixedClock clock{QDateTime(QDate(2026, 12, 15), QTime(7, 29, 59), Qt::LocalTime)};
    ScopedClock scoped(clock);
    RemindersOnly reminders(places.dataDir());
    reminders.setRecheckMs(20);
    // The start succeeds even with no service on the bus, as the next check confirms.
    ASSERT_TRUE(run(reminders.start()));
    EXPECT_FALSE(run(NotificationService::areNotificationsEnabled()));

    NotificationServer server;
    QDBusConnection connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("late"));
    ASSERT_TRUE(connection.registerObject(ObjectPath, &server, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(connection.registerService(ServiceName));
    // The clock passes 07:30 after the name is claimed, so the reminder arrives only if the
    // service is looked for again after the start.
    clock.set(QDateTime(QDate(2026, 12, 15), QTime(7, 30, 1), Qt::LocalTime));
    // An expectation, not an assertion, so the cleanup below still runs when it fails.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.shown.size() == 1; }, 3000));

    connection.unregisterService(ServiceName);
    connection.unregisterObject(ObjectPath);
    QDBusConnection::disconnectFromBus(QStringLiteral("late"));
    NotificationService::setFacility(nullptr);
    qunsetenv("XDG_CACHE_HOME");
}

TEST(RemindersOnlyBesideAWindow, TakesNoLockEndsWhenAWindowOpensAndDoesNotStartBesideOne)
{
    TempLocations places;
    // Keeps the test independent of whether the bus has a notification service.
    NoNotificationFacility none;
    NotificationService::setFacility(&none);
    ConsoleCapture console;
    {
        RemindersOnly reminders(places.dataDir());
        ASSERT_TRUE(run(reminders.start()));
        RemindersOnly second(places.dataDir());
        EXPECT_FALSE(run(second.start()));

        // The window's start takes the directory as its writer, then tells the run to end.
        InstanceLock window;
        // Owner although the first run is active: reminders do not hold the window's lock.
        EXPECT_EQ(window.acquire(places.dataDir()), InstanceLock::Outcome::Owner);
        // The spy is connected before the request, so the signal cannot slip by unseen.
        QSignalSpy ended(&reminders, &RemindersOnly::endRequested);
        RemindersOnly::askToEnd(places.dataDir());
        ASSERT_TRUE(ended.wait(3000));
        EXPECT_FALSE(reminders.running());

        // The window's lock is still held in this block, and that is what refuses this start.
        RemindersOnly beside(places.dataDir());
        EXPECT_FALSE(run(beside.start()));
    }
    NotificationService::setFacility(nullptr);
    // mid(1) skips the first matching line, printed before the second run was refused; the rest
    // follow the order of the steps above.
    EXPECT_EQ(console.matching("Reminders only: ").mid(1),
              QStringList({"Reminders only: they are already running for this data folder",
                           "Reminders only: asked to end (a window opened, or they were removed)",
                           "Reminders only: a Tallovan window is open on this data folder and shows them"}));
}

} // namespace

// The program has its own main because timers, queued signals and QtDBus need an application
// object, which must exist before the tests and outlive them.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "dbus_notifications_test.moc"
