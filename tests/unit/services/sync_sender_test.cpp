// Two devices of one account, each with its own cache and queue, against one cloud that enforces
// preconditions: what each book ends as on both devices and in the cloud.

#include "core/records.h"
#include "fakes/in_memory_cloud.h"
#include "services/cloud_cache.h"
#include "services/sync_puller.h"
#include "services/sync_sender.h"
#include "services/write_queue.h"
#include "test_support.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString Entries = QStringLiteral("entries");

// Builds a daily document from a short text: "Tea 50, Eggs 60" gives two items, Tea at 50 and Eggs
// at 60, in that order. Names must be one word, since the second word is read as the price. The
// time is the same for every item, so items with equal name and price are equal. The date inside
// stays 2025-03-07 whatever id the document is stored under.
Json day(const char *text)
{
    std::vector<Records::DailyItem> items;
    for (const QString &part : QString::fromUtf8(text).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList words = part.simplified().split(QLatin1Char(' '));
        items.push_back({words.value(0), words.value(1).toLongLong(), QStringLiteral("09:00 AM")});
    }
    return Records::dailyEntryDocument(QStringLiteral("2025-03-07"), items);
}

// The reverse of day(), for readable comparisons. A missing document gives "(none)" while one
// without items gives an empty text, so the two cannot be mistaken for each other. Times are left
// out.
std::string show(const std::optional<Json> &doc)
{
    if (!doc)
        return "(none)";
    QStringList parts;
    for (const Json &item : doc->value("items", Json::array()))
        parts << QStringLiteral("%1 %2")
                     .arg(fromStd(item["itemName"].get<std::string>()))
                     .arg(item["price"].get<qint64>());
    return parts.join(QStringLiteral(", ")).toStdString();
}

// One device: its cache and queue in a folder of its own, and what its screen shows.
struct Device {
    // In this list the names cloud, uid and folder mean the parameters. That matters for the
    // sender, which is built before the members of the same names.
    Device(InMemoryCloud &cloud, const QString &uid, const QString &folder)
        : cache(folder)
        , queue(WriteQueue::folderIn(folder))
        , sender(cloud.documents(), uid, cache, queue)
        , uid(uid)
        , cloud(cloud)
        , folder(folder)
    {
        // The callback holds this pointer, so a device must not move; the fixture keeps each one
        // behind a unique_ptr. Fields without a value stand for a document that is gone.
        sender.onMerged = [this](const QString &, const QString &id, const std::optional<Json> &fields) {
            shown[id] = fields;
            ++mergesTold;
        };
    }
    // The screen changes a document: queued on disk first, then sent.
    void change(const QString &id, const Json &doc, const QString &collection = Entries)
    {
        shown[id] = doc;
        queue.append(collection, id, doc);
    }
    // False means the sender did not get through, and the tests then find the changes still
    // queued. The reason is in sender.lastError().
    bool send() { return run(sender.sendPending()); }
    // What a load from the cloud gives a device: the documents and their versions.
    void read(const QString &id, const QString &collection = Entries)
    {
        const std::optional<StoredDocument> d
            = run(cloud.documents().getStored({QStringLiteral("users"), uid, collection, id}));
        // A document missing from the cloud leaves the cache and the screen as they were.
        if (!d)
            return;
        Json fields = d->fields;
        // The cloud's copy carries this extra field, which the documents built here lack. It is
        // dropped, as in inCloud(), so that the two compare equal.
        fields.erase("updatedAt");
        // The cached fields and their version are the common base that a later change of this
        // device is compared with when it has to merge.
        cache.write(collection, id, {fields, d->updateTime});
        shown[id] = fields;
    }

    // The cache and the queue are declared before the sender, which is handed both and so needs
    // them built first and destroyed last.
    CloudCache cache;
    WriteQueue queue;
    SyncSender sender;
    QString uid;
    InMemoryCloud &cloud;
    QString folder;
    std::map<QString, std::optional<Json>> shown;
    int mergesTold = 0;
};

class SyncSenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const CloudUser user = cloud.addAccount(QStringLiteral("ann@example.com"), QStringLiteral("secret1"));
        cloud.signInAs(user);
        uid = user.uid;
        a = std::make_unique<Device>(cloud, uid, dir.filePath(QStringLiteral("a")));
        b = std::make_unique<Device>(cloud, uid, dir.filePath(QStringLiteral("b")));
    }
    std::optional<Json> inCloud(const QString &id, const QString &collection = Entries)
    {
        std::optional<Json> d = cloud.document({QStringLiteral("users"), uid, collection, id});
        if (d)
            d->erase("updatedAt");
        return d;
    }
    // Both devices start from one shared version of the date.
    void share(const char *text)
    {
        a->change(Date, day(text));
        ASSERT_TRUE(a->send());
        a->read(Date);
        b->read(Date);
    }
    // Two devices of their own for the next case, on a date of its own.
    void freshDevices(int n)
    {
        Date = QStringLiteral("dailyItems_2025-03-%1").arg(n, 2, 10, QLatin1Char('0'));
        a = std::make_unique<Device>(cloud, uid, dir.filePath(QStringLiteral("%1/a").arg(n)));
        b = std::make_unique<Device>(cloud, uid, dir.filePath(QStringLiteral("%1/b").arg(n)));
    }

    QString Date = QStringLiteral("dailyItems_2025-03-07");

    // The folder and the cloud are declared before the devices, which use both, and so outlive
    // them.
    QTemporaryDir dir;
    InMemoryCloud cloud;
    QString uid;
    std::unique_ptr<Device> a;
    std::unique_ptr<Device> b;
};

