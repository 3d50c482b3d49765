/*
 * Runs a real AuthController against an in-memory cloud, a scripted Google flow, temporary folders
 * and a fixed clock, so sign-in, sync, profile, deletion and session restore can be checked
 * without a network. A test prepares cloud accounts, local day files or one planned failure,
 * drives a controller coroutine to its end with run(), then compares the controller's state, the
 * cloud's documents and write log, and the console lines. The cloud is the shared state: the
 * controller acts on it and the tests read it back. Planned failures must therefore be set before
 * the call they are meant to hit.
 */
#include "fakes/in_memory_cloud.h"
#include "services/auth_controller.h"
#include "services/daily_book_store.h"
#include "test_support.h"

#include <QImage>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Call = InMemoryCloud::Call;

// Stands in for the Google sign-in dialog. With nothing set, signIn() yields an empty optional,
// which the controller takes as the user cancelling; a test sets `account` to make the dialog
// succeed.
class FakeGoogleFlow final : public GoogleAccountFlow {
public:
    bool isConfigured() const override { return true; }
    QCoro::Task<std::optional<Account>> signIn() override
    {
        if (failWith)
            throw *failWith;
        co_return account;
    }
    QCoro::Task<void> signOut() override
    {
        // Counted so that a test can show that the controller's signOut() reaches the Google flow
        // as well as the cloud.
        ++signOuts;
        co_return;
    }
    std::optional<Account> account;
    std::optional<CloudError> failWith;
    int signOuts = 0;
};

// Members are built in this order and destroyed in reverse, so the order matters: the controller
// holds a pointer to `cloud` and must go before it, and `scopedClock` refers to `clock`.
class AuthControllerTest : public ::testing::Test {
protected:
    QStringList userDoc(const QString &uid) const { return {QStringLiteral("users"), uid}; }
    // Matches on plain text, so "users/<uid>" finds the user document itself as well as the
    // entries below it. The result is a copy, in the order of the write log.
    std::vector<InMemoryCloud::Write> writesUnder(const QString &prefix) const
    {
        std::vector<InMemoryCloud::Write> out;
        for (const auto &w : cloud.writes())
            if (w.path.startsWith(prefix))
                out.push_back(w);
        return out;
    }

    TempLocations locations;
    FixedClock clock{QDateTime(QDate(2025, 3, 5), QTime(10, 0))};
    ScopedClock scopedClock{clock};
    InMemoryCloud cloud;
    // Shared with the controller, so that a test can change the account or read the sign-out count
    // after the controller has been built.
    std::shared_ptr<FakeGoogleFlow> google = std::make_shared<FakeGoogleFlow>();
    AuthController controller{&cloud, google};
    ConsoleCapture console;
};

// One known account is enough for the three cases: wrong password, unknown address and malformed
// address. After each failure the controller must be idle and signed out again, which also makes
// it ready for the next case.
TEST_F(AuthControllerTest, SignInFailuresGiveTheTextOfTheirCode)
{
    cloud.addAccount(QStringLiteral("ann@example.com"), QStringLiteral("secret1"));
    struct Case {
        QString email, password, text;
    } cases[] = {
        {QStringLiteral("ann@example.com"), QStringLiteral("wrong!"), QStringLiteral("Wrong password")},
        {QStringLiteral("bob@example.com"), QStringLiteral("secret1"), QStringLiteral("No user found with this email")},
        {QStringLiteral("no-at"), QStringLiteral("secret1"), QStringLiteral("Invalid email address")},
    };
    for (const Case &c : cases) {
        EXPECT_FALSE(run(controller.signInWithEmail(c.email, c.password)));
        EXPECT_EQ(controller.errorMessage(), c.text);
        EXPECT_FALSE(controller.isLoading());
        EXPECT_FALSE(controller.signedIn());
    }
    // The email and password are right this time, so only the planned failure can stop the
    // sign-in. Its code has no text of its own, so the message "boom" appears behind the general
    // prefix.
    cloud.failCall(Call::SignInWithEmail, CloudError(QStringLiteral("internal-error"), QStringLiteral("boom")));
    EXPECT_FALSE(run(controller.signInWithEmail(QStringLiteral("ann@example.com"), QStringLiteral("secret1"))));
    EXPECT_EQ(controller.errorMessage(), QStringLiteral("An error occurred: boom"));
    // Covers all four attempts: a sign-in that fails at authentication must not get as far as
    // writing the user document.
    EXPECT_TRUE(cloud.writes().empty());
}

