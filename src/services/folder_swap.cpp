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

void markImportStarted(const QString &kind, const QString &backupPath)
{
    const QString dir = WindowsFileStorage::baseDirectory();
    if (dir.isEmpty())
        return;
    const Json marker{{"kind", toStd(kind)}, {"backup", toStd(backupPath)}};
    // An import that cannot leave its marker still goes on: the marker only helps a later start.
    try {
        writeWholeFile(dir + QLatin1Char('/') + importMarkerName(), documentText(marker));
    } catch (const StorageError &e) {
        Console::line(QStringLiteral("Could not mark the import as started: ") + e.message());
        return;
    }
    // With the backup and the marker on the disk, the import's files need no sync each: they are
    // made durable together when it ends, and until then the backup is the way back.
    if (!backupPath.isEmpty())
        FileWriting::deferSyncsUnder(dir);
}

bool markImportEnded()
{
    QString reason;
    if (!FileWriting::syncDeferred(&reason)) {
        // The marker stays: the next start tells of the import and of the backup made before it.
        Console::line(QStringLiteral("Could not write the imported records to the disk: ") + reason);
        return false;
    }
    const QString dir = WindowsFileStorage::baseDirectory();
    if (!dir.isEmpty())
        QFile::remove(dir + QLatin1Char('/') + importMarkerName());
    return true;
}

QString reportInterruptedImport(const QString &dataDir)
{
    const QString path = dataDir + QLatin1Char('/') + importMarkerName();
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.read(qint64(64) * 1024);
    file.close();
    QString kind, backup;
    try {
        const Json marker = parseBoundedJson(bytes.constData(), bytes.constData() + bytes.size(), native(path));
        kind = QString::fromStdString(marker.value("kind", std::string()));
        backup = QString::fromStdString(marker.value("backup", std::string()));
    } catch (const std::exception &) {
        // A marker that cannot be read still says an import was cut short.
    }
    const QString records = kind.isEmpty() ? QStringLiteral("records") : kind + QStringLiteral(" records");
    const QString kept = backup.isEmpty()
        ? QString()
        : QStringLiteral("; your records before it are in the backup %1").arg(native(backup));
    QString notice = QStringLiteral("An import of %1 was cut short when Tallovan last ran: some of its rows may "
                                    "be missing (importing the same file again adds only what is missing)%2")
                         .arg(records, kept);
    Console::line(QStringLiteral("Found an import that was cut short: ") + native(path)
                  + (backup.isEmpty() ? QString() : QStringLiteral(" (backup before it: %1)").arg(native(backup))));
    QFile::remove(path);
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
