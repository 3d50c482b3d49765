#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

// The key-value preferences store: integers, truth values and texts in the INI file tallovan.conf
// of the config directory, replaced whole by the same atomic writer as the records (a full disk
// leaves the old file). A value of another type than the one asked for reads as absent.
class Preferences {
public:
    static void setConfigDirectory(const QString &dir); // set once at start-up; tests use a temp dir
    static QString filePath();
    // Another window holds the data directory: every write raises StorageError with `reason`.
    static void setReadOnly(const QString &reason);

    static QCoro::Task<std::optional<int>> getInt(QString key);
    static QCoro::Task<std::optional<bool>> getBool(QString key);
    static QCoro::Task<std::optional<QString>> getString(QString key);
    // Writes reach the file before the task ends; a failure throws StorageError.
    static QCoro::Task<void> setInt(QString key, int value);
    static QCoro::Task<void> setBool(QString key, bool value);
    static QCoro::Task<void> setString(QString key, QString value);
    static QCoro::Task<void> remove(QString key);
    static QCoro::Task<QStringList> keysWithPrefix(QString prefix);
};