TEST_F(AuthControllerTest, RegistrationWritesTheUserDocumentAndCopiesTheLocalBook)
{
    // The day must be on disk before registration, because the sync that copies it runs as part of
    // registerWithEmail(). The date in the file name becomes the document id: 2025-03-04.json goes
    // to dailyItems_2025-03-04.
    writeFile(locations.path(QStringLiteral("entries/2025-03-04.json")),
              R"({"date":"2025-03-04","items":[{"itemName":"Tea","price":10,"time":"09:00 AM"}]})");
    QSignalSpy changes(&controller, &AuthController::changed);
    ASSERT_TRUE(run(controller.registerWithEmail(QStringLiteral("ann@example.com"), QStringLiteral("secret1"),
                                                 QStringLiteral("Ann"))));
    EXPECT_TRUE(controller.signedIn());
    EXPECT_EQ(controller.displayName(), QStringLiteral("Ann"));
    EXPECT_EQ(controller.memberSince(), QStringLiteral("Mar 5, 2025"));
    EXPECT_EQ(controller.errorMessage(), QString());
    EXPECT_FALSE(controller.isLoading());
    // A lower bound, so that extra notifications do not break the test.
    EXPECT_GE(changes.size(), 2);

    const QString uid = controller.uid();
    // A copy, taken before the second sign-in, so that the later comparison is against the value
    // from registration and not against the live document.
    const Json doc = *cloud.document(userDoc(uid));
    EXPECT_EQ(doc["displayName"], "Ann");
    EXPECT_EQ(doc["provider"], "password");
    EXPECT_TRUE(doc.contains("createdAt"));
    // The field is stored as an explicit null when the user has no picture.
    EXPECT_EQ(doc["photoURL"], nullptr);
    EXPECT_TRUE(cloud.document(
        {QStringLiteral("users"), uid, QStringLiteral("entries"), QStringLiteral("dailyItems_2025-03-04")}));
    EXPECT_TRUE(console.contains(QStringLiteral("User data saved to Firestore: ann@example.com")));

    // A later sign-in keeps "createdAt" and rewrites the rest.
    const Json createdAt = doc["createdAt"];
    run(controller.signOut());
    EXPECT_TRUE(console.contains(QStringLiteral("User logged out - now using SharedPreferences")));
    EXPECT_EQ(google->signOuts, 1);
    // A day later, so that a "createdAt" written anew from the clock would differ from the first
    // one. With the clock left alone, the comparison below could pass even if the field were
    // overwritten.
    clock.set(QDateTime(QDate(2025, 3, 6), QTime(10, 0)));
    ASSERT_TRUE(run(controller.signInWithEmail(QStringLiteral("ann@example.com"), QStringLiteral("secret1"))));
    // Holds the writes of both the registration and the later sign-in, including the copied
    // entries. It must stay alive while `last` is used, which refers into it.
    const auto writes = writesUnder(QStringLiteral("users/") + uid);
    // Searches from the end and compares the whole path, so it skips entries such as
    // users/<uid>/entries/... and stops at the newest write of the user document. Registration has
    // written that document, so there is one to find.
    const auto &last = *std::find_if(writes.rbegin(), writes.rend(),
                                     [&](const auto &w) { return w.path == QStringLiteral("users/") + uid; });
    // The two checks belong together: the write leaves the field out and the stored document still
    // has it, so the write is merged into the document instead of replacing it.
    EXPECT_FALSE(last.fields.contains("createdAt"));
    EXPECT_EQ((*cloud.document(userDoc(uid)))["createdAt"], createdAt);
}

