/*
 * Builds the shell, splash and onboarding states without a window and checks what they report
 * through getters and signals. The shell takes its input from process-wide state: the settings
 * folder, the current platform, the cloud in use and the function that opens addresses. A test
 * therefore sets these up before it makes the shell, and puts back the platform or opener it
 * replaced. The splash and onboarding states are tied through one stored flag, seenOnboarding:
 * leaving the introduction writes it, and the next splash reads it to choose where to go. Their
 * answers arrive as signals, so those tests run the event loop while they wait.
 */
#include "test_support.h"

#include "core/platform.h"
#include "fakes/in_memory_cloud.h"
#include "ui/shell/onboarding_state.h"
#include "ui/shell/shell_state.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

// Replaces the whole settings file, so a call leaves nothing of an earlier text. Call it before
// completedShell(), as the tests here do. A failed ASSERT inside ends only this helper, not the
// test that called it.
void writeConf(const TempLocations &at, const QByteArray &text)
{
    QFile conf(at.config.path() + "/tallovan.conf");
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
    conf.write(text);
    conf.close();
    // Set again after the file is closed, so the preferences are pointed at the folder once the
    // new text is complete.
    Preferences::setConfigDirectory(at.config.path());
}

// A shell state as QML makes it: created, then completed.
std::unique_ptr<ShellState> completedShell()
{
    auto shell = std::make_unique<ShellState>();
    // QML assigns an object's declared properties between these two calls. None are assigned here,
    // so the shell comes up with its own defaults plus whatever the settings, platform and cloud
    // hold at this moment.
    shell->classBegin();
    shell->componentComplete();
    return shell;
}

// Name and photo are optional because an account may lack them, which is not the same as an empty
// text: a missing name is shown as "User", a missing photo as an empty address.
CloudUser user(const QString &uid, const QString &email, std::optional<QString> name, std::optional<QString> photo)
{
    CloudUser u;
    u.uid = uid;
    u.email = email;
    u.displayName = std::move(name);
    u.photoUrl = std::move(photo);
    return u;
}

// Holds a platform for one scope. The end of the scope goes back to Desktop, not to the platform
// before it, so an inner guard would also end the effect of an outer one.
struct PlatformGuard {
    explicit PlatformGuard(PlatformProfile p) { Platform::setCurrent(p); }
    ~PlatformGuard() { Platform::setCurrent(PlatformProfile::Desktop); }
};

