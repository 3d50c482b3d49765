#include "core/file_writing.h"

#include "core/storage_error.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

std::function<void(const QString &)> &syncReporter()
{
    static std::function<void(const QString &)> reporter;
    return reporter;
}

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

} // namespace

void writeWholeFile(const QString &path, const QByteArray &bytes)
{
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo target(path);
    const QString folder
        = target.isSymLink() ? QFileInfo(target.canonicalFilePath()).absolutePath() : target.absolutePath();
    const auto failure = [&](const QString &reason) {
        return StorageError(QStringLiteral("cannot write %1: %2").arg(shown, reason), reason);
    };
    // Unbuffered, because a buffered QSaveFile commits a file cut short by a full disk and reports
    // success; a short write here is caught and the temporary file discarded.
    QSaveFile file(path);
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
}

void FileWriting::setSyncReporter(std::function<void(const QString &folder)> reporter)
{
    syncReporter() = std::move(reporter);
}
