// The timer or autostart entry of the reminders while the window is closed, written and removed in
// a temporary XDG config home with a systemctl of the test's own.
#include "services/background_reminders.h"
#include "test_support.h"
#include "ui/shell/shell_state.h"

#include <QFileInfo>
#include <QSignalSpy>

namespace {

// Answers like `systemctl --user`: `userInstance` is the status of any call (0: a user instance
// answers, 1: none, -1: no systemctl at all); `failing` makes that one command fail.
struct FakeSystemctl {
    int userInstance = 0;
    // Looked for as a part of the joined arguments. "enable" hits "--user enable --now ..." but
    // not the "disable" call, which does not contain that word.
    QString failing;
    // Filled before the status is decided, so refused calls are listed too.
    QStringList calls;

    BackgroundReminders::SystemctlRunner runner()
    {
        // Holds a pointer to this object, so the fake must outlive whoever has the runner. In
        // return, a change to `userInstance` or `failing` takes effect on the next call.
        return [this](QStringList args) -> QCoro::Task<int> {
            calls << args.join(QLatin1Char(' '));
            // Comes first: without a user instance no command can work, whatever `failing` says.
            if (userInstance != 0)
                co_return userInstance;
            // The test for an empty `failing` is needed because a string contains the empty
            // string, and without it all calls would fail.
            co_return !failing.isEmpty() && args.join(QLatin1Char(' ')).contains(failing) ? 1 : 0;
        };
    }
};

class BackgroundRemindersTest : public ::testing::Test {
protected:
    QProcessEnvironment env() const
    {
        // Starts empty, not as a copy of the real environment, so the tests cannot write to the
        // developer's own configuration.
        QProcessEnvironment e;
        e.insert(QStringLiteral("HOME"), home.path());
        // The blank in the folder's name makes the tests below cover paths with spaces.
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/my config"));
        return e;
    }
    QString config(const QString &relative) const { return home.path() + QStringLiteral("/my config/") + relative; }

