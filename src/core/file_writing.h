#pragma once

#include <QByteArray>
#include <QString>

// Replaces the file at `path` with `bytes` atomically: a crash, a kill or a full disk leaves the old
// file or the new one whole. Throws StorageError naming the file and the reason.
void writeWholeFile(const QString &path, const QByteArray &bytes);
