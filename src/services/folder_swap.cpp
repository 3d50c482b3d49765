#include "services/folder_swap.h"

#include "core/bounded_json.h"
#include "core/console.h"
#include "core/file_writing.h"
#include "core/json.h"
#include "core/storage_error.h"
#include "services/instance_lock.h"
#include "services/windows_file_storage.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace FolderSwap {

namespace {

std::function<void(Step)> &stepHook()
{
    static std::function<void(Step)> hook;
    return hook;
}

void reached(Step step)
{
    if (stepHook())
        stepHook()(step);
}

QStringList &startNotices()
{
    static QStringList list;
    return list;
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The folders being removed in the background. Never destroyed: a removal may still run while the
// process ends (what it leaves, the next start removes).
struct Removals {
    std::mutex mutex;
    std::condition_variable done;
    int running = 0;
};

Removals &removals()
{
    static auto *state = new Removals;
    return *state;
}

// Removes the folder at `path` on a thread of its own, so that nobody waits for thousands of
// unlinks. Only for a folder no longer part of the data, under a name that says so.
void removeInBackground(const QString &path)
{
    Removals &r = removals();
    {
        const std::lock_guard lock(r.mutex);
        ++r.running;
    }
    std::thread([target = std::filesystem::path(QFile::encodeName(path).toStdString())] {
        std::error_code ignored; // what stays is removed at the next start
        std::filesystem::remove_all(target, ignored);
        Removals &r = removals();
        const std::lock_guard lock(r.mutex);
        --r.running;
        r.done.notify_all();
    }).detach();
}

bool syncPath(const QString &path, bool folder)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
#else
    Q_UNUSED(path);
    Q_UNUSED(folder);
    return true;
#endif
}

struct Place {
    QString parent; // resolved
    QString name;   // the data folder's own name
    QString real;   // parent + name
    QString sibling(const QString &kind, const QString &suffix) const
    {
        return parent + QStringLiteral("/.") + name + QLatin1Char('.') + kind + QLatin1Char('-') + suffix;
    }
};

Place placeOf(const QString &dataDir)
{
    const QString real = realPath(dataDir);
    const QFileInfo info(real);
    return {info.absolutePath(), info.fileName(), real};
}

QString suffixOf(const QString &staging)
{
    return staging.section(QLatin1Char('-'), -1);
}

bool rename(const QString &from, const QString &to)
{
    return QDir().rename(from, to);
}

// A data folder that a start created over a folder moved aside: nothing in it but the lock and
// empty record folders.
bool isEmptyShell(const QString &dir)
{
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.isDir() && !info.isSymLink())
            continue;
        if (info.fileName() == InstanceLock::lockFileName() && info.absolutePath() == QFileInfo(dir).absoluteFilePath())
            continue;
        return false;
    }
    return true;
}

// The lock of a folder involved, held for the recovery's decision; false while a running process
// holds it (a restore at work, or a window).
bool lockFree(const QString &dir, std::vector<std::unique_ptr<QLockFile>> &held)
{
    if (!QFileInfo(dir).isDir())
        return true;
    auto lock = std::make_unique<QLockFile>(dir + QLatin1Char('/') + InstanceLock::lockFileName());
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;
    held.push_back(std::move(lock));
    return true;
}

} // namespace

void setStepHook(std::function<void(Step)> hook)
{
    stepHook() = std::move(hook);
}

QString realPath(const QString &dataDir)
{
    QString path = QDir::cleanPath(QDir(dataDir).absolutePath());
    // Bounded, as a loop of links never ends.
    for (int depth = 0; depth < 40; ++depth) {
        const QFileInfo info(path);
        if (!info.isSymLink())
            break;
        const QString target = info.symLinkTarget();
        if (target.isEmpty())
            break;
        path = QDir::cleanPath(target);
    }
    const QFileInfo info(path);
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    return parent.isEmpty() ? path : parent + QLatin1Char('/') + info.fileName();
}

QString makeStaging(const QString &dataDir)
{
    const Place place = placeOf(dataDir);
    QTemporaryDir dir(place.sibling(QStringLiteral("restore"), QStringLiteral("XXXXXX")));
    if (!dir.isValid())
        throw StorageError(
            QStringLiteral("Cannot create a folder beside %1: %2").arg(native(place.real), dir.errorString()),
            dir.errorString());
    dir.setAutoRemove(false);
    return dir.path();
}