    QTemporaryDir home;
    FakeSystemctl systemctl;
};

TEST(BackgroundRemindersQuoting, EveryWordIsQuotedForSystemdAndForDesktopEntries)
{
    struct Case {
        QString word;
        QString systemd;
        QString desktop;
    };
    // Raw strings show the text exactly as it stands in the file. In the fourth row % is doubled
    // for both formats, while $ is doubled for systemd and gets a backslash in the desktop entry.
    // That backslash is then doubled as well, which turns $HOME into \\$HOME.
    const std::vector<Case> cases = {
        {"/usr/bin/tallovan", R"("/usr/bin/tallovan")", R"("/usr/bin/tallovan")"},
        {"/home/a b/My Books", R"("/home/a b/My Books")", R"("/home/a b/My Books")"},
        {R"(it's "q")", R"("it's \"q\"")", R"("it's \\"q\\"")"},
        {"50%$HOME", R"("50%%$$HOME")", R"("50%%\\$HOME")"},
        // The desktop entry's four backslashes: one for the quoting, doubled by the key file.
        {R"(C:\dir)", R"("C:\\dir")", R"("C:\\\\dir")"},
        {"a`b", R"("a`b")", R"("a\\`b")"},
        {"two\nlines", R"("two\nlines")", R"("two\nlines")"},
    };
    for (const Case &c : cases) {
        // "/t" takes the program's place so that the word is tested as an argument; the program's
        // own path follows another rule for $, checked at the end.
        EXPECT_EQ(BackgroundReminders::systemdCommandLine({"/t", c.word}), R"("/t" )" + c.systemd)
            << qPrintable(c.word);
        EXPECT_EQ(BackgroundReminders::desktopCommandLine({"/t", c.word}), R"("/t" )" + c.desktop)
            << qPrintable(c.word);
    }
    // systemd expands no variables in the program's own path (checked with systemd-analyze verify).
    EXPECT_EQ(BackgroundReminders::systemdCommandLine({"/opt/a$b%c/t"}), R"("/opt/a$b%%c/t")");
}

TEST_F(BackgroundRemindersTest, InstallsTheTimerWithSystemdAndTheAutostartEntryWithoutAndRemovesEither)
{
    struct Case {
        const char *name;
        int userInstance;
        bool timer;
    };
    const BackgroundReminders::Target target{"/opt/my apps/tallovan", "/home/u/My Books", "/home/u/.config/tallovan"};
    // One text serves both formats, since these paths have blanks but no character that the two
    // escape differently.
    const QString quoted
        = R"("/opt/my apps/tallovan" "--reminders-only" "--data-dir" "/home/u/My Books" "--config-dir" "/home/u/.config/tallovan")";
    // The last two rows differ in status, 1 and -1, and must lead to the same autostart entry.
    for (const Case &c :
         {Case{"systemd", 0, true}, Case{"no user instance", 1, false}, Case{"no systemctl", -1, false}}) {
        SCOPED_TRACE(c.name);
        // Replaces the whole fake, which also empties the calls recorded in the pass before.
        systemctl = {c.userInstance, {}, {}};
        BackgroundReminders background(env(), systemctl.runner());
        // The files of the other method, as a run on another desktop session left them.
        writeFile(c.timer ? background.autostartPath() : background.timerPath(), "old");
        // A single file of either method is enough to count as installed.
        EXPECT_TRUE(background.installed());

        const auto method = run(background.install(target));

        EXPECT_EQ(method, c.timer ? BackgroundReminders::Method::SystemdTimer : BackgroundReminders::Method::Autostart);
        // Together with the next two checks this shows that the other method's old file is gone.
        // With both in place, the reminders would be started twice.
        EXPECT_EQ(QFileInfo::exists(config("systemd/user/tallovan-reminders.service")), c.timer);
        EXPECT_EQ(QFileInfo::exists(config("systemd/user/tallovan-reminders.timer")), c.timer);
        EXPECT_EQ(QFileInfo::exists(config("autostart/tallovan-reminders.desktop")), !c.timer);
        if (c.timer) {
            const QByteArray service = readFile(background.servicePath());
            // The line breaks at both ends make sure that the whole line matches and not a part of
            // a longer one.
            EXPECT_TRUE(service.contains(("\nExecStart=" + quoted + "\n").toUtf8()));
            // Once the package is removed, neither the timer nor the service runs anything.
            EXPECT_TRUE(service.contains("[Unit]\nDescription=Tallovan reminders while its window is closed\n"
                                         "ConditionPathExists=/opt/my apps/tallovan\n"))
                << service.toStdString();
            const QByteArray timer = readFile(background.timerPath());
            EXPECT_TRUE(timer.contains("\nConditionPathExists=/opt/my apps/tallovan\n"));
            EXPECT_TRUE(timer.contains("OnStartupSec=1min\nOnCalendar=*-*-* 07:25:00\nOnCalendar=*-*-* 23:25:00\n"));
            EXPECT_TRUE(timer.contains("WantedBy=timers.target"));
            // The order counts: the first call finds out whether a user instance answers, and
            // systemd must reload its units before it can enable a new one.
            EXPECT_EQ(systemctl.calls,
                      QStringList({"--user show-environment", "--user daemon-reload",
                                   "--user enable --now tallovan-reminders.timer"}));
        } else {
            const QByteArray entry = readFile(background.autostartPath());
            EXPECT_TRUE(entry.startsWith("[Desktop Entry]\nType=Application\n"));
            // TryExec holds a plain path and no command line, so it stays unquoted although it
            // contains a blank.
            EXPECT_TRUE(entry.contains(("\nTryExec=/opt/my apps/tallovan\nExec=" + quoted + "\n").toUtf8()));
            // After the first question nothing more is asked of systemctl, since the entry is just
            // a file.
            EXPECT_EQ(systemctl.calls, QStringList({"--user show-environment"}));
        }

        // Emptied so that the lists below hold the calls of the removal alone.
        systemctl.calls.clear();
        run(background.uninstall());
        EXPECT_FALSE(background.installed());
        EXPECT_FALSE(QFileInfo::exists(background.servicePath()));
        EXPECT_FALSE(QFileInfo::exists(background.timerPath()));
        EXPECT_FALSE(QFileInfo::exists(background.autostartPath()));
        // Disabling the timer does not end a service that is already running, so that is stopped
        // separately, and the reload comes last. With an autostart entry, systemctl is not even
        // asked whether it answers.
        if (c.timer)
            EXPECT_EQ(systemctl.calls,
                      QStringList({"--user show-environment", "--user disable --now tallovan-reminders.timer",
                                   "--user stop tallovan-reminders.service", "--user daemon-reload"}));
        else
            EXPECT_TRUE(systemctl.calls.isEmpty()) << qPrintable(systemctl.calls.join(", "));
    }
}

TEST_F(BackgroundRemindersTest, ARefusedTimerLeavesNothingBehind)
{
    // Refuses the last of the three calls, when the user instance has answered and the units have
    // been reloaded.
    systemctl.failing = QStringLiteral("enable");
    BackgroundReminders background(env(), systemctl.runner());
    // Caught by hand and not with a macro, because the text of the error matters too.
    try {
        run(background.install({"/usr/bin/tallovan", "/d", "/c"}));
        FAIL() << "no error";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "systemctl --user enable --now tallovan-reminders.timer failed (status 1)");
    }
    // systemctl needs the unit files before it can enable the timer, so a refusal has to take them
    // away again. Left behind, they would make installed() true.
    EXPECT_FALSE(QFileInfo::exists(background.servicePath()));
    EXPECT_FALSE(QFileInfo::exists(background.timerPath()));
}

