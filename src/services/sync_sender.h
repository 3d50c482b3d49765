#pragma once

#include "core/json.h"
#include "services/cloud/cloud_service.h"
#include "services/cloud_cache.h"
#include "services/write_queue.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

// Sends the signed-in user's queued changes to the cloud, in order, in batches. Each write carries
// the precondition of the document's version in the cache (its update time, or "must not exist"
// for a document the cache does not know), so it cannot land over another device's change. A write
// that finds one reads the document, merges three ways against the cache's version
// (books/three_way_merge.h), puts the merge in the place of the queued change and writes it again
// with the new precondition, until it lands. A change whose fate is unknown (its answer was lost,
// or it is resent after a restart) is recognised where it landed, so it is not doubled. What lands
// becomes the cache's version and leaves the queue.
//
// The screen that shows a merged document takes its merged content (onMerged) before its next
// change: a change made from the older content would read as removing what the other device added.
class SyncSender {
public:
    SyncSender(CloudDocuments &documents, QString uid, CloudCache &cache, WriteQueue &queue);

    // Sends until the queue is empty (true), or until the cloud fails or refuses a write (false:
    // lastError() says why; what was not sent stays queued for the next try).
    QCoro::Task<bool> sendPending();
    QString lastError() const { return m_lastError; }

    // Another device's changes were merged into this document: its content now, nothing when the
    // merge removed it.
    std::function<void(const QString &collection, const QString &id, const std::optional<Json> &fields)> onMerged;

    // The merge of one record as the sender makes it: `sent` is what this device last sent of it
    // (its fate unknown), `ours` what it holds now. False, with `problem`, for a record that cannot
    // be merged (a collection of unknown shape, a daily price that is no whole number).
    static bool mergeRecord(const QString &collection, const QString &id, const std::optional<Json> &base,
                            const std::optional<Json> &sent, const std::optional<Json> &ours,
                            const std::optional<Json> &theirs, std::optional<Json> *merged, QString *problem);

private:
    DocumentWrite writeOf(const WriteQueue::Change &change) const;
    QStringList pathOf(const WriteQueue::Change &change) const;
    void landed(const WriteQueue::Change &change, const QString &updateTime);
    QCoro::Task<bool> mergeWithCloud(WriteQueue::Change change);

    CloudDocuments &m_documents;
    QString m_uid;
    CloudCache &m_cache;
    WriteQueue &m_queue;
    QString m_lastError;
};