bool syncTree(const QString &path)
{
#ifdef Q_OS_LINUX
    // One sync of the file system writes every file and the journal once, where a sync per file
    // waits for a journal commit each time (thousands of them for a book).
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::syncfs(fd) == 0;
    ::close(fd);
    return synced;
#else
    bool ok = true;
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.isSymLink() || (!info.isDir() && !info.isFile()))
            continue;
        ok = syncPath(info.filePath(), info.isDir()) && ok;
    }
    return syncPath(path, true) && ok;
#endif
}

void swapIn(const QString &staging, const QString &dataDir)
{
    const Place place = placeOf(dataDir);
    const QString suffix = suffixOf(staging);
    const auto refuse = [&](const QString &message, const QString &reason) {
        QDir(staging).removeRecursively();
        throw StorageError(message, reason);
    };
    // The restored folder keeps the data folder's permissions (a shared 0755 stays 0755).
    const QFileInfo current(place.real);
    if (current.isDir())
        QFile::setPermissions(staging, current.permissions());
    if (!syncTree(staging))
        refuse(QStringLiteral("Cannot write the restored folder %1 to the disk").arg(native(staging)),
               QStringLiteral("the restored files cannot be written to the disk"));
    reached(Step::Synced);
    const QString ready = place.sibling(QStringLiteral("ready"), suffix);
    if (!rename(staging, ready))
        refuse(QStringLiteral("Cannot rename %1").arg(native(staging)),
               QStringLiteral("the restored folder cannot be renamed"));
    syncPath(place.parent, true);
    reached(Step::Ready);

    QString old;
    if (current.exists()) {
        old = place.sibling(QStringLiteral("old"), suffix);
        if (!rename(place.real, old)) {
            QDir(ready).removeRecursively();
            throw StorageError(QStringLiteral("Cannot move %1 aside to restore the backup").arg(native(place.real)),
                               QStringLiteral("the data folder cannot be moved"));
        }
        syncPath(place.parent, true);
        reached(Step::MovedAside);
    }
    if (!rename(ready, place.real)) {
        if (!old.isEmpty())
            rename(old, place.real);
        QDir(ready).removeRecursively();
        throw StorageError(QStringLiteral("Cannot put the restored folder in place of %1").arg(native(place.real)),
                           QStringLiteral("the restored folder cannot be put in place"));
    }
    syncPath(place.parent, true);
    reached(Step::PutInPlace);
    if (old.isEmpty())
        return;
    // The lock (held by this run or the window) moves with the name.
    const QString lock = QLatin1Char('/') + InstanceLock::lockFileName();
    if (QFileInfo::exists(old + lock))
        QFile::rename(old + lock, place.real + lock);
    reached(Step::LockMoved);
    // The restored book is in place: the replaced one goes in the background, first renamed so
    // that a start never takes it for a restore cut short (its backup was made before the restore).
    const QString replaced = place.sibling(QStringLiteral("replaced"), suffix);
    if (rename(old, replaced))
        removeInBackground(replaced);
    else if (!QDir(old).removeRecursively())
        Console::line(QStringLiteral("Could not remove the replaced data folder ") + native(old));
}

void waitForRemovals()
{
    Removals &r = removals();
    std::unique_lock lock(r.mutex);
    r.done.wait(lock, [&] { return r.running == 0; });
}

