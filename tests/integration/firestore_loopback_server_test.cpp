// The loopback server's Firestore against the REST reference, spoken to in raw HTTP: the client
// tests rely on it to be as strict as the real service about preconditions, batches, queries,
// masks and update times.

#include "firebase_loopback_server.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>

#include <gtest/gtest.h>

namespace {

using J = FirebaseLoopbackServer::J;

// `status` stays 0 when no HTTP status arrived, and `body` is a discarded value when the answer
// was not JSON, so a test should check the status before indexing into the body.
struct Answer {
    int status = 0;
    J body;
};

// GoogleTest builds a new fixture for each test, so documents, traffic counts and the signed-up
// user never carry over from one test to the next.
class FirestoreServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Sent without authorization, because `token` is still empty and is filled from this very
        // answer.
        const Answer signUp
            = send("POST", QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:signUp"),
                   J{{"email", "ann@example.com"}, {"password", "secret1"}, {"returnSecureToken", true}}, false);
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // token and uid.
        ASSERT_EQ(signUp.status, 200);
        token = QString::fromStdString(signUp.body["idToken"].get<std::string>());
        uid = QString::fromStdString(signUp.body["localId"].get<std::string>());
    }

    // Turns one asynchronous request into a blocking call. The local event loop also delivers the
    // socket events of `server`, which lives in this same thread, so a plain wait without an event
    // loop would keep the server from ever answering.
    Answer send(const QByteArray &verb, const QString &target, const J &body = J(), bool authorized = true)
    {
        QNetworkRequest request(QUrl(QStringLiteral("http://") + server.hostPort() + target));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        if (authorized)
            request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        // A null `body` means no payload at all, which is what the GET calls use; an empty object
        // would still be sent as "{}".
        const QByteArray bytes = body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump());
        QNetworkReply *reply = nam.sendCustomRequest(request, verb, bytes);
        QEventLoop loop;
        // Connected before `exec()`, since a `quit()` that comes before the loop runs has no
        // effect and the wait would not end.
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        Answer a;
        // `finished` is emitted for refusals such as 403 or 404 too, so the status is read from
        // the attribute and the reply's error state is left aside.
        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The `false` turns parse exceptions off: an empty or malformed answer becomes a discarded
        // value, and the test fails on its own expectations.
        a.body = J::parse(reply->readAll().toStdString(), nullptr, false);
        reply->deleteLater();
        return a;
    }

    QString root() const { return QStringLiteral("projects/demo/databases/(default)/documents"); }
    // The full resource name that goes inside a write: "entries/a" becomes
    // "projects/demo/databases/(default)/documents/users/<uid>/entries/a". It has no leading slash
    // and no "v1/", unlike the request targets; the keys of `server.documents` begin only at
    // "users/".
    std::string name(const QString &docPath) const
    {
        return (root() + QStringLiteral("/users/") + uid + QLatin1Char('/') + docPath).toStdString();
    }
    // A set-with-merge of "items" stamped with the request time, optionally with a precondition.
    J setItems(const QString &docPath, const J &items, const J &precondition = J()) const
    {
        // The mask lists only "items", so other stored fields survive the merge. "updatedAt" is
        // absent from it because the transform sets that field. Brace depth matters here: the
        // extra pair around the transform makes an array holding one object, where one pair fewer
        // would give a bare object.
        J w{{"update", {{"name", name(docPath)}, {"fields", {{"items", {{"arrayValue", {{"values", items}}}}}}}}},
            {"updateMask", {{"fieldPaths", {"items"}}}},
            {"updateTransforms", {{{"fieldPath", "updatedAt"}, {"setToServerValue", "REQUEST_TIME"}}}}};
        // Without a precondition the "currentDocument" key is left out altogether, which makes the
        // write unconditional.
        if (!precondition.is_null())
            w["currentDocument"] = precondition;
        return w;
    }
    // The one-element list of typed values that `setItems` puts under "arrayValue": `item("a")`
    // gives [{"stringValue":"a"}].
    static J item(const char *text) { return J::array({{{"stringValue", text}}}); }
    // `writes` must be an array even for a single write, so callers wrap theirs in `J::array`. One
    // refused write gives the whole request an error status.
    Answer commit(const J &writes)
    {
        return send("POST", QLatin1Char('/') + QStringLiteral("v1/") + root() + QStringLiteral(":commit"),
                    J{{"writes", writes}});
    }
    // Takes the same body as `commit`, but a refused precondition shows up in the answer's
    // "status" array while the HTTP status stays 200.
    Answer batchWrite(const J &writes)
    {
        return send("POST", QStringLiteral("/v1/") + root() + QStringLiteral(":batchWrite"), J{{"writes", writes}});
    }
    // `parent` is put straight after the root, so it is either empty, for the top-level
    // collections, or starts with a slash, as in "/users/<uid>".
    Answer runQuery(const QString &parent, const J &query)
    {
        return send("POST", QStringLiteral("/v1/") + root() + parent + QStringLiteral(":runQuery"),
                    J{{"structuredQuery", query}});
    }
    // The document must exist: `at` throws for an unknown path.
    std::string updateTimeOf(const QString &docPath) const
    {
        return server.documents.at(QStringLiteral("users/") + uid + QLatin1Char('/') + docPath)["updateTime"];
    }
    // Writes a document and returns its update time.
    std::string seed(const QString &docPath, const char *text)
    {
        // Carries no precondition, so seeding a path that already exists updates it and gives it a
        // new update time.
        const Answer a = commit(J::array({setItems(docPath, item(text))}));
        // EXPECT, because the ASSERT macros return without a value and would not compile in a
        // function that returns a string.
        EXPECT_EQ(a.status, 200) << a.body.dump();
        return a.body["writeResults"][0]["updateTime"];
    }
    J storedItems(const QString &docPath) const
    {
        // Null stands for both a missing document and a document without "items": indexing the
        // null returned for a missing document yields null again, as the returned value is a
        // modifiable temporary.
        return server.storedDocument(QStringLiteral("users/") + uid + QLatin1Char('/') + docPath)["items"];
    }

    // Declared before `nam`, so it is destroyed after it and outlives the client's connections.
    FirebaseLoopbackServer server;
    QNetworkAccessManager nam;
    QString token;
    QString uid;
};

