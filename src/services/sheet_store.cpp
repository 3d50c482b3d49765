/*
 * Loads the sheets from local files or the cloud through DataService and writes back those that
 * changed. load() notes for a sheet the text in the store and the revision it belongs to, and
 * runOnce skips what still matches. Load also notes what it could not read: an unread cloud store
 * blocks saves to it as a whole, an unread cloud record only those under its name. save() lets one
 * run work at a time and continues with the job merged meanwhile. Since the user can change during
 * an await, the notes belong to one store id and are dropped when it differs.
 */
#include "services/sheet_store.h"

#include "core/clock.h"
#include "core/console.h"
#include "core/error_text.h"
#include "core/formatting.h"
#include "core/records.h"
#include "core/storage_error.h"
#include "services/cloud/cloud_service.h"
#include "services/windows_file_storage.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

namespace {

QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
QString storeName(bool loggedIn)
{
    return loggedIn ? QStringLiteral("Firebase sheets collection") : QStringLiteral("Local Storage");
}

// Longest file name most file systems take, in UTF-8 bytes, ".json" included.
constexpr qsizetype MaxFileNameBytes = 255;

// The reader passes over what is not a sheet's item; a cloud document holding such things is
// not read at all, since a save of what was read would replace them.
void requireSheetShape(const Json &document)
{
    if (!document.is_object())
        throw std::invalid_argument("the document is not an object");
    const auto items = document.find("items");
    // A document without items, or with null there, passes as a sheet that has none.
    if (items == document.end() || items->is_null())
        return;
    if (!items->is_array())
        throw std::invalid_argument("its items are not a list: " + items->dump().substr(0, 80));
    for (const Json &item : *items)
        if (!item.is_object())
            throw std::invalid_argument("an item is not an object: " + item.dump().substr(0, 80));
}

} // namespace