Recovery recover(const QString &dataDir)
{
    const Place place = placeOf(dataDir);
    static const QRegularExpression leftover(QStringLiteral("^(restore|ready|old|replaced)-([A-Za-z0-9]{6})$"));
    const QString prefix = QLatin1Char('.') + place.name + QLatin1Char('.');
    std::map<QString, QStringList> kindsBySuffix;
    const QStringList names = QDir(place.parent)
                                  .entryList({prefix + QLatin1Char('*')},
                                             QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString &name : names) {
        const auto match = leftover.match(name.mid(prefix.size()));
        if (!match.hasMatch())
            continue;
        // A book replaced by a finished restore, whose removal the last run did not see through:
        // nothing to tell, whatever else runs.
        if (match.captured(1) == QLatin1String("replaced"))
            removeInBackground(place.parent + QLatin1Char('/') + name);
        else
            kindsBySuffix[match.captured(2)] << match.captured(1);
    }
    if (kindsBySuffix.empty())
        return {};
    {
        // A running restore holds the lock of the data folder, or of the folder it moved aside.
        std::vector<std::unique_ptr<QLockFile>> held;
        if (!lockFree(place.real, held))
            return {};
        for (const auto &[suffix, kinds] : kindsBySuffix)
            if (kinds.contains(QStringLiteral("old")) && !lockFree(place.sibling(QStringLiteral("old"), suffix), held))
                return {};
    }

    Recovery result;
    const auto finished = [&] {
        result.consoleLine = QStringLiteral("Finished a restore that was cut short: %1 holds the restored backup")
                                 .arg(native(place.real));
        result.notice = QStringLiteral("A restore was cut short when Tallovan last ran; it has been finished now: "
                                       "your records are those of the restored backup");
    };
    const auto undone = [&] {
        result.consoleLine
            = QStringLiteral("Undid a restore that was cut short: %1 is as it was before it").arg(native(place.real));
        result.notice = QStringLiteral("A restore was cut short when Tallovan last ran, before it changed anything: "
                                       "your records are as they were");
    };
    for (const auto &[suffix, kinds] : kindsBySuffix) {
        const QString staging = place.sibling(QStringLiteral("restore"), suffix);
        const QString ready = place.sibling(QStringLiteral("ready"), suffix);
        const QString old = place.sibling(QStringLiteral("old"), suffix);
        // Half filled: never part of the data.
        if (kinds.contains(QStringLiteral("restore"))) {
            QDir(staging).removeRecursively();
            if (result.consoleLine.isEmpty())
                undone();
        }
        const bool hasReady = kinds.contains(QStringLiteral("ready"));
        if (!kinds.contains(QStringLiteral("old"))) {
            // The data folder was never moved: it is as it was.
            if (hasReady) {
                QDir(ready).removeRecursively();
                undone();
            }
            continue;
        }
        const QFileInfo real(place.real);
        const bool missing = !real.exists() || (real.isDir() && isEmptyShell(place.real));
        if (!missing && hasReady) {
            // Someone wrote a new data folder after the swap was cut short: neither copy is ours to drop.
            result.consoleLine = QStringLiteral("A restore was cut short and %1 was written since: %2 (the records "
                                                "before the restore) and %3 (the restored backup) are kept as they are")
                                     .arg(native(place.real), native(old), native(ready));
            result.notice = QStringLiteral("A restore was cut short when Tallovan last ran; the records before it "
                                           "and the restored ones are kept beside the data folder: %1 and %2")
                                .arg(native(old), native(ready));
            continue;
        }
        if (missing && real.exists())
            QDir(place.real).removeRecursively();
        if (missing && hasReady) {
            if (!rename(ready, place.real))
                continue;
            finished();
        } else if (missing) {
            if (!rename(old, place.real))
                continue;
            undone();
            continue;
        } else {
            finished(); // the restored folder had taken the name: only the old one was left
        }
        syncPath(place.parent, true);
        QFile::remove(old + QLatin1Char('/') + InstanceLock::lockFileName());
        if (!QDir(old).removeRecursively())
            Console::line(QStringLiteral("Could not remove the replaced data folder ") + native(old));
    }
    syncPath(place.parent, true);
    if (!result.consoleLine.isEmpty()) {
        Console::line(result.consoleLine);
        addStartNotice(result.notice);
    }
    return result;
}

QString importMarkerName()
{
    return QStringLiteral(".tallovan.import");
}

namespace {

QString markerPath(const QString &dir)
{
    return dir + QLatin1Char('/') + importMarkerName();
}

// Written synced: the start trusts what it says.
bool writeMarker(const QString &dir, const QString &kind, const QString &backupPath, const char *phase)
{
    const Json marker{{"kind", toStd(kind)}, {"backup", toStd(backupPath)}, {"phase", phase}};
    try {
        writeWholeFile(markerPath(dir), documentText(marker));
        return true;
    } catch (const StorageError &e) {
        Console::line(QStringLiteral("Could not mark the import: ") + e.message());
        return false;
    }
}

struct Marker {
    bool found = false;
    QString kind;
    QString backup;
    QString phase;
};

Marker readMarker(const QString &dir)
{
    Marker marker;
    const QString path = markerPath(dir);
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return marker;
    marker.found = true;
    const QByteArray bytes = file.read(qint64(64) * 1024);
    try {
        const Json json = parseBoundedJson(bytes.constData(), bytes.constData() + bytes.size(), native(path));
        marker.kind = QString::fromStdString(json.value("kind", std::string()));
        marker.backup = QString::fromStdString(json.value("backup", std::string()));
        marker.phase = QString::fromStdString(json.value("phase", std::string()));
    } catch (const std::exception &) {
        // Unreadable: the import had not reached the point of putting its records in place.
    }
    return marker;
}

// The marker's kind and backup, for the end of the import.
struct Started {
    QString dir;
    QString kind;
    QString backup;
};
Started &started()
{
    static Started state;
    return state;
}

} // namespace

