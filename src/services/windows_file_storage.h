#pragma once

#include "core/json.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// One JSON file per record under the data directory, in the subdirectories entries, sheets and
// cashbook. Stateless apart from where the data directory is and which files this run has read.
class WindowsFileStorage {
public:
    // The data directory; set once at start-up (tests use a fresh temporary one).
    static void setBaseDirectory(const QString &dir);
    static QString baseDirectory();

    static QCoro::Task<void> initialize();
    static QCoro::Task<void> saveData(QString id, Json document, QString type);
    static QCoro::Task<std::optional<Json>> loadData(QString id, QString type);
    static QCoro::Task<DocumentMap> loadAllData(QString type);
    static QCoro::Task<void> deleteData(QString id, QString type);

    // The synchronous work behind the tasks above, for callers that batch many records.
    static void initializeNow();
    static void saveNow(const QString &id, const Json &document, const QString &type);
    static std::optional<Json> loadNow(const QString &id, const QString &type);
    static DocumentMap loadAllNow(const QString &type);
    static void deleteNow(const QString &id, const QString &type);

    // Why an id cannot be a file name on every platform; empty when it can.
    static QString idProblem(const QString &id);
    static QString subdirectoryFor(const QString &type);
    static QString filePath(const QString &id, const QString &type);

    // Forgets which files this run has read (tests that simulate a restart, and a screen that could
    // not use what it loaded, so that replacing those files keeps a copy first).
    static void forgetReadFiles();
    // How many loads of records of this type have failed in this run; a caller compares it before
    // and after a load to learn that a load it made failed, since loads report failures only on
    // the console.
    static int loadFailures(const QString &type);

private:
    static void _createSubDirectory(const QString &name);
};
