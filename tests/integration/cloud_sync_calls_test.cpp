// The calls of the signed-in sync (conditional writes, batches, changes since a time, versions),
// the same cases against the REST client on the loopback server and against the in-memory cloud,
// so that tests written against the in-memory one hold for the real one.

#include "core/records.h"
#include "fakes/in_memory_cloud.h"
#include "fakes/memory_token_store.h"
#include "firebase_loopback_server.h"
#include "services/cloud/cloud_config.h"
#include "services/cloud/firebase_cloud.h"
#include "services/cloud_cache.h"
#include "services/sync_puller.h"
#include "services/sync_sender.h"
#include "services/write_queue.h"
#include "test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Status = WriteOutcome::Status;

// The parameter picks the cloud, true for the REST client and false for the in-memory one. Tests
// reach the picked one through docs() and branch on rest() only to count requests, to cause a
// failure or to look at the traffic itself.
class CloudSyncCallsTest : public ::testing::TestWithParam<bool> {
protected:
    bool rest() const { return GetParam(); }

    // Both branches must end with Ann signed in and uid set, because doc() and entries() build
    // their paths from uid.
    void SetUp() override
    {
        if (rest()) {
            CloudConfig c = CloudConfig::forProject(QStringLiteral("demo-tallovan"), QStringLiteral("test-api-key"));
            // One loopback server answers for all three emulator addresses, so its counters see
            // the whole traffic of the client.
            c.useEmulators(server.hostPort(), server.hostPort(), server.hostPort());
            firebase = std::make_unique<FirebaseCloud>(c, std::make_shared<MemoryTokenStore>());
            uid = run(firebase->auth().createUserWithEmail(QStringLiteral("ann@example.com"),
                                                           QStringLiteral("secret1")))
                      .uid;
        } else {
            const CloudUser user = memory.addAccount(QStringLiteral("ann@example.com"), QStringLiteral("secret1"));
            // addAccount() only creates the account, so the sign-in is a step of its own here.
            memory.signInAs(user);
            uid = user.uid;
        }
    }
    CloudDocuments &docs() { return rest() ? firebase->documents() : memory.documents(); }
    QStringList doc(const QString &id) const { return {QStringLiteral("users"), uid, QStringLiteral("entries"), id}; }
    QStringList entries() const { return {QStringLiteral("users"), uid, QStringLiteral("entries")}; }
    // The server timestamp in updatedAt belongs to the fixture's contract: changedSince matches
    // the update times only as long as each writer stamps that field.
    static Json items(const char *name)
    {
        return Json{{"items", Json::array({Json{{"itemName", name}, {"price", 5}, {"time", "09:00 AM"}}})},
                    {"updatedAt", CloudDocuments::serverTimestamp()}};
    }
    // Counts requests, not writes, and runs on from the start of the test, so a caller that wants
    // the requests of one call takes the difference.
    int batchRequests() const
    {
        if (!rest())
            return memory.callCount(InMemoryCloud::Call::WriteBatch);
        // The entry may be absent before the first batch, which counts as 0; find() also keeps the
        // method const.
        auto it = server.traffic.find(QStringLiteral("batchWrite"));
        return it == server.traffic.end() ? 0 : it->second.requests;
    }
    // Reads back through the cloud under test and turns an absent document into "(none)", so that
    // a step can expect a removal like any other name. Meant for documents made by items(), since
    // the first item is taken without a check.
    std::string storedName(const QString &id)
    {
        const std::optional<StoredDocument> d = run(docs().getStored(doc(id)));
        return d ? d->fields["items"][0]["itemName"].get<std::string>() : std::string("(none)");
    }

    // Declared before firebase and therefore destroyed after it, so the client never outlives the
    // server it talks to.
    FirebaseLoopbackServer server;
    // Stays null in the in-memory runs; use it only behind rest().
    std::unique_ptr<FirebaseCloud> firebase;
    InMemoryCloud memory;
    QString uid;
};

