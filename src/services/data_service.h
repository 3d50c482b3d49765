#pragma once

#include "core/json.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <QByteArrayView>

#include <functional>
#include <optional>

class Cloud;

// The one road by which screens save, load and delete their records. Each call asks the cloud
// whether somebody is signed in: if so it uses users/<uid>/{entries,sheets,cashbook}, otherwise the
// local file store. Instances hold no record data, so any number of them may coexist.
class DataService {
public:
    // Without a cloud, each call uses the process's current one (Cloud::instance()).
    explicit DataService(Cloud *cloud = nullptr);

    bool isLoggedIn() const;
    std::optional<QString> currentUserId() const;

    // Daily entries under keys "dailyItems_" + date key. Saves and deletes raise after logging;
    // loads never raise. A save or delete returns the notices of the local file store
    // (WindowsFileStorage::saveData); the cloud has none.
    QCoro::Task<QStringList> saveEntryData(QString key, Json document);
    // What saveEntryData does in the local store, with the same console lines and failures, done
    // at once on the calling thread (any thread): a bulk job writes its dates in one pass with it.
    static QStringList saveEntryLocallyNow(const QString &key, const Json &document);
    QCoro::Task<DocumentMap> loadAllEntries();
    // The daily entries of loadAllEntries, handed to `use` one by one as they are read (key,
    // document, the stored text), so that a caller keeps only what it needs and each document goes
    // at once. `wanted` (when set) picks the keys to read: a local file it refuses is not opened.
    // Same route and console lines as loadAllEntries; what `use` raises reaches the caller. Returns
    // false when the store failed (logged; loadAllEntries would have given an empty map).
    using EntrySink = std::function<void(const QString &key, Json &&document, QByteArrayView text)>;
    using KeyFilter = std::function<bool(const QString &key)>;
    QCoro::Task<bool> loadEntries(EntrySink use, KeyFilter wanted = {});
    // As loadEntries, except that the local store hands each file's bytes to `localText` unparsed
    // (key, the file's path, bytes), which parses them itself: a StorageError it raises says they
    // are no record, and the file is skipped and named as loadEntries skips a file that does not
    // parse. The cloud's documents still go to `use`.
    using EntryTextSink = std::function<void(const QString &key, const QString &path, QByteArrayView text)>;
    QCoro::Task<bool> loadEntries(EntrySink use, EntryTextSink localText, KeyFilter wanted = {});
    QCoro::Task<QStringList> deleteEntry(QString key);
    // Why saveEntryData would refuse this key in the store now in use, before writing anything (a
    // local file name such as "CON"); empty when it would not.
    QString entryKeyRefusal(const QString &key) const;
    // Where the store now in use keeps this key's document, as the user is shown it
    // ("entries/2025-03-07.json" locally, "entries/dailyItems_2025-03-07" in the cloud).
    QString entryPlace(const QString &key) const;

    // Sheets by name.
    QCoro::Task<QStringList> saveSheetData(QString name, Json document);
    QCoro::Task<DocumentMap> loadAllSheets();
    QCoro::Task<QStringList> deleteSheet(QString name);

    // The one cash book, stored as {"entries": entries}.
    QCoro::Task<QStringList> saveCashbookEntries(Json entries);
    // A JSON array; empty when there is no document or it has no "entries". Raises only when
    // "entries" is not a list of objects.
    QCoro::Task<Json> loadCashbookEntries();
    // The same, except that a document which exists but cannot be read (a damaged file, an
    // unreachable cloud) raises instead of reading as an empty cash book, whose next save would
    // replace every stored transaction. A missing document is still an empty list.
    QCoro::Task<Json> readCashbookEntries();

    // One daily document ("dailyItems_" + date key) from the store in use, or nothing; never raises.
    QCoro::Task<std::optional<Json>> loadEntry(QString key);

    // Turns the legacy preference values "dailyItems" and "sheets" into local documents; never
    // raises.
    QCoro::Task<void> migrateLegacyData();
    // Copies the local daily entries and sheets to the signed-in user's cloud collections; raises
    // the error of a failed cloud write. A cloud document the copy replaces with different content
    // is first kept under <data dir>/cloud-backup/<uid>/<collection>/<id>.json.bak-<time>.
    QCoro::Task<void> syncLocalDataToFirebase();

    // Keeps the text of a cloud document that could not be read in
    // <data dir>/cloud-backup/<uid>/<collection>/<id>.json.bak-<yyyyMMdd-HHmmss>, once per content;
    // returns the copy's path (empty when writing failed, which is logged).
    static QString keepCloudRecordCopy(const QString &uid, const QString &collection, const QString &id,
                                       QByteArrayView text);

    // "Could not read 1 cloud record: entries/x — it is kept unchanged" for the records kept aside.
    static QString unreadCloudRecordsNotice(const QStringList &places);

    // Why the last cloud load of this service returned an empty result after a failure; empty
    // when it succeeded (or read the local store).
    QString lastLoadError() const { return m_lastLoadError; }

private:
    Cloud &cloud() const;

    // The "SharedPreferences" routes are the local store on every platform: the record files in
    // the data directory (WindowsFileStorage), not preference values.

    // On every platform (the name is historical): writes the record's file in the data directory
    // through WindowsFileStorage and returns its notices.
    QCoro::Task<QStringList> _saveToSharedPreferences(QString key, Json document);
    QCoro::Task<DocumentMap> _loadFromSharedPreferences();
    // The sheets folder alone: the sheet screen has no use for the daily files.
    QCoro::Task<DocumentMap> _loadSheetsFromSharedPreferences();
    // On every platform: deletes the record's file in the data directory; returns its notices.
    QCoro::Task<QStringList> _deleteFromSharedPreferences(QString key);
    QCoro::Task<std::optional<Json>> _loadEntryFromSharedPreferences(QString key);

    QCoro::Task<void> _saveToFirebase(QString id, Json document, QString collection);
    QCoro::Task<DocumentMap> _loadFromFirebase(QString collection);
    // The same, raising what the cloud raises.
    QCoro::Task<DocumentMap> _readFromFirebase(QString collection);
    QCoro::Task<std::optional<Json>> _loadEntryFromFirebase(QString id, QString collection);
    QCoro::Task<void> _deleteFromFirebase(QString id, QString collection);

    // Migrates one legacy preference value; raises what ends the migration.
    QCoro::Task<void> _migrateLegacyKey(QString preferenceKey);

    QCoro::Task<void> _keepCloudCopies(DocumentMap local);

    Cloud *m_cloud;
    QString m_lastLoadError;
};
