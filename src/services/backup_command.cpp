#include "services/backup_command.h"

#include "core/file_writing.h"
#include "core/run_to_end.h"
#include "services/backup_service.h"
#include "services/folder_swap.h"
#include "services/instance_lock.h"
#include "services/windows_file_storage.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

namespace Backups {

QCoro::Task<int> runBackupCommand(BackupCommand command, QString workingDirectory, CommandOutput output)
{
    const QString dataDir = WindowsFileStorage::baseDirectory();
    if (command.kind == BackupCommand::Backup) {
        const BackupResult result = co_await BackupService::backupNow(QStringLiteral("command line"));
        if (!result.ok()) {
            output.err(result.error);
            co_return 1;
        }
        output.out(QDir::toNativeSeparators(result.backup.path));
        co_return 0;
    }

    const QString file = QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(command.file));
    if (!QFileInfo(file).isFile()) {
        output.err(QStringLiteral("Cannot restore %1: no such file").arg(QDir::toNativeSeparators(file)));
        co_return 1;
    }
    // The window's lock: while a window holds the folder, swapping it would pull the records from
    // under that window. Held for the restore, so that no window starts meanwhile; it moves into
    // the restored folder with the swap.
    // A swap that a kill cut short is finished or undone first, before the folder is created.
    FolderSwap::recover(dataDir);
    if (!FileWriting::makePrivateFolder(dataDir)) {
        output.err(QStringLiteral("Cannot create the data folder %1").arg(QDir::toNativeSeparators(dataDir)));
        co_return 1;
    }
    QLockFile lock(dataDir + QLatin1Char('/') + InstanceLock::lockFileName());
    if (!InstanceLock::takeLock(lock)) {
        if (lock.error() == QLockFile::PermissionError) {
            output.err(QStringLiteral("Cannot restore: the data folder %1 is read-only")
                           .arg(QDir::toNativeSeparators(dataDir)));
            co_return 1;
        }
        output.err(QStringLiteral("Cannot restore while Tallovan is using the data folder %1: close its window first")
                       .arg(QDir::toNativeSeparators(dataDir)));
        co_return 1;
    }
    const RestoreResult result = co_await BackupService::restoreWithResult(file);
    // The replaced book goes before the command ends, not at some later start.
    FolderSwap::waitForRemovals();
    lock.unlock();
    // Said even when the restore then failed: that backup is the way back either way.
    if (!result.safetyBackup.isEmpty())
        output.out(
            QStringLiteral("Backed up the data folder first to %1").arg(QDir::toNativeSeparators(result.safetyBackup)));
    if (!result.error.isEmpty()) {
        output.err(result.error);
        co_return 1;
    }
    output.out(
        QStringLiteral("Restored %1 into %2").arg(QDir::toNativeSeparators(file), QDir::toNativeSeparators(dataDir)));
    co_return 0;
}

int runBackupCommandNow(const BackupCommand &command, const QString &workingDirectory, const CommandOutput &output)
{
    return runToEnd(runBackupCommand(command, workingDirectory, output));
}

} // namespace Backups
