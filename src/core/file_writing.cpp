#include "core/file_writing.h"

#include "core/storage_error.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSet>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

std::function<void(const QString &)> &syncReporter()
{
    static std::function<void(const QString &)> reporter;
    return reporter;
}

#ifndef Q_OS_UNIX
// The words a message bar uses for what the file device said.
QString reasonFor(const QFileDevice &file, const QString &folder)
{
    const QString said = file.errorString();
    // A file-size limit (the tests' stand-in for a full disk) and a used-up quota read the same.
    for (const int full : {ENOSPC, EDQUOT, EFBIG}) {
        if (said.contains(QString::fromLocal8Bit(std::strerror(full))))
            return QStringLiteral("the disk is full");
    }
    const QFileInfo existing(file.fileName());
    if (existing.exists() && !existing.isWritable())
        return QStringLiteral("the file is read-only");
    if (!QFileInfo(folder).isWritable())
        return QStringLiteral("the folder is read-only");
    if (said.isEmpty())
        return QStringLiteral("unknown error");
    return said.left(1).toLower() + said.mid(1);
}
#endif

// The open deferral of syncs: its root (empty when none), and what was written under it since.
// While staging, the writes land beside their files instead (the final path -> the staged one).
struct Deferral {
    std::mutex mutex;
    QString root;
    bool staging = false;
    QSet<QString> folders;
    QStringList files;
    std::map<QString, QString> staged;
};

Deferral &deferral()
{
    static Deferral state;
    return state;
}

bool under(const QString &path, const QString &root)
{
    const QString clean = QDir::cleanPath(path);
    return clean == root || clean.startsWith(root + QLatin1Char('/'));
}

// True when the write of `path` (landing at `finalPath`) is left for syncDeferred to make durable.
[[maybe_unused]] bool deferredWrite(const QString &path, const QString &finalPath, const QString &folder)
{
    Deferral &d = deferral();
    const std::lock_guard lock(d.mutex);
    if (d.root.isEmpty() || !(under(path, d.root) || under(finalPath, d.root)))
        return false;
    d.folders.insert(folder);
    d.files << finalPath;
    if (d.staging)
        d.staged.emplace(finalPath, finalPath + FileWriting::stagedMarker());
    return true;
}

// The folders whose files are their owner's alone.
struct PrivateRoots {
    std::mutex mutex;
    QStringList roots;
};
PrivateRoots &privateRoots()
{
    static PrivateRoots state;
    return state;
}

[[maybe_unused]] bool isPrivate(const QString &path)
{
    PrivateRoots &p = privateRoots();
    const std::lock_guard lock(p.mutex);
    return std::any_of(p.roots.cbegin(), p.roots.cend(), [&](const QString &root) { return under(path, root); });
}

// Where a write of `finalPath` lands: beside it while a staging covers it.
QString landingOf(const QString &path, const QString &finalPath)
{
    Deferral &d = deferral();
    const std::lock_guard lock(d.mutex);
    if (d.staging && !d.root.isEmpty() && (under(path, d.root) || under(finalPath, d.root)))
        return finalPath + FileWriting::stagedMarker();
    return finalPath;
}

// The folder's entry for the new name reaches the disk only when the folder itself is synced.
void syncFolder(const QString &folder)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return; // the file is in place; a folder we cannot open we cannot sync either
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (synced && syncReporter())
        syncReporter()(folder);
#else
    // Windows makes a rename durable with the file's own flush.
    if (syncReporter())
        syncReporter()(folder);
#endif
}

#ifdef Q_OS_UNIX

// The words a message bar uses for an error number.
QString reasonForError(int error, const QString &path, const QString &folder)
{
    if (error == ENOSPC || error == EDQUOT || error == EFBIG)
        return QStringLiteral("the disk is full");
    const QFileInfo existing(path);
    if (existing.exists() && !existing.isWritable())
        return QStringLiteral("the file is read-only");
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("the folder does not exist");
    if (!QFileInfo(folder).isWritable())
        return QStringLiteral("the folder is read-only");
    const QString said = QString::fromLocal8Bit(std::strerror(error));
    return said.left(1).toLower() + said.mid(1);
}