// Runs each precondition through both write methods and checks three things: the code reported,
// whether a write result with an update time came back, and what is stored afterwards.
TEST_F(FirestoreServerTest, PreconditionsRefuseWithFirestoresCodesInCommitAndBatchWrite)
{
    struct Case {
        const char *what;
        bool seeded;
        // Built from the seeded document's update time ("" when not seeded).
        std::function<J(const std::string &)> precondition;
        const char *status; // "" = written
        // The code expected in the batch's per-write status; 0 means the write went through.
        int grpc;
        // Applies to the commit only, since the batchWrite answer is expected to be 200 in every
        // case.
        int http;
    };
    // Well formed and aligned to a microsecond, so it is refused for not matching and not for its
    // form. It ignores its argument and therefore also serves the case without a document.
    const auto stale = [](const std::string &) { return J{{"updateTime", "2020-01-01T00:00:00.000001Z"}}; };
    const std::vector<Case> cases{
        {"must not exist, missing", false,
         [](const std::string &) {
             return J{{"exists", false}};
         },
         "", 0, 200},
        {"must not exist, there", true,
         [](const std::string &) {
             return J{{"exists", false}};
         },
         "ALREADY_EXISTS", 6, 409},
        {"must exist, missing", false,
         [](const std::string &) {
             return J{{"exists", true}};
         },
         "NOT_FOUND", 5, 404},
        {"must exist, there", true,
         [](const std::string &) {
             return J{{"exists", true}};
         },
         "", 0, 200},
        {"update time matches", true,
         [](const std::string &t) {
             return J{{"updateTime", t}};
         },
         "", 0, 200},
        {"update time stale", true, stale, "FAILED_PRECONDITION", 9, 400},
        {"update time, missing", false, stale, "FAILED_PRECONDITION", 9, 400},
        {"the same instant in nine digits", true,
         [](const std::string &t) {
             // Swaps the final "Z" for "000Z": "…09.123456Z" becomes "…09.123456000Z". Times must
             // be compared as instants, since a text comparison would refuse this one.
             return J{{"updateTime", t.substr(0, t.size() - 1) + "000Z"}};
         },
         "", 0, 200},
        {"the same instant at another offset", true,
         [](const std::string &) {
             // 15:05:09 at +01:00 is 14:05:09 UTC, the time the loop below forces into the store,
             // so the argument is not needed.
             return J{{"updateTime", "2025-03-07T15:05:09.123456+01:00"}};
         },
         "", 0, 200},
        {"not microsecond aligned", true,
         [](const std::string &t) {
             // "…09.123456001Z" lies one nanosecond past the stored time. The expected code is
             // INVALID_ARGUMENT and not FAILED_PRECONDITION, so the form has to be checked before
             // the comparison.
             return J{{"updateTime", t.substr(0, t.size() - 1) + "001Z"}};
         },
         "INVALID_ARGUMENT", 3, 400},
        {"both kinds at once", true,
         [](const std::string &t) {
             // Each condition would hold alone, so the refusal can only come from giving both.
             return J{{"updateTime", t}, {"exists", true}};
         },
         "INVALID_ARGUMENT", 3, 400},
    };
    // Gives every run its own document, d1 to d22 for 11 cases in two modes, so the commit's
    // result cannot satisfy or spoil the batchWrite's precondition.
    int n = 0;
    for (const Case &c : cases) {
        for (const bool batch : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (batch ? " (batchWrite)" : " (commit)"));
            const QString doc = QStringLiteral("entries/d%1").arg(++n);
            std::string seeded;
            if (c.seeded) {
                seed(doc, "before");
                // A known stored time, so the cases can write it in other forms.
                seeded = "2025-03-07T14:05:09.123456Z";
                // Changes the server's store directly. It has to follow `seed`, because `at`
                // throws while the document does not exist.
                server.documents.at(QStringLiteral("users/") + uid + QLatin1Char('/') + doc)["updateTime"] = seeded;
            }
            // `seeded` is still empty for the unseeded cases; their preconditions all ignore it.
            const J write = setItems(doc, item("after"), c.precondition(seeded));
            const Answer a = batch ? batchWrite(J::array({write})) : commit(J::array({write}));
            const bool written = std::string(c.status).empty();
            if (batch) {
                ASSERT_EQ(a.status, 200) << a.body.dump();
                // A successful write's status is an empty object, so a missing "code" counts as 0.
                EXPECT_EQ(a.body["status"][0].value("code", 0), c.grpc);
                // A refused write keeps its place in "writeResults" without an update time, so the
                // indexes still match those of the request.
                EXPECT_EQ(a.body["writeResults"][0].contains("updateTime"), written);
            } else {
                EXPECT_EQ(a.status, c.http) << a.body.dump();
                if (!written) {
                    EXPECT_EQ(a.body["error"]["status"], c.status);
                }
            }
            const J kept = storedItems(doc);
            if (written) {
                EXPECT_EQ(kept, J({{"arrayValue", {{"values", item("after")}}}}));
            } else if (c.seeded) {
                EXPECT_EQ(kept, J({{"arrayValue", {{"values", item("before")}}}})) << "a refused write changes nothing";
            } else {
                EXPECT_TRUE(kept.is_null());
            }
        }
    }
}

