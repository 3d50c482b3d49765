#pragma once

#include "core/command_line.h"

#include <QCoroTask>

#include <functional>

namespace Backups {

// Where a backup command writes: the backup's path (standard output) and messages (standard error).
struct CommandOutput {
    std::function<void(const QString &)> out;
    std::function<void(const QString &)> err;
};

// "backup" and "restore FILE" on the file store's data directory. Returns the exit status: 0 done,
// 1 failed (nothing restored).
QCoro::Task<int> runBackupCommand(BackupCommand command, QString workingDirectory, CommandOutput output);

// The same, run to its end on a local event loop (for main).
int runBackupCommandNow(const BackupCommand &command, const QString &workingDirectory, const CommandOutput &output);

} // namespace Backups
