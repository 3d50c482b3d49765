// The Firebase REST client against protocol peers on loopback: our own server that follows the
// public REST documents for every service, and, when TALLOVAN_TEST_AUTH_EMULATOR names one, the
// Firebase Auth emulator of firebase-tools for the account paths.

#include "core/storage_error.h"
#include "fakes/memory_token_store.h"
#include "firebase_loopback_server.h"
#include "services/auth_controller.h"
#include "services/cloud/cloud_config.h"
#include "services/cloud/firebase_cloud.h"
#include "services/cloud/firestore_values.h"
#include "services/cloud/token_store.h"
#include "services/daily_book_store.h"
#include "services/data_service.h"
#include "services/sheet_store.h"
#include "services/windows_file_storage.h"
#include "test_support.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryFile>

#include <gtest/gtest.h>

namespace {

QString uniqueEmail(const QString &name)
{
    static int n = 0;
    return QStringLiteral("%1.%2.%3@example.com").arg(name).arg(QDateTime::currentMSecsSinceEpoch()).arg(++n);
}

// Runs a call that is expected to fail and hands back its CloudError for checking. An exception of
// another type passes through to the test framework. If the call succeeds, the failure is recorded
// without stopping the test, and the empty error returned then fails the caller's comparison of
// the code as well.
template<typename T>
CloudError errorOf(QCoro::Task<T> &&task)
{
    try {
        run(std::move(task));
    } catch (const CloudError &e) {
        return e;
    }
    ADD_FAILURE() << "the call did not fail";
    return CloudError(QString(), QString());
}

// Points the account service at authHost and both record services at restHost, so a test can
// combine the Auth emulator with our own server for documents and files. The bucket is set by hand
// because its name becomes part of the download addresses that the file test compares.
CloudConfig loopbackConfig(const QString &authHost, const QString &restHost)
{
    CloudConfig c = CloudConfig::forProject(QStringLiteral("demo-tallovan"), QStringLiteral("test-api-key"));
    c.storageBucket = QStringLiteral("demo-tallovan.appspot.com");
    c.useEmulators(authHost, restHost, restHost);
    return c;
}

// ---- accounts: the same tests against our server and, when it runs, the Auth emulator ----

class FirebaseAuthTest : public ::testing::TestWithParam<bool> {
protected:
    // SetUp runs after the members are constructed, so the server already has its port here.
    // Documents and files go to our server for both values of the parameter; it switches the
    // account host alone. The skip returns before cloud is made, and a test skipped in SetUp does
    // not run its body, so the null pointer is not used.
    void SetUp() override
    {
        QString authHost = server.hostPort();
        if (GetParam()) {
            authHost = qEnvironmentVariable("TALLOVAN_TEST_AUTH_EMULATOR");
            if (authHost.isEmpty())
                GTEST_SKIP() << "SKIPPED: auth emulator not installed (scripts/setup --cloud-emulator)";
        }
        cloud = std::make_unique<FirebaseCloud>(loopbackConfig(authHost, server.hostPort()), tokens);
    }