TEST_F(AuthControllerTest, AnAddressInUseWritesNothing)
{
    cloud.addAccount(QStringLiteral("ann@example.com"), QStringLiteral("secret1"));
    EXPECT_FALSE(run(controller.registerWithEmail(QStringLiteral("ann@example.com"), QStringLiteral("secret1"),
                                                  QStringLiteral("Ann"))));
    EXPECT_EQ(controller.errorMessage(), QStringLiteral("This email is already in use"));
    // The refusal comes from the account step, so neither the user document nor any local entry
    // may have been written by then.
    EXPECT_TRUE(cloud.writes().empty());
}

TEST_F(AuthControllerTest, AUserWithoutANameIsSavedAsUser)
{
    // No display name is given here, so the controller has to fill in "User" for the document.
    cloud.addAccount(QStringLiteral("ann@example.com"), QStringLiteral("secret1"));
    ASSERT_TRUE(run(controller.signInWithEmail(QStringLiteral("ann@example.com"), QStringLiteral("secret1"))));
    EXPECT_EQ((*cloud.document(userDoc(controller.uid())))["displayName"], "User");
    // The temporary data folder has no day files, and the sign-in still succeeds: an empty local
    // book is no error.
    EXPECT_TRUE(console.contains(QStringLiteral("No local data to sync")));
}

// Authentication comes before the sync, so a false result does not mean that the user is signed
// out. Callers have to ask signedIn() for that.
TEST_F(AuthControllerTest, AFailedSyncFailsTheSignInThoughTheUserIsSignedIn)
{
    // Gives the sync something to write, so that the planned batch failure is met. A day with no
    // items is enough for this.
    writeFile(locations.path(QStringLiteral("entries/2025-03-04.json")), R"({"date":"2025-03-04","items":[]})");
    cloud.addAccount(QStringLiteral("ann@example.com"), QStringLiteral("secret1"));
    cloud.failCall(Call::WriteBatch, CloudError(QStringLiteral("unavailable"), QStringLiteral("offline")));
    EXPECT_FALSE(run(controller.signInWithEmail(QStringLiteral("ann@example.com"), QStringLiteral("secret1"))));
    // The message is shown as it is, without the "An error occurred: " that an "internal-error"
    // gets.
    EXPECT_EQ(controller.errorMessage(), QStringLiteral("offline"));
    EXPECT_TRUE(controller.signedIn());
}

TEST_F(AuthControllerTest, GoogleSignInCancelledOrFailed)
{
    // The flow's account is still empty, which stands for a cancelled dialog: the result is false
    // but there is nothing to tell the user.
    EXPECT_FALSE(run(controller.signInWithGoogle()));
    EXPECT_EQ(controller.errorMessage(), QString()) << "cancelled: no text";

    // The dialog now succeeds, but the cloud knows no account for this id, so the failure comes
    // from the cloud and not from the flow.
    google->account = GoogleAccountFlow::Account{QStringLiteral("access"), QStringLiteral("unknown-id")};
    EXPECT_FALSE(run(controller.signInWithGoogle()));
    EXPECT_EQ(controller.errorMessage(), QStringLiteral("The supplied auth credential is malformed or has expired."));
    // One line after two failed attempts: the refused id is logged, the cancelled dialog is not.
    EXPECT_EQ(console.matching(QStringLiteral("Error signing in with Google: ")).size(), 1);

    cloud.addGoogleAccount(QStringLiteral("google-id"), QStringLiteral("gil@example.com"), QStringLiteral("Gil"));
    google->account = GoogleAccountFlow::Account{QStringLiteral("access"), QStringLiteral("google-id")};
    EXPECT_TRUE(run(controller.signInWithGoogle()));
    EXPECT_EQ((*cloud.document(userDoc(controller.uid())))["provider"], "google.com");

    // Built without a Google flow, which the controller must accept and report through
    // googleConfigured().
    AuthController unconfigured(&cloud);
    EXPECT_FALSE(unconfigured.googleConfigured());
}

