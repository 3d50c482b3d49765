#pragma once

#include "core/json.h"
#include "core/storage_error.h"

#include <QFile>
#include <QString>

#include <optional>
#include <string>

// Every stored JSON text (records, legacy preference values) is parsed here, through the bounds of
// core/json.h, so that no reader can be crashed by a huge or deeply nested text. Raises StorageError
// "<what> is larger than 16 MB", "<what> nests JSON deeper than 64 levels" or
// "<what> is not valid JSON: <reason>".
inline Json parseBoundedJson(const char *begin, const char *end, const QString &what)
{
    if (end - begin > MaxRecordBytes)
        throw StorageError(QStringLiteral("%1 is larger than %2 MB").arg(what).arg(MaxRecordBytes >> 20));
    if (nestsDeeperThan(begin, end, MaxJsonDepth))
        throw StorageError(QStringLiteral("%1 nests JSON deeper than %2 levels").arg(what).arg(MaxJsonDepth));
    try {
        return Json::parse(begin, end);
    } catch (const Json::exception &e) {
        throw StorageError(QStringLiteral("%1 is not valid JSON: %2").arg(what, QString::fromUtf8(e.what())));
    }
}

inline Json parseBoundedJson(const std::string &text, const QString &what)
{
    return parseBoundedJson(text.data(), text.data() + text.size(), what);
}

// The JSON of a small file of the program's own (a cache entry, a queued change); nothing when the
// file cannot be opened, is larger than a record may be, or does not parse.
inline std::optional<Json> readBoundedJsonFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxRecordBytes)
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    try {
        return parseBoundedJson(bytes.constData(), bytes.constData() + bytes.size(), path);
    } catch (const StorageError &) {
        return std::nullopt;
    }
}
