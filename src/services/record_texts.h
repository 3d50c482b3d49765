#pragma once

#include "core/json.h"

#include <QByteArrayView>
#include <QString>

#include <functional>

// The local store's record listing (WindowsFileStorage::forEachRecordNow) for a reader that parses
// the files itself: each file's bytes are handed over unparsed.
namespace RecordTexts {

// As forEachRecordNow, but `use` gets each file's bytes unparsed, with the file's path: a
// StorageError it raises says they are no record, and the file is skipped and named as
// forEachRecordNow skips a file that does not parse (decode's errors); what else it raises ends
// the listing and reaches the caller.
using TextSink = std::function<void(const QString &id, const QString &path, QByteArrayView text)>;
using IdFilter = std::function<bool(const QString &id)>;
qsizetype forEachRecordTextNow(const QString &type, const TextSink &use, const IdFilter &wanted = {});

// The document forEachRecordNow makes of a file's bytes; raises StorageError as it skips them.
Json decode(QByteArrayView bytes, const QString &path);

} // namespace RecordTexts
