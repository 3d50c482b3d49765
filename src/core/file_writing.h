#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Replaces the file at `path` with `bytes` atomically: a crash, a kill or a full disk leaves the old
// file or the new one whole, and once it returns a power cut keeps the new one (the folder holding
// the new name is synced too). A symbolic link at `path` leads the write to its target: callers
// that must not write through one check before. Throws StorageError naming the file, with a short
// reason.
void writeWholeFile(const QString &path, const QByteArray &bytes);

namespace FileWriting {
// What the temporary file of a write carries after the file's name: "<name>.tallovan-save-XXXXXX".
QString temporaryMarker();
// Hears the path of every folder synced after a rename; tests check the calls through it. An
// empty function stops the reports.
void setSyncReporter(std::function<void(const QString &folder)> reporter);

// A bulk job's writes made durable together. From deferSyncsUnder(root) until syncDeferred(),
// writeWholeFile replaces files under `root` as atomically as ever (a kill leaves each file old or
// new) but syncs neither them nor their folders; syncDeferred() then syncs the file system once
// and each folder written. Only for a job that has a synced copy to fall back on (a backup made
// before it): a power cut before syncDeferred() may lose any of its writes. Any thread.
void deferSyncsUnder(const QString &root);
// Ends the deferral and makes its writes durable. False when that failed (or, with `error`, why).
bool syncDeferred(QString *error = nullptr);
} // namespace FileWriting