QString SheetStore::LoadResult::notice() const
{
    // load() puts the same failure into listingError as well, so going on would tell it twice, and
    // in words about stored files.
    if (!cloudError.isEmpty())
        return QStringLiteral("Could not reach your cloud data: ") + cloudError;
    QStringList lines;
    if (!unreadCloudRecords.isEmpty())
        lines << DataService::unreadCloudRecordsNotice(unreadCloudRecords);
    if (!listingError.isEmpty())
        lines << QStringLiteral("Could not load the sheets: %1. Stored files are kept: one is copied "
                                "aside before a save replaces it.")
                     .arg(listingError);
    if (!unreadFiles.isEmpty())
        lines << QStringLiteral("Could not read %1: %2. %3 kept: a copy is made before a save replaces it.")
                     .arg(unreadFiles.size() == 1 ? QStringLiteral("1 sheet")
                                                  : QStringLiteral("%1 sheets").arg(unreadFiles.size()),
                          Formatting::someNames(unreadFiles),
                          unreadFiles.size() == 1 ? QStringLiteral("It is") : QStringLiteral("They are"));
    if (!unsavableNames.isEmpty())
        lines << QStringLiteral("Cannot save %1 under %2: %3. Rename %4 to keep changes.")
                     .arg(unsavableNames.size() == 1 ? QStringLiteral("1 sheet")
                                                     : QStringLiteral("%1 sheets").arg(unsavableNames.size()),
                          unsavableNames.size() == 1 ? QStringLiteral("its name") : QStringLiteral("their names"),
                          Formatting::someNames(unsavableNames),
                          unsavableNames.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"));
    return lines.join(QLatin1Char('\n'));
}

SheetStore::SheetStore(Cloud *cloud)
    : m_dataService(cloud)
    // The latest sheets, and every deletion asked for meanwhile.
    , m_saver([](Job &waiting, Job &&later) {
        // A waiting job that deletes X, joined by a later one that deletes Y, ends with the later
        // sheets and both deletions. Sheets can be replaced because the newer list stands for the
        // whole book; a dropped deletion would leave its record in the store.
        waiting.sheets = std::move(later.sheets);
        waiting.deletions << later.deletions;
    })
{ }

QString SheetStore::storeId() const
{
    // Each account has its own id and the signed-out state an empty one, so notes about one store
    // are not taken for another's.
    return m_dataService.currentUserId().value_or(QString());
}

// Returns an empty text for a usable name. The local and the cloud rules both apply, whichever
// store is in use. The length counts UTF-8 bytes with the extension: 250 ASCII letters make 255
// and fit, 251 do not, and of two-byte letters only 125 fit.
QString SheetStore::nameProblem(const QString &name)
{
    QString problem = WindowsFileStorage::idProblem(name);
    if (problem.isEmpty())
        problem = CloudIds::idProblem(name);
    if (problem.isEmpty() && (name + QStringLiteral(".json")).toUtf8().size() > MaxFileNameBytes)
        problem = QStringLiteral("it is too long for a file name");
    return problem;
}

QCoro::Task<SheetStore::LoadResult> SheetStore::load(std::shared_ptr<SheetStore> self)
{
    LoadResult result;
    result.loggedIn = self->m_dataService.isLoggedIn();
    Console::line(QStringLiteral("Loading sheets using DataService (isLoggedIn: %1)").arg(yesNo(result.loggedIn)));
    // Taken before the await: the user may change while the documents arrive, and what is read
    // belongs to the store that was asked.
    const QString storeAtLoad = self->storeId();
    try {
        const DocumentMap documents = co_await self->m_dataService.loadAllSheets();
        // An unreadable cloud is not an empty one: a save would write over sheets never read.
        if (result.loggedIn && !self->m_dataService.lastLoadError().isEmpty()) {
            result.cloudError = self->m_dataService.lastLoadError();
            // The outer catch turns this into a result without sheets and bars saves to this store
            // until a load of it succeeds.
            throw std::runtime_error(result.cloudError.toStdString());
        }
        const QDateTime now = Clock::instance().now();
        // Collected in locals and moved into the members only after the last document, so a load
        // that fails halfway leaves the earlier notes as they were.
        QHash<QString, Stored> stored;
        QSet<QString> keptAside;
        stored.reserve(qsizetype(documents.size()));
        result.sheets.reserve(documents.size());
        for (const auto &[name, document] : documents) {
            SheetItems items;
            try {
                if (result.loggedIn)
                    requireSheetShape(document);
                items = Records::readSheetItems(document, now);
            } catch (const std::exception &e) {
                // A local document that fails here ends the whole load through the outer catch;
                // only cloud records are set aside one by one.
                if (!result.loggedIn)
                    throw;
                // One cloud document that is not a sheet must not cost the others, nor be
                // replaced by a save of a sheet the user never saw.
                keptAside.insert(name);
                result.unreadCloudRecords << QStringLiteral("sheets/") + name;
                const QString copy = DataService::keepCloudRecordCopy(storeAtLoad, QStringLiteral("sheets"), name,
                                                                      documentText(document));
                Console::line(QStringLiteral("Could not read cloud record sheets/%1: %2; it is kept unchanged%3")
                                  .arg(name, errorText(e),
                                       copy.isEmpty() ? QString() : QStringLiteral(", a copy is in ") + copy));
                continue;
            }
            Sheet sheet{name, std::move(items), SheetBook::nextRevision()};
            // A document a rewrite would leave as it is counts as written; any other is written by
            // the next save, as a full rewrite would.
            QByteArray text = documentText(Records::sheetDocument(name, sheet.items));
            // Only an equal text gets an entry. A sheet without one has no revision to match, so
            // the next save writes it even if the user changed nothing.
            if (text == documentText(document))
                stored.insert(name, Stored{sheet.revision, std::move(text)});
            else if (const QStringList unknown = Records::unknownSheetFields(document);
                     !unknown.isEmpty() && !result.loggedIn)
                // The sheet keeps only the fields it knows: the file holding others is copied
                // aside before a save replaces it.
                WindowsFileStorage::keepCopyBeforeReplacing(
                    name, Records::SheetType,
                    QStringLiteral("it holds fields this version does not keep (%1)")
                        .arg(Formatting::someNames(unknown)));
            // The sheet is still loaded and shown; runOnce makes the same check and passes over
            // it.
            if (!nameProblem(name).isEmpty())
                result.unsavableNames << name;
            result.sheets.push_back(std::move(sheet));
        }
        self->m_storeId = storeAtLoad;
        self->m_stored = std::move(stored);
        self->m_keptAside = std::move(keptAside);
        // A successful load lifts the block that an earlier failure put on this store.
        self->m_unreadStores.remove(storeAtLoad);
        if (!result.loggedIn) {
            result.unreadFiles = WindowsFileStorage::unreadFiles(Records::SheetType);
            const QFileInfo dir(WindowsFileStorage::baseDirectory() + QStringLiteral("/")
                                + WindowsFileStorage::subdirectoryFor(Records::SheetType));
            // A folder that exists but cannot be listed would otherwise look like a store without
            // sheets. A missing folder is no error.
            if (dir.exists() && (!dir.isDir() || !dir.isReadable() || !dir.isExecutable()))
                result.listingError
                    = QStringLiteral("the folder %1 cannot be read")
                          .arg(QDir::toNativeSeparators(WindowsFileStorage::subdirectoryFor(Records::SheetType)));
        }
        if (result.cloudError.isEmpty())
            Console::line(QStringLiteral("Sheets loaded successfully: %1 sheets from %2")
                              .arg(result.sheets.size())
                              .arg(storeName(result.loggedIn)));
    } catch (...) {
        // Sheets read before the failure are dropped, so a partial list is not taken for the whole
        // book.
        result.sheets.clear();
        result.listingError = errorText(std::current_exception());
        // Blocks the cloud store alone: the set is keyed by store id, so local saves go on after
        // signing out.
        if (!result.cloudError.isEmpty())
            self->m_unreadStores.insert(storeAtLoad);
        Console::line(QStringLiteral("Error loading sheets: ") + result.listingError);
        // Read but not usable: replacing any of those files keeps a copy first.
        WindowsFileStorage::forgetReadFiles();
    }
    co_return result;
}

// A caller whose job has to wait gets its task back before anything of it is written; the run
// under way picks the job up later. The shared pointer keeps the store alive across the awaits.
QCoro::Task<void> SheetStore::save(std::shared_ptr<SheetStore> self, std::vector<Sheet> sheets, QStringList deletions)
{
    Job job{std::move(sheets), std::move(deletions)};
    if (!self->m_saver.start(job))
        co_return; // the running save writes it when it has ended
    // No local of the loop's body lives across the await: GCC 12 frees such a local early.
    for (;;) {
        const SaveResult result = co_await runOnce(self, std::move(job));
        // Hands over this run's result and takes the job that gathered meanwhile, if there is one.
        // The loop ends only when nothing waits.
        std::optional<Job> next = self->m_saver.written(result);
        if (!next)
            break;
        job = std::move(*next);
    }
}

QCoro::Task<SaveResult> SheetStore::runOnce(std::shared_ptr<SheetStore> self, Job job)
{
    // These refer to the coroutine's own copy of the job, so they stay valid across the awaits.
    const std::vector<Sheet> &sheets = job.sheets;
    const QStringList &deletions = job.deletions;
    DataService &service = self->m_dataService;
    const bool loggedIn = service.isLoggedIn();
    Console::line(QStringLiteral("Saving sheets using DataService (isLoggedIn: %1)").arg(yesNo(loggedIn)));
    // What was stored in one place says nothing about another.
    if (const QString id = self->storeId(); id != self->m_storeId) {
        self->m_stored.clear();
        self->m_keptAside.clear();
        self->m_storeId = id;
    }
    SaveResult result;
    // Returns with complete still false, so ok() is false although no failure is listed, and the
    // caller does not take the sheets as saved.
    if (self->m_unreadStores.contains(self->m_storeId)) {
        Console::line(QStringLiteral("Not saving sheets: the cloud data has not been loaded yet"));
        co_return result;
    }
    const QString keptText = QStringLiteral("its cloud record could not be read and is kept unchanged");
    // Deletions go before the writes. When a name is deleted and used again by a new sheet, its
    // entry in m_stored goes here, so the loop below writes the new sheet after the old record was
    // deleted.
    for (const QString &name : deletions) {
        self->m_stored.remove(name);
        if (self->m_keptAside.contains(name)) {
            Console::line(QStringLiteral("Not deleting sheet \"%1\": its cloud record could not be read").arg(name));
            continue;
        }
        // A name the store refuses was never written under it.
        if (!(loggedIn ? CloudIds::idProblem(name) : WindowsFileStorage::idProblem(name)).isEmpty())
            continue;
        try {
            const QStringList notices = co_await service.deleteSheet(name);
            result.notices << notices;
        } catch (...) {
            // The data service has logged it; a deletion's failure goes no further.
        }
    }
    for (const Sheet &sheet : sheets) {
        // This iterator must not be used after the await below, since a load() finishing meanwhile
        // replaces m_stored.
        auto known = self->m_stored.find(sheet.name);
        if (known != self->m_stored.end() && known->revision == sheet.revision)
            continue;
        Json document = Records::sheetDocument(sheet.name, sheet.items);
        QByteArray text = documentText(document);
        // The sheet was touched but came back to its stored content. With revision 7 stored,
        // adding an item and removing it again may give revision 9 and the same text: the entry
        // moves to 9 and nothing is written.
        if (known != self->m_stored.end() && known->text == text) {
            known->revision = sheet.revision;
            continue;
        }
        // A refused name is not reported as a failure and its entry is not updated, so the next
        // save checks it again.
        if (const QString problem = nameProblem(sheet.name); !problem.isEmpty()) {
            Console::line(QStringLiteral("Skipped saving sheet \"%1\": %2").arg(sheet.name, problem));
            continue;
        }
        const QString storeAtStart = self->m_storeId;
        QString failed;
        QString fullError;
        // No write is tried, but it is reported as a failure, so the user learns that the change
        // is only in the window.
        if (self->m_keptAside.contains(sheet.name)) {
            failed = fullError = keptText;
        } else {
            try {
                const QStringList notices = co_await service.saveSheetData(sheet.name, std::move(document));
                result.notices << notices;
                // If the user changed during the write, the entry would describe a store that is
                // no longer the current one. The text was made beforehand because the document has
                // been moved away.
                if (self->storeId() == storeAtStart)
                    self->m_stored.insert(sheet.name, Stored{sheet.revision, std::move(text)});
            } catch (const StorageError &e) {
                // The short reason fits into the sentence shown to the user; the full message goes
                // to the console.
                failed = e.reason().isEmpty() ? e.message() : e.reason();
                fullError = e.message();
            } catch (...) {
                fullError = errorText(std::current_exception());
                failed = redactSecrets(shownErrorText(std::current_exception()));
            }
        }
        if (!failed.isEmpty()) {
            // The others are still written; this one is written again by the next save.
            self->m_stored.remove(sheet.name);
            // Only the first failure is kept in full; later ones still get their line in failures.
            if (result.error.isEmpty())
                result.error = fullError;
            // Both lists grow together, so a key and its failure line have the same index.
            result.failedKeys << sheet.name;
            result.failures << QStringLiteral(
                                   "Could not save the sheet \"%1\": %2 — your change is kept in the window; "
                                   "it will be saved again with your next change")
                                   .arg(sheet.name, failed);
        }
    }
    // Set even when sheets failed: it says that each one was looked at, so a failure told earlier
    // and absent now counts as settled. ok() also asks for an empty failure list.
    result.complete = true;
    if (result.error.isEmpty())
        Console::line(QStringLiteral("Sheets saved successfully to ") + storeName(loggedIn));
    else
        Console::line(QStringLiteral("Error saving sheets: ") + result.error);
    co_return result;
}
