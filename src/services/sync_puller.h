#pragma once

#include "core/json.h"
#include "services/cloud/cloud_service.h"
#include "services/cloud_cache.h"
#include "services/write_queue.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Fetches what other devices changed in the signed-in user's cloud since this device last looked:
// the documents whose "updatedAt" is later than the newest version the cache holds
// (documents:runQuery), and, when asked, the documents gone from the cloud (a listing with a field
// mask). The cache takes each as the version both sides now share. This device's own landed
// writes are already the cache's and are not handed over; a document with changes waiting in the
// queue is left to the sender, which merges it.
class SyncPuller {
public:
    // NOLINTNEXTLINE(bugprone-exception-escape): the implicit members only copy json and Qt values
    struct Change {
        QString collection;
        QString id;
        std::optional<Json> fields; // without "updatedAt"; nothing: the document is gone
    };

    SyncPuller(CloudDocuments &documents, QString uid, CloudCache &cache, const WriteQueue &queue);

    // The changes, oldest first, or nothing when the cloud could not be asked (lastError() says
    // why); nothing is taken then.
    QCoro::Task<std::optional<std::vector<Change>>> pull(QStringList collections, bool withDeletions);
    QString lastError() const { return m_lastError; }

    // "Applied 2 changes from another device", for the console once a pull's changes are shown.
    static QString appliedLine(size_t count);

private:
    bool pending(const QString &collection, const QString &id) const;

    CloudDocuments &m_documents;
    QString m_uid;
    CloudCache &m_cache;
    const WriteQueue &m_queue;
    QHash<QString, QString> m_lastSeen; // collection -> the newest update time known
    QString m_lastError;
};
