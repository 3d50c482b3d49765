// The signed-in route's writes against the tests' strict loopback Firestore, over the REST client:
// a ten-year book queued and sent (what the sign-in copy does), then one added item. The counters
// are the server's: requests and bytes per method.
#include "bench_app.h"
#include "core/console.h"
#include "core/run_to_end.h"
#include "firebase_loopback_server.h"
#include "services/cloud/cloud_config.h"
#include "services/cloud/firebase_cloud.h"
#include "services/cloud_cache.h"
#include "services/sync_sender.h"
#include "services/write_queue.h"
#include "ten_year_folder.h"

#include "fakes/memory_token_store.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// A loopback server, a client signed in to it and the new account's user id. The member order
// matters: server is built before cloud, whose configuration asks it for its address, and is
// destroyed after cloud.
struct SignedIn {
    SignedIn()
        : cloud(config(server), std::make_shared<MemoryTokenStore>())
    {
        uid = runToEnd(cloud.auth().createUserWithEmail(QStringLiteral("ann@example.com"), QStringLiteral("secret1")))
                  .uid;
    }
    // Static because it runs in the initializer list, before cloud exists; it needs only the
    // finished server. All three emulator addresses lead to that one server.
    static CloudConfig config(const FirebaseLoopbackServer &server)
    {
        CloudConfig c = CloudConfig::forProject(QStringLiteral("demo-tallovan"), QStringLiteral("test-api-key"));
        c.useEmulators(server.hostPort(), server.hostPort(), server.hostPort());
        return c;
    }
    FirebaseLoopbackServer server;
    FirebaseCloud cloud;
    QString uid;
};

// One change per date, newest first: day 0 gives 2026-12-10 and day 3649 gives 2016-12-13. No date
// repeats, so these are 3,650 separate documents.
std::vector<WriteQueue::Change> tenYearsOfChanges()
{
    std::vector<WriteQueue::Change> changes;
    const QDate last(2026, 12, 10);
    for (int day = 0; day < 3650; ++day) {
        const QString key = last.addDays(-day).toString(Qt::ISODate);
        changes.push_back({0, QStringLiteral("entries"), Records::dailyKey(key), false,
                           Records::dailyEntryDocument(key, TenYearFolder::items(day))});
    }
    return changes;
}

// Gives the batchWrite traffic since the last clear as averages over runs, which must not be zero.
// Requests of other methods are left out.
void report(benchmark::State &state, const FirebaseLoopbackServer &server, int runs)
{
    // The count comes first because at() throws for a missing key.
    const FirebaseLoopbackServer::Traffic writes = server.traffic.count(QStringLiteral("batchWrite"))
        ? server.traffic.at(QStringLiteral("batchWrite"))
        : FirebaseLoopbackServer::Traffic{};
    state.counters["requests"] = double(writes.requests) / runs;
    state.counters["bytes_sent"] = double(writes.bytesIn) / runs;
}

// Queued (durable on disk) and sent: the sign-in copy's part of the work for a ten-year book.
void BM_SyncTenYearBookToTheCloud(benchmark::State &state)
{
    ensureBenchApp();
    Console::setSink([](const QString &) {});
    SignedIn signedIn;
    for (auto _ : state) {
        // Each pass gets a cleared server, a new folder and its own queue, and the changes are
        // built before the clock resumes, so timing starts at appendMany.
        state.PauseTiming();
        signedIn.server.documents.clear();
        signedIn.server.traffic.clear();
        QTemporaryDir dir;
        CloudCache cache(dir.filePath(QStringLiteral("cache")));
        WriteQueue queue(WriteQueue::folderIn(cache.folder()));
        SyncSender sender(signedIn.cloud.documents(), signedIn.uid, cache, queue);
        std::vector<WriteQueue::Change> changes = tenYearsOfChanges();
        state.ResumeTiming();
        queue.appendMany(std::move(changes));
        if (!runToEnd(sender.sendPending()))
            state.SkipWithError(sender.lastError().toUtf8().constData());
    }
    report(state, signedIn.server, 1); // the traffic of the last run
    Console::setSink({});
}
BENCHMARK(BM_SyncTenYearBookToTheCloud)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// One item added to one date of a ten-year book already in the cloud: queued and sent.
void BM_SyncOneAddedItem(benchmark::State &state)
{
    ensureBenchApp();
    Console::setSink([](const QString &) {});
    SignedIn signedIn;
    QTemporaryDir dir;
    CloudCache cache(dir.filePath(QStringLiteral("cache")));
    WriteQueue queue(WriteQueue::folderIn(cache.folder()));
    SyncSender sender(signedIn.cloud.documents(), signedIn.uid, cache, queue);
    queue.appendMany(tenYearsOfChanges());
    runToEnd(sender.sendPending());
    // Keeps the requests of the ten-year copy above out of the per-item averages.
    signedIn.server.traffic.clear();
    // Day 0 is 2026-12-10, the date queued in the loop, so each pass rewrites a document that was
    // already queued above.
    std::vector<Records::DailyItem> items = TenYearFolder::items(0);
    int runs = 0;
    for (auto _ : state) {
        // The list is kept between passes, so the document grows: from n items, pass 1 queues n +
        // 1 and pass 20 queues n + 20. The reported bytes are an average over these sizes.
        items.insert(items.begin(), {QStringLiteral("Tea"), 10, QStringLiteral("08:00 AM")});
        queue.append(QStringLiteral("entries"), Records::dailyKey(QStringLiteral("2026-12-10")),
                     Records::dailyEntryDocument(QStringLiteral("2026-12-10"), items));
        if (!runToEnd(sender.sendPending()))
            state.SkipWithError(sender.lastError().toUtf8().constData());
        ++runs;
    }
    // At least 1, so that a loop without a pass does not divide by zero.
    report(state, signedIn.server, std::max(runs, 1));
    Console::setSink({});
}
BENCHMARK(BM_SyncOneAddedItem)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

} // namespace
