/*
 * Moves records between callers and one of two stores: the signed-in user's cloud documents, or
 * files on this machine when nobody is signed in. `record` picks the store once and puts the user
 * id, file and any refusal into a StoredRecord; `save` and `remove` follow that record, and the
 * cloud routes check the user again before sending anything. Loads of all entries or all sheets
 * first run the migration of older preference values, so the store read next already holds them.
 * Some reads swallow errors and give an empty result, while `loadEntries`, `readSheets` and
 * `readCashbook` report what went wrong and whether changes must be blocked.
 * `syncLocalDataToFirebase` is the one path that uses both stores, merging local records into the
 * cloud ones.
 */
#include "services/data_service.h"

#include "books/three_way_merge.h"
#include "core/bounded_json.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/error_text.h"
#include "core/file_writing.h"
#include "core/formatting.h"
#include "core/records.h"
#include "core/storage_error.h"
#include "services/cloud/cloud_service.h"
#include "services/preferences.h"
#include "services/record_texts.h"
#include "services/windows_file_storage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The cloud collection "sheets" and the legacy preference key "sheets" share a text but are
// separate constants, since one names a place in the cloud and the other a value in the
// preferences; changing one must not change the other.
const QString EntriesCollection = QStringLiteral("entries");
const QString SheetsCollection = QStringLiteral("sheets");
const QString CashbookCollection = QStringLiteral("cashbook");
const QString LegacyDailyItemsKey = QStringLiteral("dailyItems");
const QString LegacySheetsKey = QStringLiteral("sheets");

// Awaits a load that must never raise: on any error it writes `errorLine` followed by the error and
// gives the empty result (nothing for a task without one).
template<typename T>
QCoro::Task<T> orEmpty(QCoro::Task<T> load, QString errorLine)
{
    // Holds the error past the end of the handler, so that the log line and the empty result come
    // after the try block.
    std::exception_ptr error;
    try {
        // A void task has no value to hand on, so `co_return co_await` is compiled only for the
        // other types. The await has to stand inside the try: an error raised in the awaited
        // coroutine is stored in its task and comes out here.
        if constexpr (std::is_void_v<T>) {
            co_await std::move(load);
            co_return;
        } else {
            co_return co_await std::move(load);
        }
    } catch (...) {
        error = std::current_exception();
    }
    Console::line(errorLine + errorText(error));
    // The empty result is a value-initialised T: no document for an optional, no records for a
    // DocumentMap. A caller therefore cannot tell a failed load from one that found nothing.
    if constexpr (!std::is_void_v<T>)
        co_return T{};
}

// Everything a user owns lies under their own id: for uid "u1" and the entries collection the path
// is users, u1, entries. Reads and writes both build their paths here, so they cannot drift apart.
QStringList collectionPath(const QString &uid, const QString &collection)
{
    return {QStringLiteral("users"), uid, collection};
}

QStringList documentPath(const QString &uid, const QString &collection, const QString &id)
{
    return collectionPath(uid, collection) << id;
}

} // namespace

// A null `cloud` is allowed and means the shared instance, which is looked up at each use and not
// here.
DataService::DataService(Cloud *cloud)
    : m_cloud(cloud)
{ }

Cloud &DataService::cloud() const
{
    return m_cloud ? *m_cloud : Cloud::instance();
}

bool DataService::isLoggedIn() const
{
    return currentUserId().has_value();
}

// Asks the sign-in state afresh on each call, so two calls with an await between them may give
// different answers. Code that must stay on one route keeps the first answer in a local variable
// or in a StoredRecord.
std::optional<QString> DataService::currentUserId() const
{
    const auto user = cloud().auth().currentUser();
    if (!user)
        return std::nullopt;
    return user->uid;
}

// ---- public operations ----

StoredRecord DataService::record(const Records::RecordId &id) const
{
    // The route is decided here, once per record. Whoever holds the result should go by its
    // `inCloud()` and not ask again whether someone is signed in.
    const std::optional<QString> uid = currentUserId();
    if (uid) {
        // The fields are, in order, id, user id, place, refusal and file. An id the cloud does not
        // take is not raised here but carried as the refusal text, so callers can show it without
        // attempting a write; `requireUser` raises it when a write or delete is tried.
        StoredRecord cloudRecord{id, uid, id.collection + QLatin1Char('/') + id.cloudId,
                                 CloudIds::idRefusal(id.cloudId), std::nullopt};
        return cloudRecord;
    }
    return localRecord(id);
}

// Resolves to the local store whoever is signed in, which the migration and `saveEntryLocallyNow`
// depend on.
StoredRecord DataService::localRecord(const Records::RecordId &id)
{
    StoredRecord local{
        id, std::nullopt, WindowsFileStorage::shownPath(id.local.fileName, id.local.type), {}, std::nullopt};
    try {
        // A name the file store refuses leaves `file` empty and fills `refusal`. The save, delete
        // and cash-book read routes test `file` and fall back to the name itself. Errors other
        // than StorageError pass through to the caller.
        local.file = WindowsFileStorage::fileOf(id.local.fileName, id.local.type);
    } catch (const StorageError &e) {
        local.refusal = e.message();
    }
    return local;
}

// The strings returned are notices from the file store about what it found while saving; the cloud
// route has none and gives an empty list. Failures are raised, not returned.
QCoro::Task<QStringList> DataService::save(StoredRecord record, Json document)
{
    if (record.inCloud()) {
        co_await _saveToFirebase(std::move(record), std::move(document));
        co_return QStringList();
    }
    co_return co_await _saveToSharedPreferences(std::move(record), std::move(document));
}

// Mirrors `save`: the record's own route is followed, notices come from the local store alone, and
// failures are raised.
QCoro::Task<QStringList> DataService::remove(StoredRecord record)
{
    if (record.inCloud()) {
        co_await _deleteFromFirebase(std::move(record));
        co_return QStringList();
    }
    co_return co_await _deleteFromSharedPreferences(std::move(record));
}

// `record` runs before the save starts, so the store is settled at the moment of the call, not at
// some later await.
QCoro::Task<QStringList> DataService::saveEntryData(QString key, Json document)
{
    return save(record(Records::RecordId::entryKey(key)), std::move(document));
}

