#pragma once

#include "core/json.h"

#include <QString>

#include <map>
#include <optional>

// The signed-in user's cloud records as this device last shared them with the cloud: for each
// document its fields (without "updatedAt") and the store's update time. They are the base of a
// merge and the precondition of the next write. One folder per user (folderFor), private to the
// user; one file per document, written whole and synced, so a kill leaves each old or new.
class CloudCache {
public:
    struct Document {
        Json fields = Json::object();
        QString updateTime;
    };

    explicit CloudCache(QString folder);
    // <data folder>/cloud-cache/<uid>
    static QString folderFor(const QString &dataFolder, const QString &uid);
    const QString &folder() const { return m_folder; }

    std::optional<Document> read(const QString &collection, const QString &id) const;
    // Every readable document of the collection, by id.
    std::map<QString, Document> readAll(const QString &collection) const;
    // Throws StorageError when the file cannot be written.
    void write(const QString &collection, const QString &id, const Document &document);
    void remove(const QString &collection, const QString &id);

    // The file name a document id is kept under: its UTF-8 percent-encoded, or a hash of it when
    // that is too long for a file name (the id itself is inside the file either way).
    static QString fileNameOf(const QString &id);

private:
    QString pathOf(const QString &collection, const QString &id) const;
    QString m_folder;
};
