/*
 * Empties the write queue into the cloud in rounds. Each round turns the latest change of every
 * waiting document into a conditional write, sends them as one batch and sorts the outcomes: a
 * written change moves to the cache, a failed precondition leads to a merge that is queued again
 * for the next round, and another failure ends the send after the round. The cache supplies both
 * the precondition and the merge base, so it must be updated before the document is written again.
 */
#include "services/sync_sender.h"

#include "books/three_way_merge.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/error_text.h"
#include "core/file_writing.h"
#include "core/records.h"
#include "core/storage_error.h"

namespace {

// Each round lands or merges what it sends; a document another device keeps changing could
// otherwise hold the queue for ever.
constexpr int MaxRounds = 8;

// Works on its own copy; a value that is not an object has no stamp and comes back as it is.
Json withoutStamp(Json fields)
{
    if (fields.is_object())
        fields.erase("updatedAt");
    return fields;
}

} // namespace

SyncSender::SyncSender(CloudDocuments &documents, QString uid, CloudCache &cache, WriteQueue &queue)
    : m_documents(documents)
    , m_uid(std::move(uid))
    , m_cache(cache)
    , m_queue(queue)
{ }

QStringList SyncSender::pathOf(const WriteQueue::Change &change) const
{
    return {QStringLiteral("users"), m_uid, change.collection, change.id};
}

// The cache is read at each call, so a write built after a merge carries the version which that
// merge stored.
DocumentWrite SyncSender::writeOf(const WriteQueue::Change &change) const
{
    const std::optional<CloudCache::Document> base = m_cache.read(change.collection, change.id);
    // A document the cache does not know must still be missing: a removal of it then changes
    // nothing, and a new one cannot land over another device's.
    const WritePrecondition precondition
        = base ? WritePrecondition::updatedAt(base->updateTime) : WritePrecondition::mustNotExist();
    if (change.removal)
        return DocumentWrite::remove(pathOf(change), precondition);
    Json fields = change.fields;
    // The stamp goes into the copy only: the queued fields stay without it, and so do the cached
    // ones that landed() takes from them.
    fields["updatedAt"] = CloudDocuments::serverTimestamp();
    return DocumentWrite::setMerge(pathOf(change), std::move(fields), precondition);
}

void SyncSender::landed(const WriteQueue::Change &change, const QString &updateTime)
{
    try {
        if (change.removal)
            m_cache.remove(change.collection, change.id);
        else
            m_cache.write(change.collection, change.id, {change.fields, updateTime});
    } catch (const StorageError &e) {
        // The next write of it then fails its precondition and is recognised where it landed.
        Console::line(QStringLiteral("Could not keep the cloud's version of %1: %2").arg(change.id, e.message()));
    }
    // Runs even when the cache could not be written, since the change is in the cloud. The limit
    // is the number of the change that was sent: if 5 was sent and 7 was queued during the wait, 7
    // stays for the next round.
    m_queue.dropThrough(change.collection, change.id, change.seq);
}