    FirebaseLoopbackServer server;
    // Held both here and by the client, so a test can read what the client saved, or put another
    // token in its place before a restart.
    std::shared_ptr<MemoryTokenStore> tokens = std::make_shared<MemoryTokenStore>();
    // Members are destroyed in reverse order, so the client goes before the server it talks to.
    std::unique_ptr<FirebaseCloud> cloud;
    ConsoleCapture console;
};

TEST_P(FirebaseAuthTest, RegistersSignsInAndChangesTheProfile)
{
    CloudAuth &auth = cloud->auth();
    // The spy is attached before the first sign-in so that it sees every change: registering makes
    // 1, signing out 2 and signing in again 3. The profile edits in between must leave the count
    // at 1.
    QSignalSpy changes(&auth, &CloudAuth::userChanged);
    const QString email = uniqueEmail(QStringLiteral("ann"));
    const CloudUser created = run(auth.createUserWithEmail(email, QStringLiteral("secret1")));
    EXPECT_FALSE(created.uid.isEmpty());
    EXPECT_EQ(created.email, email.toLower());
    EXPECT_EQ(created.displayName, std::nullopt);
    // The size is asserted, not merely expected, because the next check indexes the first element
    // and would read past an empty list.
    ASSERT_EQ(created.identities.size(), 1u);
    EXPECT_EQ(created.identities[0].providerId, QStringLiteral("password"));
    ASSERT_TRUE(created.createdAt.has_value());
    // The difference is taken without its sign and given two minutes of room, because the creation
    // time comes from the server and may lie slightly before or after the local clock.
    EXPECT_LT(qAbs(created.createdAt->secsTo(QDateTime::currentDateTimeUtc())), 120);
    EXPECT_EQ(auth.currentUser(), created);
    EXPECT_EQ(changes.size(), 1);
    ASSERT_TRUE(auth.lastSignInTime().has_value());
    EXPECT_LT(qAbs(auth.lastSignInTime()->secsTo(QDateTime::currentDateTimeUtc())), 120);

    run(auth.updateDisplayName(QStringLiteral("Ann")));
    run(auth.updatePhotoUrl(QStringLiteral("https://example.com/a.jpg")));
    // The reload comes before the comparisons, so the name and photo are checked after another
    // round trip to the account service and not just after the two updates.
    run(auth.reloadUser());
    EXPECT_EQ(auth.currentUser()->displayName, QStringLiteral("Ann"));
    EXPECT_EQ(auth.currentUser()->photoUrl, QStringLiteral("https://example.com/a.jpg"));
    EXPECT_EQ(changes.size(), 1) << "profile changes are not sign-ins";

    run(auth.signOut());
    EXPECT_EQ(auth.currentUser(), std::nullopt);
    EXPECT_EQ(changes.size(), 2);
    EXPECT_EQ(tokens->saved, std::nullopt) << "signing out forgets the saved session";

    // The same uid shows that this is the account made above, and the name shows that the profile
    // was stored with the account and not just in the signed-out session.
    const CloudUser again = run(auth.signInWithEmail(email, QStringLiteral("secret1")));
    EXPECT_EQ(again.uid, created.uid);
    EXPECT_EQ(again.displayName, QStringLiteral("Ann"));
    EXPECT_EQ(changes.size(), 3);

    // Deleting has two effects to check: the client has no user any more, and the server no longer
    // knows the address, so the former password gets user-not-found and not wrong-password.
    run(auth.deleteUser());
    EXPECT_EQ(auth.currentUser(), std::nullopt);
    EXPECT_EQ(errorOf(auth.signInWithEmail(email, QStringLiteral("secret1"))).code(), QStringLiteral("user-not-found"));
}

TEST_P(FirebaseAuthTest, ServerRefusalsBecomeTheInterfaceCodes)
{
    CloudAuth &auth = cloud->auth();
    const QString email = uniqueEmail(QStringLiteral("bob"));
    run(auth.createUserWithEmail(email, QStringLiteral("secret1")));
    // Signing out first makes the later check for no current user meaningful: after six refused
    // calls there must still be none.
    run(auth.signOut());

    EXPECT_EQ(errorOf(auth.createUserWithEmail(email, QStringLiteral("secret1"))).code(),
              QStringLiteral("email-already-in-use"));
    // "123" has three characters, below the minimum of six. The server sends a name and an
    // explanation in one string; the name becomes the code and the explanation becomes the
    // message, which is why the text is checked too.
    const CloudError weak = errorOf(auth.createUserWithEmail(uniqueEmail(QStringLiteral("c")), QStringLiteral("123")));
    EXPECT_EQ(weak.code(), QStringLiteral("weak-password"));
    EXPECT_TRUE(weak.message().contains(QStringLiteral("6 characters"))) << weak.text().toStdString();
    EXPECT_EQ(errorOf(auth.createUserWithEmail(QStringLiteral("no-at-sign"), QStringLiteral("secret1"))).code(),
              QStringLiteral("invalid-email"));
    EXPECT_EQ(errorOf(auth.signInWithEmail(uniqueEmail(QStringLiteral("nobody")), QStringLiteral("secret1"))).code(),
              QStringLiteral("user-not-found"));
    EXPECT_EQ(errorOf(auth.signInWithEmail(email, QStringLiteral("wrong-one"))).code(),
              QStringLiteral("wrong-password"));
    EXPECT_EQ(
        errorOf(auth.signInWithGoogleCredential(QStringLiteral("a"), QStringLiteral("not-a-google-token"))).code(),
        QStringLiteral("invalid-credential"));
    EXPECT_EQ(auth.currentUser(), std::nullopt);
    // With nobody signed in, a profile change has no account to apply to and must fail with a code
    // of its own.
    EXPECT_EQ(errorOf(auth.updateDisplayName(QStringLiteral("x"))).code(), QStringLiteral("no-current-user"));
}

TEST_P(FirebaseAuthTest, ASessionSurvivesARestartThroughTheKeyring)
{
    const QString email = uniqueEmail(QStringLiteral("dan"));
    const CloudUser user = run(cloud->auth().createUserWithEmail(email, QStringLiteral("secret1")));
    ASSERT_TRUE(tokens->saved.has_value());

    // A second client with the same settings and the same token store stands in for the next start
    // of the program. It shares no user with the first one, so whatever it restores must have come
    // through the saved token.
    FirebaseCloud restarted(cloud->config(), tokens);
    // Attached after construction and before the restore, so the single change counted is the
    // restored sign-in itself.
    QSignalSpy changes(&restarted.auth(), &CloudAuth::userChanged);
    run(restarted.restoreSession());
    ASSERT_TRUE(restarted.auth().currentUser().has_value());
    EXPECT_EQ(restarted.auth().currentUser()->uid, user.uid);
    EXPECT_EQ(changes.size(), 1);
    EXPECT_TRUE(console.contains(QStringLiteral("Signed in again as ") + email.toLower()));

    // A session the cloud no longer accepts is forgotten.
    tokens->saved = QStringLiteral("revoked-token");
    // The saved token was replaced with one the server did not issue. The restore must end without
    // an exception, without a user and with the store emptied, so that the next start does not try
    // the same token again.
    FirebaseCloud third(cloud->config(), tokens);
    run(third.restoreSession());
    EXPECT_EQ(third.auth().currentUser(), std::nullopt);
    EXPECT_EQ(tokens->saved, std::nullopt);
}

TEST_P(FirebaseAuthTest, WithoutAKeyringTheSignInLastsForThisRunAndSaysSoOnce)
{
    // A store made with false stands for a computer without a keyring. Registering twice gives the
    // client two occasions to save a session, yet the warning may appear once; the user of the
    // second registration stays signed in although nothing was saved.
    FirebaseCloud runOnly(cloud->config(), std::make_shared<MemoryTokenStore>(false));
    run(runOnly.auth().createUserWithEmail(uniqueEmail(QStringLiteral("eve")), QStringLiteral("secret1")));
    run(runOnly.auth().signOut());
    run(runOnly.auth().createUserWithEmail(uniqueEmail(QStringLiteral("eve")), QStringLiteral("secret1")));
    EXPECT_EQ(console.matching(QStringLiteral("No system keyring answered")).size(), 1);
    EXPECT_TRUE(runOnly.auth().currentUser().has_value());
}

// Every server error name the client knows, as the account screens see it.
TEST(AuthErrorTest, ServerNamesBecomeTheInterfaceCodes)
{
    // Each row pairs the server's name with the code the screens compare against. In the
    // WEAK_PASSWORD row, the part before the colon chooses the code and the part after it becomes
    // the message. The last row shows the rule for a name without a mapping: SOMETHING_NEW is
    // lower-cased and its underscore turned into a hyphen, so a new server error still gets a
    // usable code.
    const std::pair<const char *, const char *> cases[] = {
        {"EMAIL_NOT_FOUND", "user-not-found"},
        {"INVALID_PASSWORD", "wrong-password"},
        {"INVALID_LOGIN_CREDENTIALS", "invalid-credential"},
        {"EMAIL_EXISTS", "email-already-in-use"},
        {"INVALID_EMAIL", "invalid-email"},
        {"WEAK_PASSWORD : Password should be at least 6 characters", "weak-password"},
        {"USER_DISABLED", "user-disabled"},
        {"TOO_MANY_ATTEMPTS_TRY_LATER", "too-many-requests"},
        {"OPERATION_NOT_ALLOWED", "operation-not-allowed"},
        {"CREDENTIAL_TOO_OLD_LOGIN_AGAIN", "requires-recent-login"},
        {"SOMETHING_NEW", "something-new"},
    };
    for (const auto &[server, code] : cases)
        EXPECT_EQ(authErrorFromServer(QString::fromLatin1(server)).code(), QString::fromLatin1(code)) << server;
    EXPECT_EQ(authErrorFromServer(QStringLiteral("WEAK_PASSWORD : Password should be at least 6 characters")).message(),
              QStringLiteral("Password should be at least 6 characters"));
}

// What only the emulator's admin interface can arrange: a disabled account, and the project
// setting that answers every failed password sign-in with one vague error.
TEST(AuthEmulatorTest, DisabledAccountsAndTheVagueSignInError)
{
    const QString emulator = qEnvironmentVariable("TALLOVAN_TEST_AUTH_EMULATOR");
    if (emulator.isEmpty())
        GTEST_SKIP() << "SKIPPED: auth emulator not installed (scripts/setup --cloud-emulator)";
    FirebaseLoopbackServer server;
    FirebaseCloud cloud(loopbackConfig(emulator, server.hostPort()), std::make_shared<MemoryTokenStore>());
    QNetworkAccessManager nam;
    // Sends one administrative request to the emulator and returns a task that yields the HTTP
    // status. These calls bypass FirebaseCloud, because disabling an account and changing project
    // settings are not things a signed-in user can do.
    const auto admin = [&](QByteArray verb, QString path, Json body) {
        QNetworkRequest request(QUrl(QStringLiteral("http://%1%2").arg(emulator, path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        // The Auth emulator accepts the fixed word "owner" as an administrator's credential; it is
        // not a secret.
        request.setRawHeader("Authorization", "Bearer owner");
        const QByteArray bytes = QByteArray::fromStdString(body.dump());
        // The coroutine takes the reply as a parameter and captures nothing. Parameters are copied
        // into the coroutine's frame, while captures live in the lambda object, a temporary that
        // is gone before the task is resumed.
        return [](QNetworkReply *reply) -> QCoro::Task<int> {
            co_await reply;
            // Deletion is deferred to the event loop, so the status can still be read from the
            // reply on the next line.
            reply->deleteLater();
            co_return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        }(nam.sendCustomRequest(request, verb, bytes));
    };

    const QString email = uniqueEmail(QStringLiteral("dis"));
    const CloudUser user = run(cloud.auth().createUserWithEmail(email, QStringLiteral("secret1")));
    run(cloud.auth().signOut());
    Json disable{{"localId", toStd(user.uid)}, {"disableUser", true}};
    ASSERT_EQ(
        run(admin("POST", QStringLiteral("/identitytoolkit.googleapis.com/v1/projects/demo-tallovan/accounts:update"),
                  disable)),
        200);
    // The password is the right one, so the refusal can come from nothing but the disabled flag.
    EXPECT_EQ(errorOf(cloud.auth().signInWithEmail(email, QStringLiteral("secret1"))).code(),
              QStringLiteral("user-disabled"));

    const QString config = QStringLiteral("/emulator/v1/projects/demo-tallovan/config");
    // With this setting on, the emulator does not tell whether the address or the password was
    // wrong. The sign-in below uses an unknown address, which would otherwise give user-not-found.
    Json vague{{"emailPrivacyConfig", {{"enableImprovedEmailPrivacy", true}}}};
    ASSERT_EQ(run(admin("PATCH", config, vague)), 200);
    const CloudError wrong
        = errorOf(cloud.auth().signInWithEmail(uniqueEmail(QStringLiteral("nobody")), QStringLiteral("x12345")));
    // The setting belongs to the whole project in the emulator, so it is switched back before the
    // result is judged. Left on, it would make the other account tests that expect user-not-found
    // or wrong-password fail.
    vague["emailPrivacyConfig"]["enableImprovedEmailPrivacy"] = false;
    EXPECT_EQ(run(admin("PATCH", config, vague)), 200);
    EXPECT_EQ(wrong.code(), QStringLiteral("invalid-credential"));
}

// The real keyring store where no keyring answers (no session bus at all): nothing is kept, and
// the sign-in lasts for this run.
TEST(KeychainTokenStoreTest, WithoutAKeyringNothingIsKeptAndTheSignInLastsThisRun)
{
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // A socket path that does not exist makes every attempt to reach the session bus fail, even on
    // a desktop where a keyring is running.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tallovan-test-bus");
    const QString account = QStringLiteral("firebase-refresh-token/demo-tallovan-test");
    KeychainTokenStore store(account);
    // The store reports the failure through its result: write returns false and read returns
    // nothing, and neither throws. The client below relies on this to carry on with a sign-in for
    // this run.
    EXPECT_FALSE(run(store.write(QStringLiteral("refresh-token"))));
    EXPECT_EQ(run(store.read()), std::nullopt);

    FirebaseLoopbackServer server;
    ConsoleCapture console;
    FirebaseCloud cloud(loopbackConfig(server.hostPort(), server.hostPort()),
                        std::make_shared<KeychainTokenStore>(account));
    run(cloud.auth().createUserWithEmail(uniqueEmail(QStringLiteral("kim")), QStringLiteral("secret1")));
    EXPECT_TRUE(cloud.auth().currentUser().has_value());
    EXPECT_EQ(console.matching(QStringLiteral("No system keyring answered")).size(), 1);
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
}

// A restart finds the user still signed in through the system keyring: here a Secret Service of
// the test's own on a private session bus (scripts/with-secret-service).
TEST(SecretServiceTest, ARestartFindsTheUserSignedInAndASignOutForgetsTheSession)
{
    if (qEnvironmentVariable("TALLOVAN_TEST_SECRET_SERVICE").isEmpty())
        GTEST_SKIP() << "SKIPPED: no private Secret Service (scripts/with-secret-service)";
    FirebaseLoopbackServer server;
    ConsoleCapture console;
    const CloudConfig config = loopbackConfig(server.hostPort(), server.hostPort());
    const QString account = QStringLiteral("firebase-refresh-token/demo-tallovan");
    FirebaseCloud first(config, std::make_shared<KeychainTokenStore>(account));
    const CloudUser user
        = run(first.auth().createUserWithEmail(uniqueEmail(QStringLiteral("sam")), QStringLiteral("secret1")));
    // No warning means that the keyring accepted the token; without this check, a failed save
    // would show up later as a puzzling failed restore.
    EXPECT_TRUE(console.matching(QStringLiteral("No system keyring answered")).isEmpty());

    // The restarted client gets a token store object of its own with the same account name. The
    // two objects share nothing in memory, so the session can reach the second one through the
    // Secret Service alone.
    FirebaseCloud restarted(config, std::make_shared<KeychainTokenStore>(account));
    run(restarted.restoreSession());
    ASSERT_TRUE(restarted.auth().currentUser().has_value());
    EXPECT_EQ(restarted.auth().currentUser()->uid, user.uid);

    run(restarted.auth().signOut());
    // A third store object reads the entry afresh, so the check sees what the keyring holds and
    // not something the signed-out client remembers.
    KeychainTokenStore store(account);
    EXPECT_EQ(run(store.read()), std::nullopt);
    // "eyJ" is how an encoded JSON Web Token begins, so finding it in a line would mean that an id
    // token had been printed.
    for (const QString &line : console.lines)
        EXPECT_FALSE(line.contains(QLatin1String("eyJ"))) << line.toStdString();
}

// Runs each TEST_P above twice, and the generator turns the parameter into the last part of the
// test's name, so a failure shows which peer it happened against. Names from a generator must be
// unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Peers, FirebaseAuthTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "AuthEmulator" : "LoopbackServer"; });

// ---- our server only: what the emulator cannot show ----

class FirebaseCloudTest : public ::testing::Test {
protected:
    // Every test of this fixture starts with a signed-in user. A fixed address is enough, unlike
    // in the account tests, because each test has a fresh server without accounts.
    void SetUp() override
    {
        cloud = std::make_unique<FirebaseCloud>(loopbackConfig(server.hostPort(), server.hostPort()), tokens);
        user = run(cloud->auth().createUserWithEmail(QStringLiteral("ann@example.com"), QStringLiteral("secret1")));
    }
    // Gives the path of a user's document as separate segments, for example users, uid, entries,
    // a. Ids are passed unescaped, so one containing a space or a percent sign remains a single
    // segment.
    QStringList doc(const QString &collection, const QString &id) const
    {
        return {QStringLiteral("users"), user.uid, collection, id};
    }

    FirebaseLoopbackServer server;
    std::shared_ptr<MemoryTokenStore> tokens = std::make_shared<MemoryTokenStore>();
    std::unique_ptr<FirebaseCloud> cloud;
    CloudUser user;
    ConsoleCapture console;
};

TEST_F(FirebaseCloudTest, AccountsRefusedForAnOldSignInOrADisabledAccount)
{
    // This moves the server's clock and leaves the local one alone, so the refusal has to come
    // from the server's own judgement of the sign-in's age.
    server.secondsAhead = 600; // the sign-in is now ten minutes old
    EXPECT_EQ(errorOf(cloud->auth().deleteUser()).code(), QStringLiteral("requires-recent-login"));
    // A refused deletion must change nothing on the client: the user and the sign-in time are
    // still there, so the user can sign in again and retry.
    EXPECT_TRUE(cloud->auth().currentUser().has_value());
    EXPECT_TRUE(cloud->auth().lastSignInTime().has_value());
}

TEST_F(FirebaseCloudTest, ValuesComeBackExactlyAndInTheirOrder)
{
    // The values sit at the edges of the conversion. 12 and 12.0 must remain an integer and a
    // double. 9007199254740993 is 2^53 + 1, which a double cannot hold, so passing through one
    // would return it as ...992. Quotes, a non-ASCII sign, null, an empty object and an empty list
    // cover the rest.
    const Json sent = Json::parse(R"({
      "date": "2025-03-07",
      "items": [{"itemName": "Tea", "price": 12, "time": "09:05 AM"},
                {"itemName": "Rice ☕ \"x\"", "price": -3, "time": "10:00 PM"}],
      "whole": 12.0, "half": 0.5, "big": 9007199254740993, "yes": true, "no": false, "nothing": null,
      "nested": {"b": [1, [2.0], {"z": "deep"}], "a": {}}, "empty": []
    })");
    Json withStamp = sent;
    // This value is a marker and not a time: the server fills in its own clock when it stores the
    // document. It goes into a copy, so that sent still holds exactly what the answer is compared
    // with once the stamp is erased.
    withStamp["updatedAt"] = CloudDocuments::serverTimestamp();
    run(cloud->documents().setMerge(doc(QStringLiteral("entries"), QStringLiteral("dailyItems_2025-03-07")),
                                    withStamp));

    const std::optional<Json> back
        = run(cloud->documents().get(doc(QStringLiteral("entries"), QStringLiteral("dailyItems_2025-03-07"))));
    ASSERT_TRUE(back.has_value());
    Json withoutStamp = *back;
    ASSERT_TRUE(withoutStamp.contains("updatedAt"));
    const QString stamp = fromStd(withoutStamp["updatedAt"].get<std::string>());
    EXPECT_TRUE(QDateTime::fromString(stamp, Qt::ISODateWithMs).isValid()) << stamp.toStdString();
    EXPECT_TRUE(stamp.endsWith(QLatin1Char('Z')));
    withoutStamp.erase("updatedAt");
    // Our own keys in the order our records write them; 12.0 stays a double.
    EXPECT_EQ(withoutStamp["date"], sent["date"]);
    // Comparing the text is stricter than comparing the values, because it also covers the order
    // of the keys and the kind of each number: 12 and 12.0 are equal as JSON values but differ
    // when dumped.
    EXPECT_EQ(withoutStamp["items"].dump(), sent["items"].dump());
    EXPECT_EQ(withoutStamp["whole"].dump(), "12.0");
    EXPECT_TRUE(withoutStamp["whole"].is_number_float());
    EXPECT_EQ(withoutStamp["big"].get<std::int64_t>(), 9007199254740993);
    // "nested" was sent with b before a and comes back with a first.
    EXPECT_EQ(withoutStamp["nested"].dump(), R"({"a":{},"b":[1,[2.0],{"z":"deep"}]})")
        << "keys we do not know keep the order the server sent";
    for (const char *key : {"half", "yes", "no", "nothing", "empty"})
        EXPECT_EQ(withoutStamp[key], sent[key]) << key;
    auto keys = [](const Json &o) {
        std::vector<std::string> out;
        for (auto it = o.begin(); it != o.end(); ++it)
            out.push_back(it.key());
        return out;
    };
    EXPECT_EQ(keys(back->at("items")[0]), (std::vector<std::string>{"itemName", "price", "time"}));
    // The known keys come first whatever their place in the request: updatedAt was added last,
    // after "whole" and the others, yet it stands third, directly behind date and items.
    EXPECT_EQ(keys(*back).front(), "date");
    EXPECT_EQ(keys(*back)[1], "items");
    EXPECT_EQ(keys(*back)[2], "updatedAt");
    // On the wire: typed values, the integer as text, the stamp as a transform.
    const Json stored = Json::parse(
        server.storedDocument(QStringLiteral("users/%1/entries/dailyItems_2025-03-07").arg(user.uid)).dump());
    // Firestore's JSON form carries 64-bit integers as strings, so 12 must be stored as the text
    // "12", while 12.0 below stays a JSON number under doubleValue.
    EXPECT_EQ(stored["items"]["arrayValue"]["values"][0]["mapValue"]["fields"]["price"],
              Json({{"integerValue", "12"}}));
    EXPECT_EQ(stored["whole"], Json({{"doubleValue", 12.0}}));
    EXPECT_TRUE(stored["updatedAt"].contains("timestampValue"));
}

TEST_F(FirebaseCloudTest, SetMergeKeepsOtherFieldsAndUpdateNeedsTheDocument)
{
    const QStringList path{QStringLiteral("users"), user.uid};
    run(cloud->documents().setMerge(path,
                                    Json::parse(R"({"uid":"u","email":"a@b","prefs":{"x":1,"y":2},"items":[1,2,3]})")));
    // Merging goes into objects but not into lists: prefs keeps x and has y changed from 2 to 5,
    // whereas items becomes [9] with nothing left of [1,2,3]. The uid, which this write does not
    // mention, survives.
    run(cloud->documents().setMerge(path, Json::parse(R"({"email":"new@b","prefs":{"y":5},"items":[9]})")));
    EXPECT_EQ(run(cloud->documents().get(path))->dump(),
              R"({"uid":"u","email":"new@b","items":[9],"prefs":{"x":1,"y":5}})");

    // Unlike a merge, an update replaces each field it names as a whole: prefs becomes {"z":1} and
    // loses x and y. Fields it does not name, such as email and items, stay.
    run(cloud->documents().update(path, Json::parse(R"({"prefs":{"z":1},"displayName":"Ann"})")));
    EXPECT_EQ(run(cloud->documents().get(path))->dump(),
              R"({"uid":"u","email":"new@b","displayName":"Ann","items":[9],"prefs":{"z":1}})");

    const CloudError missing
        = errorOf(cloud->documents().update(doc(QStringLiteral("entries"), QStringLiteral("none")), Json{{"a", 1}}));
    EXPECT_EQ(missing.code(), QStringLiteral("not-found"));
    // The refused update must not have created the document on the way.
    EXPECT_EQ(run(cloud->documents().get(doc(QStringLiteral("entries"), QStringLiteral("none")))), std::nullopt);
}

TEST_F(FirebaseCloudTest, CollectionsFollowPageTokensAndDeletesRemoveOneDocument)
{
    // The ids are awkward on purpose and out of order. The space and the non-ASCII sign need
    // escaping in an address, and "c%2F" would turn into a different id if it were unescaped once
    // too often. "a" is also the beginning of "a b", which must not confuse the two.
    const QStringList ids{QStringLiteral("b"), QStringLiteral("a b"), QStringLiteral("Groceries ☕"),
                          QStringLiteral("c%2F"), QStringLiteral("a")};
    for (const QString &id : ids)
        run(cloud->documents().setMerge(doc(QStringLiteral("sheets"), id), Json{{"sheetName", toStd(id)}}));
    // A document in a neighbouring collection, which the listing of the sheets must leave out.
    run(cloud->documents().setMerge(doc(QStringLiteral("entries"), QStringLiteral("x")), Json{{"date", "x"}}));

    const DocumentMap sheets
        = run(cloud->documents().getCollection({QStringLiteral("users"), user.uid, QStringLiteral("sheets")}));
    QStringList listed;
    for (const auto &[id, fields] : sheets) {
        listed << id;
        EXPECT_EQ(fromStd(fields["sheetName"].get<std::string>()), id);
    }
    // The order follows character codes and not the alphabet of a language, so the capital G comes
    // before the small letters, and "a" before the longer "a b".
    EXPECT_EQ(listed,
              (QStringList{QStringLiteral("Groceries ☕"), QStringLiteral("a"), QStringLiteral("a b"),
                           QStringLiteral("b"), QStringLiteral("c%2F")}));
    // Pages of two, two and one documents make three requests. The question mark in the pattern
    // picks out listings, because the writes above do not use that form of address.
    int listings = 0;
    for (const auto &r : server.requests)
        listings += r.target.contains(QLatin1String("/sheets?")) ? 1 : 0;
    EXPECT_EQ(listings, 3) << "five documents, two to a page";

    run(cloud->documents().remove(doc(QStringLiteral("sheets"), QStringLiteral("a b"))));
    // Removing a document that does not exist counts as success; an error would be thrown out of
    // run and end the test. The count afterwards is 5 - 1 = 4.
    run(cloud->documents().remove(doc(QStringLiteral("sheets"), QStringLiteral("never-there"))));
    EXPECT_EQ(
        run(cloud->documents().getCollection({QStringLiteral("users"), user.uid, QStringLiteral("sheets")})).size(),
        4u);
    EXPECT_EQ(
        run(cloud->documents().getCollection({QStringLiteral("users"), user.uid, QStringLiteral("cashbook")})).size(),
        0u);
}

TEST_F(FirebaseCloudTest, AnExpiredTokenIsRefreshedOnceAndTheRequestRetried)
{
    // The server now refuses the id token the client still holds. The write below has to be
    // refused, get a new token through the refresh token and be sent again, all without the caller
    // noticing.
    server.invalidateIdTokens();
    run(cloud->documents().setMerge(doc(QStringLiteral("entries"), QStringLiteral("a")), Json{{"date", "a"}}));
    int refreshes = 0;
    for (const auto &r : server.requests)
        refreshes += r.target.startsWith(QLatin1String("/securetoken.googleapis.com/v1/token")) ? 1 : 0;
    // The server's list also includes the requests from SetUp, but signing up needs no refresh, so
    // the one counted here belongs to the write. The read that follows shows that the repeated
    // write really arrived.
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(run(cloud->documents().get(doc(QStringLiteral("entries"), QStringLiteral("a")))).has_value());

    // Signed out, the store refuses what belongs to the user.
    run(cloud->auth().signOut());
    EXPECT_EQ(errorOf(cloud->documents().get(doc(QStringLiteral("entries"), QStringLiteral("a")))).code(),
              QStringLiteral("permission-denied"));
}

TEST_F(FirebaseCloudTest, NetworkFailuresAndTimeoutsBecomeReadableErrors)
{
    // The override makes the server answer document requests with 503. The error then has two
    // texts: a message in our own words with the number, and the server's wording kept apart in
    // detail. It is set back to 0 so that the next part meets the stall and not this status.
    server.firestoreStatusOverride = 503;
    const CloudError unavailable = errorOf(cloud->documents().get(doc(QStringLiteral("entries"), QStringLiteral("a"))));
    EXPECT_EQ(unavailable.code(), QStringLiteral("unavailable"));
    EXPECT_EQ(unavailable.message(), QStringLiteral("The cloud answered with an error (503)"));
    EXPECT_EQ(unavailable.detail(), QStringLiteral("The service is unavailable.")) << "for the console only";
    server.firestoreStatusOverride = 0;

    CloudConfig slow = cloud->config();
    slow.timeoutMs = 300;
    // A separate client is used for the short limit of 300 ms, so the test does not have to wait
    // for the normal one. It has no token store and nobody signed in, which does not matter
    // because the stalled server gives no answer at all.
    FirebaseCloud slowCloud(slow, nullptr);
    server.stall = true;
    const CloudError timeout = errorOf(slowCloud.documents().get(doc(QStringLiteral("entries"), QStringLiteral("a"))));
    EXPECT_EQ(timeout.code(), QStringLiteral("deadline-exceeded"));
    EXPECT_TRUE(timeout.message().startsWith(QStringLiteral("No answer from 127.0.0.1 within")))
        << timeout.text().toStdString();

    // Finds a port where nothing listens: the system assigns a free one, its number is read while
    // the socket is open, since a closed server reports 0, and then the socket is closed. A
    // connection to it is refused at once, which must be told apart from a timeout by its message.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 port = closed.serverPort();
    closed.close();
    FirebaseCloud nowhere(
        loopbackConfig(QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("127.0.0.1:%1").arg(port)), nullptr);
    const CloudError refused
        = errorOf(nowhere.auth().signInWithEmail(QStringLiteral("a@b.c"), QStringLiteral("secret1")));
    EXPECT_EQ(refused.code(), QStringLiteral("unavailable"));
    EXPECT_TRUE(refused.message().startsWith(QStringLiteral("Could not reach 127.0.0.1")))
        << refused.text().toStdString();
}

TEST_F(FirebaseCloudTest, ARestartThatCannotAskTheAuthServerKeepsTheSession)
{
    using Outcome = SessionRestore::Outcome;
    ASSERT_TRUE(tokens->saved.has_value());
    // A copy of the token as it was first saved; every case below must leave the store holding
    // exactly this value.
    const QString session = *tokens->saved;
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const QString nowhere = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    CloudConfig hanging = cloud->config();
    hanging.timeoutMs = 300;

    struct Case {
        const char *name;
        CloudConfig config;
        bool stall;
        Outcome outcome;
        QString reasonStart; // the reason shown to the user: words, no "[code]"
        bool kept;
    } cases[] = {
        {"the token endpoint hangs", hanging, true, Outcome::Unreachable, QStringLiteral("No answer from 127.0.0.1"),
         true},
        {"nothing listens", loopbackConfig(nowhere, nowhere), false, Outcome::Unreachable,
         QStringLiteral("Could not reach 127.0.0.1"), true},
        {"the server answers", cloud->config(), false, Outcome::Restored, QString(), true},
    };
    // The cases share one token store, so their order matters: after two starts that could not
    // reach the server, the third proves that the kept token still works. Each case builds a new
    // client, as a restart would.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.stall = c.stall;
        FirebaseCloud restarted(c.config, tokens);
        QSignalSpy changes(&restarted.auth(), &CloudAuth::userChanged);
        const SessionRestore restored = run(restarted.restoreSession());
        EXPECT_EQ(restored.outcome, c.outcome);
        EXPECT_TRUE(restored.reason.startsWith(c.reasonStart)) << restored.reason.toStdString();
        EXPECT_FALSE(restored.reason.contains(QLatin1Char('['))) << restored.reason.toStdString();
        EXPECT_EQ(restarted.auth().currentUser().has_value(), c.outcome == Outcome::Restored);
        // No change is announced when the restore fails, because the new client had no user before
        // and has none after.
        EXPECT_EQ(changes.size(), c.outcome == Outcome::Restored ? 1 : 0);
        EXPECT_EQ(tokens->saved, session) << "kept for another try";
    }
    // The server must answer again here. A refusal needs a real answer from the account service,
    // and that is the difference between forgetting the session and keeping it.
    server.stall = false;
    tokens->saved = QStringLiteral("revoked-token");
    FirebaseCloud refused(cloud->config(), tokens);
    const SessionRestore forgotten = run(refused.restoreSession());
    EXPECT_EQ(forgotten.outcome, Outcome::Refused);
    EXPECT_EQ(tokens->saved, std::nullopt);
    // Two unreachable starts and one refusal write this line; the successful restore does not.
    EXPECT_EQ(console.matching(QStringLiteral("Could not restore the cloud session: ")).size(), 3);
}

TEST_F(FirebaseCloudTest, FilesUploadListAndDelete)
{
    QTemporaryFile picture(QDir::tempPath() + QStringLiteral("/pictureXXXXXX.png"));
    ASSERT_TRUE(picture.open());
    // The length is given explicitly: 8 bytes of PNG signature and 19 of text make 27, without the
    // terminating zero.
    picture.write(QByteArray("\x89PNG\r\n\x1a\n-fake-picture-bytes", 27));
    // The upload is given the file's name and not this object, so the bytes must have left the
    // buffer before it starts.
    picture.flush();
    for (const QString &name :
         {QStringLiteral("u_profile_1.jpg"), QStringLiteral("u_profile_2.jpg"), QStringLiteral("other.jpg")})
        run(cloud->files().putFile(QStringLiteral("user_profiles/") + name, picture.fileName()));
    // One object lies a level deeper. The listing further down returns direct children, so
    // "sub/deep.jpg" must not appear in it.
    run(cloud->files().putFile(QStringLiteral("user_profiles/sub/deep.jpg"), picture.fileName()));

    const QString url = run(cloud->files().downloadUrl(QStringLiteral("user_profiles/u_profile_1.jpg")));
    // The slash inside the object's path is written as %2F so that the path stays one segment of
    // the address. In the pattern, arg fills the lowest marker, %1, and leaves the "%2" of "%2F"
    // alone; a second arg call would overwrite it.
    EXPECT_TRUE(url.startsWith(
        QStringLiteral("http://%1/v0/b/demo-tallovan.appspot.com/o/user_profiles%2Fu_profile_1.jpg?alt=media&token=")
            .arg(server.hostPort())))
        << url.toStdString();
    // A plain network manager without the client's sign-in fetches the picture, which shows that
    // the address works on its own, as it must when an image view loads it.
    QNetworkAccessManager nam;
    QNetworkReply *reply = nam.get(QNetworkRequest(QUrl(url)));
    run([](QNetworkReply *r) -> QCoro::Task<void> { co_await r; }(reply));
    EXPECT_EQ(reply->readAll(), server.objects.at(QStringLiteral("user_profiles/u_profile_1.jpg")).bytes);
    reply->deleteLater();

    std::vector<CloudFileItem> items = run(cloud->files().list(QStringLiteral("user_profiles")));
    QStringList names;
    for (const auto &item : items) {
        names << item.name;
        EXPECT_EQ(item.fullPath, QStringLiteral("user_profiles/") + item.name);
    }
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("other.jpg"), QStringLiteral("u_profile_1.jpg"),
                           QStringLiteral("u_profile_2.jpg")}));

    run(cloud->files().remove(QStringLiteral("user_profiles/other.jpg")));
    // Files differ from documents here: removing one that is already gone is an error,
    // object-not-found, while removing a missing document succeeds.
    EXPECT_EQ(errorOf(cloud->files().remove(QStringLiteral("user_profiles/other.jpg"))).code(),
              QStringLiteral("object-not-found"));
    EXPECT_EQ(errorOf(cloud->files().downloadUrl(QStringLiteral("user_profiles/other.jpg"))).code(),
              QStringLiteral("object-not-found"));
}