// The steps share the single document "d" and each builds on what the one before left stored, so
// their order is part of the test.
TEST_P(CloudSyncCallsTest, AWriteMeetsItsPreconditionOrSaysSoAndChangesNothing)
{
    using P = WritePrecondition;
    QString previous; // the update time of the last write that landed
    // One write and what must come of it: the outcome, the error code if it is refused, and the
    // name stored afterwards whether it landed or not.
    struct Step {
        const char *what;
        bool remove;
        // A function rather than a value, because the update time it needs is known only once the
        // earlier steps have run.
        std::function<P(const QString &)> precondition;
        const char *name;
        Status status;
        const char *code; // of a failed precondition
        const char *stored;
    };
    const auto current = [](const QString &t) { return P::updatedAt(t); };
    const std::vector<Step> steps{
        {"a new document", false, [](const QString &) { return P::mustNotExist(); }, "Tea", Status::Written, "", "Tea"},
        {"new again", false, [](const QString &) { return P::mustNotExist(); }, "Jam", Status::PreconditionFailed,
         "already-exists", "Tea"},
        {"on the version last written", false, current, "Milk", Status::Written, "", "Milk"},
        {"on an older version", false,
         [](const QString &) { return P::updatedAt(QStringLiteral("2020-01-01T00:00:00.000001Z")); }, "Jam",
         Status::PreconditionFailed, "failed-precondition", "Milk"},
        {"a delete on the version last written", true, current, "", Status::Written, "", "(none)"},
        {"on a version of a deleted document", false, current, "Jam", Status::PreconditionFailed, "failed-precondition",
         "(none)"},
        {"without a precondition, as the phone writes", false, [](const QString &) { return P::none(); }, "Rice",
         Status::Written, "", "Rice"},
    };
    // "Jam" is the name sent by the writes that must be refused, so finding it stored would mean
    // that a precondition was ignored.
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        const P precondition = step.precondition(previous);
        const DocumentWrite w = step.remove
            ? DocumentWrite::remove(doc(QStringLiteral("d")), precondition)
            : DocumentWrite::setMerge(doc(QStringLiteral("d")), items(step.name), precondition);
        // An unmet precondition comes back as an outcome and not as an exception; only other
        // failures throw, as the end of this test checks.
        const WriteOutcome out = run(docs().write(w));
        EXPECT_EQ(out.status, step.status);
        if (out.status == Status::PreconditionFailed) {
            ASSERT_TRUE(out.error.has_value());
            EXPECT_EQ(out.error->code(), QLatin1String(step.code));
        }
        EXPECT_EQ(storedName(QStringLiteral("d")), step.stored);
        // A removal leaves `previous` at the time of "Milk". The next step relies on that to write
        // on a version whose document is gone.
        if (out.status == Status::Written && !step.remove) {
            // In the first step `previous` is still empty, so isLater() has to take a real time as
            // later than an empty text.
            EXPECT_TRUE(CloudTimes::isLater(out.updateTime, previous)) << out.updateTime.toStdString();
            // The time in the answer must be the stored one, or the next write on it would be
            // refused without anyone else having written.
            EXPECT_EQ(run(docs().getStored(doc(QStringLiteral("d"))))->updateTime, out.updateTime);
            previous = out.updateTime;
        }
    }
    // Failures other than a precondition raise as every call does.
    if (rest()) {
        // Comes last because the override is not lifted again, and later calls in this test would
        // fail too.
        server.firestoreStatusOverride = 503;
        EXPECT_THROW(run(docs().write(DocumentWrite::setMerge(doc(QStringLiteral("d")), items("X")))), CloudError);
    } else {
        memory.setUnreachable(true);
        EXPECT_THROW(run(docs().write(DocumentWrite::setMerge(doc(QStringLiteral("d")), items("X")))), CloudError);
    }
}

