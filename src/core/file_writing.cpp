#include "core/file_writing.h"

#include "core/storage_error.h"

#include <QDir>
#include <QSaveFile>

void writeWholeFile(const QString &path, const QByteArray &bytes)
{
    const QString shown = QDir::toNativeSeparators(path);
    // Unbuffered, because a buffered QSaveFile commits a file cut short by a full disk and reports
    // success; a short write here is caught and the temporary file discarded.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw StorageError(QStringLiteral("cannot write %1: %2").arg(shown, file.errorString()));
    if (file.write(bytes) != bytes.size()) {
        const QString reason
            = file.error() != QFileDevice::NoError ? file.errorString() : QStringLiteral("the disk is full");
        file.cancelWriting();
        throw StorageError(QStringLiteral("cannot write %1: %2").arg(shown, reason));
    }
    if (!file.commit())
        throw StorageError(QStringLiteral("cannot write %1: %2").arg(shown, file.errorString()));
}
