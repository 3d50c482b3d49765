#pragma once

#include "core/json.h"
#include "core/records.h"
#include "services/record_store.h"
#include "services/windows_file_storage.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <QByteArrayView>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

class Cloud;

// One record as the store in use holds it, worked out and checked once (DataService::record):
// the route, where the record lives as the user is shown it, and why the store refuses its id.
// The saves and deletes that take one do not resolve or check the id again.
struct StoredRecord {
    Records::RecordId id;
    std::optional<QString> uid;     // the signed-in user whose cloud holds it; none: the local store
    QString place;                  // "entries/2025-03-07.json", "entries/dailyItems_2025-03-07"
    QString refusal;                // why the store in use cannot hold this id; empty when it can
    std::optional<RecordFile> file; // the local file, when the id is a portable file name

    bool inCloud() const { return uid.has_value(); }
};

// The one road by which screens save, load and delete their records. Each call asks the cloud
// whether somebody is signed in: if so it uses users/<uid>/{entries,sheets,cashbook}, otherwise the
// local file store. Instances hold no record data, so any number of them may coexist.
class DataService {
public:
    // Without a cloud, each call uses the process's current one (Cloud::instance()).
    explicit DataService(Cloud *cloud = nullptr);

    bool isLoggedIn() const;
    std::optional<QString> currentUserId() const;

    // The record `id` in the store now in use.
    StoredRecord record(const Records::RecordId &id) const;
    // The same in the local store, whoever is signed in (a bulk job's worker, the migration).
    static StoredRecord localRecord(const Records::RecordId &id);
    // Writes or deletes a record resolved by record(): the console lines and failures of the
    // route it names (saveEntryData, deleteEntry and the like are these). A refused id raises its
    // refusal without a request; a record of a user who is no longer signed in raises too.
    QCoro::Task<QStringList> save(StoredRecord record, Json document);
    QCoro::Task<QStringList> remove(StoredRecord record);

    // Daily entries under keys "dailyItems_" + date key. Saves and deletes raise after logging;
    // loads never raise. A save or delete returns the notices of the local file store
    // (WindowsFileStorage::saveData); the cloud has none.
    QCoro::Task<QStringList> saveEntryData(QString key, Json document);
    // What saveEntryData does in the local store, with the same console lines and failures, done
    // at once on the calling thread (any thread): a bulk job writes its dates in one pass with it.
    static QStringList saveEntryLocallyNow(const QString &key, const Json &document);
    static QStringList saveLocallyNow(const StoredRecord &record, const Json &document);
    QCoro::Task<DocumentMap> loadAllEntries();
    // The daily entries of loadAllEntries, handed to `use` one by one as they are read (key,
    // document, the stored text), so that a caller keeps only what it needs and each document goes
    // at once. `wanted` (when set) picks the keys to read: a local file it refuses is not opened.
    // Same route and console lines as loadAllEntries; what `use` raises reaches the caller. The
    // outcome says when the store could not be read (logged; loadAllEntries would have given an
    // empty map): an unreachable cloud is Unreachable, never an empty book.
    using EntrySink = std::function<void(const QString &key, Json &&document, QByteArrayView text)>;
    using KeyFilter = std::function<bool(const QString &key)>;
    QCoro::Task<RecordStore::LoadOutcome> loadEntries(EntrySink use, KeyFilter wanted = {});
    // As loadEntries, except that the local store hands each file's bytes to `localText` unparsed
    // (key, the file's path, bytes), which parses them itself: a StorageError it raises says they
    // are no record, and the file is skipped and named as loadEntries skips a file that does not
    // parse. The cloud's documents still go to `use`.
    using EntryTextSink = std::function<void(const QString &key, const QString &path, QByteArrayView text)>;
    QCoro::Task<RecordStore::LoadOutcome> loadEntries(EntrySink use, EntryTextSink localText, KeyFilter wanted = {});
    QCoro::Task<QStringList> deleteEntry(QString key);
    // Why saveEntryData would refuse this key in the store now in use, before writing anything (a
    // local file name such as "CON"); empty when it would not.
    QString entryKeyRefusal(const QString &key) const;
    // Where the store now in use keeps this key's document, as the user is shown it
    // ("entries/2025-03-07.json" locally, "entries/dailyItems_2025-03-07" in the cloud).
    QString entryPlace(const QString &key) const;