QString temporaryNameFor(const QString &path)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString suffix;
    for (int i = 0; i < 6; ++i)
        suffix += QLatin1Char(letters[QRandomGenerator::global()->bounded(62)]);
    return path + FileWriting::temporaryMarker() + suffix;
}

#endif

} // namespace

#ifdef Q_OS_UNIX
FileStamp stampOf(const struct stat &st)
{
    return {qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, quint64(st.st_ino)};
}
#endif

QString FileWriting::temporaryMarker()
{
    return QStringLiteral(".tallovan-save-");
}

QString FileWriting::stagedMarker()
{
    return QStringLiteral(".tallovan-import");
}

namespace {

#ifdef Q_OS_UNIX

// Writes all of `bytes` to `fd`; the error number when it could not.
int writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        data += n;
        left -= n;
    }
    return 0;
}

FileStamp stampOfOpen(int fd)
{
    struct stat st { };
    if (::fstat(fd, &st) != 0)
        return {};
    return stampOf(st);
}

#endif

#ifdef Q_OS_LINUX
// A file not there yet is written unnamed in its folder and named once whole: a kill leaves
// neither a part of it nor a temporary file, and it costs one entry in the folder where a
// temporary name and a rename cost two. Nothing (and nothing left behind) when the system cannot
// do this or the name was taken meanwhile: the caller then writes the usual way.
std::optional<FileStamp> writeNewFile(const QString &path, const QString &folder, const QByteArray &bytes,
                                      const std::function<StorageError(int)> &failure)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
                          isPrivate(path) ? 0600 : 0666);
    if (fd < 0)
        return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (const int error = writeAll(fd, bytes))
        throw failure(error);
    const bool deferred = deferredWrite(path, path, folder);
    if (!deferred && ::fsync(fd) != 0)
        throw failure(errno);
    const FileStamp stamp = stampOfOpen(fd);
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    const QString landing = landingOf(path, path);
    if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, QFile::encodeName(landing).constData(), AT_SYMLINK_FOLLOW)
        != 0) {
        if (errno == EEXIST || errno == ENOENT || errno == EPERM || errno == EXDEV)
            return std::nullopt; // taken meanwhile, or no /proc to name it through
        throw failure(errno);
    }
    if (!deferred)
        syncFolder(folder);
    return stamp;
}
#endif

} // namespace

FileStamp writeWholeFile(const QString &path, const QByteArray &bytes, WriteTarget target)
{
    const QString shown = QDir::toNativeSeparators(path);
    const auto failure = [&](const QString &reason) {
        return StorageError(QStringLiteral("cannot write %1: %2").arg(shown, reason), reason);
    };
#ifdef Q_OS_UNIX
    struct stat st { };
    const bool absent
        = target == WriteTarget::Absent || (::lstat(QFile::encodeName(path).constData(), &st) != 0 && errno == ENOENT);
#ifdef Q_OS_LINUX
    if (absent) {
        const QString folder = QFileInfo(path).absolutePath();
        const auto written = writeNewFile(path, folder, bytes,
                                          [&](int error) { return failure(reasonForError(error, path, folder)); });
        if (written)
            return *written;
    }
#endif
    // The new bytes go to a temporary file of a name this program alone gives ("<name>.tallovan-
    // save-XXXXXX", so that a later start may remove one a kill left without taking a user's own
    // copy for it), are synced, and replace the file by a rename. A link leads to its target.
    QString finalPath = path;
    if (!absent) {
        const QFileInfo link(path);
        if (link.isSymLink()) {
            const QString resolved = link.canonicalFilePath();
            finalPath = resolved.isEmpty() ? link.symLinkTarget() : resolved;
        }
        const QFileInfo existing(finalPath);
        if (existing.exists() && !existing.isWritable())
            throw failure(QStringLiteral("the file is read-only"));
    }
    const QString folder = QFileInfo(finalPath).absolutePath();
    QString temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = temporaryNameFor(finalPath);
        fd = ::open(QFile::encodeName(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        throw failure(reasonForError(errno, finalPath, folder));
    const auto abandon = [&](int error) {
        ::close(fd);
        ::unlink(QFile::encodeName(temporary).constData());
        return failure(reasonForError(error, finalPath, folder));
    };
    // A private file is its owner's alone; any other keeps its permissions, as a save in place would.
    if (isPrivate(path) || isPrivate(finalPath))
        ::fchmod(fd, 0600);
    else if (!absent && ::stat(QFile::encodeName(finalPath).constData(), &st) == 0)
        ::fchmod(fd, st.st_mode & 07777);
    if (const int error = writeAll(fd, bytes))
        throw abandon(error);
    const bool deferred = deferredWrite(path, finalPath, folder);
    if (!deferred && ::fsync(fd) != 0)
        throw abandon(errno);
    // The rename keeps size, time and inode: the stamp of the file in place.
    const FileStamp stamp = stampOfOpen(fd);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(QFile::encodeName(temporary).constData());
        throw failure(reasonForError(error, finalPath, folder));
    }
    const QString landing = landingOf(path, finalPath);
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(landing).constData()) != 0) {
        const int error = errno;
        ::unlink(QFile::encodeName(temporary).constData());
        throw failure(reasonForError(error, finalPath, folder));
    }
    if (!deferred)
        syncFolder(folder);
    return stamp;