TEST_F(AuthControllerTest, ProfileChangesNeedAUser)
{
    QSignalSpy changes(&controller, &AuthController::changed);
    EXPECT_FALSE(run(controller.updateDisplayName(QStringLiteral("Ann"))));
    EXPECT_FALSE(run(controller.updateProfileImage(QStringLiteral("/nowhere.jpg"))));
    EXPECT_FALSE(run(controller.deleteAccount()));
    // The three calls are refused before they touch any state, so not even a loading change is
    // signalled.
    EXPECT_EQ(changes.size(), 0);

    cloud.addAccount(QStringLiteral("ann@example.com"), QStringLiteral("secret1"));
    run(controller.signInWithEmail(QStringLiteral("ann@example.com"), QStringLiteral("secret1")));
    ASSERT_TRUE(run(controller.updateDisplayName(QStringLiteral("Ann B"))));
    EXPECT_EQ(controller.displayName(), QStringLiteral("Ann B"));
    EXPECT_EQ((*cloud.document(userDoc(controller.uid())))["displayName"], "Ann B");

    // The name says PNG but the content is no image, so what decides is whether the picture can be
    // decoded, not its extension. Nothing may be uploaded in that case.
    const QString notAPicture = locations.path(QStringLiteral("notes.png"));
    writeFile(notAPicture, "png-bytes");
    EXPECT_FALSE(run(controller.updateProfileImage(notAPicture)));
    EXPECT_EQ(controller.errorMessage(), QStringLiteral("The picture could not be read"));
    EXPECT_TRUE(cloud.filePaths().isEmpty());

    // A PNG goes up as the JPEG its name says.
    const QString picture = locations.path(QStringLiteral("me.png"));
    // Transparent pixels on purpose: JPEG has no alpha channel, so this picture cannot simply be
    // passed through and has to be converted.
    QImage square(8, 8, QImage::Format_ARGB32);
    square.fill(Qt::transparent);
    ASSERT_TRUE(square.save(picture, "PNG"));
    ASSERT_TRUE(run(controller.updateProfileImage(picture)));
    // The name holds the uid and the time in milliseconds. The clock stands still in this test, so
    // the test can work out the same name as the controller.
    const QString expected
        = QStringLiteral("user_profiles/%1_profile_%2.jpg").arg(controller.uid()).arg(clock.now().toMSecsSinceEpoch());
    EXPECT_EQ(cloud.filePaths(), QStringList{expected});
    // The empty fallback turns a missing file into a failed check instead of a read from an empty
    // optional.
    EXPECT_TRUE(cloud.file(expected).value_or(QByteArray()).startsWith("\xff\xd8\xff")) << "JPEG bytes";
    EXPECT_TRUE(controller.photoUrl().startsWith(QStringLiteral("memory://files/")));
    EXPECT_EQ(fromStd((*cloud.document(userDoc(controller.uid())))["photoURL"].get<std::string>()),
              controller.photoUrl());

    // The picture is the one that was just accepted, so the error can only come from the upload.
    cloud.failCall(Call::PutFile, CloudError(QStringLiteral("unauthorized"), QStringLiteral("no")));
    EXPECT_FALSE(run(controller.updateProfileImage(picture)));
    EXPECT_EQ(controller.errorMessage(), QStringLiteral("no"));
    EXPECT_EQ(console.matching(QStringLiteral("Error updating profile image: ")).size(), 2)
        << "the picture that was not one, and this refusal";
}