TEST(ShellState, AccountEntryFollowsPlatformAndCloudSettings)
{
    struct Case {
        const char *name;
        PlatformProfile platform;
        QByteArray conf;
        bool cloud;
        bool account;
        bool otherApps;
    };
    // The cloud counts as configured only with both a key and a project that is more than blanks.
    // The account entry shows with a configured cloud or on a phone, so "desktop with cloud"
    // expects true and "android without cloud" does too; the other apps show on phones alone.
    const Case cases[] = {
        {"desktop without cloud", PlatformProfile::Desktop, "", false, false, false},
        {"desktop, key only", PlatformProfile::Desktop, "[cloud]\napiKey=k\n", false, false, false},
        {"desktop, blank project", PlatformProfile::Desktop, "[cloud]\napiKey=k\nprojectId=  \n", false, false, false},
        {"desktop with cloud", PlatformProfile::Desktop, "[cloud]\napiKey=k\nprojectId=demo-p\n", true, true, false},
        {"android without cloud", PlatformProfile::Android, "", false, true, true},
        {"ios without cloud", PlatformProfile::Ios, "", false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempLocations at;
        PlatformGuard platform(c.platform);
        writeConf(at, c.conf);
        auto shell = completedShell();
        EXPECT_EQ(shell->cloudConfigured(), c.cloud);
        EXPECT_EQ(shell->showAccountEntry(), c.account);
        // Read by name through the meta-object. An unknown name would give an invalid variant,
        // which reads as false, so only the two phone rows would reveal a renamed property.
        EXPECT_EQ(shell->property("showOtherApps").toBool(), c.otherApps);
    }
}

TEST(ShellState, LinksComeFromTheLinksGroupWithDefaults)
{
    TempLocations at;
    {
        // This shell lives in its own block and is gone before the settings are written; the
        // second one below is built afterwards to pick them up.
        auto shell = completedShell();
        EXPECT_TRUE(shell->privacyPolicyUrl().startsWith("https://"));
        EXPECT_EQ(shell->otherApps()->rowCount(), 2);
    }
    writeConf(at,
              "[links]\nprivacyPolicy=https://example.com/privacy\notherApp2Caption=Budget Buddy\n"
              "otherApp2Url=https://example.com/store/budget\n");
    auto shell = completedShell();
    // Checks the model's own consistency while the test uses it; in Fatal mode a broken rule
    // aborts the run instead of failing one expectation.
    QAbstractItemModelTester tester(shell->otherApps(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    OtherAppsModel &apps = *shell->otherApps();
    EXPECT_EQ(shell->privacyPolicyUrl(), "https://example.com/privacy");
    // Rows count from 0 and the settings keys from 1, so otherApp2 is row 1. An address from the
    // settings also turns on the check before opening, while row 0, left at its default, has it
    // off.
    EXPECT_EQ(apps.data(apps.index(1), OtherAppsModel::CaptionRole).toString(), "Budget Buddy");
    EXPECT_EQ(apps.data(apps.index(1), OtherAppsModel::UrlRole).toString(), "https://example.com/store/budget");
    EXPECT_TRUE(apps.data(apps.index(1), OtherAppsModel::CheckFirstRole).toBool());
    // The first keeps its default.
    EXPECT_FALSE(apps.data(apps.index(0), OtherAppsModel::CaptionRole).toString().isEmpty());
    EXPECT_FALSE(apps.data(apps.index(0), OtherAppsModel::CheckFirstRole).toBool());
}

TEST(ShellState, LaunchFailureGoesToConsoleAndMessageBar)
{
    TempLocations at;
    QList<QUrl> opened;
    bool succeed = true;
    // The lambda holds the local list and flag by reference: changing succeed later changes what
    // the next launch gets, and the opener has to be cleared before these locals go.
    ShellState::setUrlOpener([&](const QUrl &url) {
        opened << url;
        return succeed;
    });
    auto shell = completedShell();
    QSignalSpy messages(shell.get(), &ShellState::messageRequested);
    ConsoleCapture console;

    EXPECT_TRUE(shell->_launchURL("https://example.com/a"));
    EXPECT_EQ(messages.count(), 0);

    succeed = false;
    EXPECT_FALSE(shell->_launchURL("https://example.com/b"));
    EXPECT_EQ(console.lines, QStringList{"Could not launch https://example.com/b"});
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toString(), "Could not launch https://example.com/b");

    // The checked entry refuses an address that cannot be opened without handing it over.
    succeed = true;
    EXPECT_FALSE(shell->_launchURL("not an address", true));
    // Two, from /a and /b: the failed launch was still handed over, the malformed address was not.
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(console.lines.last(), "Could not launch not an address");
    ShellState::setUrlOpener({});
}

// Addresses from [links] open only as web pages or mail: a script, a local file or a launcher
// never reaches the desktop, and the bar names the setting to mend.
TEST(ShellState, LinksOtherThanWebAddressesAreRefused)
{
    TempLocations at;
    QList<QUrl> opened;
    ShellState::setUrlOpener([&](const QUrl &url) {
        opened << url;
        return true;
    });
    writeConf(at,
              "[links]\nprivacyPolicy=\"javascript:alert(1)\"\notherApp1Url=file:///etc/shadow\n"
              "otherApp2Url=file:///tmp/evil.desktop\n");
    auto shell = completedShell();
    QSignalSpy messages(shell.get(), &ShellState::messageRequested);
    const struct {
        QString url;
        const char *told;
    } cases[] = {
        {"javascript:alert(1)",
         "Not opened: privacyPolicy in [links] of tallovan.conf is not a web address: "
         "javascript:alert(1)"},
        {"file:///etc/shadow",
         "Not opened: otherApp1Url in [links] of tallovan.conf is not a web address: "
         "file:///etc/shadow"},
        {"file:///tmp/evil.desktop",
         "Not opened: otherApp2Url in [links] of tallovan.conf is not a web address: "
         "file:///tmp/evil.desktop"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.told);
        // Cleared for each case, so the count of 1 below belongs to this address alone.
        messages.clear();
        // Passing false shows that the refusal does not depend on asking for the checked launch.
        EXPECT_FALSE(shell->_launchURL(c.url, false));
        ASSERT_EQ(messages.count(), 1);
        EXPECT_EQ(messages.at(0).at(0).toString(), c.told);
    }
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(shell->_launchURL("mailto:help@example.com"));
    // The scheme is matched without regard to case.
    EXPECT_TRUE(shell->_launchURL("HTTPS://example.com/a"));
    EXPECT_EQ(opened.size(), 2);
    ShellState::setUrlOpener({});
}

TEST(ShellState, HeaderFollowsTheSignedInUser)
{
    TempLocations at;
    InMemoryCloud cloud;
    // Put in place before the shell is made, and declared before it, so the shell is destroyed
    // first and does not outlive the cloud it follows.
    ScopedCloud scoped(cloud);
    auto shell = completedShell();
    EXPECT_FALSE(shell->signedIn());

    QSignalSpy changes(shell.get(), &ShellState::userChanged);
    cloud.signInAs(user("u1", "ann@example.com", std::nullopt, std::nullopt));
    EXPECT_TRUE(shell->signedIn());
    EXPECT_EQ(shell->userName(), "User");
    EXPECT_EQ(shell->userEmail(), "ann@example.com");
    EXPECT_EQ(shell->userPhotoUrl(), "");

    // A second account replaces the first without a sign-out between; the empty email must not
    // leave Ann's address standing.
    cloud.signInAs(user("u2", "", QString("Bea"), QString("file:///p.png")));
    EXPECT_EQ(shell->userName(), "Bea");
    EXPECT_EQ(shell->userEmail(), "");
    EXPECT_EQ(shell->userPhotoUrl(), "file:///p.png");

    cloud.signOutNow();
    EXPECT_FALSE(shell->signedIn());
    // Two sign-ins and one sign-out make at least three signals; more are allowed, as a repeated
    // signal does no harm to the header.
    EXPECT_GE(changes.count(), 3);
}

// The splash screen's decision, given what the preferences say.
bool splashDecision(int timeoutMs = 2000)
{
    // Returns true for the introduction and false for the main screen. Even with a duration of 0
    // the signal has to come from the event loop, because wait() notices only what is emitted
    // during its own call. A timeout records a failure and also returns false.
    SplashScreenState splash;
    splash.setDurationMs(0);
    QSignalSpy finished(&splash, &SplashScreenState::finished);
    splash.start();
    EXPECT_TRUE(finished.wait(timeoutMs));
    return finished.isEmpty() ? false : finished.at(0).at(0).toBool();
}

TEST(SplashScreenState, IntroductionUntilSeenThenMainScreen)
{
    TempLocations at;
    EXPECT_TRUE(splashDecision());
    OnboardingPageState onboarding;
    QSignalSpy finished(&onboarding, &OnboardingPageState::finished);
    onboarding.completeOnboarding();
    // The signal may come during completeOnboarding() or later. Checking the count first covers
    // the early case, which wait() alone would miss and then time out on.
    ASSERT_TRUE(finished.count() == 1 || finished.wait(1000));
    EXPECT_EQ(run(Preferences::getBool("seenOnboarding")), true);
    EXPECT_FALSE(splashDecision());
}

TEST(SplashScreenState, ClosedBeforeItsTimeDoesNothing)
{
    TempLocations at;
    // Unreadable preferences: a splash screen that went on to read them would say so.
    ASSERT_TRUE(QDir(at.config.path()).mkdir("tallovan.conf"));
    Preferences::setConfigDirectory(at.config.path());
    ConsoleCapture console;
    auto *splash = new SplashScreenState;
    QSignalSpy finished(splash, &SplashScreenState::finished);
    splash->setDurationMs(50);
    splash->start();
    // The event loop has not run since start(), so the timer cannot have fired yet. The wait
    // further down is what would let a leftover timer act.
    delete splash;
    // A second one of the same length, started after: once it ends, so has the first one's timer,
    // and only the second one has read the preferences.
    SplashScreenState later;
    QSignalSpy laterFinished(&later, &SplashScreenState::finished);
    later.setDurationMs(50);
    later.start();
    ASSERT_TRUE(laterFinished.wait(3000));
    EXPECT_EQ(finished.count(), 0);
    // The one line is from the second splash; had the first gone on to read the preferences, there
    // would be two.
    EXPECT_EQ(console.lines.size(), 1) << console.lines.join('\n').toStdString();
}

// A tallovan.conf that is a folder can be neither read nor written.
TEST(SplashScreenState, UnusablePreferencesGoOnToTheMainScreenAndShowTheIntroductionAgain)
{
    TempLocations at;
    ASSERT_TRUE(QDir(at.config.path()).mkdir("tallovan.conf"));
    Preferences::setConfigDirectory(at.config.path());
    ConsoleCapture console;
    // An unreadable flag is not treated as unseen: that would bring the introduction back at each
    // start for as long as the file stays unusable.
    EXPECT_FALSE(splashDecision());
    ASSERT_EQ(console.lines.size(), 1);
    EXPECT_TRUE(console.lines[0].startsWith("Could not read the preferences, going on to the main screen: "));

    // Leaving the introduction when the flag cannot be stored still leaves, with one line.
    console.lines.clear();
    OnboardingPageState onboarding;
    QSignalSpy finished(&onboarding, &OnboardingPageState::finished);
    onboarding.completeOnboarding();
    ASSERT_TRUE(finished.count() == 1 || finished.wait(1000));
    ASSERT_EQ(console.lines.size(), 1);
    EXPECT_TRUE(console.lines[0].startsWith("Could not store that the introduction was seen: "));

    // Mended, the next start shows the introduction.
    QDir(at.config.path() + "/tallovan.conf").removeRecursively();
    Preferences::setConfigDirectory(at.config.path());
    // The earlier attempt to store the flag failed, so with readable preferences it is still unset
    // and the introduction is due.
    EXPECT_TRUE(splashDecision());
}

TEST(OnboardingPageState, PagesAndLeavingOnce)
{
    TempLocations at;
    OnboardingPageState onboarding;
    QAbstractItemModelTester tester(onboarding.pages(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    OnboardingPagesModel &pages = *onboarding.pages();
    ASSERT_EQ(onboarding.pageCount(), 4);
    const QStringList titles{"Daily Expense Tracking", "PDF Receipt Generation", "Advanced Sheet Manager",
                             "Cloud Security"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pages.data(pages.index(i), OnboardingPagesModel::TitleRole).toString(), titles[i]);
    EXPECT_EQ(pages.data(pages.index(3), OnboardingPagesModel::DescriptionRole).toString(),
              "Sync your data to the cloud. Never worry about losing data if you switch or lose your phone.");

    EXPECT_FALSE(onboarding.lastPage());
    onboarding.setCurrentPage(9); // clamped
    EXPECT_EQ(onboarding.currentPage(), 3);
    EXPECT_TRUE(onboarding.lastPage());

    // On a phone: the note first; a second press while it is up does nothing more.
    PlatformGuard phone(PlatformProfile::Android);
    QSignalSpy note(&onboarding, &OnboardingPageState::importantNoteRequested);
    QSignalSpy finished(&onboarding, &OnboardingPageState::finished);
    onboarding.completeOnboarding();
    onboarding.completeOnboarding();
    // Gives the event loop a moment, so that a finished signal sent late would still be counted
    // below. None may come: on a phone, asking to leave only raises the note.
    QTest::qWait(10);
    EXPECT_EQ(note.count(), 1);
    EXPECT_EQ(finished.count(), 0);
}

} // namespace