TEST_F(FirebaseCloudTest, NoSecretReachesTheConsoleOrAnErrorOrAUrl)
{
    run(cloud->auth().signOut());
    const CloudError wrong
        = errorOf(cloud->auth().signInWithEmail(QStringLiteral("ann@example.com"), QStringLiteral("p@ss-word!")));
    EXPECT_FALSE(wrong.text().contains(QStringLiteral("p@ss-word!")));
    run(cloud->auth().signInWithEmail(QStringLiteral("ann@example.com"), QStringLiteral("secret1")));
    // Forces a token refresh, so the requests and console lines examined below also include the
    // exchange in which the refresh token travels.
    server.invalidateIdTokens();
    run(cloud->documents().get(doc(QStringLiteral("entries"), QStringLiteral("a"))));
    // The target is the request's path and query, the part of a request that tends to end up in
    // logs, so neither an id token nor the password may appear there.
    for (const auto &r : server.requests) {
        EXPECT_FALSE(r.target.contains(QLatin1String("eyJ"))) << "an id token travels only in a header or body";
        EXPECT_FALSE(r.target.contains(QLatin1String("secret1")));
    }
    // The loop below dereferences the saved token to search for it in every console line, so it
    // must exist.
    ASSERT_TRUE(tokens->saved.has_value());
    for (const QString &line : console.lines) {
        EXPECT_FALSE(line.contains(QLatin1String("eyJ"))) << line.toStdString();
        EXPECT_FALSE(line.contains(*tokens->saved)) << line.toStdString();
        EXPECT_FALSE(line.contains(QLatin1String("secret1"))) << line.toStdString();
    }
}