QCoro::Task<DocumentMap> DataService::loadAllEntries()
{
    // Read before the migration is awaited, so a sign-out in the meantime does not turn a cloud
    // load into a local one; the cloud read then fails and is logged as an empty result.
    const bool signedIn = isLoggedIn();
    co_await migrateLegacyData();
    if (signedIn)
        co_return co_await _loadFromFirebase(EntriesCollection);
    // The local load returns entries and sheets in one map, told apart by key prefix, so the
    // sheets are dropped here. A failed load arrives as an empty map.
    const DocumentMap all = co_await _loadFromSharedPreferences();
    DocumentMap entries;
    for (const auto &[key, doc] : all)
        if (!key.startsWith(Records::SheetPrefix))
            entries.insert(key, doc);
    co_return entries;
}

namespace {
// Carries an error of the caller's sink through the store's own error handling untouched.
struct SinkFailed { };
} // namespace

// The empty text sink makes the other overload pass local entries to `use` as parsed documents.
QCoro::Task<RecordStore::LoadOutcome> DataService::loadEntries(EntrySink use, KeyFilter wanted)
{
    return loadEntries(std::move(use), {}, std::move(wanted));
}

// Hands over entries one at a time instead of returning a map. When `localText` is given, local
// entries go to it as raw text and `use` is not called for them; signed in, `localText` is ignored
// and `use` gets each entry. An error from a sink is rethrown to the caller, whereas an error of
// the store is described in the outcome.
QCoro::Task<RecordStore::LoadOutcome> DataService::loadEntries(EntrySink use, EntryTextSink localText, KeyFilter wanted)
{
    const bool signedIn = isLoggedIn();
    RecordStore::LoadOutcome outcome;
    outcome.fromCloud = signedIn;
    co_await migrateLegacyData();
    // Kept apart because they end differently: `sinkError` leaves this method as an exception,
    // `storeError` becomes the outcome's failure.
    std::exception_ptr sinkError;
    std::exception_ptr storeError;
    try {
        if (signedIn) {
            // The whole collection is fetched before the filter is applied, so in the cloud
            // `wanted` saves the parsing and the calls to the sink but not the download.
            const DocumentMap documents = co_await _readFromFirebase(EntriesCollection);
            for (const auto &[key, document] : documents) {
                if (wanted && !wanted(key))
                    continue;
                const QByteArray text = documentText(document);
                try {
                    use(key, Json(document), text);
                } catch (...) {
                    // The real error is put aside and a marker type thrown in its place. Without
                    // that, a StorageError raised by the sink could be taken for a failure of the
                    // store.
                    sinkError = std::current_exception();
                    throw SinkFailed{};
                }
            }
        } else {
            // As _loadFromSharedPreferences, without keeping the documents: entries, then sheets.
            const auto handOver = [&](const QString &prefix, bool keep) {
                // File ids carry no prefix, while callers know entries by their full key, so the
                // prefix is added both for the sink and for the filter. An empty filter is passed
                // on when `wanted` is empty, since calling an empty std::function would raise.
                return WindowsFileStorage::forEachRecordNow(
                    prefix == Records::DailyItemsPrefix ? Records::EntryType : Records::SheetType,
                    [&](const QString &id, Json &&document, QByteArrayView text) {
                        // With `keep` false the records are walked and counted but go to no sink;
                        // this is how sheets enter the total in the log line.
                        if (!keep)
                            return;
                        try {
                            use(prefix + id, std::move(document), text);
                        } catch (...) {
                            sinkError = std::current_exception();
                            throw SinkFailed{};
                        }
                    },
                    wanted ? WindowsFileStorage::IdFilter([&](const QString &id) { return wanted(prefix + id); })
                           : WindowsFileStorage::IdFilter());
            };
            const qsizetype entries = localText ? RecordTexts::forEachRecordTextNow(
                                          Records::EntryType,
                                          [&](const QString &id, const QString &path, QByteArrayView text) {
                                              // Unlike `use`, this sink may raise a StorageError
                                              // to the record walker as it is, so the walker sees
                                              // it as an error about that record's text. Any other
                                              // error is the caller's own and takes the SinkFailed
                                              // way round.
                                              try {
                                                  localText(Records::DailyItemsPrefix + id, path, text);
                                              } catch (const StorageError &) {
                                                  throw;
                                              } catch (...) {
                                                  sinkError = std::current_exception();
                                                  throw SinkFailed{};
                                              }
                                          },
                                          wanted ? WindowsFileStorage::IdFilter(
                                              [&](const QString &id) { return wanted(Records::DailyItemsPrefix + id); })
                                                 : WindowsFileStorage::IdFilter())
                                                : handOver(Records::DailyItemsPrefix, true);
            // Runs after the entries, so an error while walking the sheets still makes the load a
            // failure although the sink has already received entries.
            const qsizetype sheets = handOver(Records::SheetPrefix, false);
            Console::line(QStringLiteral("Data loaded from Windows file storage: %1 entries").arg(entries + sheets));
        }
    } catch (const SinkFailed &) {
    } catch (...) {
        storeError = std::current_exception();
    }
    // A sink error goes to the caller before any outcome is filled in, so a caller that catches it
    // has no LoadOutcome to consult.
    if (sinkError)
        std::rethrow_exception(sinkError);
    if (storeError) {
        const QString failure = redactSecrets(errorText(storeError));
        Console::line((signedIn ? QStringLiteral("Error loading from Firebase %1: ").arg(EntriesCollection)
                                : QStringLiteral("Error loading data: "))
                      + failure);
        // A cloud that could not be read is not an empty book: saving that would overwrite every
        // date in the cloud. The local store's own failure reads as an empty store, as it always has.
        outcome.failure
            = signedIn ? RecordStore::LoadOutcome::Failure::Unreachable : RecordStore::LoadOutcome::Failure::Unreadable;
        // One error gives two texts: `errorText` for the console line and `shownErrorText` for the
        // user. Both pass through `redactSecrets` first.
        outcome.failureText = redactSecrets(shownErrorText(storeError));
        outcome.blocksChanges = signedIn;
    }
    co_return outcome;
}

QCoro::Task<QStringList> DataService::deleteEntry(QString key)
{
    return remove(record(Records::RecordId::entryKey(key)));
}

