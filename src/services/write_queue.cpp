/*
 * Keeps an ordered queue of document changes in memory and mirrors each one as a JSON file in a
 * single folder. The constructor rebuilds the list from the folder. After that, additions and
 * replacements go through writeChange before the list is touched, so a change whose write throws
 * never enters memory. The sequence number ties the two sides together: it names the file, orders
 * the list and bounds what dropThrough removes.
 */
#include "services/write_queue.h"

#include "core/bounded_json.h"
#include "core/file_writing.h"
#include "core/storage_error.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>

namespace {

// Padding to a fixed width makes name order equal number order: change 7 is kept as
// 000000000007.json. The constructor accepts only names of this width plus the five characters of
// ".json".
constexpr int SeqDigits = 12;

// Gives nullopt for a file that cannot be read or lacks a field of the right type, so the caller
// can list it instead of failing. The types are checked first because get throws on a mismatch.
// The number comes from the file name, as the record does not hold it.
std::optional<WriteQueue::Change> readChange(const QString &path, qint64 seq)
{
    const std::optional<Json> read = readBoundedJsonFile(path);
    if (!read)
        return std::nullopt;
    const Json &parsed = *read;
    if (!parsed.is_object() || !parsed.contains("collection") || !parsed["collection"].is_string()
        || !parsed.contains("id") || !parsed["id"].is_string() || !parsed.contains("removal")
        || !parsed["removal"].is_boolean() || !parsed.contains("fields") || !parsed["fields"].is_object())
        return std::nullopt;
    return WriteQueue::Change{seq, fromStd(parsed["collection"].get<std::string>()),
                              fromStd(parsed["id"].get<std::string>()), parsed["removal"].get<bool>(),
                              parsed["fields"]};
}

} // namespace

WriteQueue::WriteQueue(QString folder)
    : m_folder(std::move(folder))
{
    const QDir dir(m_folder);
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
        // What a write in progress leaves before its rename is no change yet.
        if (name.contains(FileWriting::temporaryMarker()))
            continue;
        bool ok = false;
        const qint64 seq = name.endsWith(QLatin1String(".json")) && name.size() == SeqDigits + 5
            ? name.left(SeqDigits).toLongLong(&ok)
            : 0;
        std::optional<Change> change = ok ? readChange(dir.filePath(name), seq) : std::nullopt;
        if (!change) {
            m_unreadable << dir.filePath(name);
            continue;
        }
        // Numbering goes on after the highest number read: changes 3 and 7 make the next one 8,
        // and the gap is not filled.
        m_next = std::max(m_next, seq + 1);
        m_changes.push_back(std::move(*change));
    }
    std::sort(m_changes.begin(), m_changes.end(), [](const Change &a, const Change &b) { return a.seq < b.seq; });
}

QString WriteQueue::folderIn(const QString &cacheFolder)
{
    return QDir(cacheFolder).filePath(QStringLiteral("queue"));
}

QString WriteQueue::pathOf(qint64 seq) const
{
    return QDir(m_folder).filePath(QStringLiteral("%1.json").arg(seq, SeqDigits, 10, QLatin1Char('0')));
}

void WriteQueue::writeChange(const Change &change) const
{
    if (!FileWriting::makePrivateFolder(m_folder))
        throw StorageError(QStringLiteral("Cannot create the folder %1").arg(m_folder));
    QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const Json record{{"collection", toStd(change.collection)},
                      {"id", toStd(change.id)},
                      {"removal", change.removal},
                      {"fields", change.fields}};
    writeWholeFile(pathOf(change.seq), documentText(record));
}

// The number is used up only once the file is written. If writeChange throws, m_next and the list
// stay as they were, and the next add tries the same number and file name.
qint64 WriteQueue::add(Change change)
{
    change.seq = m_next;
    writeChange(change);
    ++m_next;
    m_changes.push_back(std::move(change));
    return m_changes.back().seq;
}

qint64 WriteQueue::append(const QString &collection, const QString &id, const Json &fields)
{
    return add(Change{0, collection, id, false, fields});
}

qint64 WriteQueue::appendRemoval(const QString &collection, const QString &id)
{
    return add(Change{0, collection, id, true, Json::object()});
}

void WriteQueue::appendMany(std::vector<Change> changes)
{
    FileWriting::deferSyncsUnder(m_folder);
    try {
        for (Change &change : changes)
            add(std::move(change));
    } catch (...) {
        // The deferral has to end on this path too. The result is ignored because the first error
        // is the one passed on; changes added before it stay in the queue.
        FileWriting::syncDeferred();
        throw;
    }
    QString error;
    if (!FileWriting::syncDeferred(&error))
        throw StorageError(QStringLiteral("Cannot make the queued changes durable: %1").arg(error));
}

// Rewrites the file under the same number, so the change keeps its place in the order. Without
// fields it becomes a removal with an empty object; an unknown seq changes nothing.
void WriteQueue::replace(qint64 seq, const std::optional<Json> &fields)
{
    for (Change &change : m_changes) {
        if (change.seq != seq)
            continue;
        // Works on a copy, so a write that throws leaves the entry in memory as it was.
        Change replaced = change;
        replaced.removal = !fields.has_value();
        replaced.fields = fields ? *fields : Json::object();
        writeChange(replaced);
        change = std::move(replaced);
        return;
    }
}

// With changes 3, 5 and 8 of one document, seq 5 drops 3 and 5 and keeps 8, which was queued
// later. The predicate also deletes the file, which works because erase_if asks it once per
// element.
void WriteQueue::dropThrough(const QString &collection, const QString &id, qint64 seq)
{
    std::erase_if(m_changes, [&](const Change &change) {
        if (change.collection != collection || change.id != id || change.seq > seq)
            return false;
        QFile::remove(pathOf(change.seq));
        return true;
    });
}

// Walks from newest to oldest, keeps the first change met of each document, then turns the result
// round. Changes 1 of A, 2 of B and 3 of A are collected as 3, 2 and returned as 2, 3. This needs
// m_changes in ascending order.
std::vector<WriteQueue::Change> WriteQueue::latestPerDocument() const
{
    std::vector<Change> out;
    QSet<QString> seen;
    for (size_t k = m_changes.size(); k-- > 0;) {
        const Change &change = m_changes[k];
        const QString key = change.collection + QLatin1Char('/') + change.id;
        if (seen.contains(key))
            continue;
        seen.insert(key);
        out.push_back(change);
    }
    std::reverse(out.begin(), out.end());
    return out;
}