// 1001 is the smallest count that needs three requests: 500, 500 and 1.
TEST_P(CloudSyncCallsTest, ABatchGoesInRequestsOfAtMost500WithAnOutcomePerWrite)
{
    // Puts n0 in the cloud first, so that the stale precondition below meets an existing document
    // with another update time.
    const WriteOutcome first = run(docs().write(DocumentWrite::setMerge(doc(QStringLiteral("n0")), items("old"))));
    std::vector<DocumentWrite> writes;
    for (int i = 0; i < 1001; ++i)
        writes.push_back(DocumentWrite::setMerge(doc(QStringLiteral("n%1").arg(i)), items("new")));
    writes[0].precondition = WritePrecondition::updatedAt(QStringLiteral("2020-01-01T00:00:00Z")); // stale
    // Holds, since n700 is new. It lies in the second request (writes 500 to 999), so a
    // precondition is also exercised beyond the first split.
    writes[700].precondition = WritePrecondition::mustNotExist();
    const std::vector<WriteOutcome> out = run(docs().writeBatch(writes));

    ASSERT_EQ(out.size(), writes.size());
    EXPECT_EQ(batchRequests(), 3);
    // One refused write must not hold back the other 499 of its request, which the loop below
    // checks.
    EXPECT_EQ(out[0].status, Status::PreconditionFailed);
    EXPECT_EQ(storedName(QStringLiteral("n0")), "old");
    for (size_t i = 1; i < out.size(); ++i)
        ASSERT_EQ(out[i].status, Status::Written) << i;
    // Outcomes keep the positions of the writes across requests: out[700] is the answer to number
    // 200, counted from 0, of the second request.
    EXPECT_EQ(run(docs().getStored(doc(QStringLiteral("n700"))))->updateTime, out[700].updateTime);
    EXPECT_FALSE(CloudTimes::isLater(first.updateTime, out[1].updateTime));

    // A document twice in a row goes in two requests, in order; a delete in a batch.
    const int before = batchRequests();
    // The third write repeats a and so opens a second request, which the removal of b can join:
    // first a=1 and b=1, then a=2 and b removed.
    const std::vector<WriteOutcome> twice
        = run(docs().writeBatch({DocumentWrite::setMerge(doc(QStringLiteral("a")), items("1")),
                                 DocumentWrite::setMerge(doc(QStringLiteral("b")), items("1")),
                                 DocumentWrite::setMerge(doc(QStringLiteral("a")), items("2")),
                                 DocumentWrite::remove(doc(QStringLiteral("b")))}));
    EXPECT_EQ(batchRequests() - before, 2);
    for (const WriteOutcome &o : twice)
        EXPECT_EQ(o.status, Status::Written);
    EXPECT_EQ(storedName(QStringLiteral("a")), "2");
    EXPECT_EQ(storedName(QStringLiteral("b")), "(none)");
}

// 600 writes make requests of 500 and 100. Only the first is sent and its answer is lost, so the
// outcomes change from Unknown to NotSent between 499 and 500.
TEST_P(CloudSyncCallsTest, ALostAnswerLeavesTheBatchsFateUnknownAndTheRestUnsent)
{
    std::vector<DocumentWrite> writes;
    for (int i = 0; i < 600; ++i)
        writes.push_back(DocumentWrite::setMerge(doc(QStringLiteral("w%1").arg(i)), items("x")));
    // Either way the writes are applied before the failure, which is what sets a lost answer apart
    // from a refused request.
    if (rest())
        server.breakAnswers(FirebaseLoopbackServer::Fault::CutBody, QStringLiteral(":batchWrite"), 1);
    else
        memory.failAfterApplying(InMemoryCloud::Call::WriteBatch,
                                 CloudError(QStringLiteral("unavailable"), QStringLiteral("The answer was lost")));
    // The failure does not throw here: a caller needs the outcome of each write to tell which ones
    // may have landed.
    const std::vector<WriteOutcome> out = run(docs().writeBatch(writes));
    EXPECT_EQ(out[0].status, Status::Unknown);
    EXPECT_EQ(out[499].status, Status::Unknown);
    ASSERT_TRUE(out[0].error.has_value());
    EXPECT_EQ(out[500].status, Status::NotSent);
    EXPECT_EQ(out[599].status, Status::NotSent);
    // The first request had landed, which is why its writes are not called failed.
    EXPECT_EQ(storedName(QStringLiteral("w0")), "x");
    // NotSent is meant literally: nothing of the second request has reached the store.
    EXPECT_EQ(storedName(QStringLiteral("w599")), "(none)");
}

