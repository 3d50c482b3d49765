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

QString SheetStore::changeRefusal(const QString &name) const
{
    const RecordStore::KeptRecord *kept = m_state.kept(name);
    return kept ? RecordStore::changeRefusal(RecordStore::Book::Sheets, *kept) : QString();
}

QCoro::Task<SheetStore::LoadResult> SheetStore::load(std::shared_ptr<SheetStore> self)
{
    using Why = RecordStore::KeptRecord::Why;
    using Failure = RecordStore::LoadOutcome::Failure;
    LoadResult result;
    const bool loggedIn = self->m_dataService.isLoggedIn();
    result.fromCloud = loggedIn;
    Console::line(QStringLiteral("Loading sheets using DataService (isLoggedIn: %1)").arg(yesNo(loggedIn)));
    const QString storeAtLoad = self->storeId();
    try {
        DataService::SheetsRead read = co_await self->m_dataService.readSheets();
        // An unreadable cloud is not an empty one: a save would write over sheets never read.
        if (!read.outcome.read()) {
            static_cast<RecordStore::LoadOutcome &>(result) = read.outcome;
            throw std::runtime_error(read.outcome.failureText.toStdString());
        }
        const DocumentMap &documents = read.documents;
        const QDateTime now = Clock::instance().now();
        QHash<QString, Stored> stored;
        stored.reserve(qsizetype(documents.size()));
        result.sheets.reserve(documents.size());
        for (const auto &[name, document] : documents) {
            SheetItems items;
            try {
                // The reader passes over what is not an item; a save of what it read would
                // replace them.
                requireSheetShape(document);
                items = Records::readSheetItems(document, now);
            } catch (const std::exception &e) {
                // One record that is not a sheet must not cost the others, nor be replaced by a
                // save of a sheet the user never saw: it is shown without items, kept as it is.
                const QString reason = errorText(e);
                Sheet kept{name, {}, SheetBook::nextRevision()};
                stored.insert(name, Stored{kept.revision, documentText(Records::sheetDocument(name, {}))});
                if (loggedIn) {
                    const QString place = QStringLiteral("sheets/") + name;
                    result.kept << RecordStore::KeptRecord{Why::NotACloudRecord, name, place, reason};
                    const QString copy = DataService::keepCloudRecordCopy(storeAtLoad, QStringLiteral("sheets"), name,
                                                                          documentText(document));
                    Console::line(
                        QStringLiteral("Could not read cloud record %1: %2; it is kept unchanged%3")
                            .arg(place, reason, copy.isEmpty() ? QString() : QStringLiteral(", a copy is in ") + copy));
                } else {
                    const QString place = WindowsFileStorage::shownPath(name, Records::SheetType);
                    result.kept << RecordStore::KeptRecord{Why::NotARecord, name, place, reason};
                    Console::line(QStringLiteral("Could not read %1: %2; it is kept unchanged").arg(place, reason));
                }
                result.sheets.push_back(std::move(kept));
                continue;
            }
            Sheet sheet{name, std::move(items), SheetBook::nextRevision()};
            // A document a rewrite would leave as it is counts as written; any other is written by
            // the next save, as a full rewrite would.
            // A cloud document carries the server's "updatedAt" besides, which every save sets anew.
            QByteArray text = documentText(Records::sheetDocument(name, sheet.items));
            Json record = document;
            if (loggedIn)
                record.erase("updatedAt");
            if (text == documentText(record))
                stored.insert(name, Stored{sheet.revision, std::move(text)});
            else if (const QStringList unknown = Records::unknownSheetFields(document); !unknown.isEmpty() && !loggedIn)
                // The sheet keeps only the fields it knows: the file holding others is copied
                // aside before a save replaces it.
                WindowsFileStorage::keepCopyBeforeReplacing(
                    name, Records::SheetType,
                    QStringLiteral("it holds fields this version does not keep (%1)")
                        .arg(Formatting::someNames(unknown)));
            if (!nameProblem(name).isEmpty())
                result.kept << RecordStore::KeptRecord{Why::Unsavable, name, name, nameProblem(name)};
            result.sheets.push_back(std::move(sheet));
        }
        self->m_stored = std::move(stored);
        if (!loggedIn) {
            for (const QString &place : WindowsFileStorage::unreadFiles(Records::SheetType))
                result.kept << RecordStore::KeptRecord{Why::UnreadFile, {}, place, {}};
            const QFileInfo dir(WindowsFileStorage::baseDirectory() + QStringLiteral("/")
                                + WindowsFileStorage::subdirectoryFor(Records::SheetType));
            if (dir.exists() && (!dir.isDir() || !dir.isReadable() || !dir.isExecutable())) {
                result.failure = Failure::Unreadable;
                result.failureText
                    = QStringLiteral("the folder %1 cannot be read")
                          .arg(QDir::toNativeSeparators(WindowsFileStorage::subdirectoryFor(Records::SheetType)));
            }
        }
        self->m_state.loaded(storeAtLoad, result);
        Console::line(QStringLiteral("Sheets loaded successfully: %1 sheets from %2")
                          .arg(result.sheets.size())
                          .arg(storeName(loggedIn)));
    } catch (...) {
        result.sheets.clear();
        result.kept.clear();
        if (result.failure == Failure::None) {
            result.failure = Failure::Unreadable;
            result.failureText = errorText(std::current_exception());
        }
        self->m_state.loaded(storeAtLoad, result);
        Console::line(QStringLiteral("Error loading sheets: ") + errorText(std::current_exception()));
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
    const std::vector<Sheet> &sheets = job.sheets;
    const QStringList &deletions = job.deletions;
    DataService &service = self->m_dataService;
    const bool loggedIn = service.isLoggedIn();
    Console::line(QStringLiteral("Saving sheets using DataService (isLoggedIn: %1)").arg(yesNo(loggedIn)));
    // What was stored in one place says nothing about another.
    if (self->m_state.use(self->storeId()))
        self->m_stored.clear();
    SaveResult result;
    if (self->m_state.savesBlocked()) {
        Console::line(QStringLiteral("Not saving sheets: the cloud data has not been loaded yet"));
        co_return result;
    }
    for (const QString &name : deletions) {
        if (const RecordStore::KeptRecord *kept = self->m_state.kept(name)) {
            Console::line(QStringLiteral("Not deleting sheet \"%1\": %2")
                              .arg(name, RecordStore::keptRefusal(RecordStore::Book::Sheets, *kept)));
            continue;
        }
        self->m_stored.remove(name);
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
        auto known = self->m_stored.find(sheet.name);
        if (known != self->m_stored.end() && known->revision == sheet.revision)
            continue;
        Json document = Records::sheetDocument(sheet.name, sheet.items);
        QByteArray text = documentText(document);
        if (known != self->m_stored.end() && known->text == text) {
            known->revision = sheet.revision;
            continue;
        }
        if (const QString problem = nameProblem(sheet.name); !problem.isEmpty()) {
            Console::line(QStringLiteral("Skipped saving sheet \"%1\": %2").arg(sheet.name, problem));
            continue;
        }
        const QString storeAtStart = self->m_state.storeId();
        QString failed;
        QString fullError;
        if (const RecordStore::KeptRecord *kept = self->m_state.kept(sheet.name)) {
            failed = fullError = RecordStore::keptRefusal(RecordStore::Book::Sheets, *kept);
        } else {
            try {
                const QStringList notices = co_await service.saveSheetData(sheet.name, std::move(document));
                result.notices << notices;
                if (self->storeId() == storeAtStart)
                    self->m_stored.insert(sheet.name, Stored{sheet.revision, std::move(text)});
            } catch (const StorageError &e) {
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
            if (result.error.isEmpty())
                result.error = fullError;
            result.failedKeys << sheet.name;
            result.failures << QStringLiteral(
                                   "Could not save the sheet \"%1\": %2 — your change is kept in the window; "
                                   "it will be saved again with your next change")
                                   .arg(sheet.name, failed);
        }
    }
    result.complete = true;
    if (result.error.isEmpty())
        Console::line(QStringLiteral("Sheets saved successfully to ") + storeName(loggedIn));
    else
        Console::line(QStringLiteral("Error saving sheets: ") + result.error);
    co_return result;
}