QCoro::Task<bool> SyncSender::sendPending()
{
    for (int round = 0; round < MaxRounds; ++round) {
        // An empty queue is the one way to succeed, and it is looked for at the start of a round,
        // so changes queued during the last await are sent too.
        const std::vector<WriteQueue::Change> latest = m_queue.latestPerDocument();
        if (latest.empty())
            co_return true;
        std::vector<DocumentWrite> writes;
        writes.reserve(latest.size());
        for (const WriteQueue::Change &change : latest)
            writes.push_back(writeOf(change));
        std::vector<WriteOutcome> outcomes;
        bool raised = false;
        try {
            std::vector<WriteOutcome> got = co_await m_documents.writeBatch(writes);
            outcomes = std::move(got);
        } catch (const CloudError &e) {
            m_lastError = e.text();
            raised = true;
        }
        // Without an answer it is unknown what landed, so the whole batch stays queued;
        // mergeRecord later takes account of what did land.
        if (raised)
            co_return false;
        // What landed goes to the cache with one sync for the batch: a cache that lags after a
        // power cut only makes the next write fail its precondition and be recognised.
        FileWriting::deferSyncsUnder(m_cache.folder());
        // Outcomes match the changes by position. Everything that landed is handled in this pass,
        // which never awaits, so no other work runs between deferring the syncs and making them
        // up.
        for (size_t i = 0; i < latest.size() && i < outcomes.size(); ++i)
            if (outcomes[i].status == WriteOutcome::Status::Written)
                landed(latest[i], outcomes[i].updateTime);
        FileWriting::syncDeferred();
        // Writes without an outcome count as failed: with three sent and two answered, the third
        // stays queued and the send ends after this round.
        bool failed = outcomes.size() < latest.size();
        for (size_t i = 0; i < latest.size() && i < outcomes.size(); ++i) {
            const WriteOutcome &outcome = outcomes[i];
            if (outcome.status == WriteOutcome::Status::Written)
                continue;
            if (outcome.status == WriteOutcome::Status::PreconditionFailed) {
                const bool merged = co_await mergeWithCloud(latest[i]);
                // A failed merge does not stop the loop, so the other documents of the batch still
                // get theirs.
                failed = failed || !merged;
            } else {
                m_lastError = outcome.error ? outcome.error->text() : QStringLiteral("not sent");
                failed = true;
            }
        }
        if (failed)
            co_return false;
    }
    m_lastError = QStringLiteral("Another device went on changing the same records; the rest waits for the next try");
    co_return false;
}

// Rebuilds the queued change on top of what the cloud holds now. True means the next round may go
// on, either with the merge or because nothing of the document waits; on false, lastError() has
// the reason.
QCoro::Task<bool> SyncSender::mergeWithCloud(WriteQueue::Change sent)
{
    std::optional<StoredDocument> theirs;
    bool readFailed = false;
    try {
        std::optional<StoredDocument> got = co_await m_documents.getStored(pathOf(sent));
        theirs = std::move(got);
    } catch (const CloudError &e) {
        m_lastError = e.text();
        readFailed = true;
    }
    if (readFailed)
        co_return false;

    // Ours is the document's newest change now: the screen may have queued another meanwhile.
    std::optional<WriteQueue::Change> newest;
    // The last match wins, which relies on pending() listing changes from oldest to newest.
    for (const WriteQueue::Change &change : m_queue.pending())
        if (change.collection == sent.collection && change.id == sent.id)
            newest = change;
    if (!newest)
        co_return true; // nothing of it waits any more
    // From here on an absent value stands for a document that does not exist or is removed, on
    // whichever side it occurs.
    const std::optional<CloudCache::Document> base = m_cache.read(sent.collection, sent.id);
    const std::optional<Json> baseFields = base ? std::optional<Json>(base->fields) : std::nullopt;
    const std::optional<Json> sentFields = sent.removal ? std::nullopt : std::optional<Json>(sent.fields);
    const std::optional<Json> oursFields = newest->removal ? std::nullopt : std::optional<Json>(newest->fields);
    const std::optional<Json> theirsFields = theirs ? std::optional<Json>(withoutStamp(theirs->fields)) : std::nullopt;
    std::optional<Json> merged;
    QString problem;
    if (!mergeRecord(sent.collection, sent.id, baseFields, sentFields, oursFields, theirsFields, &merged, &problem)) {
        m_lastError = problem;
        co_return false;
    }
    try {
        // What the cloud holds now is the version both sides share; the merge goes on top of it.
        if (theirs)
            m_cache.write(sent.collection, sent.id, {*theirsFields, theirs->updateTime});
        else
            m_cache.remove(sent.collection, sent.id);
        // The merge takes the newest change's place and keeps its number; without a value it is a
        // removal.
        m_queue.replace(newest->seq, merged);
    } catch (const StorageError &e) {
        m_lastError = e.message();
        co_return false;
    }
    // Earlier changes are already contained in the merge. With 5 sent and 7 the newest, everything
    // through 6 goes and the replaced 7 remains to be sent.
    m_queue.dropThrough(sent.collection, sent.id, newest->seq - 1);
    // When the merge equals what this device already had, the screen has nothing to take over.
    if (onMerged && merged != oursFields)
        onMerged(sent.collection, sent.id, merged);
    co_return true;
}