TEST_F(SyncSenderTest, TwoDevicesChangingOneDateLoseNothing)
{
    struct Case {
        const char *what;
        const char *shared;
        const char *byA;
        const char *byB; // B sends second, and merges
        const char *expected;
    };
    // What the shared version held tells an addition from a deletion. In "add against delete" B
    // still lists Bread 30, but it was shared and A dropped it, so it stays gone. A changed price
    // counts as the old item removed and a new one added: both drop Bread 30, and 35 and 32 are
    // both kept. Additions already in the cloud come before those of the device that merges.
    const Case cases[] = {
        {"both add", "Eggs 60, Bread 30", "Tea 50, Eggs 60, Bread 30", "Milk 80, Eggs 60, Bread 30",
         "Tea 50, Milk 80, Eggs 60, Bread 30"},
        {"add against delete", "Eggs 60, Bread 30", "Eggs 60", "Milk 80, Eggs 60, Bread 30", "Milk 80, Eggs 60"},
        {"edit against edit", "Eggs 60, Bread 30", "Eggs 60, Bread 35", "Eggs 60, Bread 32",
         "Eggs 60, Bread 35, Bread 32"},
        {"delete against delete", "Tea 50, Eggs 60", "Eggs 60", "Eggs 60", "Eggs 60"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        freshDevices(++n);
        share(c.shared);
        a->change(Date, day(c.byA));
        ASSERT_TRUE(a->send());
        // B has not read since share(), so its cached version is out of date by the time it sends.
        // The send still returns true, because the merge is part of it.
        b->change(Date, day(c.byB));
        ASSERT_TRUE(b->send()) << b->sender.lastError().toStdString();
        EXPECT_EQ(show(inCloud(Date)), c.expected);
        EXPECT_EQ(show(b->shown[Date]), c.expected) << "B's screen takes the merge";
        EXPECT_EQ(b->queue.size(), 0u);
        // A's next look at the cloud (a pull) finds the same.
        a->read(Date);
        EXPECT_EQ(show(a->shown[Date]), c.expected);
    }
}

TEST_F(SyncSenderTest, ChangesMadeOfflineWaitOnDiskAndMergeWhenTheCloudAnswers)
{
    share("Eggs 60, Bread 30");
    cloud.setUnreachable(true);
    b->change(Date, day("Milk 80, Eggs 60, Bread 30"));
    EXPECT_FALSE(b->send());
    // Each change holds the whole document, so this one includes the Milk of the first. Both stay
    // in the queue all the same.
    b->change(Date, day("Rice 40, Milk 80, Eggs 60, Bread 30"));
    EXPECT_FALSE(b->send());
    EXPECT_EQ(b->queue.size(), 2u);
    cloud.setUnreachable(false);
    // Meanwhile A, online, and a writer without preconditions (the phone route) both change it.
    a->change(Date, day("Tea 50, Eggs 60, Bread 30"));
    ASSERT_TRUE(a->send());
    cloud.putDocument({QStringLiteral("users"), uid, Entries, Date}, day("Jam 10, Tea 50, Eggs 60, Bread 30"));

    // B restarts: its queue comes back from disk.
    b = std::make_unique<Device>(cloud, uid, dir.filePath(QStringLiteral("b")));
    ASSERT_EQ(b->queue.size(), 2u);
    ASSERT_TRUE(b->send()) << b->sender.lastError().toStdString();
    // The base is Eggs and Bread. The cloud has gained Jam and Tea, B's latest change adds Rice
    // and Milk, and the result puts the cloud's additions first, then B's, then the shared items.
    EXPECT_EQ(show(inCloud(Date)), "Jam 10, Tea 50, Rice 40, Milk 80, Eggs 60, Bread 30");
    EXPECT_EQ(b->queue.size(), 0u);
    // Two queued changes of one document make one merge to tell, not two.
    EXPECT_EQ(b->mergesTold, 1);
    EXPECT_TRUE(QDir(WriteQueue::folderIn(b->folder)).entryList(QDir::Files).isEmpty());
}

TEST_F(SyncSenderTest, AWriteThatLandedUnheardIsNotDoubledWhenResent)
{
    share("Eggs 60");
    // A's write lands but its answer is lost; then the program is killed.
    cloud.failAfterApplying(InMemoryCloud::Call::WriteBatch,
                            CloudError(QStringLiteral("unavailable"), QStringLiteral("The answer was lost")));
    a->change(Date, day("Tea 50, Eggs 60"));
    EXPECT_FALSE(a->send());
    EXPECT_EQ(show(inCloud(Date)), "Tea 50, Eggs 60");
    // Another device adds meanwhile; A restarts and sends what it had queued again.
    b->read(Date);
    b->change(Date, day("Jam 10, Tea 50, Eggs 60"));
    ASSERT_TRUE(b->send());
    a = std::make_unique<Device>(cloud, uid, dir.filePath(QStringLiteral("a")));
    ASSERT_EQ(a->queue.size(), 1u);
    // The queued change still says that Tea 50 was added to Eggs 60. The cloud now holds that Tea
    // along with Jam, so the merge has to recognise it as the same addition and not add it again.
    ASSERT_TRUE(a->send()) << a->sender.lastError().toStdString();
    EXPECT_EQ(show(inCloud(Date)), "Jam 10, Tea 50, Eggs 60") << "Tea once";
}

TEST_F(SyncSenderTest, ABatchOfManyDatesIsFewRequestsAndNewDocumentsCannotLandOverOthers)
{
    std::vector<WriteQueue::Change> changes;
    for (int i = 0; i < 1200; ++i)
        changes.push_back({0, Entries, QStringLiteral("dailyItems_d%1").arg(i), false, day("Tea 5")});
    a->queue.appendMany(changes);
    // A second queue opened on the folder has only the disk to go by, so its count proves that the
    // files are there.
    EXPECT_EQ(WriteQueue(WriteQueue::folderIn(a->folder)).size(), 1200u) << "on disk";
    const int before = cloud.callCount(InMemoryCloud::Call::WriteBatch);
    ASSERT_TRUE(a->send());
    // 1200 documents in 3 requests is 400 to a request on average; the difference of two counts
    // leaves out calls made before.
    EXPECT_EQ(cloud.callCount(InMemoryCloud::Call::WriteBatch) - before, 3);
    EXPECT_EQ(cloud.collection({QStringLiteral("users"), uid, Entries}).size(), 1200u);

    // B creates a date A created meanwhile: "must not exist" fails, and the two merge.
    b->change(QStringLiteral("dailyItems_d7"), day("Milk 80"));
    ASSERT_TRUE(b->send());
    EXPECT_EQ(show(inCloud(QStringLiteral("dailyItems_d7"))), "Tea 5, Milk 80");
}

TEST_F(SyncSenderTest, SheetsAndTheCashBookMergeByTheirOwnRules)
{
    const QString sheets = QStringLiteral("sheets");
    // The seconds set the items' dates apart: Rope keeps second 1 in every version below, while
    // Tent has 2 and Map 3.
    const auto sheetDoc = [](std::vector<std::tuple<const char *, double, int, const char *>> items) {
        std::vector<Records::SheetItem> out;
        for (const auto &[name, price, second, status] : items) {
            Records::SheetItem item;
            item.name = QString::fromUtf8(name);
            item.price = price;
            item.date.value = QDateTime(QDate(2025, 3, 7), QTime(14, 0, second));
            item.status = QString::fromUtf8(status);
            out.push_back(item);
        }
        return Records::sheetDocument(QStringLiteral("Trip"), out);
    };
    a->change(QStringLiteral("Trip"), sheetDoc({{"Rope", 5, 1, "normal"}}), sheets);
    ASSERT_TRUE(a->send());
    a->read(QStringLiteral("Trip"), sheets);
    b->read(QStringLiteral("Trip"), sheets);
    a->change(QStringLiteral("Trip"), sheetDoc({{"Tent", 500, 2, "normal"}, {"Rope", 7, 1, "normal"}}), sheets);
    ASSERT_TRUE(a->send());
    // Made from the shared version, so Rope still costs 5 here, but it is ticked. A has meanwhile
    // raised the price to 7.
    b->change(QStringLiteral("Trip"), sheetDoc({{"Map", 20, 3, "normal"}, {"Rope", 5, 1, "tick"}}), sheets);
    ASSERT_TRUE(b->send());
    // Sheet items merge field by field: Rope takes its price from A and its tick from B and stays
    // one item. With daily items, two edits of one item leave two.
    EXPECT_EQ(inCloud(QStringLiteral("Trip"), sheets),
              sheetDoc({{"Tent", 500, 2, "normal"}, {"Map", 20, 3, "normal"}, {"Rope", 7, 1, "tick"}}));

    const QString cashbook = QStringLiteral("cashbook");
    const QString main = QStringLiteral("main_cashbook");
    const auto entry = [](const char *remark, double amount, const char *type) {
        return Json{{"date", "2025-03-07T14:00:00.000"}, {"remark", remark}, {"amount", amount}, {"type", type}};
    };
    // The shared version has no entries, so the one each device writes next is an addition and
    // both survive, the one already in the cloud first.
    a->change(main, Records::cashbookDocument(Json::array()), cashbook);
    ASSERT_TRUE(a->send());
    a->read(main, cashbook);
    b->read(main, cashbook);
    a->change(main, Records::cashbookDocument(Json::array({entry("Salary", 1000, "credit")})), cashbook);
    ASSERT_TRUE(a->send());
    b->change(main, Records::cashbookDocument(Json::array({entry("Rent", 200, "debit")})), cashbook);
    ASSERT_TRUE(b->send());
    EXPECT_EQ(inCloud(main, cashbook),
              Records::cashbookDocument(Json::array({entry("Salary", 1000, "credit"), entry("Rent", 200, "debit")})));
}

TEST_F(SyncSenderTest, APullBringsOtherDevicesChangesButNotOurOwnNorWhatWaitsToBeSent)
{
    share("Eggs 60");
    SyncPuller pullA(cloud.documents(), uid, a->cache, a->queue);
    SyncPuller pullB(cloud.documents(), uid, b->cache, b->queue);
    const QStringList both{Entries, QStringLiteral("sheets")};
    // Only checked for getting through. The counts further down are of what changed after this
    // pull.
    ASSERT_TRUE(run(pullB.pull(both, true)).has_value());

    a->change(Date, day("Tea 50, Eggs 60"));
    a->change(QStringLiteral("dailyItems_2025-03-08"), day("Rice 40"));
    ASSERT_TRUE(a->send());
    // A pull must not bring a device its own changes back, or the screen would be told of edits it
    // made itself.
    EXPECT_EQ(run(pullA.pull(both, true))->size(), 0u) << "A's own writes";
    const std::optional<std::vector<SyncPuller::Change>> got = run(pullB.pull(both, true));
    ASSERT_TRUE(got.has_value());
    ASSERT_EQ(got->size(), 2u);
    EXPECT_EQ((*got)[0].id, Date);
    EXPECT_EQ(show((*got)[0].fields), "Tea 50, Eggs 60");
    EXPECT_EQ(show((*got)[1].fields), "Rice 40");
    EXPECT_EQ(SyncPuller::appliedLine(got->size()), QStringLiteral("Applied 2 changes from another device"));
    // The pull also renews the cached version, so B's next change has the current document as its
    // base.
    EXPECT_EQ(b->cache.read(Entries, Date)->updateTime, cloud.updateTime({QStringLiteral("users"), uid, Entries, Date}))
        << "the pulled version is the shared one";
    EXPECT_TRUE(run(pullB.pull(both, true))->empty()) << "nothing new the second time";

    // A date B is changing waits for B's sender, which merges it; a date removed elsewhere is gone.
    b->change(Date, day("Milk 80, Tea 50, Eggs 60"));
    a->change(Date, day("Jam 10, Tea 50, Eggs 60"));
    ASSERT_TRUE(a->send());
    // Removed directly in the cloud, past the queues of both devices.
    run(cloud.documents().write(
        DocumentWrite::remove({QStringLiteral("users"), uid, Entries, QStringLiteral("dailyItems_2025-03-08")})));
    const std::optional<std::vector<SyncPuller::Change>> later = run(pullB.pull(both, true));
    ASSERT_TRUE(later.has_value());
    // Two documents changed, but only the removal is told; the date with a queued change is left
    // out. A removal comes as a change without fields.
    ASSERT_EQ(later->size(), 1u);
    EXPECT_EQ((*later)[0].id, QStringLiteral("dailyItems_2025-03-08"));
    EXPECT_FALSE((*later)[0].fields.has_value());
    ASSERT_TRUE(b->send());
    // B's base is Tea and Eggs, as pulled. A's Jam is already in the cloud, so B's Milk goes in
    // after it and before the shared items.
    EXPECT_EQ(show(inCloud(Date)), "Jam 10, Milk 80, Tea 50, Eggs 60");

    cloud.setUnreachable(true);
    // No value means that the pull failed, which is different from the empty list of a pull that
    // found nothing.
    EXPECT_FALSE(run(pullB.pull(both, false)).has_value());
}

TEST(WriteQueueTest, ChangesComeBackInOrderAndWhatIsNotOursStaysAside)
{
    QTemporaryDir dir;
    // The first queue ends with this block, so the one opened below must rebuild everything from
    // the files. The changes are numbered 1 to 4 as they are queued, and dropping b through number
    // 2 leaves 1, 3 and 4.
    const QString folder = dir.filePath(QStringLiteral("queue"));
    {
        WriteQueue queue(folder);
        queue.append(Entries, QStringLiteral("a"), Json{{"items", 1}});
        queue.append(Entries, QStringLiteral("b"), Json{{"items", 2}});
        queue.appendRemoval(QStringLiteral("sheets"), QStringLiteral("Trip"));
        queue.append(Entries, QStringLiteral("a"), Json{{"items", 3}});
        queue.dropThrough(Entries, QStringLiteral("b"), 2);
    }
    // Two stray files: one cut off in the middle under a regular name, and one whose name goes on
    // after .json. Only the first is listed as unreadable, and neither counts as a change.
    writeFile(folder + QStringLiteral("/000000000009.json"), "{\"cut");
    writeFile(folder + QStringLiteral("/000000000001.json.tallovan-save-abc123"), "{}");
    WriteQueue queue(folder);
    ASSERT_EQ(queue.size(), 3u);
    EXPECT_EQ(queue.pending()[0].seq, 1);
    EXPECT_TRUE(queue.pending()[1].removal);
    const std::vector<WriteQueue::Change> latest = queue.latestPerDocument();
    // Change 4 replaces change 1 of the same document, so the removal of Trip, number 3, comes
    // first and a, with its fields from change 4, second.
    ASSERT_EQ(latest.size(), 2u);
    EXPECT_EQ(latest[0].id, QStringLiteral("Trip"));
    EXPECT_EQ(latest[1].fields, Json({{"items", 3}}));
    EXPECT_EQ(queue.unreadable(), QStringList{folder + QStringLiteral("/000000000009.json")});
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/000000000009.json"))) << "kept, not removed";
    // The last good change is number 4, so the next is 5; the unreadable file's 9 does not push
    // the numbering on.
    EXPECT_EQ(queue.append(Entries, QStringLiteral("c"), Json::object()), 5) << "numbers go on after the last";
}

TEST(CloudCacheTest, AnyIdIsOneFileAndOnlyTheUserMayReadTheFolder)
{
    QTemporaryDir dir;
    CloudCache cache(CloudCache::folderFor(dir.path(), QStringLiteral("uid1")));
    const QString long_(300, QLatin1Char('x'));
    // Ids that are awkward as file names: a symbol outside ASCII, one that looks already
    // percent-encoded, a capital letter, and one of 300 characters, more than common file systems
    // allow in a name.
    for (const QString &id : {QStringLiteral("Groceries ☕"), QStringLiteral("a%2Fb"), QStringLiteral("A"), long_})
        cache.write(QStringLiteral("sheets"), id,
                    {Json{{"sheetName", toStd(id)}}, QStringLiteral("2025-03-07T14:05:09.123456Z")});
    const std::map<QString, CloudCache::Document> all = cache.readAll(QStringLiteral("sheets"));
    ASSERT_EQ(all.size(), 4u);
    // The long id comes back whole as the key, although it cannot serve as a file name as it
    // stands.
    EXPECT_EQ(all.at(long_).fields["sheetName"], toStd(long_));
    EXPECT_EQ(cache.read(QStringLiteral("sheets"), QStringLiteral("a%2Fb"))->updateTime,
              QStringLiteral("2025-03-07T14:05:09.123456Z"));
    // Asking for "a/b" must not find "a%2Fb", as it would if a slash were escaped but the percent
    // sign were not.
    EXPECT_FALSE(cache.read(QStringLiteral("sheets"), QStringLiteral("a/b")).has_value());
    cache.remove(QStringLiteral("sheets"), QStringLiteral("A"));
    EXPECT_EQ(cache.readAll(QStringLiteral("sheets")).size(), 3u);
    EXPECT_EQ(QFileInfo(cache.folder()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
}

} // namespace