TEST_F(AuthControllerTest, DeletionAfterAnOldSignInDeletesNothing)
{
    cloud.addAccount(QStringLiteral("ann@example.com"), QStringLiteral("secret1"));
    run(controller.signInWithEmail(QStringLiteral("ann@example.com"), QStringLiteral("secret1")));
    const QString uid = controller.uid();
    // Gives the account an entry to lose, so that the later check for an empty collection means
    // something.
    cloud.putDocument(
        {QStringLiteral("users"), uid, QStringLiteral("entries"), QStringLiteral("dailyItems_2025-03-01")},
        Json{{"date", "2025-03-01"}});
    cloud.setSignInTooOld(true);
    // Signing in has already written the user document, so the test compares with a baseline and
    // not with zero. An old sign-in must be noticed before the first deletion; otherwise the data
    // would be gone while the account remained.
    const size_t writesBefore = cloud.writes().size();
    EXPECT_FALSE(run(controller.deleteAccount()));
    EXPECT_EQ(controller.errorMessage(),
              QStringLiteral("Please log out and log in again to delete your account for security reasons."));
    EXPECT_EQ(cloud.writes().size(), writesBefore) << "nothing deleted";
    EXPECT_TRUE(cloud.document(userDoc(uid)).has_value());
    EXPECT_TRUE(controller.signedIn());

    // Signed in afresh, everything goes.
    cloud.setSignInTooOld(false);
    // Two preferences with different fates: the one whose key starts with "entry_" goes with the
    // account, while the other setting belongs to the installation and must survive.
    run(Preferences::setString(QStringLiteral("entry_old"), QStringLiteral("x")));
    run(Preferences::setString(QStringLiteral("themeModeX"), QStringLiteral("kept")));
    const QString picture = locations.path(QStringLiteral("me.png"));
    writeFile(picture, "png");
    run(controller.updateProfileImage(picture));
    ASSERT_TRUE(run(controller.deleteAccount()));
    EXPECT_FALSE(controller.signedIn());
    EXPECT_FALSE(cloud.document(userDoc(uid)).has_value());
    EXPECT_TRUE(cloud.collection({QStringLiteral("users"), uid, QStringLiteral("entries")}).empty());
    EXPECT_TRUE(cloud.filePaths().isEmpty());
    EXPECT_EQ(run(Preferences::getString(QStringLiteral("entry_old"))), std::nullopt);
    EXPECT_EQ(run(Preferences::getString(QStringLiteral("themeModeX"))), QStringLiteral("kept"));
}