// ---- the books against a cloud that answers badly ----

// A signed-in user with three dates and one sheet in the cloud, read through the books' stores
// by a client with small limits, so that slow and oversized answers fail quickly.
class CloudFaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CloudConfig config = loopbackConfig(server.hostPort(), server.hostPort());
        // The idle limit is twice the limit for the whole answer. An answer that trickles in
        // without long pauses therefore runs into the 1500 ms, and the message speaks of 1.5
        // seconds. The size limit of 64 * 1024 bytes is the 0.0625 MB of the other message.
        config.timeoutMs = 3000;
        config.deadlineMs = 1500;
        config.maxAnswerBytes = 64 * 1024;
        // Without a token store the session lives for this client alone; no test of this fixture
        // restores one.
        cloud = std::make_unique<FirebaseCloud>(config, nullptr);
        uid = run(cloud->auth().createUserWithEmail(QStringLiteral("ann@example.com"), QStringLiteral("secret1"))).uid;
        for (const char *date : {"2025-03-04", "2025-03-05", "2025-03-06"})
            put(QStringLiteral("entries"), QStringLiteral("dailyItems_") + QLatin1String(date),
                Json{{"date", date},
                     {"items",
                      Json::array({Json{{"itemName", "Juice"}, {"price", 60}, {"time", "09:05 AM"}},
                                   Json{{"itemName", "Coffee"}, {"price", 80}, {"time", "10:00 AM"}}})}});
        put(QStringLiteral("sheets"), QStringLiteral("Groceries"),
            Json{{"sheetName", "Groceries"},
                 {"items",
                  Json::array({Json{{"name", "Salt"}, {"price", 15}, {"date", "2025-03-04"}, {"status", 0}}})}});
        put(QStringLiteral("cashbook"), QStringLiteral("main_cashbook"),
            Json{{"entries",
                  Json::array({Json{{"date", "2025-03-04T09:00:00.000"},
                                    {"remark", "Salary"},
                                    {"amount", 500},
                                    {"type", "credit"}}})}});
        // Forgets the requests made while filling the cloud, so the counts in the tests start from
        // nothing.
        server.requests.clear();
    }
    void put(const QString &collection, const QString &id, Json fields)
    {
        run(cloud->documents().setMerge({QStringLiteral("users"), uid, collection, id}, std::move(fields)));
    }
    // Gives the stored fields as text, so that two states can be compared as a whole and searched
    // for a word. A document that does not exist gives "null".
    QString stored(const QString &collection, const QString &id) const
    {
        return QString::fromStdString(
            server.storedDocument(QStringLiteral("users/%1/%2/%3").arg(uid, collection, id)).dump());
    }
    // Counts the write requests received so far. Tests take the number before and after a step,
    // and equal numbers mean that nothing was sent, which is stronger than finding the documents
    // unchanged.
    int commits() const
    {
        int n = 0;
        for (const auto &r : server.requests)
            n += r.target.endsWith(QLatin1String(":commit")) ? 1 : 0;
        return n;
    }
    // Today's "Water 10" and the three dates as they were loaded (nothing, after a failed load).
    DayMap bookWithWater(const DayMap &loaded) const
    {
        DayMap book = loaded;
        // In both uses this date is missing from the loaded book, because the load failed or its
        // document could not be read. Water is then the day's one item, and writing it would
        // replace the Juice and Coffee in the cloud.
        book.insert(
            QStringLiteral("2025-03-04"),
            std::make_shared<DailyItemList>(DailyItemList{{QStringLiteral("Water"), 10, QStringLiteral("11:00 AM")}}));
        return book;
    }

    // Declared first, and so destroyed last, after the client and the server.
    TempLocations locations;
    FirebaseLoopbackServer server;
    std::unique_ptr<FirebaseCloud> cloud;
    QString uid;
    ConsoleCapture console;
};

