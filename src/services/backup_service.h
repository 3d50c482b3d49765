#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

// One backup file as the restore screen and the command line show it.
struct BackupInfo {
    QString path;      // absolute
    QDateTime created; // local time, read from the file name
    int dates = 0;     // entries/*.json
    int sheets = 0;    // sheets/*.json
    int cashbook = 0;  // cashbook/*.json
    QString problem;   // why the file cannot be restored; empty when it can
    QString fileName() const;
};

// What a backup run gave: the file written, or why none was.
struct BackupResult {
    QString error;
    BackupInfo backup;
    bool ok() const { return error.isEmpty(); }
};

// What a restore gave: why it failed (empty when it worked) and the backup of the records as they
// were, made before anything changed (empty when none was made).
struct RestoreResult {
    QString error;
    QString safetyBackup;
};

// Tells the window that a backup or a restore is running (they work off the UI thread).
class BackupActivity : public QObject {
    Q_OBJECT
public:
    bool busy() const { return m_running > 0; }
    void begin();
    void end();
signals:
    void busyChanged();

private:
    int m_running = 0;
};

// Rolling backups of the whole data directory as zip files ("tallovan-yyyyMMdd-HHmmss.zip") in the
// folder beside it ("<data dir>/../tallovan-backups") or the one the preferences name, and their
// restore. The "...Now" functions block and may run on any thread; the tasks run them on a worker.
class BackupService {
public:
    static constexpr int Kept = 14;
    static QString folderKey() { return QStringLiteral("backupFolder"); }
    static QString defaultFolder(const QString &dataDir);
    // The preference when set, else the default beside the data directory.
    static QCoro::Task<QString> folder();

    // Zips `dataDir` (without the lock file and temporary files of interrupted saves) into
    // `folder`, named after `now`. Throws StorageError.
    static BackupInfo createNow(const QString &dataDir, const QString &folder, const QDateTime &now);
    // Deletes all but the newest `keep` backups; returns the paths deleted.
    static QStringList pruneNow(const QString &folder, int keep = Kept);
    // The backups in `folder`, newest first, each read for its counts (problem set when unreadable).
    static QList<BackupInfo> listNow(const QString &folder);
    // Reads the backup's directory for its counts; `verify` also reads every entry to its end, so
    // that a damaged one (its checksum) is found as well.
    // listNow on a worker thread.
    static QCoro::Task<QList<BackupInfo>> list(QString folder);
    static BackupInfo inspectNow(const QString &zipPath, bool verify = false);
    // Extracts and checks the backup beside `dataDir`, then puts it in place by renames; the old
    // directory goes (in the background) only after the swap succeeded. Throws StorageError with the reason, leaving
    // `dataDir` as it was.
    static void restoreNow(const QString &zipPath, const QString &dataDir);
    // The first half of restoreNow: the backup checked and extracted (every entry's CRC read) into
    // a fresh folder beside `dataDir`, returned for FolderSwap::swapIn. Throws StorageError; nothing
    // is left behind then.
    static QString extractNow(const QString &zipPath, const QString &dataDir);

    // A backup of the file store's data directory now, then the pruning; `reason` goes to the
    // console ("daily", "before import", "before restore").
    static QCoro::Task<BackupResult> backupNow(QString reason);
    // The daily backup: only when enabled (the application enables it; tests call backupNow), no
    // backup of today exists yet and the records changed since the newest backup. Nothing when the
    // data directory is another window's. It runs on a thread of the lowest priority.
    static QCoro::Task<std::optional<BackupResult>> dailyBackupIfDue();
    // dailyBackupIfDue once the window is idle: not before the delay (15 s), then once no input
    // has come for the quiet time (3 s).
    static QCoro::Task<std::optional<BackupResult>> dailyBackupWhenIdle();
    static void setDailyTiming(std::chrono::milliseconds delay, std::chrono::milliseconds quiet);
    static void setDailyBackups(bool enabled);
    static bool isDailyDue(const QString &folder, QDate today);
    // Backs up the current state, then restores `zipPath` into the file store's data directory.
    // Returns the error text; empty on success.
    static QCoro::Task<QString> restore(QString zipPath);
    // The same, telling also where the backup made first went.
    static QCoro::Task<RestoreResult> restoreWithResult(QString zipPath);

    static BackupActivity *activity();
};