TEST_F(BackgroundRemindersTest, ConfigHomeFallsBackToHomeWhenUnsetOrRelative)
{
    // The XDG rules ask for an absolute path, so a relative value counts as if none were set.
    for (const QString &value : {QString(), QStringLiteral("relative/dir")}) {
        QProcessEnvironment e;
        e.insert(QStringLiteral("HOME"), home.path());
        // For the empty value the variable is left out altogether and not set to an empty text.
        if (!value.isEmpty())
            e.insert(QStringLiteral("XDG_CONFIG_HOME"), value);
        EXPECT_EQ(BackgroundReminders(e, systemctl.runner()).autostartPath(),
                  home.path() + QStringLiteral("/.config/autostart/tallovan-reminders.desktop"));
    }
}

// The drawer's switch: the choice is stored, and what it installs follows it.
class RemindWhenClosedSwitchTest : public BackgroundRemindersTest {
protected:
    // ShellState is given no environment or runner here, so the fakes have to go in as defaults
    // before a test creates one.
    void SetUp() override { BackgroundReminders::setDefaults(env(), systemctl.runner()); }
    void TearDown() override
    {
        // Both settings hold for the whole process, so they are put back for the tests that
        // follow.
        BackgroundReminders::setDefaults(std::nullopt, {});
        Preferences::setReadOnly(QString());
    }
    // Tells "never chosen", an empty optional, from a stored false.
    std::optional<bool> stored() { return run(Preferences::getBool(BackgroundReminders::preferenceKey())); }

    TempLocations places;
    ConsoleCapture console;
};

TEST_F(RemindWhenClosedSwitchTest, OffUntilTurnedOnThenInstallsAndRemoves)
{
    // No user instance, so the switch leads to the autostart entry, a single file that is easy to
    // read back.
    systemctl.userInstance = 1;
    ShellState shell;
    run(shell.loadRemindWhenClosed());
    EXPECT_FALSE(shell.remindWhenClosed());
    EXPECT_FALSE(BackgroundReminders().installed());

    EXPECT_TRUE(run(shell.changeRemindWhenClosed(true)));
    EXPECT_TRUE(shell.remindWhenClosed());
    EXPECT_EQ(stored(), true);
    const QByteArray entry = readFile(config("autostart/tallovan-reminders.desktop"));
    // The entry must name the data folder in use, or the reminders would read another book once
    // the window is closed.
    EXPECT_TRUE(entry.contains(("\"--data-dir\" \"" + places.dataDir() + "\"").toUtf8())) << entry.constData();

    // A new window reads the choice back.
    ShellState next;
    run(next.loadRemindWhenClosed());
    EXPECT_TRUE(next.remindWhenClosed());

    EXPECT_TRUE(run(next.changeRemindWhenClosed(false)));
    // Turning it off stores false and does not just remove the key, so the choice stays on record.
    EXPECT_EQ(stored(), false);
    EXPECT_FALSE(BackgroundReminders().installed());
}

TEST_F(RemindWhenClosedSwitchTest, AFailureTurnsTheSwitchBackAndSaysSo)
{
    struct Case {
        const char *name;
        bool readOnly;
    };
    for (const Case &c : {Case{"systemctl refuses", false}, Case{"another window holds the data", true}}) {
        SCOPED_TRACE(c.name);
        // Set again in both passes; the second one makes the preferences read-only on top of it.
        systemctl.failing = QStringLiteral("enable");
        Preferences::setReadOnly(c.readOnly ? QStringLiteral("another window") : QString());
        // The console is shared by the passes, and without this the second would count the error
        // line of the first.
        console.lines.clear();
        ShellState shell;
        // Attached before the change, as a spy does not see signals sent earlier.
        QSignalSpy messages(&shell, &ShellState::messageRequested);

        EXPECT_FALSE(run(shell.changeRemindWhenClosed(true)));

        EXPECT_FALSE(shell.remindWhenClosed());
        // The busy mark has to be cleared on the failing path too.
        EXPECT_FALSE(shell.remindWhenClosedBusy());
        // Compared with true, so both a missing value and a stored false pass: either one leaves
        // the switch off at the next start.
        EXPECT_NE(stored(), true);
        EXPECT_FALSE(BackgroundReminders().installed());
        EXPECT_EQ(console.matching("Error changing the reminders while closed: ").size(), 1);
        // Ends the test when no message came, because the next check reads the first one.
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0][0].toString(),
                  QStringLiteral("Could not turn on the reminders while Tallovan is closed"));
    }
}

} // namespace