// Sets up two days that exist on both sides. 2025-03-04 has different items locally and in the
// cloud, so its cloud version is kept as a file before the merge; 2025-03-03 is equal and needs no
// copy.
TEST_F(AuthControllerTest, TheSyncKeepsACopyOfEachCloudDocumentItReplaces)
{
    writeFile(locations.path(QStringLiteral("entries/2025-03-04.json")),
              R"({"date":"2025-03-04","items":[{"itemName":"Local","price":1,"time":"09:00 AM"}]})");
    writeFile(locations.path(QStringLiteral("entries/2025-03-03.json")), R"({"date":"2025-03-03","items":[]})");
    const CloudUser ann = cloud.addAccount(QStringLiteral("ann@example.com"), QStringLiteral("secret1"));
    const Json cloudCopy = Json::parse(
        R"({"date":"2025-03-04","items":[{"itemName":"Cloud","price":2,"time":"10:00 AM"}],"updatedAt":"2025-03-01T00:00:00.000Z"})");
    cloud.putDocument(
        {QStringLiteral("users"), ann.uid, QStringLiteral("entries"), QStringLiteral("dailyItems_2025-03-04")},
        cloudCopy);
    // Differs from the local day only in "updatedAt", so the comparison must leave that field out.
    // If it counted, this day would get a backup at every sync.
    cloud.putDocument(
        {QStringLiteral("users"), ann.uid, QStringLiteral("entries"), QStringLiteral("dailyItems_2025-03-03")},
        Json::parse(R"({"date":"2025-03-03","items":[],"updatedAt":"x"})"));
    ASSERT_TRUE(run(controller.signInWithEmail(QStringLiteral("ann@example.com"), QStringLiteral("secret1"))));

    // The suffix is the fixed clock's time: 5 March 2025, 10:00:00 becomes 20250305-100000.
    const QString backup = locations.path(
        QStringLiteral("cloud-backup/%1/entries/dailyItems_2025-03-04.json.bak-20250305-100000").arg(ann.uid));
    // The kept file must hold the whole cloud document as it was before the merge, "updatedAt"
    // included.
    EXPECT_EQ(readFile(backup), documentText(cloudCopy));
    EXPECT_FALSE(QDir(locations.path(QStringLiteral("cloud-backup/%1/entries").arg(ann.uid)))
                     .entryList(QDir::Files)
                     .join(QLatin1Char(','))
                     .contains(QLatin1String("03-03")))
        << "an equal document needs no copy";
    EXPECT_EQ(console.matching(QStringLiteral("Kept 1 cloud documents that the sync replaces in ")).size(), 1);
    // Merged, not replaced: the cloud's item stays beside the local one.
    const Json items = (*cloud.document({QStringLiteral("users"), ann.uid, QStringLiteral("entries"),
                                         QStringLiteral("dailyItems_2025-03-04")}))["items"];
    // Must stop the test on a wrong size, because the next lines index into the array.
    ASSERT_EQ(items.size(), 2u);
    // The cloud's item has the later time, 10:00 AM against 09:00 AM, yet comes first: the merge
    // puts local items behind the cloud's and does not sort by time.
    EXPECT_EQ(items[0]["itemName"], "Cloud");
    EXPECT_EQ(items[1]["itemName"], "Local");
}

// Guards against data loss: if a failed load passed for an empty book, the next save could
// overwrite the stored days. The store therefore refuses to save until a load has succeeded.
TEST_F(AuthControllerTest, AFailedCloudLoadIsNotAnEmptyBookAndBlocksSavesUntilALoadSucceeds)
{
    const CloudUser ann = cloud.addAccount(QStringLiteral("ann@example.com"), QStringLiteral("secret1"));
    const QStringList stored{QStringLiteral("users"), ann.uid, QStringLiteral("entries"),
                             QStringLiteral("dailyItems_2025-03-01")};
    cloud.putDocument(
        stored, Json::parse(R"({"date":"2025-03-01","items":[{"itemName":"Tea","price":10,"time":"09:00 AM"}]})"));
    // Signs in on the cloud directly, so that the controller's own steps, the user document and
    // the sync, do not run and add writes.
    cloud.signInAs(ann);
    auto store = std::make_shared<DailyBookStore>(&cloud);

    cloud.setUnreachable(true);
    const auto failed = run(DailyBookStore::load(store));
    EXPECT_TRUE(failed.failed());
    EXPECT_EQ(failed.notice(),
              QStringLiteral("Could not reach your cloud data: The service is currently unavailable."));
    cloud.setUnreachable(false);

    DayMap book;
    // An empty list for the very day that holds "Tea" in the cloud. Were this save let through, it
    // would replace a day that the program has not read.
    book.insert(QStringLiteral("2025-03-01"), std::make_shared<DailyItemList>());
    const size_t writes = cloud.writes().size();
    run(DailyBookStore::save(store, book));
    EXPECT_EQ(cloud.writes().size(), writes) << "nothing written over a book that was never read";
    EXPECT_TRUE(console.contains(QStringLiteral("Not saving: the cloud data has not been loaded yet")));

    // The same store object is loaded again, since the block is part of its state. The save below
    // then uses the same book as the refused one, so the load is the only thing that has changed.
    const auto loaded = run(DailyBookStore::load(store));
    EXPECT_FALSE(loaded.failed());
    EXPECT_EQ(loaded.book.size(), 1);
    run(DailyBookStore::save(store, book));
    EXPECT_GT(cloud.writes().size(), writes) << "after a good load, saves go through";
}

