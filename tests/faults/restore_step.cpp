// Restores a backup as the command line does (holding the data folder's lock) and kills itself
// with SIGKILL at the named step of the folder swap, as a kill or a power cut there would.
#include "services/backup_service.h"
#include "services/folder_swap.h"
#include "services/instance_lock.h"

#include <QCoreApplication>
#include <QLockFile>

#include <csignal>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    const QString zip = QString::fromLocal8Bit(argv[1]);
    const QString dataDir = QString::fromLocal8Bit(argv[2]);
    const int stop = std::atoi(argv[3]);
    FolderSwap::setStepHook([stop](FolderSwap::Step step) {
        if (int(step) == stop)
            std::raise(SIGKILL);
    });
    QLockFile lock(dataDir + QStringLiteral("/") + InstanceLock::lockFileName());
    if (!InstanceLock::takeLock(lock))
        return 3;
    try {
        BackupService::restoreNow(zip, dataDir);
    } catch (const std::exception &) {
        return 1;
    }
    return 0;
}