#else
    Q_UNUSED(target);
    const QFileInfo link(path);
    const QString folder = link.isSymLink() ? QFileInfo(link.canonicalFilePath()).absolutePath() : link.absolutePath();
    // Unbuffered, because a buffered QSaveFile commits a file cut short by a full disk and reports
    // success; a short write here is caught and the temporary file discarded.
    QSaveFile file(landingOf(path, path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw failure(reasonFor(file, folder));
    if (file.write(bytes) != bytes.size()) {
        const QString reason
            = file.error() != QFileDevice::NoError ? reasonFor(file, folder) : QStringLiteral("the disk is full");
        file.cancelWriting();
        throw failure(reason);
    }
    if (!file.commit())
        throw failure(reasonFor(file, folder));
    syncFolder(folder);
    const QFileInfo written(link.isSymLink() ? link.canonicalFilePath() : path);
    return {written.size(), written.lastModified().toMSecsSinceEpoch() * 1000000, 0};
#endif
}

void FileWriting::setSyncReporter(std::function<void(const QString &folder)> reporter)
{
    syncReporter() = std::move(reporter);
}

void FileWriting::keepPrivateUnder(const QString &root)
{
    if (root.isEmpty())
        return;
    PrivateRoots &p = privateRoots();
    const std::lock_guard lock(p.mutex);
    const QString clean = QDir::cleanPath(QDir(root).absolutePath());
    if (!p.roots.contains(clean))
        p.roots << clean;
}

bool FileWriting::makePrivateFolder(const QString &path)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    QStringList missing;
    for (QString at = clean; !at.isEmpty() && !QFileInfo::exists(at); at = QFileInfo(at).path()) {
        missing.prepend(at);
        if (at == QFileInfo(at).path())
            break;
    }
    if (!QDir().mkpath(clean))
        return false;
    for (const QString &made : std::as_const(missing))
        QFile::setPermissions(made, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

void FileWriting::makePrivateFile(const QString &path)
{
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void FileWriting::deferSyncsUnder(const QString &root)
{
    Deferral &d = deferral();
    const std::lock_guard lock(d.mutex);
    d.root = QDir::cleanPath(QDir(root).absolutePath());
    d.staging = false;
}

void FileWriting::stageWritesUnder(const QString &root)
{
    Deferral &d = deferral();
    const std::lock_guard lock(d.mutex);
    d.root = QDir::cleanPath(QDir(root).absolutePath());
    d.staging = true;
    d.staged.clear();
}

FileWriting::Staged FileWriting::takeStaged()
{
    Deferral &d = deferral();
    const std::lock_guard lock(d.mutex);
    Staged out;
    if (!d.staging)
        return out;
    for (const auto &[target, staged] : d.staged)
        out.files.push_back({staged, target});
    out.folders = QStringList(d.folders.cbegin(), d.folders.cend());
    d.root.clear();
    d.staging = false;
    d.folders.clear();
    d.files.clear();
    d.staged.clear();
    return out;
}

bool FileWriting::syncStaged(const Staged &staged, QString *error)
{
    if (staged.files.empty())
        return true;
    bool ok = true;
    int failed = 0;
#ifdef Q_OS_LINUX
    const int fd = ::open(QFile::encodeName(staged.folders.value(0)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = fd >= 0 && ::syncfs(fd) == 0;
    failed = errno;
    if (fd >= 0)
        ::close(fd);
#elif defined(Q_OS_UNIX)
    for (const auto &file : staged.files) {
        const int fd = ::open(QFile::encodeName(file.staged).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) {
            ok = false;
            failed = errno;
        }
        if (fd >= 0)
            ::close(fd);
    }
#endif
    for (const QString &folder : staged.folders)
        syncFolder(folder);
#ifdef Q_OS_UNIX
    if (!ok && error)
        *error = reasonForError(failed, staged.folders.value(0), staged.folders.value(0));
#else
    Q_UNUSED(failed);
    Q_UNUSED(error);
#endif
    return ok;
}

bool FileWriting::commitStaged(const Staged &staged, QString *error)
{
    bool ok = true;
    for (const auto &file : staged.files) {
        if (!QFileInfo::exists(file.staged))
            continue; // renamed by a run that was cut short
#ifdef Q_OS_UNIX
        if (::rename(QFile::encodeName(file.staged).constData(), QFile::encodeName(file.target).constData()) == 0)
            continue;
        if (error && error->isEmpty())
            *error = reasonForError(errno, file.target, QFileInfo(file.target).absolutePath());
#else
        QFile::remove(file.target);
        if (QFile::rename(file.staged, file.target))
            continue;
        if (error && error->isEmpty())
            *error = QStringLiteral("cannot rename %1").arg(QDir::toNativeSeparators(file.staged));
#endif
        ok = false;
    }
    for (const QString &folder : staged.folders)
        syncFolder(folder);
    return ok;
}

void FileWriting::discardStaged(const Staged &staged)
{
    for (const auto &file : staged.files)
        QFile::remove(file.staged);
}

bool FileWriting::syncDeferred(QString *error)
{
    QString root;
    QSet<QString> folders;
    QStringList files;
    {
        Deferral &d = deferral();
        const std::lock_guard lock(d.mutex);
        root = std::exchange(d.root, QString());
        folders = std::exchange(d.folders, {});
        files = std::exchange(d.files, {});
    }
    if (folders.isEmpty())
        return true;
    bool ok = true;
    int failed = 0;
#ifdef Q_OS_LINUX
    // One sync of the file system writes every file's data and the journal once, where a sync per
    // file waits for a journal commit each time.
    const int fd = ::open(QFile::encodeName(*folders.cbegin()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = fd >= 0 && ::syncfs(fd) == 0;
    failed = errno;
    if (fd >= 0)
        ::close(fd);
#elif defined(Q_OS_UNIX)
    for (const QString &file : std::as_const(files)) {
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue; // replaced or removed since: its own write made it durable
        if (::fsync(fd) != 0) {
            ok = false;
            failed = errno;
        }
        ::close(fd);
    }
#endif
    Q_UNUSED(files);
    for (const QString &folder : std::as_const(folders))
        syncFolder(folder);
#ifdef Q_OS_UNIX
    if (!ok && error)
        *error = reasonForError(failed, root, root);
#else
    Q_UNUSED(failed);
    Q_UNUSED(error);
#endif
    return ok;
}

OutputPlace outputPlaceOf(const QString &path)
{
    if (path == QLatin1String("/dev/stdout") || path == QLatin1String("/dev/fd/1")
        || path == QLatin1String("/proc/self/fd/1"))
        return OutputPlace::StandardOutput;
    if (path == QLatin1String("/dev/null"))
        return OutputPlace::Nowhere;
    return OutputPlace::File;
}