// Each row is one start of the program. The rows differ in whether a session was kept and how the
// server answers, and they pin down when the kept session is dropped: a refusal ends it, while an
// unreachable server leaves it for another try.
TEST_F(AuthControllerTest, AKeptSessionIsRestoredRefusedOrLeftWaitingForTheUser)
{
    using Outcome = SessionRestore::Outcome;
    using State = AuthController::SessionState;
    const CloudUser ann = cloud.addAccount(QStringLiteral("ann@example.com"), QStringLiteral("secret1"));
    const QString noAnswer = QStringLiteral("No answer from 127.0.0.1 within 15 seconds");
    struct Case {
        const char *name;
        bool kept;
        // Empty means that the restore call is not made to fail.
        std::optional<CloudError> failure;
        Outcome outcome;
        State state;
        bool signedIn;
        bool stillKept;
    } cases[] = {
        {"nothing kept", false, std::nullopt, Outcome::NoSavedSession, State::Settled, false, false},
        {"accepted", true, std::nullopt, Outcome::Restored, State::Settled, true, true},
        {"refused", true, CloudError(QStringLiteral("user-token-expired"), QStringLiteral("The session has expired")),
         Outcome::Refused, State::Settled, false, false},
        {"unreachable", true, CloudError(QStringLiteral("deadline-exceeded"), noAnswer), Outcome::Unreachable,
         State::Unreachable, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one cloud, so the user signed in by the row before has to go first;
        // otherwise signedIn() could be true for the wrong reason.
        cloud.signOutNow();
        cloud.keepSession(c.kept ? std::optional(ann.uid) : std::nullopt);
        if (c.failure)
            cloud.failCall(Call::RestoreSession, *c.failure);
        // A new controller for each row stands for a restarted program, with no state left from
        // the row before.
        AuthController restarted(&cloud, google);
        // Attached before the restore begins, so that the change to Restoring is counted too.
        QSignalSpy states(&restarted, &AuthController::sessionStateChanged);
        EXPECT_EQ(run(restarted.restoreSession()), c.outcome);
        EXPECT_EQ(restarted.sessionState(), c.state);
        EXPECT_EQ(restarted.sessionSettled(), c.state == State::Settled);
        EXPECT_EQ(restarted.signedIn(), c.signedIn);
        EXPECT_EQ(cloud.keptSession().has_value(), c.stillKept);
        EXPECT_FALSE(restarted.isLoading());
        // Always through Restoring, so that a screen built meanwhile waits.
        EXPECT_GE(states.size(), 2);
        EXPECT_EQ(restarted.sessionProblem(), c.state == State::Unreachable ? noAnswer : QString())
            << "the reason in words, without the code";
    }
}

TEST_F(AuthControllerTest, ScreensWaitUntilTheUserRetriesOrWorksOffline)
{
    using State = AuthController::SessionState;
    const CloudUser ann = cloud.addAccount(QStringLiteral("ann@example.com"), QStringLiteral("secret1"));
    // untilSessionSettled() is static and finds its controller through this instance. The guard
    // below clears it when the test ends, because the controller dies with the fixture.
    AuthController::setInstance(&controller);
    const auto restoreInstance = qScopeGuard([] { AuthController::setInstance(nullptr); });
    int settled = 0;
    // The coroutine reads its captures through this lambda object even after it has been
    // suspended, so the lambda must be a named variable that outlives the wait. Called as a
    // temporary, it would leave the coroutine with dangling captures.
    const auto waitForIt = [&]() -> QCoro::Task<void> {
        co_await AuthController::untilSessionSettled();
        ++settled;
    };

    // An auth server that does not answer yet: the screens wait, the login screen's buttons too.
    cloud.keepSession(ann.uid);
    cloud.holdRestore(true);
    // Not wrapped in run(), which would wait for an answer that is being held back. The coroutine
    // starts at once and stops at the held call, so the state can be checked right after.
    controller.restoreSession();
    EXPECT_EQ(controller.sessionState(), State::Restoring);
    EXPECT_TRUE(controller.isLoading());
    waitForIt();
    // Then it fails: still waiting, now for the user.
    cloud.failCall(Call::RestoreSession,
                   CloudError(QStringLiteral("unavailable"), QStringLiteral("Could not reach 127.0.0.1")));
    cloud.holdRestore(false);
    // Runs the event loop so that the suspended restore can go on; a plain check here would come
    // too early.
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller.sessionState() == State::Unreachable; }));
    // Unreachable is a question to the user and not an answer, so the waiting screen must not be
    // released yet. Loading has ended, though, so that the buttons can be used.
    EXPECT_EQ(settled, 0);
    EXPECT_FALSE(controller.isLoading());

    // The planned failure was used up by the first attempt, so this one succeeds and releases the
    // waiting coroutine.
    controller.retrySession();
    EXPECT_TRUE(QTest::qWaitFor([&] { return settled == 1; }));
    EXPECT_EQ(controller.sessionState(), State::Settled);
    EXPECT_TRUE(controller.signedIn());

    // Working offline: signed out for this run, the kept session stays for the next start.
    cloud.signOutNow();
    cloud.failCall(Call::RestoreSession, CloudError(QStringLiteral("unavailable"), QStringLiteral("offline")));
    run(controller.restoreSession());
    // A second waiter, started while the state is Unreachable. It is released by the choice to
    // work offline, which takes the count from 1 to 2.
    waitForIt();
    controller.workOffline();
    EXPECT_EQ(controller.sessionState(), State::Offline);
    EXPECT_TRUE(QTest::qWaitFor([&] { return settled == 2; }));
    EXPECT_FALSE(controller.signedIn());
    EXPECT_EQ(cloud.keptSession(), ann.uid);
    EXPECT_EQ(console.matching(QStringLiteral("Working offline by choice")).size(), 1);
    // A sign-in later in the run is an answer too.
    EXPECT_TRUE(run(controller.signInWithEmail(QStringLiteral("ann@example.com"), QStringLiteral("secret1"))));
    EXPECT_EQ(controller.sessionState(), State::Settled);
}