TEST_P(CloudSyncCallsTest, ChangesSinceATimeComeOldestFirstAndVersionsListEveryDocument)
{
    const WriteOutcome a = run(docs().write(DocumentWrite::setMerge(doc(QStringLiteral("a")), items("a"))));
    const WriteOutcome b = run(docs().write(DocumentWrite::setMerge(doc(QStringLiteral("b")), items("b"))));
    const WriteOutcome c = run(docs().write(DocumentWrite::setMerge(doc(QStringLiteral("c")), items("c"))));
    // Written after a but in another collection, so it must not show up among the changes of
    // entries.
    run(docs().write(DocumentWrite::setMerge(
        {QStringLiteral("users"), uid, QStringLiteral("sheets"), QStringLiteral("s")}, items("s"))));
    // The second write gives a the latest update time, which moves it behind b and c.
    const WriteOutcome a2 = run(docs().write(DocumentWrite::setMerge(doc(QStringLiteral("a")), items("a2"))));

    const auto ids = [](const std::vector<StoredDocument> &docs) {
        QStringList out;
        for (const StoredDocument &d : docs)
            out << d.id;
        return out;
    };
    // The given time itself is excluded: a is in the result only because of its second write, and
    // asking from that write's time gives nothing.
    const std::vector<StoredDocument> changed = run(docs().changedSince(entries(), a.updateTime));
    EXPECT_EQ(ids(changed), (QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a")}));
    ASSERT_EQ(changed.size(), 3u);
    EXPECT_EQ(changed[0].updateTime, b.updateTime);
    EXPECT_EQ(changed[2].updateTime, a2.updateTime);
    EXPECT_EQ(changed[2].fields["items"][0]["itemName"], "a2");
    EXPECT_TRUE(run(docs().changedSince(entries(), a2.updateTime)).empty());
    EXPECT_THROW(run(docs().changedSince(entries(), QStringLiteral("yesterday"))), CloudError);

    run(docs().write(DocumentWrite::remove(doc(QStringLiteral("b")))));
    const std::vector<DocumentVersion> versions = run(docs().listVersions(entries()));
    // Versions are expected by id, not by time: a comes first although it was written after c. The
    // removed b is simply missing.
    EXPECT_EQ(
        versions,
        (std::vector<DocumentVersion>{{QStringLiteral("a"), a2.updateTime}, {QStringLiteral("c"), c.updateTime}}));
    const std::vector<StoredDocument> all = run(docs().getCollectionStored(entries()));
    EXPECT_EQ(ids(all), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(all[1].updateTime, c.updateTime);
    EXPECT_EQ(run(docs().getStored(doc(QStringLiteral("b")))), std::nullopt);
    if (rest()) {
        // The listing of versions asks for no items.
        bool masked = false;
        for (const auto &r : server.requests)
            masked = masked || r.target.contains(QLatin1String("mask.fieldPaths=updatedAt"));
        EXPECT_TRUE(masked);
        // The two queries are the changedSince calls from the times of a and a2.
        EXPECT_EQ(server.traffic[QStringLiteral("runQuery")].requests, 2) << "a text that is no time is not sent";
    }
}

// Two devices of one account over the REST client, each with its cache and queue, against the
// strict loopback server: the merge holds on the wire, and a day's many dates go in few requests.
TEST(TwoDevicesOverRest, BothAddToOneDateAndBothAdditionsAreInTheCloud)
{
    FirebaseLoopbackServer server;
    CloudConfig config = CloudConfig::forProject(QStringLiteral("demo-tallovan"), QStringLiteral("test-api-key"));
    config.useEmulators(server.hostPort(), server.hostPort(), server.hostPort());
    FirebaseCloud phone(config, std::make_shared<MemoryTokenStore>());
    FirebaseCloud desktop(config, std::make_shared<MemoryTokenStore>());
    const QString uid
        = run(phone.auth().createUserWithEmail(QStringLiteral("ann@example.com"), QStringLiteral("secret1"))).uid;
    run(desktop.auth().signInWithEmail(QStringLiteral("ann@example.com"), QStringLiteral("secret1")));
    QTemporaryDir dir;
    // Members are initialised in the order declared, so cache and queue must stay ahead of sender,
    // which is built from them.
    struct Device {
        CloudCache cache;
        WriteQueue queue;
        SyncSender sender;
        Device(FirebaseCloud &cloud, const QString &uid, const QString &folder)
            : cache(folder)
            , queue(WriteQueue::folderIn(folder))
            , sender(cloud.documents(), uid, cache, queue)
        { }
    };
    // Separate folders and token stores leave the account in the cloud as the only thing the two
    // devices share.
    Device a(phone, uid, dir.filePath(QStringLiteral("a")));
    Device b(desktop, uid, dir.filePath(QStringLiteral("b")));
    const QString date = QStringLiteral("dailyItems_2025-03-07");
    // A queued change carries the whole document of the date, not just the added item, so sending
    // B's list unmerged would drop Tea.
    const auto day = [](std::vector<Records::DailyItem> items) {
        return Records::dailyEntryDocument(QStringLiteral("2025-03-07"), items);
    };
    const Records::DailyItem eggs{QStringLiteral("Eggs"), 60, QStringLiteral("09:00 AM")};
    const Records::DailyItem tea{QStringLiteral("Tea"), 50, QStringLiteral("10:00 AM")};
    const Records::DailyItem milk{QStringLiteral("Milk"), 80, QStringLiteral("11:00 AM")};

    a.queue.append(QStringLiteral("entries"), date, day({eggs}));
    ASSERT_TRUE(run(a.sender.sendPending())) << a.sender.lastError().toStdString();
    SyncPuller pull(desktop.documents(), uid, b.cache, b.queue);
    // The pull gives B the version holding only Eggs, the common ground from which both devices
    // then add an item.
    ASSERT_EQ(run(pull.pull({QStringLiteral("entries")}, true))->size(), 1u) << "B starts from the shared version";

    a.queue.append(QStringLiteral("entries"), date, day({tea, eggs}));
    ASSERT_TRUE(run(a.sender.sendPending()));
    // B has not seen Tea. Its first send is refused because the date has moved on; the sender then
    // reads the date, merges and sends again.
    b.queue.append(QStringLiteral("entries"), date, day({milk, eggs}));
    ASSERT_TRUE(run(b.sender.sendPending())) << b.sender.lastError().toStdString();

    // Taken from the server in its wire form, with a type around each value, so that no client's
    // decoding stands between the check and what is stored.
    const Json stored = Json::parse(server.storedDocument(QStringLiteral("users/%1/entries/%2").arg(uid, date)).dump());
    QStringList names;
    for (const Json &item : stored["items"]["arrayValue"]["values"])
        names << fromStd(item["mapValue"]["fields"]["itemName"]["stringValue"].get<std::string>());
    // Both additions precede the shared Eggs, the one already in the cloud first; the items are
    // not sorted by their times.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Tea"), QStringLiteral("Milk"), QStringLiteral("Eggs")}));
    EXPECT_TRUE(stored.contains("updatedAt")) << "the stored shape keeps its server time";
    // Two requests from A (Eggs, then Tea) and two from B (the refused one and the merged one).
    EXPECT_EQ(server.traffic[QStringLiteral("batchWrite")].requests, 4) << "one each, and B's merge once more";
    EXPECT_EQ(server.traffic[QStringLiteral("get")].requests, 1) << "B read the date once, to merge";
}

// The generator puts these words into the test names in place of an index, so a failure tells
// which cloud it came from.
INSTANTIATE_TEST_SUITE_P(Clouds, CloudSyncCallsTest, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "RestOnLoopback" : "InMemory"; });

} // namespace
