#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// One version of a file as a write left it: a later replacement or change by someone else differs
// in at least one of these.
struct FileStamp {
    qint64 size = -1;
    qint64 modifiedNs = 0;
    quint64 inode = 0;
    friend bool operator==(const FileStamp &, const FileStamp &) = default;
};

#ifdef Q_OS_UNIX
struct stat;
// The stamp of what `stat` or `fstat` found.
FileStamp stampOf(const struct stat &st);
#endif

// Replaces the file at `path` with `bytes` atomically: a crash, a kill or a full disk leaves the old
// file or the new one whole, and once it returns a power cut keeps the new one (the folder holding
// the new name is synced too). A symbolic link at `path` leads the write to its target: callers
// that must not write through one check before. Throws StorageError naming the file, with a short
// reason. Returns the written file's stamp. `Absent`: the caller has just seen nothing at `path`.
enum class WriteTarget { Unknown, Absent };
FileStamp writeWholeFile(const QString &path, const QByteArray &bytes, WriteTarget target = WriteTarget::Unknown);

// Where a command's "-o PATH" (absolute, cleaned) writes: /dev/stdout (and /dev/fd/1,
// /proc/self/fd/1) is the standard output and /dev/null takes nothing, as a shell user expects;
// any other path is a file, replaced only when it is a regular one.
enum class OutputPlace { File, StandardOutput, Nowhere };
OutputPlace outputPlaceOf(const QString &path);

namespace FileWriting {
// A finance book is its owner's alone: files that writeWholeFile writes under a folder named here
// (the data, config and backup folders) are made 0600 whatever the umask, a replaced one too;
// elsewhere (an export, a PDF) a new file follows the umask and a replaced one keeps its mode.
void keepPrivateUnder(const QString &root);
// Creates `path` with its missing parents, each folder created made its owner's alone (0700).
bool makePrivateFolder(const QString &path);
// Makes an existing file its owner's alone (0600); for files written other than by writeWholeFile.
void makePrivateFile(const QString &path);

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

// An all-or-nothing job's writes. From stageWritesUnder(root) until takeStaged(), writeWholeFile
// writes each file under `root` whole beside it, as "<name>.json.tallovan-import", unsynced, and
// leaves the file itself alone; the job then makes them durable together and renames them into
// place, or discards them. A staged name carries its target, so a later start can do either with
// what a kill left.
QString stagedMarker();
void stageWritesUnder(const QString &root);
struct Staged {
    struct File {
        QString staged;
        QString target;
    };
    std::vector<File> files;
    QStringList folders;
};
// Ends the staging: what it wrote.
Staged takeStaged();
bool syncStaged(const Staged &staged, QString *error = nullptr);
// Renames every staged file that is still there over its target, then syncs the folders. False
// (and `error`) when one could not be renamed; the others are in place.
bool commitStaged(const Staged &staged, QString *error = nullptr);
void discardStaged(const Staged &staged);
} // namespace FileWriting