    // Sheets by name.
    QCoro::Task<QStringList> saveSheetData(QString name, Json document);
    // Every sheet, as the stores take them: the documents, with the outcome that says when the
    // store could not be read (then there are none, which is not an empty set of sheets).
    struct SheetsRead {
        RecordStore::LoadOutcome outcome;
        DocumentMap documents;
    };
    QCoro::Task<SheetsRead> readSheets();
    // readSheets' documents; an unreachable cloud reads as none (logged).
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
    // The same without raising: the entries, or the outcome that says why they could not be read
    // (Unreachable: the cloud did not answer; Unreadable: the document is not a cash book or its
    // file cannot be read). Logged as readCashbookEntries logs it.
    struct CashbookRead {
        RecordStore::LoadOutcome outcome;
        Json entries = Json::array();
        std::exception_ptr error; // what readCashbookEntries raises; null when read
    };
    QCoro::Task<CashbookRead> readCashbook();

    // One daily document ("dailyItems_" + date key) from the store in use, or nothing; never raises.
    QCoro::Task<std::optional<Json>> loadEntry(QString key);

    // Turns the legacy preference values "dailyItems" and "sheets" into local documents; never
    // raises.
    QCoro::Task<void> migrateLegacyData();
    // Copies the local daily entries and sheets to the signed-in user's cloud collections in
    // batches (at most 500 writes a request); raises the error of a failed cloud write. A record
    // the cloud does not have is created; one it has is merged with it (the items of both, the
    // local one for an item both hold; the local document where either cannot be read as a
    // record), and what the merge changes in the cloud is first kept under
    // <data dir>/cloud-backup/<uid>/<collection>/<id>.json.bak-<time>.
    QCoro::Task<void> syncLocalDataToFirebase();

    // Keeps the text of a cloud document that could not be read in
    // <data dir>/cloud-backup/<uid>/<collection>/<id>.json.bak-<yyyyMMdd-HHmmss>, once per content;
    // returns the copy's path (empty when writing failed, which is logged).
    static QString keepCloudRecordCopy(const QString &uid, const QString &collection, const QString &id,
                                       QByteArrayView text);

    // One local record of the sign-in copy.
    // NOLINTNEXTLINE(bugprone-exception-escape): the implicit members only copy json and Qt values
    struct CopiedRecord {
        StoredRecord record;
        Json document;      // the local document as it is sent (with "updatedAt")
        bool sheet = false; // a sheet, else a daily entry
    };

private:
    Cloud &cloud() const;

    // The "SharedPreferences" routes are the local store on every platform: the record files in
    // the data directory (WindowsFileStorage), not preference values.

    // On every platform (the name is historical): writes the record's file in the data directory
    // through WindowsFileStorage and returns its notices.
    QCoro::Task<QStringList> _saveToSharedPreferences(StoredRecord record, Json document);
    QCoro::Task<DocumentMap> _loadFromSharedPreferences();
    // The sheets folder alone: the sheet screen has no use for the daily files.
    QCoro::Task<DocumentMap> _loadSheetsFromSharedPreferences();
    // On every platform: deletes the record's file in the data directory; returns its notices.
    QCoro::Task<QStringList> _deleteFromSharedPreferences(StoredRecord record);
    QCoro::Task<std::optional<Json>> _loadEntryFromSharedPreferences(QString key);

    QCoro::Task<void> _saveToFirebase(StoredRecord record, Json document);
    QCoro::Task<DocumentMap> _loadFromFirebase(QString collection);
    // The same, raising what the cloud raises.
    QCoro::Task<DocumentMap> _readFromFirebase(QString collection);
    QCoro::Task<std::optional<Json>> _loadEntryFromFirebase(QString id, QString collection);
    QCoro::Task<void> _deleteFromFirebase(StoredRecord record);

    // Migrates one legacy preference value; raises what ends the migration.
    QCoro::Task<void> _migrateLegacyKey(QString preferenceKey);

    QCoro::Task<void> _copyToFirebase(std::vector<CopiedRecord> copies);

    Cloud *m_cloud;
};