// Answers for the store in use now. Files and cloud documents have different naming rules, so the
// same key may be refused signed in and accepted signed out, or the other way round.
QString DataService::entryKeyRefusal(const QString &key) const
{
    return record(Records::RecordId::entryKey(key)).refusal;
}

// The place as a person would look for it: the shown file path locally, or collection and id
// joined by a slash in the cloud.
QString DataService::entryPlace(const QString &key) const
{
    return record(Records::RecordId::entryKey(key)).place;
}

QCoro::Task<QStringList> DataService::saveSheetData(QString name, Json document)
{
    return save(record(Records::RecordId::sheet(name)), std::move(document));
}

// Reads the sheets together with what the load came to. The local route goes through `orEmpty`, so
// a local error is logged and arrives as an empty map with no failure set; only a failed cloud
// read fills in the failure and blocks changes.
QCoro::Task<DataService::SheetsRead> DataService::readSheets()
{
    SheetsRead read;
    // The stored answer picks the route below as well, so `fromCloud` always names the store that
    // was really asked, even if the sign-in changes during the migration.
    read.outcome.fromCloud = isLoggedIn();
    co_await migrateLegacyData();
    if (!read.outcome.fromCloud) {
        read.documents = co_await _loadSheetsFromSharedPreferences();
        co_return read;
    }
    std::exception_ptr error;
    try {
        read.documents = co_await _readFromFirebase(SheetsCollection);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        Console::line(QStringLiteral("Error loading from Firebase %1: ").arg(SheetsCollection)
                      + redactSecrets(errorText(error)));
        // Unknown, not none: a save of what was read would write over sheets never read.
        read.documents = DocumentMap();
        read.outcome.failure = RecordStore::LoadOutcome::Failure::Unreachable;
        read.outcome.failureText = redactSecrets(shownErrorText(error));
        read.outcome.blocksChanges = true;
    }
    co_return read;
}

// Drops the outcome, so an unreachable cloud looks the same as having no sheets. A caller that
// will write back what it read needs `readSheets` and its `blocksChanges`.
QCoro::Task<DocumentMap> DataService::loadAllSheets()
{
    const SheetsRead read = co_await readSheets();
    co_return read.documents;
}

QCoro::Task<QStringList> DataService::deleteSheet(QString name)
{
    return remove(record(Records::RecordId::sheet(name)));
}

// The cash book is one document, so each save replaces the complete list; there is no saving of a
// single entry.
QCoro::Task<QStringList> DataService::saveCashbookEntries(Json entries)
{
    Json document{{"entries", std::move(entries)}};
    return save(record(Records::RecordId::cashbook()), std::move(document));
}

namespace {

// The "entries" of a cash-book document; raises when they are not a list of objects.
Json cashbookEntriesOf(const std::optional<Json> &document)
{
    // Absence counts as an empty cash book: no document, no "entries", or "entries" set to null
    // all give []. A present value of the wrong shape raises instead, so {"entries": [1]} is an
    // error while {"entries": []} is a valid empty book.
    if (!document || !document->is_object())
        return Json::array();
    const auto it = document->find("entries");
    if (it == document->end() || it->is_null())
        return Json::array();
    // One element that is not an object turns the flag false for good, and then the whole list is
    // refused; entries are not picked out one by one. An empty array passes.
    bool listOfObjects = it->is_array();
    if (listOfObjects)
        for (const Json &entry : *it)
            listOfObjects = listOfObjects && entry.is_object();
    if (!listOfObjects)
        throw StorageError(QStringLiteral("the cash book's \"entries\" is not a list of objects"));
    return *it;
}

// The cash book is written back as {"entries": [...]}: a file holding other top-level fields is
// copied aside before its first save replaces it, as daily and sheet records are.
void keepUnknownCashbookFields(const std::optional<Json> &document)
{
    if (!document || !document->is_object())
        return;
    // For {"entries": [], "note": 1} this collects "note", and the file is then copied aside. It
    // has to happen while loading: a save receives only the entries and can no longer know what
    // else the file held.
    QStringList unknown;
    for (auto it = document->begin(); it != document->end(); ++it)
        if (it.key() != "entries")
            unknown << QString::fromStdString(it.key());
    if (unknown.isEmpty())
        return;
    const Records::LocalKey local = Records::RecordId::cashbook().local;
    WindowsFileStorage::keepCopyBeforeReplacing(
        local.fileName, local.type,
        QStringLiteral("it holds fields this version does not keep (%1)").arg(unknown.join(QStringLiteral(", "))));
}

} // namespace

// Lenient about the store, strict about the content: a failed read is logged and gives an empty
// list, but a document whose "entries" has the wrong shape still raises, because
// `cashbookEntriesOf` runs outside the swallowing loaders.
QCoro::Task<Json> DataService::loadCashbookEntries()
{
    std::optional<Json> document;
    if (isLoggedIn()) {
        document = co_await _loadEntryFromFirebase(Records::CashbookCloudId, CashbookCollection);
    } else {
        document = co_await _loadEntryFromSharedPreferences(Records::CashbookLocalKey);
        keepUnknownCashbookFields(document);
    }
    co_return cashbookEntriesOf(document);
}

// The raising counterpart of `loadCashbookEntries`: an unreadable store is an error here and not
// an empty list.
QCoro::Task<Json> DataService::readCashbookEntries()
{
    const CashbookRead read = co_await readCashbook();
    if (read.error)
        std::rethrow_exception(read.error);
    co_return read.entries;
}