TEST_F(FirestoreServerTest, ACommitIsAllOrNothingAndABatchWriteIsOneStatusPerWrite)
{
    const std::string t = seed(QStringLiteral("entries/b"), "b0");
    // Three writes picked by index below: one that passes while "entries/a" is missing, one with a
    // stale time, and a delete tied to the update time from the seed.
    const J writes
        = J::array({setItems(QStringLiteral("entries/a"), item("a1"), J{{"exists", false}}),
                    setItems(QStringLiteral("entries/b"), item("b1"), J{{"updateTime", "2020-01-01T00:00:00Z"}}),
                    J{{"delete", name(QStringLiteral("entries/b"))}, {"currentDocument", {{"updateTime", t}}}}});

    const Answer refused = commit(J::array({writes[0], writes[1]}));
    EXPECT_EQ(refused.status, 400);
    EXPECT_TRUE(storedItems(QStringLiteral("entries/a")).is_null()) << "the commit's good write is not applied either";

    // The same pair again. The first write passes only because the refused commit left "entries/a"
    // missing, as it demands `exists: false`.
    const Answer batch = batchWrite(J::array({writes[0], writes[1]}));
    ASSERT_EQ(batch.status, 200);
    EXPECT_EQ(batch.body["status"][0], J::object());
    EXPECT_EQ(batch.body["status"][1]["code"], 9);
    EXPECT_EQ(batch.body["writeResults"][1], J::object());
    EXPECT_EQ(storedItems(QStringLiteral("entries/a")), J({{"arrayValue", {{"values", item("a1")}}}}));

    // A delete with a precondition, in a commit; a document written twice in one batch is refused.
    EXPECT_EQ(commit(J::array({writes[2]})).status, 200);
    // The delete was tied to `t`, so its success also shows that neither refused attempt had moved
    // the update time of "entries/b".
    EXPECT_EQ(server.documents.count(QStringLiteral("users/") + uid + QStringLiteral("/entries/b")), 0u);
    // Neither write has a precondition, so the repeated name alone is the cause, and it refuses
    // the whole request instead of giving a status per write.
    const Answer twice = batchWrite(
        J::array({setItems(QStringLiteral("entries/c"), item("1")), setItems(QStringLiteral("entries/c"), item("2"))}));
    EXPECT_EQ(twice.status, 400);
    EXPECT_EQ(twice.body["error"]["status"], "INVALID_ARGUMENT");

    // Another user's document is refused in a commit and per write in a batch.
    J foreign = setItems(QStringLiteral("entries/x"), item("x"));
    // Only the name changes; the rest is a write that would be accepted under the user's own path.
    foreign["update"]["name"] = (root() + QStringLiteral("/users/someone/entries/x")).toStdString();
    EXPECT_EQ(commit(J::array({foreign})).status, 403);
    const Answer mixed = batchWrite(J::array({foreign, setItems(QStringLiteral("entries/y"), item("y"))}));
    // 7 is gRPC's PERMISSION_DENIED; the user's own write beside it still goes through.
    EXPECT_EQ(mixed.body["status"][0]["code"], 7);
    EXPECT_EQ(mixed.body["status"][1], J::object());
}

