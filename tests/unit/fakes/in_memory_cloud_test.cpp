/*
 * Exercises the in-memory cloud through its three interfaces: accounts, documents and files. Each
 * test builds its own cloud, so no accounts, records or call counts carry over between tests.
 * Calls return tasks that do their work under run(), which rethrows a failed call's CloudError
 * here. Within a test the order matters, since later expectations rest on the state and the counts
 * left by earlier calls.
 */
#include "fakes/in_memory_cloud.h"

#include "test_support.h"

namespace {

using Call = InMemoryCloud::Call;

// Drives the task to its end and turns a CloudError into its code. Success gives "no failure", so
// a call that wrongly succeeds fails the comparison with readable text. Other exceptions pass
// through and fail the test.
QString codeOf(QCoro::Task<CloudUser> &&task)
{
    try {
        run(std::move(task));
    } catch (const CloudError &e) {
        return e.code();
    }
    return QStringLiteral("no failure");
}

TEST(InMemoryCloud, AccountsFailWithTheAuthenticationCodesAndReportUserChanges)
{
    InMemoryCloud cloud;
    CloudAuth &auth = cloud.auth();
    cloud.addAccount("ann@example.com", "secret1", QStringLiteral("Ann"));
    QObject context;
    QStringList seen;
    auth.listenToUserChanges(
        &context, [&](const std::optional<CloudUser> &user) { seen << (user ? user->email : QStringLiteral("none")); });

    EXPECT_EQ(codeOf(auth.signInWithEmail("ann@example.com", "wrong")), "wrong-password");
    EXPECT_EQ(codeOf(auth.signInWithEmail("bob@example.com", "secret1")), "user-not-found");
    EXPECT_EQ(codeOf(auth.signInWithEmail("not-an-address", "secret1")), "invalid-email");
    EXPECT_EQ(codeOf(auth.createUserWithEmail("ann@example.com", "secret1")), "email-already-in-use");
    EXPECT_EQ(codeOf(auth.createUserWithEmail("bob@example.com", "123")), "weak-password");
    EXPECT_EQ(codeOf(auth.signInWithGoogleCredential("access", "unknown")), "invalid-credential");
    // The six refused calls above must leave nobody signed in.
    EXPECT_EQ(auth.currentUser(), std::nullopt);

    const CloudUser ann = run(auth.signInWithEmail("ann@example.com", "secret1"));
    EXPECT_EQ(ann.displayName, QStringLiteral("Ann"));
    // ASSERT rather than EXPECT, because the next check indexes the first identity.
    ASSERT_EQ(ann.identities.size(), 1u);
    EXPECT_EQ(ann.identities[0].providerId, "password");
    run(auth.updateDisplayName("Annie"));
    run(auth.reloadUser());
    EXPECT_EQ(auth.currentUser()->displayName, QStringLiteral("Annie"));

    cloud.setSignInTooOld(true);
    try {
        run(auth.deleteUser());
        ADD_FAILURE() << "deleted the user";
    } catch (const CloudError &e) {
        EXPECT_EQ(e.code(), "requires-recent-login");
        EXPECT_TRUE(e.text().contains("requires-recent-login"));
    }
    run(auth.signOut());
    EXPECT_EQ(seen, (QStringList{"none", "ann@example.com", "none"}));
}

TEST(InMemoryCloud, DocumentsMergeUpdateAndFailOnDemand)
{
    InMemoryCloud cloud;
    CloudDocuments &docs = cloud.documents();
    const QStringList user{"users", "u1"};

    EXPECT_THROW(run(docs.update(user, Json{{"displayName", "Ann"}})), CloudError); // "not-found"
    run(docs.setMerge(
        user, Json{{"profile", {{"a", 1}}}, {"list", {1, 2}}, {"createdAt", CloudDocuments::serverTimestamp()}}));
    // Objects merge key by key while a list is replaced whole: profile becomes {a: 1, b: 2}, but
    // [1, 2] followed by [3] leaves [3].
    run(docs.setMerge(user, Json{{"profile", {{"b", 2}}}, {"list", {3}}}));
    run(docs.update(user, Json{{"displayName", "Ann"}}));
    const Json stored = run(docs.get(user)).value();
    EXPECT_EQ(stored["profile"], (Json{{"a", 1}, {"b", 2}}));
    EXPECT_EQ(stored["list"], Json::array({3}));
    EXPECT_TRUE(stored["createdAt"].is_string());
    // Index 0 is the first setMerge, so the failed update is not in the log. The log keeps the
    // timestamp marker as sent; the stored document holds a string in its place.
    EXPECT_TRUE(CloudDocuments::isServerTimestamp(cloud.writes()[0].fields["createdAt"]));
    EXPECT_EQ(stored["displayName"], "Ann");

    // Fails the second and third get, then answers again.
    cloud.failCall(Call::Get, CloudError("unavailable", "down"), 2, 1);
    EXPECT_NO_THROW(run(docs.get(user)));
    EXPECT_THROW(run(docs.get(user)), CloudError);
    EXPECT_THROW(run(docs.get(user)), CloudError);
    EXPECT_NO_THROW(run(docs.get(user)));
    // Failed gets count too: one before failCall, then one answered, two failed and one answered.
    EXPECT_EQ(cloud.callCount(Call::Get), 5);

    // A slash inside a single path segment is refused.
    EXPECT_THROW(run(docs.get({"users", "u1", "sheets", "a/b"})), CloudError);
}

TEST(InMemoryCloud, FilesListOnlyTheirFolderAndHaveEncodedUrls)
{
    TempLocations locations;
    const QString picture = locations.path("me.jpg");
    writeFile(picture, "jpeg");
    InMemoryCloud cloud;
    CloudFiles &files = cloud.files();

    run(files.putFile("user_profiles/u1_profile_1.jpg", picture));
    // Lies one folder deeper, so the listing below must leave it out.
    run(files.putFile("user_profiles/old/u1_profile_0.jpg", picture));
    EXPECT_EQ(run(files.downloadUrl("user_profiles/u1_profile_1.jpg")),
              "memory://files/user_profiles/u1_profile_1.jpg");
    const auto items = run(files.list("user_profiles"));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, "u1_profile_1.jpg");
    run(files.remove(items[0].fullPath));
    EXPECT_EQ(cloud.filePaths(), QStringList{"user_profiles/old/u1_profile_0.jpg"});
    EXPECT_THROW(run(files.remove("user_profiles/u1_profile_1.jpg")), CloudError);
}

} // namespace