// Never raises for a failed read. There are two ways to fail: the store could not be read, or it
// was read and holds something that is not a cash book. Both set `error` and block changes; the
// second also lists the record as kept.
QCoro::Task<DataService::CashbookRead> DataService::readCashbook()
{
    using Failure = RecordStore::LoadOutcome::Failure;
    CashbookRead read;
    read.outcome.fromCloud = isLoggedIn();
    std::optional<Json> document;
    // Resolved once, so the read, the log lines and the place shown to the user all speak of the
    // same store.
    const StoredRecord cashbook = record(Records::RecordId::cashbook());
    try {
        // Calls the stores directly and not through the `_load` helpers, since those swallow the
        // error this method has to report.
        if (cashbook.inCloud())
            document = co_await cloud().documents().get(
                documentPath(*cashbook.uid, cashbook.id.collection, cashbook.id.cloudId));
        else
            document = cashbook.file ? WindowsFileStorage::readNow(*cashbook.file)
                                     : WindowsFileStorage::readNow(cashbook.id.local.fileName, cashbook.id.local.type);
        // Inside the try on purpose: if the copy of a file with unknown fields cannot be arranged,
        // the book counts as unread and changes stay blocked.
        if (!cashbook.inCloud())
            keepUnknownCashbookFields(document);
    } catch (...) {
        read.error = std::current_exception();
    }
    if (read.error) {
        Console::line((cashbook.inCloud()
                           ? QStringLiteral("Error loading entry from Firebase %1: ").arg(CashbookCollection)
                           : QStringLiteral("Error loading entry: "))
                      + errorText(read.error));
        read.outcome.failure = cashbook.inCloud() ? Failure::Unreachable : Failure::Unreadable;
        read.outcome.failureText = redactSecrets(shownErrorText(read.error));
        // True for the local store too, unlike in `loadEntries`. The cash book is a single
        // document, so one save after a failed read would replace all of it.
        read.outcome.blocksChanges = true;
        co_return read;
    }
    try {
        read.entries = cashbookEntriesOf(document);
    } catch (...) {
        read.error = std::current_exception();
    }
    if (!read.error)
        co_return read;
    // Not a cash book: kept as it is (saves stay blocked), with a copy beside the data in the cloud.
    read.outcome.failure = Failure::Unreadable;
    read.outcome.blocksChanges = true;
    // Records the original parse error and the place before `read.error` is replaced below for the
    // cloud case.
    read.outcome.kept << RecordStore::KeptRecord{cashbook.inCloud() ? RecordStore::KeptRecord::Why::NotACloudRecord
                                                                    : RecordStore::KeptRecord::Why::NotARecord,
                                                 cashbook.id.local.fileName, cashbook.place, errorText(read.error)};
    if (cashbook.inCloud()) {
        // `document` certainly has a value here: `cashbookEntriesOf` returns an empty list for a
        // missing document, so it can only have raised for one that exists.
        const QString copy
            = keepCloudRecordCopy(*cashbook.uid, CashbookCollection, Records::CashbookCloudId, documentText(*document));
        // An empty `copy` means the copy could not be written; the line then just leaves out where
        // it is, and the load ends the same way.
        Console::line(QStringLiteral("Could not read cloud record %1: %2; it is kept unchanged%3")
                          .arg(cashbook.place, errorText(read.error),
                               copy.isEmpty() ? QString() : QStringLiteral(", a copy is in ") + copy));
        // The detailed reason has gone to the console and into `kept`, so the error passed on can
        // be a short one that names the place. `failureText` is built from this replacement.
        read.error = std::make_exception_ptr(StorageError(
            QStringLiteral("Could not read 1 cloud record: %1 — it is kept unchanged").arg(cashbook.place)));
    }
    read.outcome.failureText = redactSecrets(shownErrorText(read.error));
    co_return read;
}

QCoro::Task<std::optional<Json>> DataService::loadEntry(QString key)
{
    // Signed in, the key itself is the document id; locally it is first split into file name and
    // type. On both routes nothing means either that there is no such record or that reading it
    // failed, and the log tells which.
    if (isLoggedIn())
        co_return co_await _loadEntryFromFirebase(key, EntriesCollection);
    co_return co_await _loadEntryFromSharedPreferences(key);
}

// ---- migration and sync ----

QCoro::Task<void> DataService::migrateLegacyData()
{
    // `self` is a parameter and not a capture because the lambda object is gone at the end of this
    // statement, while parameters live in the coroutine's own frame. The two keys run in order
    // within one `orEmpty`, so an error in the daily items ends the run before the sheets, which
    // then wait for the next load.
    return orEmpty(
        [](DataService *self) -> QCoro::Task<void> {
            co_await self->_migrateLegacyKey(LegacyDailyItemsKey);
            co_await self->_migrateLegacyKey(LegacySheetsKey);
        }(this),
        QStringLiteral("Error during data migration: "));
}

// Moves one old preference value, an object mapping names to item lists, into one local record per
// name. Running it again is harmless by design: with the key gone it returns at once, and with the
// key still there it skips the records already present.
QCoro::Task<void> DataService::_migrateLegacyKey(QString preferenceKey)
{
    const bool sheets = preferenceKey == LegacySheetsKey;
    const std::optional<QString> text = co_await Preferences::getString(preferenceKey);
    if (!text)
        co_return;
    Console::line(QStringLiteral("Detecting legacy %1 data, starting migration...").arg(preferenceKey));
    if (text->isEmpty())
        co_return;

    const std::string legacyText = text->toStdString();
    // An error here or in the object check leaves the preference untouched, so the old data stays
    // where it was and the next load tries again.
    const Json legacy = parseBoundedJson(legacyText, QStringLiteral("the legacy \"%1\" value").arg(preferenceKey));
    if (!legacy.is_object())
        throw StorageError(QStringLiteral("the legacy \"%1\" value is not a JSON object").arg(preferenceKey));

    for (auto it = legacy.begin(); it != legacy.end(); ++it) {
        const QString name = fromStd(it.key());
        const QString key = (sheets ? Records::SheetPrefix : Records::DailyItemsPrefix) + name;
        // Written by an earlier, interrupted run, or newer than the legacy value: keep it.
        const std::optional<Json> kept = co_await _loadEntryFromSharedPreferences(key);
        if (kept)
            continue;
        // An old pair "2026-12-15": [...] becomes {"date": "2026-12-15", "items": [...]}; a sheet
        // gets "sheetName" in place of "date". The items are carried over as they are, without
        // being checked.
        Json document = sheets ? Json{{"sheetName", it.key()}, {"items", it.value()}}
                               : Json{{"date", it.key()}, {"items", it.value()}};
        // Uses `localRecord` and not `record`, so the old data goes to the local files even while
        // a user is signed in. `syncLocalDataToFirebase` is what takes it to the cloud.
        co_await _saveToSharedPreferences(localRecord(Records::RecordId::entryKey(key)), std::move(document));
        Console::line((sheets ? QStringLiteral("Migrated sheet: ") : QStringLiteral("Migrated entry for date: "))
                      + name);
    }
    // Only now: an interrupted run leaves the key, and the next one skips what was written.
    co_await Preferences::remove(preferenceKey);
    Console::line(QStringLiteral("Legacy %1 migration completed.").arg(preferenceKey));
}