TEST_F(FirestoreServerTest, AtMostFiveHundredWritesARequest)
{
    // The last accepted size and the first refused one.
    for (const size_t count : {size_t(500), size_t(501)}) {
        J writes = J::array();
        // Every name within a request is distinct, as a batchWrite refuses repeats, and `count` in
        // the name keeps the two sizes apart. The batchWrite of 500 rewrites the commit's
        // documents, which works because the writes are unconditional.
        for (size_t i = 0; i < count; ++i)
            writes.push_back(setItems(QStringLiteral("entries/n%1-%2").arg(count).arg(i), item("x")));
        for (const bool batch : {false, true}) {
            SCOPED_TRACE(std::to_string(count) + (batch ? " in a batchWrite" : " in a commit"));
            const Answer a = batch ? batchWrite(writes) : commit(writes);
            EXPECT_EQ(a.status, count <= 500 ? 200 : 400);
            if (count > 500) {
                EXPECT_EQ(a.body["error"]["status"], "INVALID_ARGUMENT");
            }
        }
    }
}

// Commits to one document 40 times in quick succession, so the times must keep rising even when
// the clock has not visibly moved between two requests.
TEST_F(FirestoreServerTest, UpdateTimesRiseByAtLeastAMicrosecondAndAreTheRequestTime)
{
    QSet<QString> seen;
    std::string last;
    for (int i = 0; i < 40; ++i) {
        const Answer a = commit(J::array({setItems(QStringLiteral("entries/t"), item("x"))}));
        ASSERT_EQ(a.status, 200);
        const std::string t = a.body["writeResults"][0]["updateTime"];
        // RFC 3339 in UTC with exactly six fraction digits.
        ASSERT_EQ(t.size(), 27u) << t;
        // Date, "T" and time take indexes 0 to 18, the point is at 19, six digits follow, and "Z"
        // at 26 makes 27 characters.
        EXPECT_EQ(t[19], '.');
        EXPECT_EQ(t.back(), 'Z');
        // Comparing text is enough because the width is fixed and all times are UTC, so
        // alphabetical order is time order. The empty `last` of the first round is less than any
        // time.
        EXPECT_GT(t, last) << "strictly later than the write before";
        last = t;
        seen.insert(QString::fromStdString(t));
        // One request has one time: the commit time, the transform's result, the stored field and
        // the document's update time must all be equal.
        EXPECT_EQ(a.body["commitTime"], t);
        EXPECT_EQ(a.body["writeResults"][0]["transformResults"][0]["timestampValue"], t);
        EXPECT_EQ(server.storedDocument(QStringLiteral("users/") + uid
                                        + QStringLiteral("/entries/t"))["updatedAt"]["timestampValue"],
                  t);
        EXPECT_EQ(updateTimeOf(QStringLiteral("entries/t")), t);
    }
    EXPECT_EQ(seen.size(), 40);
    const J doc = server.documents.at(QStringLiteral("users/") + uid + QStringLiteral("/entries/t"));
    // Later commits must leave "createTime" alone; resetting it on each write would make the two
    // equal.
    EXPECT_LT(doc["createTime"].get<std::string>(), doc["updateTime"].get<std::string>()) << "created by the first";
}

