#pragma once

#include "core/json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The changes waiting for the cloud, on disk before the screen calls them saved: one file per
// change, named by its sequence number, written whole and synced before append returns. They
// survive a restart and kill -9 (a kill leaves a change whole or not there) and go to the cloud in
// their order. A change holds the whole document as the device wants it (or its removal), so the
// latest change of a document stands for the ones before it.
class WriteQueue {
public:
    // NOLINTNEXTLINE(bugprone-exception-escape): the implicit members only copy json and Qt values
    struct Change {
        qint64 seq = 0;
        QString collection; // "entries", "sheets", "cashbook"
        QString id;
        bool removal = false;
        Json fields = Json::object(); // the document without "updatedAt"
    };

    // Reads the changes kept in `folder`. Files that are not changes of ours stay where they are and
    // are named by unreadable().
    explicit WriteQueue(QString folder);
    // <cache folder>/queue
    static QString folderIn(const QString &cacheFolder);

    // On disk when they return; throw StorageError otherwise (and the change is not queued).
    qint64 append(const QString &collection, const QString &id, const Json &fields);
    qint64 appendRemoval(const QString &collection, const QString &id);
    // Many changes (their seq is set here) made durable together, with one sync: for a bulk job
    // such as the sign-in copy. On disk when it returns.
    void appendMany(std::vector<Change> changes);
    // Puts `fields` (or a removal) in the place of change `seq`, on disk.
    void replace(qint64 seq, const std::optional<Json> &fields);
    // Takes the changes of that document up to `seq` off the queue (they have landed).
    void dropThrough(const QString &collection, const QString &id, qint64 seq);

    const std::vector<Change> &pending() const { return m_changes; }
    // For each document with changes, its latest one, in the order of those latest changes.
    std::vector<Change> latestPerDocument() const;
    size_t size() const { return m_changes.size(); }
    const QStringList &unreadable() const { return m_unreadable; }

private:
    qint64 add(Change change);
    void writeChange(const Change &change) const;
    QString pathOf(qint64 seq) const;
    QString m_folder;
    std::vector<Change> m_changes;
    QStringList m_unreadable;
    qint64 m_next = 1;
};