namespace {

using CopiedRecord = DataService::CopiedRecord;
// Declared ahead because the copy to the cloud calls both before their definitions among the cloud
// routes further down.
QString requireUid(const std::optional<QString> &uid);
QString requireUser(const std::optional<QString> &current, const StoredRecord &record);

// The daily items of a document, or nothing when it cannot be read as a daily record.
std::optional<std::vector<Records::DailyItem>> dailyItemsOf(const Json &document, const QDateTime &now)
{
    // `end()` stands in for "no items" when the document is not an object, so a single comparison
    // covers both cases. A present "items" must be an array; null is not accepted here, although
    // it is for sheets.
    const auto items = document.is_object() ? document.find("items") : document.end();
    if (items != document.end() && !items->is_array())
        return std::nullopt;
    try {
        // A reader error means "not a daily record", which lets the copy fall back to the local
        // document instead of ending the whole sync.
        return Records::readDailyItems(document, now);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::optional<SheetItems> sheetItemsOf(const Json &document, const QDateTime &now)
{
    if (!document.is_object())
        return std::nullopt;
    const auto items = document.find("items");
    // A sheet without "items", or with null there, is read as it stands. One element that is not
    // an object makes the sheet unreadable, so that a merge cannot quietly lose that element.
    if (items != document.end() && !items->is_null()) {
        if (!items->is_array())
            return std::nullopt;
        for (const Json &item : *items)
            if (!item.is_object())
                return std::nullopt;
    }
    return Records::readSheetItems(document, now);
}

// What both sides hold of the same records is the base of the copy's merge: the local copy and
// the cloud's each keep what only they have, and for an item both have the local one is kept.
// Daily items: each value as often as both sides have it.
std::vector<Records::DailyItem> commonItems(const std::vector<Records::DailyItem> &a,
                                            const std::vector<Records::DailyItem> &b)
{
    std::vector<Records::DailyItem> common;
    // Marks the items of `b` already paired, so duplicates are matched one to one. With a = [x, x,
    // y] and b = [x, y, y] the result is [x, y]: the second x finds no free partner, and one y of
    // `b` is left over.
    std::vector<bool> used(b.size(), false);
    for (const Records::DailyItem &item : a)
        for (size_t i = 0; i < b.size(); ++i)
            if (!used[i] && b[i] == item) {
                used[i] = true;
                common.push_back(item);
                break;
            }
    return common;
}

// Sheet items: the cloud's items of a moment the local sheet has too (so a local change to such an
// item is the one taken).
SheetItems commonItems(const SheetItems &local, const SheetItems &cloud)
{
    // Taking the cloud's version as the base decides who wins. If the local sheet has A and the
    // cloud has B for the same date, the base is B, so only the local side looks changed and the
    // merge takes A.
    SheetItems common;
    for (const Records::SheetItem &item : cloud)
        if (std::any_of(local.begin(), local.end(), [&](const Records::SheetItem &l) { return l.date == item.date; }))
            common.push_back(item);
    return common;
}

// The document the copy writes over `stored` (the cloud's): the two merged, or the local one when
// either cannot be read as a record (the cloud's is kept under cloud-backup/ then). Nothing when
// the cloud already holds all of it.
std::optional<Json> mergedForCopy(const CopiedRecord &copy, const Json &stored, const QDateTime &now)
{
    // "updatedAt" is left out of the comparison because each write sets it; with it, two records
    // with equal items would differ and be written again on each sync.
    Json cloudRecord = stored;
    cloudRecord.erase("updatedAt");
    Json localRecord = copy.document;
    localRecord.erase("updatedAt");
    if (cloudRecord == localRecord)
        return std::nullopt;
    Json merged;
    if (copy.sheet) {
        const auto local = sheetItemsOf(localRecord, now);
        const auto cloud = sheetItemsOf(cloudRecord, now);
        // Returns the copy's full document, which still carries the "updatedAt" marker set by
        // `_copyToFirebase`. It is a plain replacement by the local record, not a merge.
        if (!local || !cloud)
            return copy.document;
        merged = Records::sheetDocument(copy.record.id.local.fileName,
                                        ThreeWayMerge::sheetItems(commonItems(*local, *cloud), *local, *cloud));
    } else {
        const auto local = dailyItemsOf(localRecord, now);
        const auto cloud = dailyItemsOf(cloudRecord, now);
        if (!local || !cloud)
            return copy.document;
        merged = Records::dailyEntryDocument(copy.record.id.local.fileName,
                                             ThreeWayMerge::dailyItems(commonItems(*local, *cloud), *local, *cloud));
    }
    // The cloud may hold more than the local store. With local [a] and cloud [a, b] the base is
    // [a] and the merge gives [a, b], which is what the cloud has, so nothing needs writing.
    if (merged == cloudRecord)
        return std::nullopt;
    // Added after the comparison above; put in earlier, the marker would make `merged` differ from
    // `cloudRecord` every time.
    merged["updatedAt"] = CloudDocuments::serverTimestamp();
    return merged;
}

// Gives a text even when the outcome carries no error, falling back on its status. Meant for
// failed writes: a status other than NotSent reads as "the write failed".
QString outcomeError(const WriteOutcome &outcome)
{
    if (outcome.error)
        return errorText(*outcome.error);
    return outcome.status == WriteOutcome::Status::NotSent ? QStringLiteral("the write was not sent")
                                                           : QStringLiteral("the write failed");
}

} // namespace

QCoro::Task<void> DataService::syncLocalDataToFirebase()
{
    // Being signed out is logged and not raised. Later errors are logged and then rethrown, so the
    // caller learns of a sync that stopped midway.
    if (!isLoggedIn()) {
        Console::line(QStringLiteral("Cannot sync: User not logged in"));
        co_return;
    }
    std::exception_ptr error;
    try {
        Console::line(QStringLiteral("Starting data sync from SharedPreferences to Firebase..."));
        // Has to come before the local read, so that records still held in the old preference
        // values are part of what is copied.
        co_await migrateLegacyData();
        const DocumentMap local = co_await _loadFromSharedPreferences();
        if (local.empty()) {
            Console::line(QStringLiteral("No local data to sync"));
            co_return;
        }
        std::vector<CopiedRecord> copies;
        copies.reserve(local.size());
        int entries = 0;
        int sheets = 0;
        for (const auto &[key, doc] : local) {
            CopiedRecord copy;
            if (key.startsWith(Records::SheetPrefix)) {
                // Sheets are resolved by their bare name and entries by their full key, so the
                // prefix is cut off here only. `record` fixes the user for each copy, which
                // `requireUser` compares later.
                copy.record = record(Records::RecordId::sheet(key.mid(Records::SheetPrefix.size())));
                copy.sheet = true;
                ++sheets;
            } else if (key.startsWith(Records::DailyItemsPrefix)) {
                copy.record = record(Records::RecordId::entryKey(key));
                ++entries;
            } else {
                continue;
            }
            copy.document = doc;
            copies.push_back(std::move(copy));
        }
        co_await _copyToFirebase(std::move(copies));
        // Counts the records handed to the copy, including those the cloud already held in full,
        // so the numbers may exceed the writes made.
        Console::line(
            QStringLiteral("Data sync completed: %1 entries + %2 sheets synced to Firebase").arg(entries).arg(sheets));
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        Console::line(QStringLiteral("Error syncing data to Firebase: ") + errorText(error));
        std::rethrow_exception(error);
    }
}

// The copy in batches (at most 500 writes a request): every record first as a new document; those
// the cloud has already are read, merged with it, and written under the version read, again
// until no other write came in between.
QCoro::Task<void> DataService::_copyToFirebase(std::vector<CopiedRecord> copies)
{
    // Taken once, so all paths of the copy lie under one user even if the sign-in changes between
    // rounds.
    const QString uid = requireUid(currentUserId());
    std::vector<DocumentWrite> writes;
    writes.reserve(copies.size());
    for (CopiedRecord &copy : copies) {
        // Checks each record before the first request, so one refused id or a changed account
        // stops the sync with nothing written.
        requireUser(currentUserId(), copy.record);
        if (!copy.document.is_object())
            throw CloudError(
                QStringLiteral("invalid-argument"),
                QStringLiteral("the document for \"%1\" is not a JSON object").arg(copy.record.id.cloudId));
        copy.document["updatedAt"] = CloudDocuments::serverTimestamp();
        // The first round only creates. A document the cloud already has fails this precondition
        // and is left untouched for the merging rounds.
        writes.push_back(DocumentWrite::setMerge(documentPath(uid, copy.record.id.collection, copy.record.id.cloudId),
                                                 copy.document, WritePrecondition::mustNotExist()));
    }
    // Holds indexes into `copies`. The rule throughout the loop is that `writes[i]` belongs to
    // `copies[pending[i]]`; results are matched by position alone, so the two lists must grow and
    // be replaced together.
    std::vector<size_t> pending(copies.size());
    for (size_t i = 0; i < copies.size(); ++i)
        pending[i] = i;
    // One stamp for the run, so the backups of a single sync share a suffix such as
    // 20261215-093000 and can be recognised as a set.
    const QString stamp = Clock::instance().now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QDateTime now = Clock::instance().now();
    int keptCopies = 0;
    // Round 0 tries to create everything; each later round deals with the records whose
    // precondition failed in the round before. The loop ends once none is left.
    for (int round = 0; !pending.empty(); ++round) {
        if (round > 0) {
            // Read what the cloud holds of the records it already had, merge, and write that
            // under the version read.
            writes.clear();
            std::vector<size_t> toWrite;
            // Many records of one collection: one listing reads them all, a few are read one by one.
            QHash<QString, int> perCollection;
            for (size_t index : pending)
                ++perCollection[copies[index].record.id.collection];
            QHash<QString, QHash<QString, StoredDocument>> listed;
            for (auto it = perCollection.cbegin(); it != perCollection.cend(); ++it) {
                // 50 records of a collection are still read one by one; from 51 on, the whole
                // collection is listed with a single call.
                if (it.value() <= 50)
                    continue;
                const QStringList collection = collectionPath(uid, it.key());
                std::vector<StoredDocument> documents = co_await cloud().documents().getCollectionStored(collection);
                QHash<QString, StoredDocument> &byId = listed[it.key()];
                for (const StoredDocument &document : documents)
                    byId.insert(document.id, document);
            }
            for (size_t index : pending) {
                CopiedRecord &copy = copies[index];
                const QStringList path = documentPath(uid, copy.record.id.collection, copy.record.id.cloudId);
                std::optional<StoredDocument> stored;
                // For a listed collection the listing is the answer: an id it lacks counts as
                // absent and is not asked for again.
                if (const auto list = listed.constFind(copy.record.id.collection); list != listed.cend()) {
                    if (const auto found = list->constFind(copy.record.id.cloudId); found != list->cend())
                        stored = *found;
                } else {
                    stored = co_await cloud().documents().getStored(path);
                }
                // The document existed when the last round failed but is gone now, so it is
                // created anew, again on condition that nobody else creates it first.
                if (!stored) {
                    writes.push_back(DocumentWrite::setMerge(path, copy.document, WritePrecondition::mustNotExist()));
                    toWrite.push_back(index);
                    continue;
                }
                const std::optional<Json> merged = mergedForCopy(copy, stored->fields, now);
                // Nothing to add, so the record counts as saved and drops out: it gets neither a
                // backup nor a place in `toWrite`.
                if (!merged) {
                    Console::line(QStringLiteral("Data saved to Firebase %1: %2")
                                      .arg(copy.record.id.collection, copy.record.id.cloudId));
                    continue;
                }
                // What the copy changes in the cloud is kept beside the data first.
                const QString folder = QStringLiteral("%1/cloud-backup/%2/%3")
                                           .arg(WindowsFileStorage::baseDirectory(), uid, copy.record.id.collection);
                FileWriting::makePrivateFolder(folder);
                // The cloud's version is on disk before the batch that replaces it is sent. An
                // error raised here ends the sync without sending this round's writes.
                writeWholeFile(QStringLiteral("%1/%2.json.bak-%3").arg(folder, copy.record.id.cloudId, stamp),
                               documentText(stored->fields));
                ++keptCopies;
                // Bound to the version that was merged. If another device writes in between, the
                // precondition fails and the next round merges with the newer document instead of
                // overwriting it.
                writes.push_back(
                    DocumentWrite::setMerge(path, *merged, WritePrecondition::updatedAt(stored->updateTime)));
                toWrite.push_back(index);
            }
            // Restores the pairing with `writes` after the finished records have been dropped, and
            // must come before the batch results are read.
            pending = std::move(toWrite);
            if (pending.empty())
                break;
            // Rounds 0 to 3 may send, which makes one creating and three merging batches. Round 4
            // still reads and merges, but raises if anything is left to write, so a record that
            // keeps changing cannot hold the sync for ever.
            if (round > 3)
                throw CloudError(QStringLiteral("aborted"),
                                 QStringLiteral("the cloud kept changing while the local records were copied"));
        }
        // Read below by index, so this relies on one outcome per write in the order of `writes`.
        const std::vector<WriteOutcome> outcomes = co_await cloud().documents().writeBatch(writes);
        std::vector<size_t> again;
        for (size_t i = 0; i < pending.size(); ++i) {
            CopiedRecord &copy = copies[pending[i]];
            const WriteOutcome &outcome = outcomes[i];
            if (outcome.status == WriteOutcome::Status::Written) {
                Console::line(QStringLiteral("Data saved to Firebase %1: %2")
                                  .arg(copy.record.id.collection, copy.record.id.cloudId));
            } else if (outcome.status == WriteOutcome::Status::PreconditionFailed) {
                again.push_back(pending[i]);
            } else {
                // Any failure other than a precondition ends the sync, but documents already
                // written stay written. Running the sync again finds those equal to the local ones
                // and skips them.
                Console::line(QStringLiteral("Error saving to Firebase %1: %2")
                                  .arg(copy.record.id.collection, outcomeError(outcome)));
                if (outcome.error)
                    throw *outcome.error;
                throw CloudError(QStringLiteral("unknown"), outcomeError(outcome));
            }
        }
        pending = std::move(again);
    }
    if (keptCopies > 0)
        Console::line(QStringLiteral("Kept %1 cloud documents that the sync replaces in %2")
                          .arg(keptCopies)
                          .arg(QDir::toNativeSeparators(WindowsFileStorage::baseDirectory()
                                                        + QStringLiteral("/cloud-backup/") + uid)));
}

// ---- local routes ----

QCoro::Task<QStringList> DataService::_saveToSharedPreferences(StoredRecord record, Json document)
{
    // Contains no await, so the write runs in one go and no other task can come between its steps.
    co_return saveLocallyNow(record, document);
}

// For callers that need the file written before going on, without a task. It goes to the local
// store even when someone is signed in.
QStringList DataService::saveEntryLocallyNow(const QString &key, const Json &document)
{
    return saveLocallyNow(localRecord(Records::RecordId::entryKey(key)), document);
}

QStringList DataService::saveLocallyNow(const StoredRecord &record, const Json &document)
{
    try {
        // A refused id goes to the file store as it is, which refuses it with its own line.
        QStringList notices = record.file
            ? WindowsFileStorage::saveNow(*record.file, document)
            : WindowsFileStorage::saveNow(record.id.local.fileName, document, record.id.local.type);
        Console::line(QStringLiteral("Data saved to Windows file storage: ") + record.id.local.fileName);
        return notices;
    } catch (const std::exception &e) {
        // Logged here and then rethrown, so the console has the line whatever the caller does with
        // the error.
        Console::line(QStringLiteral("Error saving data: ") + errorText(e));
        throw;
    }
}

QCoro::Task<DocumentMap> DataService::_loadFromSharedPreferences()
{
    // Both kinds are loaded under one `orEmpty`: if the sheets raise, the entries already read are
    // given up too and the result is an empty map.
    return orEmpty(
        []() -> QCoro::Task<DocumentMap> {
            DocumentMap all;
            const DocumentMap entries = co_await WindowsFileStorage::loadAllData(Records::EntryType);
            const DocumentMap sheets = co_await WindowsFileStorage::loadAllData(Records::SheetType);
            all.reserve(entries.size() + sheets.size());
            // Ids are unique only within their kind. The prefix keeps an entry and a sheet with
            // the same id apart and lets callers sort them out again.
            for (const auto &[id, doc] : entries)
                all.insert(Records::DailyItemsPrefix + id, doc);
            for (const auto &[id, doc] : sheets)
                all.insert(Records::SheetPrefix + id, doc);
            Console::line(QStringLiteral("Data loaded from Windows file storage: %1 entries").arg(all.size()));
            co_return all;
        }(),
        QStringLiteral("Error loading data: "));
}

// Here the keys are the bare sheet names, without the prefix that `_loadFromSharedPreferences`
// adds.
QCoro::Task<DocumentMap> DataService::_loadSheetsFromSharedPreferences()
{
    return orEmpty(
        []() -> QCoro::Task<DocumentMap> {
            DocumentMap sheets = co_await WindowsFileStorage::loadAllData(Records::SheetType);
            Console::line(QStringLiteral("Data loaded from Windows file storage: %1 entries").arg(sheets.size()));
            co_return sheets;
        }(),
        QStringLiteral("Error loading data: "));
}

QCoro::Task<QStringList> DataService::_deleteFromSharedPreferences(StoredRecord record)
{
    QStringList notices;
    try {
        // As in saving, a record without a resolved file is passed on by name, and the file store
        // decides what to do with it.
        notices = record.file ? WindowsFileStorage::deleteNow(*record.file)
                              : WindowsFileStorage::deleteNow(record.id.local.fileName, record.id.local.type);
        Console::line(QStringLiteral("Entry deleted from Windows file storage: ") + record.id.key);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error deleting entry: ") + errorText(e));
        throw;
    }
    co_return notices;
}

QCoro::Task<std::optional<Json>> DataService::_loadEntryFromSharedPreferences(QString key)
{
    // The key goes in as a parameter, so the coroutine keeps its own copy and does not rely on the
    // lambda object, which does not outlive the statement.
    return orEmpty(
        [](QString key) -> QCoro::Task<std::optional<Json>> {
            const Records::LocalKey local = Records::RecordId::entryKey(key).local;
            co_return co_await WindowsFileStorage::loadData(local.fileName, local.type);
        }(key),
        QStringLiteral("Error loading entry: "));
}

// ---- cloud routes ----

namespace {

// The route was chosen at the start of the public call; a sign-out since then makes the cloud
// call fail rather than write under nobody.
QString requireUid(const std::optional<QString> &uid)
{
    if (!uid)
        throw CloudError(QStringLiteral("unauthenticated"), QStringLiteral("No user is signed in."));
    return *uid;
}

// The user a record was resolved for, still signed in, and its id one the cloud takes; raises
// otherwise, before any request.
QString requireUser(const std::optional<QString> &current, const StoredRecord &record)
{
    // The checks run in this order: someone is signed in, it is the user the record was resolved
    // for, and the id is acceptable. A record resolved for "u1" while "u2" is signed in raises
    // here and so is not written into the wrong account. A record without a user id skips the
    // account check.
    QString uid = requireUid(current);
    if (record.uid && *record.uid != uid)
        throw CloudError(QStringLiteral("unauthenticated"), QStringLiteral("Another account is signed in now."));
    if (!record.refusal.isEmpty())
        throw CloudError(QStringLiteral("invalid-argument"), record.refusal);
    return uid;
}

} // namespace

QCoro::Task<void> DataService::_saveToFirebase(StoredRecord record, Json document)
{
    // References into `record` stay valid across the await because the coroutine took the record
    // by value and keeps it in its frame.
    const QString &collection = record.id.collection;
    const QString &id = record.id.cloudId;
    try {
        const QString uid = requireUser(currentUserId(), record);
        if (!document.is_object())
            throw CloudError(QStringLiteral("invalid-argument"),
                             QStringLiteral("the document for \"%1\" is not a JSON object").arg(id));
        // The marker asks the server to put in its own time, so "updatedAt" does not depend on
        // this machine's clock.
        document["updatedAt"] = CloudDocuments::serverTimestamp();
        co_await cloud().documents().setMerge(documentPath(uid, collection, id), std::move(document));
        Console::line(QStringLiteral("Data saved to Firebase %1: %2").arg(collection, id));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error saving to Firebase %1: %2").arg(collection, errorText(e)));
        throw;
    }
}

QCoro::Task<DocumentMap> DataService::_loadFromFirebase(QString collection)
{
    // Swallowed as an empty result (Part of the interface's older form): the stores read through
    // loadEntries and readSheets, which say that the cloud was not read.
    QString failure;
    try {
        co_return co_await _readFromFirebase(collection);
    } catch (const std::exception &e) {
        failure = redactSecrets(errorText(e));
    }
    Console::line(QStringLiteral("Error loading from Firebase %1: ").arg(collection) + failure);
    co_return DocumentMap{};
}

// The raising form of the collection read. `loadEntries` and `readSheets` call it directly so that
// they can report a cloud that was not reached.
QCoro::Task<DocumentMap> DataService::_readFromFirebase(QString collection)
{
    const QString uid = requireUid(currentUserId());
    DocumentMap documents = co_await cloud().documents().getCollection(collectionPath(uid, collection));
    Console::line(QStringLiteral("Data loaded from Firebase %1: %2 items").arg(collection).arg(documents.size()));
    co_return documents;
}

QCoro::Task<std::optional<Json>> DataService::_loadEntryFromFirebase(QString id, QString collection)
{
    // All three values are passed as parameters so that they live in the coroutine's frame. A
    // missing user or an invalid id raises inside it and therefore ends as a log line and no
    // document, like a failed request.
    return orEmpty(
        [](const DataService *self, QString id, QString collection) -> QCoro::Task<std::optional<Json>> {
            const QString uid = requireUid(self->currentUserId());
            CloudIds::requireValidId(id);
            co_return co_await self->cloud().documents().get(documentPath(uid, collection, id));
        }(this, id, collection),
        QStringLiteral("Error loading entry from Firebase %1: ").arg(collection));
}

QCoro::Task<void> DataService::_deleteFromFirebase(StoredRecord record)
{
    const QString &collection = record.id.collection;
    const QString &id = record.id.cloudId;
    try {
        // Same checks as for a save, made before the request, so a record resolved for one account
        // cannot delete from another.
        const QString uid = requireUser(currentUserId(), record);
        co_await cloud().documents().remove(documentPath(uid, collection, id));
        Console::line(QStringLiteral("Entry deleted from Firebase %1: %2").arg(collection, id));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error deleting from Firebase %1: %2").arg(collection, errorText(e)));
        throw;
    }
}

// Keeps a dated copy of a cloud document that could not be read and returns its shown path. It
// does not raise for a failed write but returns an empty string, so a load can go on without the
// copy.
QString DataService::keepCloudRecordCopy(const QString &uid, const QString &collection, const QString &id,
                                         QByteArrayView text)
{
    const QString folder
        = QStringLiteral("%1/cloud-backup/%2/%3").arg(WindowsFileStorage::baseDirectory(), uid, collection);
    const QByteArray bytes = text.toByteArray();
    const QDir dir(folder);
    // The names end in a year-to-second stamp, so reversed name order puts the newest copy first,
    // which is the likeliest match.
    for (const QFileInfo &existing :
         dir.entryInfoList({id + QStringLiteral(".json.bak-*")}, QDir::Files, QDir::Name | QDir::Reversed)) {
        QFile file(existing.filePath());
        // An identical copy is reused, so loading the same unreadable record ten times leaves one
        // file and not ten. The size is compared first, which avoids reading files that cannot
        // match.
        if (existing.size() == bytes.size() && file.open(QIODevice::ReadOnly) && file.readAll() == bytes)
            return QDir::toNativeSeparators(existing.filePath());
    }
    const QString path = QStringLiteral("%1/%2.json.bak-%3")
                             .arg(folder, id, Clock::instance().now().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    try {
        FileWriting::makePrivateFolder(folder);
        writeWholeFile(path, bytes);
    } catch (const std::exception &e) {
        Console::line(
            QStringLiteral("Could not keep a copy of cloud record %1/%2: %3").arg(collection, id, errorText(e)));
        return {};
    }
    return QDir::toNativeSeparators(path);
}