TEST_F(FirestoreServerTest, RunQueryFiltersOrdersAndLimitsOneCollectionOfTheUser)
{
    // Filled in write order, so `times[0]` belongs to c, `times[1]` to a, `times[2]` to d and
    // `times[3]` to b. As this is not alphabetical, results sorted by name would fail the cases
    // below.
    std::vector<std::string> times;
    for (const char *id : {"c", "a", "d", "b"})
        times.push_back(seed(QStringLiteral("entries/") + QLatin1String(id), id));
    // Written after all four entries, so it would pass every "later than" filter if the collection
    // were ignored.
    seed(QStringLiteral("sheets/s"), "s"); // another collection
    // Has neither a mask nor a transform, so it is stored without "updatedAt" and must be missing
    // from results ordered by that field.
    commit(J::array({J{{"update", {{"name", name(QStringLiteral("entries/plain"))}, {"fields", J::object()}}}}}));

    // Reduces an answer to the last path segment of each document, in answer order, skipping
    // entries that carry only a read time.
    const auto ids = [](const Answer &a) {
        std::vector<std::string> out;
        for (const J &r : a.body)
            if (r.contains("document"))
                out.push_back(QString::fromStdString(r["document"]["name"].get<std::string>())
                                  .section(QLatin1Char('/'), -1)
                                  .toStdString());
        return out;
    };
    const auto after = [](const std::string &t, const char *op = "GREATER_THAN") {
        return J{
            {"fieldFilter", {{"field", {{"fieldPath", "updatedAt"}}}, {"op", op}, {"value", {{"timestampValue", t}}}}}};
    };
    const J from = J::array({{{"collectionId", "entries"}}});
    const J byStamp = J::array({{{"field", {{"fieldPath", "updatedAt"}}}, {"direction", "ASCENDING"}}});
    const QString parent = QStringLiteral("/users/") + uid;

    struct Case {
        const char *what;
        J query;
        int status;
        std::vector<std::string> ids;
    };
    // With times for c, a, d, b in that order, "after `times[0]`" leaves a, d, b. Descending with
    // limit 2 gives b, d, which shows that the limit is applied after the ordering.
    const std::vector<Case> cases{
        {"after the first write, in write order",
         {{"from", from}, {"where", after(times[0])}, {"orderBy", byStamp}},
         200,
         {"a", "d", "b"}},
        {"at or after the second",
         {{"from", from}, {"where", after(times[1], "GREATER_THAN_OR_EQUAL")}, {"orderBy", byStamp}},
         200,
         {"a", "d", "b"}},
        {"descending, limited",
         {{"from", from},
          {"where", after(times[0])},
          {"orderBy", J::array({{{"field", {{"fieldPath", "updatedAt"}}}, {"direction", "DESCENDING"}}})},
          {"limit", 2}},
         200,
         {"b", "d"}},
        {"the ordering implied by the filter", {{"from", from}, {"where", after(times[2])}}, 200, {"b"}},
        {"no filter: documents lacking the ordered field are left out",
         {{"from", from}, {"orderBy", byStamp}},
         200,
         {"c", "a", "d", "b"}},
        {"nothing newer: one answer with only a read time", {{"from", from}, {"where", after(times[3])}}, 200, {}},
        {"another kind of value matches nothing",
         {{"from", from},
          {"where",
           {{"fieldFilter",
             {{"field", {{"fieldPath", "updatedAt"}}}, {"op", "GREATER_THAN"}, {"value", {{"integerValue", "0"}}}}}}}},
         200,
         {}},
        {"the first ordering must be the inequality's field",
         {{"from", from}, {"where", after(times[0])}, {"orderBy", J::array({{{"field", {{"fieldPath", "items"}}}}})}},
         400,
         {}},
        {"collection groups are not offered",
         {{"from", J::array({{{"collectionId", "entries"}, {"allDescendants", true}}})}},
         400,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Answer a = runQuery(parent, c.query);
        ASSERT_EQ(a.status, c.status) << a.body.dump();
        // A refused query returns no documents, so only its status is compared.
        if (c.status != 200)
            continue;
        EXPECT_EQ(ids(a), c.ids);
        ASSERT_TRUE(a.body.is_array());
        // Even an empty result holds one entry, with just a read time.
        EXPECT_GE(a.body.size(), 1u);
        for (const J &r : a.body)
            EXPECT_TRUE(r.contains("readTime"));
    }
    // Only b was written after `times[2]`, so the first entry must be b, with `times[3]` as its
    // update time.
    const Answer full = runQuery(parent, {{"from", from}, {"where", after(times[2])}});
    EXPECT_EQ(full.body[0]["document"]["updateTime"], times[3]);
    // "items" is neither filtered nor ordered by; it is there because a query without a select
    // returns whole documents.
    EXPECT_TRUE(full.body[0]["document"]["fields"].contains("items"));

    EXPECT_EQ(runQuery(QStringLiteral("/users/someone"), {{"from", from}}).status, 403);
    // An empty parent addresses the top-level "users" collection, which reaches beyond the
    // signed-in user's own documents.
    EXPECT_EQ(runQuery(QString(), {{"from", J::array({{{"collectionId", "users"}}})}}).status, 403);
}

TEST_F(FirestoreServerTest, AFieldMaskKeepsOnlyItsFieldsInGetAndList)
{
    const std::string t = seed(QStringLiteral("sheets/a"), "a");
    seed(QStringLiteral("sheets/b"), "b");
    const QString collection
        = QStringLiteral("/v1/") + root() + QStringLiteral("/users/") + uid + QStringLiteral("/sheets");

    const Answer one = send("GET", collection + QStringLiteral("/a?mask.fieldPaths=updatedAt"));
    ASSERT_EQ(one.status, 200);
    // Name and update time sit outside "fields", so the mask does not remove them.
    EXPECT_EQ(one.body["updateTime"], t);
    EXPECT_EQ(one.body["name"], name(QStringLiteral("sheets/a")));
    ASSERT_TRUE(one.body.contains("fields"));
    EXPECT_EQ(one.body["fields"].size(), 1u);
    EXPECT_TRUE(one.body["fields"].contains("updatedAt"));

    // No document has the masked field. The page size of 10 leaves room for both sheets in one
    // answer, whatever the server's own page size.
    const Answer none = send("GET", collection + QStringLiteral("?mask.fieldPaths=absent&pageSize=10"));
    ASSERT_EQ(none.status, 200);
    ASSERT_EQ(none.body["documents"].size(), 2u);
    for (const J &d : none.body["documents"]) {
        // When the mask leaves nothing, the "fields" key itself is absent, not present as an empty
        // object.
        EXPECT_FALSE(d.contains("fields")) << d.dump();
        EXPECT_TRUE(d.contains("updateTime"));
    }
    // Repeating the parameter adds fields to the mask; the last one does not replace the others.
    const Answer two = send("GET", collection + QStringLiteral("/b?mask.fieldPaths=items&mask.fieldPaths=updatedAt"));
    EXPECT_EQ(two.body["fields"].size(), 2u);
    const Answer plain = send("GET", collection + QStringLiteral("/b"));
    EXPECT_EQ(plain.body["fields"].size(), 2u) << "without a mask every field";
}

TEST_F(FirestoreServerTest, TrafficIsCountedPerMethod)
{
    // Drops what SetUp's sign-up was charged, so the total below covers only this test's six
    // requests.
    server.traffic.clear();
    seed(QStringLiteral("entries/a"), "a");
    seed(QStringLiteral("entries/b"), "b");
    batchWrite(J::array({setItems(QStringLiteral("entries/c"), item("c"))}));
    runQuery(QStringLiteral("/users/") + uid, {{"from", J::array({{{"collectionId", "entries"}}})}});
    // A path that ends in a collection counts as "list"; the next one ends in a document and
    // counts as "get".
    send("GET", QStringLiteral("/v1/") + root() + QStringLiteral("/users/") + uid + QStringLiteral("/entries"));
    send("GET", QStringLiteral("/v1/") + root() + QStringLiteral("/users/") + uid + QStringLiteral("/entries/a"));

    // Indexing creates a zero entry for a method that was not counted, so a wrong method name
    // fails here and again in the loop at the end.
    EXPECT_EQ(server.traffic["commit"].requests, 2);
    EXPECT_EQ(server.traffic["batchWrite"].requests, 1);
    EXPECT_EQ(server.traffic["runQuery"].requests, 1);
    EXPECT_EQ(server.traffic["list"].requests, 1);
    EXPECT_EQ(server.traffic["get"].requests, 1);
    EXPECT_EQ(server.totalTraffic().requests, 6);
    // The three writes have the same shape, so two commits must weigh more than one batchWrite.
    EXPECT_GT(server.traffic["commit"].bytesIn, server.traffic["batchWrite"].bytesIn) << "two requests against one";
    EXPECT_GT(server.traffic["runQuery"].bytesOut, server.traffic["batchWrite"].bytesOut / 4);
    // Low floors that show both directions were counted for each method, without tying the test to
    // exact header sizes.
    for (const auto &[method, t] : server.traffic) {
        EXPECT_GT(t.bytesIn, 100) << method.toStdString();
        EXPECT_GT(t.bytesOut, 50) << method.toStdString();
    }
}

} // namespace