void markImportStarted(const QString &kind, const QString &backupPath)
{
    const QString dir = WindowsFileStorage::baseDirectory();
    if (dir.isEmpty())
        return;
    started() = {dir, kind, backupPath};
    // Without a marker the import still stages its writes: a start that finds them without one
    // discards them.
    writeMarker(dir, kind, backupPath, "writing");
    // From here on the import's files are written beside the records and put in place together
    // at its end, or discarded: a failure or a kill never leaves a part of it.
    FileWriting::stageWritesUnder(dir);
}

bool importStarted()
{
    return !started().dir.isEmpty();
}

ImportEnd endImport(bool keep)
{
    ImportEnd end;
    const Started was = std::exchange(started(), {});
    const FileWriting::Staged staged = FileWriting::takeStaged();
    if (was.dir.isEmpty())
        return end;
    QStringList targets;
    for (const auto &file : staged.files)
        targets << file.target;
    const auto discard = [&](const QString &reason) {
        FileWriting::discardStaged(staged);
        WindowsFileStorage::restampKnownFiles(targets);
        QFile::remove(markerPath(was.dir));
        end.undone = !staged.files.empty();
        end.error = reason;
    };
    if (!keep) {
        discard({});
        return end;
    }
    if (staged.files.empty()) {
        QFile::remove(markerPath(was.dir));
        end.kept = true;
        return end;
    }
    QString reason;
    if (!FileWriting::syncStaged(staged, &reason)) {
        discard(QStringLiteral("the imported records could not be written to the disk: ") + reason);
        return end;
    }
    // The point of no return: from the marker's new phase on, a start finishes the renames.
    if (!writeMarker(was.dir, was.kind, was.backup, "putting in place")) {
        discard(QStringLiteral("the import's marker could not be written"));
        return end;
    }
    if (!FileWriting::commitStaged(staged, &reason)) {
        end.error = QStringLiteral("not all imported records could be put in place (%1); the next start of "
                                   "Tallovan finishes it")
                        .arg(reason);
        return end;
    }
    QFile::remove(markerPath(was.dir));
    syncPath(was.dir, true);
    end.kept = true;
    return end;
}

QString recoverInterruptedImport(const QString &dataDir)
{
    const Marker marker = readMarker(dataDir);
    FileWriting::Staged staged;
    const QString suffix = FileWriting::stagedMarker();
    for (const char *name : {"entries", "sheets", "cashbook"}) {
        const QString folder = dataDir + QLatin1Char('/') + QLatin1String(name);
        const QDir dir(folder, QString(), QDir::NoSort, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
        const QStringList names = dir.entryList({QStringLiteral("*.json") + suffix});
        for (const QString &file : names)
            staged.files.push_back(
                {folder + QLatin1Char('/') + file, folder + QLatin1Char('/') + file.left(file.size() - suffix.size())});
        if (!names.isEmpty())
            staged.folders << folder;
    }
    if (!marker.found && staged.files.empty())
        return {};
    const bool putInPlace = marker.phase == QLatin1String("putting in place");
    const QString records
        = marker.kind.isEmpty() ? QStringLiteral("records") : marker.kind + QStringLiteral(" records");
    QString notice;
    if (putInPlace) {
        QString reason;
        if (!FileWriting::commitStaged(staged, &reason)) {
            Console::line(QStringLiteral("Could not finish an import that was cut short: ") + reason);
            return {};
        }
        notice = QStringLiteral("An import of %1 was cut short when Tallovan last ran, after it had written them: "
                                "it has been finished now, and all its records are in")
                     .arg(records);
        Console::line(QStringLiteral("Finished an import that was cut short: %1 of its files put in place")
                          .arg(staged.files.size()));
    } else {
        FileWriting::discardStaged(staged);
        notice = QStringLiteral("An import of %1 was cut short when Tallovan last ran, before it changed anything: "
                                "nothing of it was kept and your records are as they were (import the file again)")
                     .arg(records);
        Console::line(
            QStringLiteral("Undid an import that was cut short: %1 of its files removed").arg(staged.files.size()));
    }
    QFile::remove(markerPath(dataDir));
    syncPath(dataDir, true);
    addStartNotice(notice);
    return notice;
}

void addStartNotice(const QString &notice)
{
    if (!notice.isEmpty() && !startNotices().contains(notice))
        startNotices() << notice;
}

QStringList takeStartNotices()
{
    return std::exchange(startNotices(), {});
}

} // namespace FolderSwap