bool SyncSender::mergeRecord(const QString &collection, const QString &id, const std::optional<Json> &base,
                             const std::optional<Json> &sent, const std::optional<Json> &ours,
                             const std::optional<Json> &theirs, std::optional<Json> *merged, QString *problem)
{
    // One time for all four versions, so that reading them cannot give differences that come only
    // from the clock.
    const QDateTime now = Clock::instance().now();
    try {
        if (collection == QLatin1String("entries")) {
            const auto items = [&now](const std::optional<Json> &d) {
                return d ? std::optional<ThreeWayMerge::DailyItems>(Records::readDailyItems(*d, now)) : std::nullopt;
            };
            std::optional<ThreeWayMerge::DailyItems> b = items(base);
            const std::optional<ThreeWayMerge::DailyItems> s = items(sent);
            const std::optional<ThreeWayMerge::DailyItems> t = items(theirs);
            // If the lost write did land, its items are in both ours and theirs. With base [tea]
            // and sent [tea, milk], milk in the cloud may be our own, so the base is adjusted
            // first, lest it be taken for a second addition.
            if (b && s && t)
                b = ThreeWayMerge::baseAfterSend(*b, *s, *t);
            // No result means that the merge removes the day's document. The document is built
            // from the bare date key, so the id loses its prefix if it has one.
            const std::optional<ThreeWayMerge::DailyItems> m = ThreeWayMerge::dailyDocument(b, items(ours), t);
            const QString dateKey
                = id.startsWith(Records::DailyItemsPrefix) ? id.mid(Records::DailyItemsPrefix.size()) : id;
            *merged = m ? std::optional<Json>(Records::dailyEntryDocument(dateKey, *m)) : std::nullopt;
            return true;
        }
        if (collection == QLatin1String("sheets")) {
            const auto items = [&now](const std::optional<Json> &d) {
                return d ? std::optional<SheetItems>(Records::readSheetItems(*d, now)) : std::nullopt;
            };
            std::optional<SheetItems> b = items(base);
            const std::optional<SheetItems> s = items(sent);
            const std::optional<SheetItems> t = items(theirs);
            if (b && s && t)
                b = ThreeWayMerge::baseAfterSend(*b, *s, *t);
            // The same steps as for a day, but here the id itself names the sheet.
            const std::optional<SheetItems> m = ThreeWayMerge::sheetDocument(b, items(ours), t);
            *merged = m ? std::optional<Json>(Records::sheetDocument(id, *m)) : std::nullopt;
            return true;
        }
        if (collection == QLatin1String("cashbook")) {
            // The one cash-book document: a missing one holds no entries.
            Json b = Records::readCashbookEntries(base);
            const Json s = Records::readCashbookEntries(sent);
            const Json t = Records::readCashbookEntries(theirs);
            // The test is on the documents, not on the lists read from them, because a missing
            // document and an empty one both read as no entries. Unlike the other two kinds, this
            // merge always yields a document, never a removal.
            if (base && sent && theirs)
                b = ThreeWayMerge::cashBaseAfterSend(b, s, t);
            *merged = Records::cashbookDocument(ThreeWayMerge::cashEntries(b, Records::readCashbookEntries(ours), t));
            return true;
        }
    } catch (const std::exception &e) {
        *problem = QStringLiteral("%1 cannot be merged: %2").arg(id, errorText(e));
        // The caller then leaves cache and queue as they were, so the change goes on waiting.
        return false;
    }
    *problem = QStringLiteral("%1 cannot be merged: no merge is known for the collection %2").arg(id, collection);
    // An unknown collection is refused rather than settled in favour of one side, which could drop
    // the other's changes.
    return false;
}