TEST(AuthControllerTextTest, DatesAndErrorTexts)
{
    // The day has no leading zero: the 5th gives "Mar 5", not "Mar 05".
    EXPECT_EQ(AuthController::_formatDateShort(QDate(2025, 3, 5)), QStringLiteral("Mar 5, 2025"));
    EXPECT_EQ(AuthController::_formatDateShort(QDate(2024, 12, 31)), QStringLiteral("Dec 31, 2024"));
    // A code with a text of its own hides the cloud's message, so the "x" does not show up.
    EXPECT_EQ(AuthController::_getErrorMessage(CloudError(QStringLiteral("too-many-requests"), QStringLiteral("x"))),
              QStringLiteral("Too many attempts. Please try again later"));
    EXPECT_EQ(AuthController::_getErrorMessage(CloudError(QStringLiteral("invalid-credential"), QStringLiteral("x"))),
              QStringLiteral("Invalid email or password"));
    // The code is unknown, so the message itself is shown. The part made of three pieces joined by
    // dots has the form of a token and is replaced, while the words around it stay, so that no
    // credential reaches the screen.
    EXPECT_EQ(AuthController::_getErrorMessage(
                  CloudError(QStringLiteral("x"), QStringLiteral("token eyJhbGciOi.eyJzdWIi.c2ln refused"))),
              QStringLiteral("An error occurred: token <redacted> refused"));
}

} // namespace
