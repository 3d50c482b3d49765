/*
 * Keeps local copies of documents as JSON files, one folder for each collection and one file for
 * each document. File names come from encoded or hashed ids and a hash cannot be turned back, so
 * each file also holds its id, which read() checks and readAll() uses as the key. Files that
 * cannot be read or lack a required key count as not cached.
 */
#include "services/cloud_cache.h"

#include "core/bounded_json.h"
#include "core/file_writing.h"
#include "core/storage_error.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QUrl>

namespace {

// Only the user may read what the cache holds.
void makePrivateFolder(const QString &path)
{
    if (!FileWriting::makePrivateFolder(path))
        throw StorageError(QStringLiteral("Cannot create the folder %1").arg(path));
    // The execute bit lets the owner enter the folder on Unix.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Sets *id only when it returns a document.
std::optional<CloudCache::Document> readDocumentFile(const QString &path, QString *id)
{
    const std::optional<Json> read = readBoundedJsonFile(path);
    if (!read)
        return std::nullopt;
    const Json &parsed = *read;
    const auto text = [&parsed](const char *key) {
        const auto it = parsed.find(key);
        return it != parsed.end() && it->is_string() ? std::optional<QString>(fromStd(it->get<std::string>()))
                                                     : std::nullopt;
    };
    // The order matters: operator[] on a const Json needs the key to exist, so contains("fields")
    // is tested first.
    if (!parsed.is_object() || !text("id") || !text("updateTime") || !parsed.contains("fields")
        || !parsed["fields"].is_object())
        return std::nullopt;
    *id = *text("id");
    return CloudCache::Document{parsed["fields"], *text("updateTime")};
}

} // namespace

CloudCache::CloudCache(QString folder)
    : m_folder(std::move(folder))
{ }

QString CloudCache::folderFor(const QString &dataFolder, const QString &uid)
{
    return QDir(dataFolder).filePath(QStringLiteral("cloud-cache/") + fileNameOf(uid));
}

QString CloudCache::fileNameOf(const QString &id)
{
    // A slash becomes %2F, so "a/b" gives the single name "a%2Fb" and not a subfolder.
    const QByteArray encoded = QUrl::toPercentEncoding(id);
    // The limit applies to the encoded length: 33 times "ä" (six characters each, "%C3%A4") is 198
    // and stays, 34 times is 204 and becomes "h-" plus 64 hex digits.
    if (encoded.size() <= 200)
        return QString::fromLatin1(encoded);
    return QStringLiteral("h-")
        + QString::fromLatin1(QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString CloudCache::pathOf(const QString &collection, const QString &id) const
{
    return QDir(m_folder).filePath(fileNameOf(collection) + QLatin1Char('/') + fileNameOf(id)
                                   + QStringLiteral(".json"));
}

std::optional<CloudCache::Document> CloudCache::read(const QString &collection, const QString &id) const
{
    QString stored;
    std::optional<Document> doc = readDocumentFile(pathOf(collection, id), &stored);
    // Two ids can meet in one file, such as "Abc" and "abc" where file names ignore case; the
    // other id's document must not be returned.
    if (!doc || stored != id)
        return std::nullopt;
    return doc;
}

std::map<QString, CloudCache::Document> CloudCache::readAll(const QString &collection) const
{
    std::map<QString, Document> out;
    const QDir dir(QDir(m_folder).filePath(fileNameOf(collection)));
    // A collection never written has no folder, which lists as empty and gives an empty map.
    for (const QString &name : dir.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        QString id;
        if (std::optional<Document> doc = readDocumentFile(dir.filePath(name), &id))
            out.emplace(id, std::move(*doc));
    }
    return out;
}

void CloudCache::write(const QString &collection, const QString &id, const Document &document)
{
    // Parent first, then the collection's folder; a failure raises StorageError before the
    // document is written.
    makePrivateFolder(m_folder);
    makePrivateFolder(QDir(m_folder).filePath(fileNameOf(collection)));
    const Json record{{"id", toStd(id)}, {"updateTime", toStd(document.updateTime)}, {"fields", document.fields}};
    writeWholeFile(pathOf(collection, id), documentText(record));
}

void CloudCache::remove(const QString &collection, const QString &id)
{
    // The result is not used, so removing a document that is not cached is no error.
    QFile::remove(pathOf(collection, id));
}
