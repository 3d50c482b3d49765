/*
 * Brings the cloud cache up to date one collection at a time and returns what a screen must take
 * over. Each collection starts from its cached documents, asks the cloud for what is newer and, on
 * request, for a listing of what still exists, then changes the cache before reporting each
 * change. The newest update time seen is kept between pulls, so a later pull asks only from there.
 */
#include "services/sync_puller.h"

#include "core/storage_error.h"

#include <QSet>

SyncPuller::SyncPuller(CloudDocuments &documents, QString uid, CloudCache &cache, const WriteQueue &queue)
    : m_documents(documents)
    , m_uid(std::move(uid))
    , m_cache(cache)
    , m_queue(queue)
{ }

QString SyncPuller::appliedLine(size_t count)
{
    return count == 1 ? QStringLiteral("Applied 1 change from another device")
                      : QStringLiteral("Applied %1 changes from another device").arg(count);
}

bool SyncPuller::pending(const QString &collection, const QString &id) const
{
    for (const WriteQueue::Change &change : m_queue.pending())
        if (change.collection == collection && change.id == id)
            return true;
    return false;
}

QCoro::Task<std::optional<std::vector<SyncPuller::Change>>> SyncPuller::pull(QStringList collections,
                                                                             bool withDeletions)
{
    std::vector<Change> out;
    for (const QString &collection : collections) {
        const QStringList path{QStringLiteral("users"), m_uid, collection};
        const std::map<QString, CloudCache::Document> known = m_cache.readAll(collection);
        QString &seen = m_lastSeen[collection];
        // A write of ours that landed since the last pull may have raised a cached version;
        // starting from it narrows the question.
        for (const auto &[id, doc] : known)
            if (CloudTimes::isLater(doc.updateTime, seen))
                seen = doc.updateTime;
        std::vector<StoredDocument> changed;
        std::vector<DocumentVersion> versions;
        bool failed = false;
        try {
            if (!seen.isEmpty()) {
                std::vector<StoredDocument> got = co_await m_documents.changedSince(path, seen);
                changed = std::move(got);
            } else {
                // Nothing known yet: every document is new to this device.
                std::vector<StoredDocument> got = co_await m_documents.getCollectionStored(path);
                changed = std::move(got);
            }
            if (withDeletions) {
                std::vector<DocumentVersion> got = co_await m_documents.listVersions(path);
                versions = std::move(got);
            }
        } catch (const CloudError &e) {
            m_lastError = e.text();
            failed = true;
        }
        if (failed)
            co_return std::nullopt;
        try {
            for (StoredDocument &doc : changed) {
                // The mark advances even for a document skipped below: its queued change still
                // carries the older cached version, so the sender fails the precondition and reads
                // the newer document itself.
                if (CloudTimes::isLater(doc.updateTime, seen))
                    seen = doc.updateTime;
                const auto mine = known.find(doc.id);
                // Our own landed write comes back with the very version the cache holds.
                if (mine != known.end() && mine->second.updateTime == doc.updateTime)
                    continue;
                // Asked after the awaits, so a change queued while the cloud was answering counts
                // too.
                if (pending(collection, doc.id))
                    continue;
                doc.fields.erase("updatedAt");
                m_cache.write(collection, doc.id, {doc.fields, doc.updateTime});
                out.push_back({collection, doc.id, doc.fields});
            }
            if (withDeletions) {
                QSet<QString> there;
                for (const DocumentVersion &v : versions)
                    there.insert(v.id);
                // With a and b cached and a and c listed, b is removed and reported without
                // fields; c is no deletion and is left to the changes above.
                for (const auto &[id, doc] : known) {
                    if (there.contains(id) || pending(collection, id))
                        continue;
                    m_cache.remove(collection, id);
                    out.push_back({collection, id, std::nullopt});
                }
            }
        } catch (const StorageError &e) {
            m_lastError = e.message();
            failed = true;
        }
        if (failed)
            co_return std::nullopt;
    }
    co_return out;
}