TEST_F(CloudFaultTest, ABrokenAnswerIsAFailedLoadAndNothingIsWrittenAfterIt)
{
    using F = FirebaseLoopbackServer::Fault;
    struct Case {
        const char *name;
        F fault;
        int onMatch;       // which listing request breaks (0: every one)
        const char *shown; // what the bar says after "Could not reach your cloud data: "
    };
    // Three dates at two to a page make two listing requests, so a 2 in the third column lets the
    // first page through and breaks the second. That must count as a failed load too: a book
    // holding two of three dates would look complete to the user.
    const Case cases[] = {
        {"cut body", F::CutBody, 1, "The connection to 127.0.0.1 broke before its answer was complete"},
        {"truncated JSON", F::TruncatedJson, 1, "The cloud's answer could not be read"},
        {"HTML page with 200", F::Html200, 1, "The cloud's answer could not be read"},
        {"reset after the headers", F::ResetAfterHeaders, 1, "The connection to 127.0.0.1 broke"},
        {"second page fails", F::ServerError, 2, "The cloud answered with an error (500)"},
        {"second page cut", F::CutBody, 2, "The connection to 127.0.0.1 broke"},
        {"slow drip", F::SlowDrip, 1, "The answer from 127.0.0.1 took longer than 1.5 seconds"},
        {"oversized", F::Oversized, 1, "The answer from 127.0.0.1 was larger than 0.0625 MB"},
    };
    // 256 KB is four times the client's limit, so the size check stops the answer well before its
    // end.
    server.oversizedBytes = 256 * 1024;
    server.dripMs = 100;
    const QString before = stored(QStringLiteral("entries"), QStringLiteral("dailyItems_2025-03-04"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The question mark restricts the fault to listing requests; it does not match the address
        // of a single document.
        server.breakAnswers(c.fault, QStringLiteral("/entries?"), c.onMatch);
        // A new store for each case, so that nothing an earlier load learned can influence this
        // one.
        auto store = std::make_shared<DailyBookStore>(cloud.get());
        const DailyBookStore::LoadResult loaded = run(DailyBookStore::load(store));
        EXPECT_TRUE(loaded.failed());
        EXPECT_TRUE(loaded.book.isEmpty());
        EXPECT_EQ(loaded.notice(),
                  QStringLiteral("Could not reach your cloud data: ") + QString::fromUtf8(c.shown)
                      + (QString::fromUtf8(c.shown).endsWith(QLatin1String("broke"))
                             ? QStringLiteral(" before its answer was complete")
                             : QString()));
        EXPECT_FALSE(console.matching(QStringLiteral("Data loaded successfully")).size() > 0);

        // The book the user now types into is not the cloud's: nothing of it is written.
        server.fault = F::None;
        const int commitsBefore = commits();
        run(DailyBookStore::save(store, bookWithWater(loaded.book)));
        EXPECT_EQ(commits(), commitsBefore);
        EXPECT_EQ(stored(QStringLiteral("entries"), QStringLiteral("dailyItems_2025-03-04")), before);
        console.lines.clear();
    }
    // The same answers to the sheets' listing and the cash book's document.
    for (F fault : {F::CutBody, F::Html200, F::Oversized}) {
        SCOPED_TRACE(int(fault));
        server.breakAnswers(fault, QStringLiteral("/sheets?"));
        auto sheets = std::make_shared<SheetStore>(cloud.get());
        const SheetStore::LoadResult loaded = run(SheetStore::load(sheets));
        // The three faults end in different sentences, starting with "The connection", "The
        // cloud's answer" and "The answer", so the check stops at their common first word.
        EXPECT_TRUE(loaded.notice().startsWith(QStringLiteral("Could not reach your cloud data: The ")))
            << loaded.notice().toStdString();
        EXPECT_TRUE(loaded.sheets.empty());
        server.breakAnswers(fault, QStringLiteral("/cashbook/main_cashbook"));
        DataService service(cloud.get());
        // The cash book is read as one document, and this call reports a bad answer by throwing,
        // where the two stores return a result with a notice.
        EXPECT_THROW(run(service.readCashbookEntries()), CloudError);
    }
}

TEST_F(CloudFaultTest, AWrongTypedDocumentIsKeptAsideAndNeverWrittenOver)
{
    // As another client could leave them: a price as text, and items that are not a list.
    const QString odd = QStringLiteral("users/%1/entries/dailyItems_2025-03-04").arg(uid);
    // Changes the server's own copy directly, because our client would write a price as a number.
    // The first item is the Juice; its price turns from 60 into the text "abc", while the Coffee
    // stays readable, so a single bad value is enough to set the whole date aside.
    server.documents[odd]["fields"]["items"]["arrayValue"]["values"][0]["mapValue"]["fields"]["price"]
        = FirebaseLoopbackServer::J{{"stringValue", "abc"}};
    server.documents[QStringLiteral("users/%1/sheets/Groceries").arg(uid)]["fields"]["items"]
        = FirebaseLoopbackServer::J{{"stringValue", "not a list"}};
    const QString oddBefore = stored(QStringLiteral("entries"), QStringLiteral("dailyItems_2025-03-04"));

    auto store = std::make_shared<DailyBookStore>(cloud.get());
    const DailyBookStore::LoadResult loaded = run(DailyBookStore::load(store));
    // One unreadable document does not fail the load: the other two dates arrive, and the notice
    // names the missing one.
    EXPECT_EQ(loaded.book.keys(), (QStringList{QStringLiteral("2025-03-05"), QStringLiteral("2025-03-06")}));
    EXPECT_EQ(loaded.notice(),
              QStringLiteral("Could not read 1 cloud record: entries/dailyItems_2025-03-04 — it is kept unchanged"));
    const QDir copies(locations.path(QStringLiteral("cloud-backup/%1/entries").arg(uid)));
    // The copy is found by a pattern, since the end of its name varies. There must be exactly one,
    // and it must still contain the odd value, so that what could not be read can be recovered
    // from it.
    const QStringList kept = copies.entryList({QStringLiteral("dailyItems_2025-03-04.json.bak-*")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(readFile(copies.filePath(kept[0])).contains("\"abc\""));

    // Adding to that date is told, not written; the other dates save as usual.
    DayMap book = bookWithWater(loaded.book);
    // A valid change to another date goes into the same save, to show that the blocked date does
    // not hold up the rest.
    book.listFor(QStringLiteral("2025-03-05"))->push_back({QStringLiteral("Tea"), 5, QStringLiteral("12:00 PM")});
    const SaveResult report = run(DailyBookStore::save(store, book));
    ASSERT_EQ(report.failures.size(), 1);
    EXPECT_TRUE(report.failures[0].startsWith(
        QStringLiteral("Could not save 04 Mar 2025: its cloud record could not be read and is kept unchanged")))
        << report.failures[0].toStdString();
    EXPECT_EQ(stored(QStringLiteral("entries"), QStringLiteral("dailyItems_2025-03-04")), oddBefore);
    EXPECT_TRUE(stored(QStringLiteral("entries"), QStringLiteral("dailyItems_2025-03-05")).contains("Tea"));
    // Deleting is refused for the same reason as saving: the store has not been able to read what
    // would be lost.
    EXPECT_THROW(run(DailyBookStore::deleteDate(store, QStringLiteral("2025-03-04"))), StorageError);
    EXPECT_FALSE(stored(QStringLiteral("entries"), QStringLiteral("dailyItems_2025-03-04")).isEmpty());
    // A second load does not pile up copies of the same document.
    run(DailyBookStore::load(store));
    EXPECT_EQ(copies.entryList({QStringLiteral("dailyItems_2025-03-04.json.bak-*")}, QDir::Files).size(), 1);

    auto sheets = std::make_shared<SheetStore>(cloud.get());
    const SheetStore::LoadResult sheetLoad = run(SheetStore::load(sheets));
    EXPECT_EQ(sheetLoad.notice(),
              QStringLiteral("Could not read 1 cloud record: sheets/Groceries — it is kept unchanged"));
    const QString sheetBefore = stored(QStringLiteral("sheets"), QStringLiteral("Groceries"));
    // The sheet is passed without items and with a new revision, so the save has a change to
    // write. If it did, the unreadable list in the cloud would be replaced by an empty one.
    run(SheetStore::save(sheets, {Sheet{QStringLiteral("Groceries"), {}, SheetBook::nextRevision()}},
                         {QStringLiteral("Groceries")}));
    EXPECT_EQ(stored(QStringLiteral("sheets"), QStringLiteral("Groceries")), sheetBefore);
}

TEST_F(CloudFaultTest, AServerMessageReachesTheConsoleAndTheScreenShowsPlainWords)
{
    server.breakAnswers(FirebaseLoopbackServer::Fault::ServerError, QStringLiteral("/entries?"));
    // The text contains markup that would load a picture if a label rendered it, and a bracketed
    // code that is not the real one. The screen must show neither, and the console must show the
    // code internal, which comes from the status 500 and not from the message.
    server.faultMessage = QStringLiteral("<img src=\"http://127.0.0.1:1/probe.png\"> [user-token-expired]");
    auto store = std::make_shared<DailyBookStore>(cloud.get());
    const DailyBookStore::LoadResult loaded = run(DailyBookStore::load(store));
    EXPECT_EQ(loaded.notice(),
              QStringLiteral("Could not reach your cloud data: The cloud answered with an error (500)"));
    // value(0) gives an empty string when no line matches, so a missing line is a failed
    // comparison and not an access past the end.
    EXPECT_EQ(console.matching(QStringLiteral("Error loading from Firebase entries: ")).value(0),
              QStringLiteral("Error loading from Firebase entries: [internal] The cloud answered with an error (500): "
                             "<img src=\"http://127.0.0.1:1/probe.png\"> [user-token-expired]"));
}

TEST_F(CloudFaultTest, TheSignInAgeIsJudgedByTheCloudsClock)
{
    // The local clock says the sign-in was just now; the cloud's says ten minutes ago.
    server.secondsAhead = 600;
    // The order inside deleteAccount is what matters: the age of the sign-in has to be checked
    // before the records are removed. Otherwise a refused deletion would leave the user with an
    // account and no data.
    const int commitsBefore = commits();
    AuthController controller(cloud.get());
    EXPECT_FALSE(run(controller.deleteAccount()));
    EXPECT_EQ(controller.errorMessage(),
              QStringLiteral("Please log out and log in again to delete your account for security reasons."));
    EXPECT_FALSE(stored(QStringLiteral("entries"), QStringLiteral("dailyItems_2025-03-04")).isEmpty());
    EXPECT_EQ(commits(), commitsBefore);
    EXPECT_TRUE(cloud->auth().currentUser().has_value());

    // A local clock an hour ahead does not stop a fresh sign-in.
    server.secondsAhead = 0;
    // The new sign-in gives the server a recent time to judge by; the old one would depend on how
    // long the test has been running.
    run(cloud->auth().signInWithEmail(QStringLiteral("ann@example.com"), QStringLiteral("secret1")));
    // By this clock the sign-in is about sixty minutes old, so judging by local time would refuse
    // the deletion. The clock is declared before the object that installs it and so outlives it.
    const FixedClock ahead(QDateTime::currentDateTimeUtc().addSecs(3600));
    ScopedClock later(ahead);
    EXPECT_TRUE(run(controller.deleteAccount())) << controller.errorMessage().toStdString();
    EXPECT_TRUE(stored(QStringLiteral("entries"), QStringLiteral("dailyItems_2025-03-04")) == QStringLiteral("null"));
}

// ---- settings ----

TEST(CloudConfigTest, SettingsComeFromTheConfigFileTheEnvironmentAndTheEmulatorVariables)
{
    QTemporaryDir dir;
    const QString conf = dir.filePath(QStringLiteral("tallovan.conf"));
    EXPECT_FALSE(CloudConfig::load(conf).isConfigured()) << "no settings: no cloud";

    QSettings s(conf, QSettings::IniFormat);
    s.setValue(QStringLiteral("cloud/apiKey"), QStringLiteral("file-key"));
    s.setValue(QStringLiteral("cloud/projectId"), QStringLiteral("my-project"));
    s.setValue(QStringLiteral("cloud/googleClientId"), QStringLiteral("client.apps.googleusercontent.com"));
    // The settings object buffers its changes, and load opens the file by its path, so the values
    // must be written out first.
    s.sync();
    CloudConfig c = CloudConfig::load(conf);
    EXPECT_TRUE(c.isConfigured());
    EXPECT_TRUE(c.hasGoogleClient());
    EXPECT_EQ(c.storageBucket, QString()) << "a production bucket only from the settings";
    s.setValue(QStringLiteral("cloud/storageBucket"), QStringLiteral("my-project.firebasestorage.app"));
    s.sync();
    c = CloudConfig::load(conf);
    EXPECT_EQ(c.storageBucket, QStringLiteral("my-project.firebasestorage.app"));
    EXPECT_EQ(c.firestoreBase.toString(), QStringLiteral("https://firestore.googleapis.com/v1"));
    EXPECT_TRUE(c.problem().isEmpty());
    EXPECT_EQ(c.description(), QStringLiteral("Firebase project my-project"));

    // The environment goes before the file, one setting at a time: the project becomes env-project
    // further down, while the key, which has no variable here, is still file-key.
    qputenv("TALLOVAN_CLOUD_PROJECT_ID", "env-project");
    // With one of the three emulator variables set, the records would still go to the production
    // address, as the next check shows. That mixture must be reported as a problem.
    qputenv("FIREBASE_AUTH_EMULATOR_HOST", "127.0.0.1:9099");
    c = CloudConfig::load(conf);
    EXPECT_EQ(c.firestoreBase.toString(), QStringLiteral("https://firestore.googleapis.com/v1"));
    EXPECT_TRUE(c.problem().contains(QStringLiteral("only some services")))
        << "an emulated account beside production records is refused: " << c.problem().toStdString();
    qputenv("FIRESTORE_EMULATOR_HOST", "localhost:8080");
    qputenv("FIREBASE_STORAGE_EMULATOR_HOST", "127.0.0.1:9199");
    c = CloudConfig::load(conf);
    EXPECT_EQ(c.projectId, QStringLiteral("env-project"));
    EXPECT_EQ(c.apiKey, QStringLiteral("file-key"));
    // The emulator serves the account API under the production host's name as the first part of
    // the path, whereas the storage address has just its version after the port.
    EXPECT_EQ(c.authBase.toString(), QStringLiteral("http://127.0.0.1:9099/identitytoolkit.googleapis.com/v1"));
    EXPECT_EQ(c.storageBase.toString(), QStringLiteral("http://127.0.0.1:9199/v0"));
    EXPECT_TRUE(c.problem().isEmpty());
    EXPECT_EQ(c.description(),
              QStringLiteral("Firebase project env-project (emulators: auth 127.0.0.1:9099, "
                             "firestore localhost:8080, storage 127.0.0.1:9199)"));

    qputenv("FIRESTORE_EMULATOR_HOST", "192.168.1.5:8080");
    EXPECT_FALSE(CloudConfig::load(conf).problem().isEmpty()) << "plain HTTP only to a loopback emulator";
    // Environment variables belong to the whole process, so a later test that loads a
    // configuration would otherwise be sent to these emulators.
    qunsetenv("TALLOVAN_CLOUD_PROJECT_ID");
    qunsetenv("FIREBASE_AUTH_EMULATOR_HOST");
    qunsetenv("FIRESTORE_EMULATOR_HOST");
    qunsetenv("FIREBASE_STORAGE_EMULATOR_HOST");
}

TEST(SecretTextTest, TokensAndKeysAreRedacted)
{
    const QString jwt = QStringLiteral("eyJhbGciOiJub25lIn0.eyJ1c2VyX2lkIjoieCJ9.c2ln");
    // Five secrets, each in a different surrounding: a bare token with its three dotted parts, a
    // key and a refresh token as query parameters, a token as a JSON value, and a run of 48 equal
    // letters that is recognisable by nothing but its length.
    const QString text = QStringLiteral("refused ") + jwt
        + QStringLiteral(" at https://x/token?key=AIzaSyAbc&refresh_token=r1 {\"idToken\": \"abc\"} ")
        + QString(48, QLatin1Char('a'));
    const QString clean = redactSecrets(text);
    for (const QString &secret : {jwt, QStringLiteral("AIzaSyAbc"), QStringLiteral("r1"), QStringLiteral("\"abc\""),
                                  QString(48, QLatin1Char('a'))})
        EXPECT_FALSE(clean.contains(secret)) << clean.toStdString();
    // The counterpart: an ordinary message that mentions a password but contains none must come
    // through unchanged, or the user would lose the explanation.
    EXPECT_EQ(redactSecrets(QStringLiteral("Password should be at least 6 characters")),
              QStringLiteral("Password should be at least 6 characters"));
}

} // namespace

// A book the sign-in copy put in the cloud (each document with the server's "updatedAt"): one
// added item is one write request of one document, and a save with no change writes nothing, in
// the daily book and the sheets alike.
TEST_F(CloudFaultTest, OneChangeWritesOneDocumentOfABookTheSignInCopyMade)
{
    WindowsFileStorage::initializeNow();
    for (int day = 1; day <= 28; ++day) {
        // The day is padded to two digits, so 5 gives 2024-02-05, the form in which the book's
        // keys are written.
        const QString key = QStringLiteral("2024-02-%1").arg(day, 2, 10, QLatin1Char('0'));
        WindowsFileStorage::saveNow(
            key, Records::dailyEntryDocument(key, {{QStringLiteral("Tea"), day, QStringLiteral("08:00 AM")}}),
            Records::EntryType);
    }
    for (const char *name : {"Home", "Trip"})
        WindowsFileStorage::saveNow(
            QString::fromLatin1(name),
            Records::sheetDocument(
                QString::fromLatin1(name),
                {{QStringLiteral("Map"), 20, {QDateTime(QDate(2024, 2, 1), QTime(9, 0)), 0}, "normal"}}),
            Records::SheetType);
    DataService service(cloud.get());
    // Copies the 28 dates and two sheets from the local files to the cloud; these documents, and
    // not ones written by the stores, are what the saves below have to recognise as unchanged.
    run(service.syncLocalDataToFirebase());

    const auto writesOf = [&](const FirebaseLoopbackServer::Request &r) {
        return FirebaseLoopbackServer::J::parse(r.body.toStdString())["writes"].size();
    };
    // Returns one number for each write request, namely how many documents it writes. An empty
    // list means that nothing was sent, and {1} means one request with one document; two requests
    // of one document would give {1, 1}. Both ways of writing are counted, so a change from one to
    // the other cannot hide a write.
    const auto writeRequests = [&] {
        QList<size_t> out;
        for (const auto &r : server.requests)
            if (r.target.endsWith(QLatin1String(":commit")) || r.target.endsWith(QLatin1String(":batchWrite")))
                out << writesOf(r);
        return out;
    };

    auto store = std::make_shared<DailyBookStore>(cloud.get());
    DayMap book = run(DailyBookStore::load(store)).book;
    ASSERT_EQ(book.size(), 31); // the three of the fixture and the copied 28
    server.requests.clear();
    run(DailyBookStore::save(store, book));
    EXPECT_EQ(writeRequests(), QList<size_t>());
    book.listFor(QStringLiteral("2024-02-10"))->push_back({QStringLiteral("Milk"), 30, QStringLiteral("09:00 AM")});
    run(DailyBookStore::save(store, book));
    EXPECT_EQ(writeRequests(), QList<size_t>{1});
    EXPECT_TRUE(stored(QStringLiteral("entries"), QStringLiteral("dailyItems_2024-02-10")).contains("Milk"));

    auto sheets = std::make_shared<SheetStore>(cloud.get());
    std::vector<Sheet> loaded = run(SheetStore::load(sheets)).sheets;
    // The fixture's "Groceries" is not in the form a save writes: the first save writes it alone.
    server.requests.clear();
    run(SheetStore::save(sheets, loaded, {}));
    EXPECT_EQ(writeRequests(), QList<size_t>{1});
    server.requests.clear();
    // The same sheets again: the store has to remember what its previous save wrote, or Groceries
    // would be written a second time.
    run(SheetStore::save(sheets, loaded, {}));
    EXPECT_EQ(writeRequests(), QList<size_t>());
    for (Sheet &sheet : loaded)
        if (sheet.name == QLatin1String("Trip")) {
            sheet.items.push_back(
                {QStringLiteral("Tent"), 500, {QDateTime(QDate(2024, 2, 2), QTime(9, 0)), 0}, "normal"});
            // The new revision goes with the new item; the two sheets left alone keep theirs, and
            // the save writes Trip by itself.
            sheet.revision = SheetBook::nextRevision();
        }
    run(SheetStore::save(sheets, loaded, {}));
    EXPECT_EQ(writeRequests(), QList<size_t>{1});
    EXPECT_TRUE(stored(QStringLiteral("sheets"), QStringLiteral("Trip")).contains("Tent"));
}

// The sign-in copy of a ten-year book goes in batches of at most 500 writes: 3,652 dates and a
// sheet in 8 requests, nothing read first; the documents are all there afterwards.
TEST_F(CloudFaultTest, TheSignInCopyOfATenYearBookTakesEightRequests)
{
    WindowsFileStorage::initializeNow();
    const QDate first(2015, 1, 1);
    // The end is exclusive, so the last date is 2024-12-31. Ten years of 365 days and the leap
    // days of 2016, 2020 and 2024 make 3653.
    int dates = 0;
    // Written as plain files: the store's own writes sync each one, which only slows the test.
    for (QDate day = first; day < first.addYears(10); day = day.addDays(1), ++dates) {
        const QString key = day.toString(Qt::ISODate);
        writeFile(
            locations.path(QStringLiteral("entries/%1.json").arg(key)),
            documentText(Records::dailyEntryDocument(key, {{QStringLiteral("Tea"), 20, QStringLiteral("08:00 AM")}})));
    }
    WindowsFileStorage::saveNow(QStringLiteral("Trip"), Records::sheetDocument(QStringLiteral("Trip"), {}),
                                Records::SheetType);
    // The fixture has already written its own documents, and those requests must not be counted
    // with the copy.
    server.traffic.clear();
    DataService service(cloud.get());
    run(service.syncLocalDataToFirebase());

    int requests = 0;
    for (const auto &[method, traffic] : server.traffic)
        requests += traffic.requests;
    // Division rounded up: 3653 dates and one sheet are 3654 writes, (3654 + 499) / 500 = 8 in
    // whole numbers, that is seven full batches and one of 154.
    EXPECT_EQ(server.traffic["batchWrite"].requests, (dates + 1 + 499) / 500);
    // The sum over all kinds of request equals the batch writes alone, which is how the test sees
    // that the copy reads nothing from the cloud.
    EXPECT_EQ(requests, server.traffic["batchWrite"].requests);
    EXPECT_EQ(console.lines.last(),
              QStringLiteral("Data sync completed: %1 entries + 1 sheets synced to Firebase").arg(dates));
    // The two ends of the range are looked up, so a batch lost at the start or the end would be
    // noticed.
    EXPECT_TRUE(stored(QStringLiteral("entries"), QStringLiteral("dailyItems_2024-12-31")).contains("Tea"));
    EXPECT_TRUE(stored(QStringLiteral("entries"), QStringLiteral("dailyItems_2015-01-01")).contains("Tea"));
}
