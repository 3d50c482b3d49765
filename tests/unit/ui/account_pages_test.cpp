/*
 * Checks the state objects behind the sign-in and profile screens, with no window shown. The first
 * test calls the field check directly as a static function. The fixture's tests put a real
 * AuthController over an in-memory cloud, hand it to a page state, and judge the result by the
 * page's signals, the cloud's call counts and the controller's own state. Accounts must exist in
 * the cloud before a sign-in is tried, and spies are attached before the action they watch.
 */
#include "test_support.h"

#include "fakes/in_memory_cloud.h"
#include "services/auth_controller.h"
#include "ui/account/login_page_state.h"
#include "ui/account/user_profile_page_state.h"

#include <QSignalSpy>

namespace {

TEST(LoginFieldRules, EachFieldShowsItsOwnMessage)
{
    // The expected messages stand in the order name, email, password, and an empty string means
    // the field is fine. The password limit is pinned from both sides: "12345" is refused,
    // "123456" passes.
    struct Case {
        bool isLogin;
        QString name, email, password;
        LoginPageState::FieldErrors expected;
    } cases[] = {
        {true, "", "", "", {"", "Please enter your email", "Please enter your password"}},
        {true, "", "ann.example.com", "secret1", {"", "Please enter a valid email", ""}},
        // Any text with an "@" passes here; the cloud judges the address.
        {true, "", " @ ", "123456", {"", "", ""}},
        {true, "", "a@b", "12345", {"", "", "Password must be at least 6 characters"}},
        // The name counts only when creating an account; spaces are a name to the screen.
        {true, "", "a@b", "123456", {"", "", ""}},
        {false, "", "a@b", "123456", {"Please enter your name", "", ""}},
        {false, "   ", "a@b", "123456", {"", "", ""}},
    };
    for (const Case &c : cases) {
        const auto errors = LoginPageState::validate(c.isLogin, c.name, c.email, c.password);
        EXPECT_EQ(errors.name, c.expected.name) << c.email.toStdString();
        EXPECT_EQ(errors.email, c.expected.email) << c.email.toStdString();
        EXPECT_EQ(errors.password, c.expected.password) << c.password.toStdString();
    }
}

class AccountPagesTest : public ::testing::Test {
protected:
    TempLocations locations;
    ConsoleCapture console;
    InMemoryCloud cloud;
};

TEST_F(AccountPagesTest, SignInSendsTheTrimmedAddressAndThePasswordAsTyped)
{
    // The stored password has a space at each end, so a page that trimmed passwords would fail the
    // second attempt below.
    cloud.addAccount(QStringLiteral("ann@example.com"), QStringLiteral(" secret1 "), QStringLiteral("Ann"));
    AuthController controller(&cloud);
    LoginPageState login;
    login.setController(&controller);
    QSignalSpy succeeded(&login, &LoginPageState::succeeded);
    QSignalSpy messages(&login, &LoginPageState::messageRequested);

    // Invalid fields: nothing is sent.
    EXPECT_FALSE(login._handleEmailAuth({}, QStringLiteral("ann"), QStringLiteral(" secret1 ")));
    EXPECT_EQ(cloud.callCount(InMemoryCloud::Call::SignInWithEmail), 0);

    // True means only that the request was started; the cloud's answer arrives later as a signal.
    ASSERT_TRUE(login._handleEmailAuth({}, QStringLiteral("  ann@example.com "), QStringLiteral("secret1")));
    // QSignalSpy::wait counts only signals that come after it is called, so an answer that is
    // already recorded must be looked for first.
    ASSERT_TRUE(!messages.isEmpty() || messages.wait(2000));
    EXPECT_EQ(messages.first().at(0).toString(), QStringLiteral("Wrong password"));
    EXPECT_TRUE(messages.first().at(2).toBool()) << "a red bar";

    ASSERT_TRUE(login._handleEmailAuth({}, QStringLiteral("  ann@example.com "), QStringLiteral(" secret1 ")));
    ASSERT_TRUE(!succeeded.isEmpty() || succeeded.wait(2000));
    EXPECT_TRUE(controller.signedIn());
}

TEST_F(AccountPagesTest, AnEmptyOrUnchangedNameAsksNothing)
{
    cloud.addAccount(QStringLiteral("ann@example.com"), QStringLiteral("secret1"), QStringLiteral("Ann"));
    AuthController controller(&cloud);
    run(controller.signInWithEmail(QStringLiteral("ann@example.com"), QStringLiteral("secret1")));
    UserProfilePageState profile;
    profile.setController(&controller);
    // Compared with a count taken here, so calls made during the sign-in cannot disturb the check.
    const int before = cloud.callCount(InMemoryCloud::Call::UpdateDisplayName);
    EXPECT_FALSE(profile.saveName(QStringLiteral("   "), QStringLiteral("Ann")));
    // " Ann  " trims to "Ann", the current name, so there is nothing to change.
    EXPECT_FALSE(profile.saveName(QStringLiteral(" Ann  "), QStringLiteral("Ann")));
    EXPECT_EQ(cloud.callCount(InMemoryCloud::Call::UpdateDisplayName), before);

    QSignalSpy messages(&profile, &UserProfilePageState::messageRequested);
    EXPECT_TRUE(profile.saveName(QStringLiteral(" Bea "), QStringLiteral("Ann")));
    ASSERT_TRUE(!messages.isEmpty() || messages.wait(2000));
    EXPECT_EQ(messages.first().at(0).toString(), QStringLiteral("Name updated successfully"));
    EXPECT_EQ(controller.displayName(), QStringLiteral("Bea"));
}

TEST_F(AccountPagesTest, ARestoredSessionIsSignedInFromTheStart)
{
    // A restart: the cloud found its kept session before the controller was made.
    const CloudUser ann = cloud.addAccount(QStringLiteral("ann@example.com"), QStringLiteral("secret1"));
    // Must come before the controller is built: the test is about what its constructor finds.
    cloud.signInAs(ann);
    AuthController controller(&cloud);
    EXPECT_TRUE(controller.signedIn());
    EXPECT_EQ(controller.uid(), ann.uid);
    EXPECT_FALSE(controller.isLoading());
}

} // namespace
