#pragma once

#include "core/json.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// A record's file whose id was checked once (WindowsFileStorage::fileOf): the operations given
// one do not check it again.
class RecordFile {
public:
    const QString &id() const { return m_id; }
    const QString &type() const { return m_type; }

private:
    friend class WindowsFileStorage;
    RecordFile(QString id, QString type)
        : m_id(std::move(id))
        , m_type(std::move(type))
    { }
    QString m_id;
    QString m_type;
};

// On every platform (the name is historical): one JSON file per record under the data directory,
// in the subdirectories entries, sheets and cashbook. Stateless apart from where the data
// directory is and which files this run has read.
class WindowsFileStorage {
public:
    // The data directory; set once at start-up (tests use a fresh temporary one).
    static void setBaseDirectory(const QString &dir);
    static QString baseDirectory();

    static QCoro::Task<void> initialize();
    // Creates `dir` (with its parents) for whoever must use it before the store is initialised
    // (the instance lock's file). Made here, the directory is still announced by initialize as
    // created, as if initialize had made it. False when it cannot be created.
    static bool makeBaseDirectory(const QString &dir);
    // A save or delete returns what it found done behind this run's back, as the user is told it
    // ("entries/x.json was changed outside Tallovan; that version is kept as ..."), for the caller
    // to hand to the screen that asked for it; empty when nothing.
    static QCoro::Task<QStringList> saveData(QString id, Json document, QString type);
    static QCoro::Task<std::optional<Json>> loadData(QString id, QString type);
    static QCoro::Task<DocumentMap> loadAllData(QString type);
    static QCoro::Task<QStringList> deleteData(QString id, QString type);

    // The record's file, once its id is known to be a portable file name; raises StorageError
    // with idRefusal's text when it is not.
    static RecordFile fileOf(const QString &id, const QString &type);

    // The synchronous work behind the tasks above, for callers that batch many records. Those
    // given an id and a type check the id first (fileOf) and log a refusal as their own failure.
    static void initializeNow();
    static QStringList saveNow(const QString &id, const Json &document, const QString &type);
    static QStringList saveNow(const RecordFile &file, const Json &document);
    static std::optional<Json> readNow(const RecordFile &file);
    static QStringList deleteNow(const RecordFile &file);
    static std::optional<Json> loadNow(const QString &id, const QString &type);
    // As loadNow, but a file that exists and cannot be read raises StorageError instead of
    // reading as no file (callers that must not take an unreadable record for a missing one).
    static std::optional<Json> readNow(const QString &id, const QString &type);
    static DocumentMap loadAllNow(const QString &type);
    // The listing behind loadAllNow, handing each readable record to `use` as soon as it is parsed
    // (id, document, the file's bytes) so that a caller keeps only what it needs of it. Records
    // whose id `wanted` refuses are not even opened. Same order, console lines, skips and read-file
    // bookkeeping as loadAllNow; what `use` raises ends the listing and reaches the caller.
    // Returns the number of distinct ids handed over.
    using RecordSink = std::function<void(const QString &id, Json &&document, QByteArrayView text)>;
    using IdFilter = std::function<bool(const QString &id)>;
    static qsizetype forEachRecordNow(const QString &type, const RecordSink &use, const IdFilter &wanted = {});
    static QStringList deleteNow(const QString &id, const QString &type);

    // Why an id cannot be a file name on every platform; empty when it can.
    static QString idProblem(const QString &id);
    // The error a save, load or delete of this id raises ("record id ... cannot be used as a file
    // name: ..."); empty when the id is fine.
    static QString idRefusal(const QString &id);
    static QString subdirectoryFor(const QString &type);
    static QString filePath(const QString &id, const QString &type);
    // The record's file as the user is shown it: "entries/2025-03-07.json".
    static QString shownPath(const QString &id, const QString &type);

    // Forgets which files this run has read (tests that simulate a restart, and a screen that could
    // not use what it loaded, so that replacing those files keeps a copy first).
    static void forgetReadFiles();
    // The ".json" files that the last listing of this type skipped because they could not be read
    // ("entries/x.json", in listing order). Loads report failures only on the console, so a caller
    // that must tell the user asks here right after its load.
    static QStringList unreadFiles(const QString &type);

    // Another window holds the data directory: every save and delete raises StorageError with
    // `reason` (its reason() too) and nothing is written. An empty reason allows writes again.
    static void setReadOnly(const QString &reason);
    static QString readOnlyReason();
    // The next save of this record first copies the file aside, with one console line giving
    // `why` (a record holding fields that writing it back would drop).
    static void keepCopyBeforeReplacing(const QString &id, const QString &type, const QString &why);
    // Removes the "<id>.json.tallovan-save-XXXXXX" files a save killed part way left behind, when
    // older than this run (initializeNow does it; nothing happens while the directory is
    // read-only).
    static void removeLeftoverTemporaryFiles();
    // A name of such a temporary file ("<id>.json.tallovan-save-XXXXXX").
    static bool isTemporaryFileName(const QString &name);
    // The files at `paths` are again what they were before writes that were discarded (an import
    // undone): this run knows them as they are now.
    static void restampKnownFiles(const QStringList &paths);

private:
    static void _createSubDirectory(const QString &name);
};
