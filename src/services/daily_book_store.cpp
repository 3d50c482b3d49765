#include "services/daily_book_store.h"

#include "books/date_picking.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/console_capture.h"
#include "core/error_text.h"
#include "core/formatting.h"
#include "core/records.h"
#include "core/storage_error.h"
#include "core/written_form.h"
#include "services/cloud/cloud_service.h"
#include "services/record_texts.h"
#include "services/reminder_hooks.h"
#include "services/windows_file_storage.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QtConcurrent>

#include <simdjson.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
QString storeName(bool loggedIn)
{
    return loggedIn ? QStringLiteral("Firebase") : QStringLiteral("Local Storage");
}

// A save's failed dates by reason, in the book's order.
using FailedDates = QList<std::pair<QString, QStringList>>;

void noteFailure(FailedDates &failed, const QString &reason, const QString &key)
{
    auto group = std::find_if(failed.begin(), failed.end(), [&](const auto &g) { return g.first == reason; });
    if (group == failed.end())
        failed.append({reason, {key}});
    else
        group->second << key;
}

// Why a write failed, as a save's result names it.
QString writeFailure(const std::exception &e)
{
    if (const auto *storage = dynamic_cast<const StorageError *>(&e))
        return storage->reason().isEmpty() ? storage->message() : storage->reason();
    return redactSecrets(shownErrorText(e));
}

// The end of a save: what raised, and the failed dates in the user's words, into the result and
// the console.
void finishReport(SaveResult &report, const std::exception_ptr &error, bool walked, const FailedDates &failed)
{
    if (error) {
        report.error = errorText(error);
        Console::line(QStringLiteral("Error saving data: ") + report.error);
    }
    report.complete = walked;
    for (const auto &[reason, keys] : failed) {
        if (report.error.isEmpty())
            report.error = reason;
        report.failedKeys << keys;
        QStringList dates;
        for (const QString &key : keys) {
            const auto date = Formatting::parseDate(key);
            dates << (date ? Formatting::date(*date, Formatting::DayMonthYear) : key);
        }
        const bool one = dates.size() == 1;
        report.failures << QStringLiteral("Could not save %1: %2 — %3")
                               .arg(Formatting::someNames(dates), reason,
                                    one ? QStringLiteral("your change is kept in the window; it will be saved again "
                                                         "with your next change")
                                        : QStringLiteral("your changes are kept in the window; they will be saved "
                                                         "again with your next change"));
        Console::line(QStringLiteral("Error saving data: %1 date(s) not saved: %2").arg(keys.size()).arg(reason));
    }
}

// Reads a day file in the one shape a save writes, {"date": text, "items": [{"itemName": text,
// "price": whole number, "time": text}, ...]} with the keys in that order and any spacing, with
// simdjson's on-demand parser, straight into the items. Any other text (other keys, a price in
// another form, anything simdjson refuses) gives nothing, and the full reader judges it as it
// always did; so this only makes the common case fast, and never reads a text differently.
class DayFileReader {
public:
    // The items, and whether the text is byte for byte what a save of them under `dateKey` writes.
    std::optional<DailyItemList> read(QByteArrayView text, const QString &dateKey, bool &writtenForm)
    {
        namespace od = simdjson::ondemand;
        const auto size = size_t(text.size());
        // simdjson reads in blocks and needs this much readable room past the end.
        if (m_buffer.size() < size + simdjson::SIMDJSON_PADDING)
            m_buffer.resize(size + simdjson::SIMDJSON_PADDING);
        if (size != 0)
            std::memcpy(m_buffer.data(), text.data(), size);
        od::document doc;
        od::object root;
        if (m_parser.iterate(m_buffer.data(), size, m_buffer.size()).get(doc) || doc.get_object().get(root))
            return std::nullopt;
        DailyItemList items;
        bool sameDate = false;
        int fields = 0;
        for (auto result : root) {
            od::field field;
            std::string_view key;
            if (std::move(result).get(field) || field.unescaped_key().get(key))
                return std::nullopt;
            if (fields == 0 && key == "date") {
                std::string_view date;
                if (field.value().get_string().get(date))
                    return std::nullopt;
                const QByteArray expected = dateKey.toUtf8();
                sameDate = date == std::string_view(expected.constData(), size_t(expected.size()));
                if (sameDate)
                    m_written.start(date);
            } else if (fields == 1 && key == "items") {
                od::array list;
                if (field.value().get_array().get(list) || !readItems(list, items, sameDate))
                    return std::nullopt;
            } else {
                return std::nullopt;
            }
            ++fields;
        }
        // Past the root's end the document has no location: any further token is trailing text.
        if (fields != 2 || doc.current_location().error() != simdjson::OUT_OF_BOUNDS)
            return std::nullopt;
        writtenForm = false;
        if (sameDate) {
            const std::string_view built = m_written.finish();
            writtenForm = QByteArrayView(built.data(), qsizetype(built.size())) == text;
        }
        return items;
    }

private:
    bool readItems(simdjson::ondemand::array &list, DailyItemList &items, bool build)
    {
        namespace od = simdjson::ondemand;
        for (auto element : list) {
            od::object object;
            if (element.get_object().get(object))
                return false;
            std::string_view name;
            std::string_view time;
            int64_t price = 0;
            int fields = 0;
            Records::DailyItem item;
            for (auto result : object) {
                od::field field;
                std::string_view key;
                if (std::move(result).get(field) || field.unescaped_key().get(key))
                    return false;
                if (fields == 0 && key == "itemName") {
                    if (field.value().get_string().get(name))
                        return false;
                    item.itemName = m_names.text(name);
                } else if (fields == 1 && key == "price") {
                    if (field.value().get_int64().get(price))
                        return false;
                } else if (fields == 2 && key == "time") {
                    if (field.value().get_string().get(time))
                        return false;
                    item.time = m_times.text(time);
                } else {
                    return false;
                }
                ++fields;
            }
            if (fields != 3)
                return false;
            item.price = price;
            // The parser keeps the strings it unescaped until it reads the next file.
            if (build)
                m_written.add(name, price, time);
            items.push_back(std::move(item));
        }
        return true;
    }

    simdjson::ondemand::parser m_parser;
    std::vector<char> m_buffer;
    WrittenFormText m_written;
    Records::SharedTimeTexts m_times;
    // A book's everyday items come back day after day under the same names: one text each.
    Records::SharedTimeTexts m_names;
};

} // namespace

DailyBookStore::DailyBookStore(Cloud *cloud)
    : m_dataService(cloud)
{ }

QString DailyBookStore::storeId() const
{
    return m_dataService.currentUserId().value_or(QString());
}

void DailyBookStore::useStore(const QString &id)
{
    // What was stored in one place says nothing about another.
    if (m_state.use(id))
        m_stored.clear();
}

QString DailyBookStore::changeRefusal(const QString &dateKey) const
{
    const RecordStore::KeptRecord *kept = m_state.kept(dateKey);
    return kept ? RecordStore::changeRefusal(RecordStore::Book::Daily, *kept) : QString();
}

QCoro::Task<DailyBookStore::LoadResult> DailyBookStore::load(std::shared_ptr<DailyBookStore> self)
{
    return load(std::move(self), {});
}

namespace {

// Whether a cloud document holds exactly what a save of `items` under `dateKey` sends, apart from
// the "updatedAt" every write sets.
bool isStoredInCloud(const Json &document, const QString &dateKey, const DailyItemList &items)
{
    if (!document.is_object())
        return false;
    Json record = document;
    record.erase("updatedAt");
    return record == Records::dailyEntryDocument(dateKey, items);
}

// A reader's reason in the user's words: "price is not a whole number: 12.5".
QString readingProblem(const std::exception &e)
{
    QString reason = errorText(e);
    if (reason.startsWith(QLatin1String("FormatException: ")))
        reason = reason.mid(int(qstrlen("FormatException: ")));
    return reason;
}

} // namespace

QCoro::Task<DailyBookStore::LoadResult> DailyBookStore::load(std::shared_ptr<DailyBookStore> self,
                                                             std::function<bool(const QString &dateKey)> wanted)
{
    using Why = RecordStore::KeptRecord::Why;
    using Failure = RecordStore::LoadOutcome::Failure;
    const bool loggedIn = self->m_dataService.isLoggedIn();
    Console::line(QStringLiteral("Loading data using DataService (isLoggedIn: %1)").arg(yesNo(loggedIn)));
    // The store the documents come from; a sign-in or sign-out during the wait must not file them
    // under the other store.
    const QString storeAtLoad = self->storeId();
    LoadResult result;
    result.fromCloud = loggedIn;
    std::exception_ptr error;
    try {
        // Each document is turned into the date's items as it is read and then let go; only the
        // items and, for a document a save would leave as it is, their fingerprint are kept.
        Records::DailyItemReader reader(Clock::instance().now());
        QHash<QString, Stored> stored;
        const DataService &service = self->m_dataService;
        const auto take = [&](const QString &key, Json &&document, QByteArrayView text) {
            const auto items = document.find("items");
            if (items != document.end() && !items->is_array())
                throw std::invalid_argument("the items are not a list");
            auto list = std::make_shared<DailyItemList>(reader.read(document));
            const StoredRecord record = service.record(Records::RecordId::dailyEntry(key));
            if (!record.refusal.isEmpty())
                result.kept << RecordStore::KeptRecord{Why::Unsavable, key, record.place, record.refusal};
            // A document that a rewrite would leave as it is counts as written; any other is
            // written by the next save, as a full rewrite would. A cloud document carries the
            // server's "updatedAt" besides, which a save sets anew: it is not part of the record.
            if (loggedIn ? isStoredInCloud(document, key, *list) : Records::isWrittenForm(document, key, text)) {
                stored.insert(key, Records::itemsFingerprint(*list));
            } else {
                stored.remove(key);
                // The book keeps only the fields it knows: the file holding others is copied
                // aside before a save replaces it.
                if (const QStringList unknown = Records::unknownDailyFields(document); !unknown.isEmpty() && !loggedIn)
                    WindowsFileStorage::keepCopyBeforeReplacing(
                        key, Records::EntryType,
                        QStringLiteral("it holds fields this version does not keep (%1)")
                            .arg(Formatting::someNames(unknown)));
            }
            result.book.insert(key, std::move(list));
        };
        // One record that is not a daily record must not cost the others, nor be replaced by a
        // save of a date the user never saw: it is kept aside, as it is.
        const auto keepAside = [&](const QString &id, const QString &key, const std::exception &e,
                                   QByteArrayView text) {
            stored.remove(key);
            const QString place = service.entryPlace(id);
            const QString reason = readingProblem(e);
            if (loggedIn) {
                result.kept << RecordStore::KeptRecord{Why::NotACloudRecord, key, place, reason};
                const QString copy = DataService::keepCloudRecordCopy(storeAtLoad, QStringLiteral("entries"), id, text);
                Console::line(QStringLiteral("Could not read cloud record %1: %2; it is kept unchanged%3")
                                  .arg(place, errorText(e),
                                       copy.isEmpty() ? QString() : QStringLiteral(", a copy is in ") + copy));
            } else {
                result.kept << RecordStore::KeptRecord{Why::NotARecord, key, place, reason};
                Console::line(QStringLiteral("Could not read %1: %2; it is kept unchanged").arg(place, reason));
            }
        };
        const auto use = [&](const QString &id, Json &&document, QByteArrayView text) {
            if (!id.startsWith(Records::DailyItemsPrefix))
                return;
            const QString key = id.mid(Records::DailyItemsPrefix.size());
            try {
                take(key, std::move(document), text);
            } catch (const std::exception &e) {
                keepAside(id, key, e, text);
            }
        };
        // Local files in the shape a save writes are read straight from their text; any other
        // goes through the full document, as every cloud document does.
        DayFileReader dayReader;
        const auto useText = [&](const QString &id, const QString &path, QByteArrayView text) {
            if (!id.startsWith(Records::DailyItemsPrefix))
                return;
            const QString key = id.mid(Records::DailyItemsPrefix.size());
            bool writtenForm = false;
            std::optional<DailyItemList> items = dayReader.read(text, key, writtenForm);
            if (!items) {
                // A text that is no JSON document is skipped and named by the file store.
                Json document = RecordTexts::decode(text, path);
                try {
                    take(key, std::move(document), text);
                } catch (const std::exception &e) {
                    keepAside(id, key, e, text);
                }
                return;
            }
            if (const StoredRecord record = service.record(Records::RecordId::dailyEntry(key));
                !record.refusal.isEmpty())
                result.kept << RecordStore::KeptRecord{Why::Unsavable, key, record.place, record.refusal};
            auto list = std::make_shared<DailyItemList>(std::move(*items));
            if (writtenForm)
                stored.insert(key, Records::itemsFingerprint(*list));
            else
                stored.remove(key);
            result.book.insert(key, std::move(list));
        };
        const auto wantedKey = [&wanted](const QString &id) {
            return id.startsWith(Records::DailyItemsPrefix) && wanted(id.mid(Records::DailyItemsPrefix.size()));
        };
        DataService::KeyFilter filter;
        if (wanted)
            filter = wantedKey;
        const RecordStore::LoadOutcome read = co_await self->m_dataService.loadEntries(use, useText, std::move(filter));
        if (!read.read()) {
            if (read.blocksChanges) {
                static_cast<RecordStore::LoadOutcome &>(result) = read;
                throw std::runtime_error(read.failureText.toStdString());
            }
            // The local store failed and said so: an empty book, as from an empty store.
            result.book = DayMap();
            result.kept.clear();
            stored.clear();
        }
        self->m_stored = std::move(stored);
        // A folder that cannot be listed reads as an empty one; the user must hear of it instead.
        if (!loggedIn) {
            const QFileInfo folder(WindowsFileStorage::baseDirectory() + QLatin1Char('/')
                                   + WindowsFileStorage::subdirectoryFor(Records::EntryType));
            if (folder.exists() && (!folder.isDir() || !folder.isReadable() || !folder.isExecutable()))
                throw StorageError(QStringLiteral("the folder %1 cannot be read")
                                       .arg(WindowsFileStorage::subdirectoryFor(Records::EntryType)));
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        result.book.clear();
        result.kept.clear();
        if (result.failure == Failure::None) {
            result.failure = Failure::Unreadable;
            result.failureText = errorText(error);
            Console::line(QStringLiteral("Error loading data: ") + result.failureText);
        }
        self->m_stored.clear();
        self->m_state.loaded(storeAtLoad, result);
        // The files were read but could not be used: replacing any of them keeps a copy first.
        WindowsFileStorage::forgetReadFiles();
        co_return result;
    }
    // The cloud parses nothing, so only the local store can skip a record it could not read.
    if (!loggedIn)
        for (const QString &place : WindowsFileStorage::unreadFiles(Records::EntryType))
            result.kept << RecordStore::KeptRecord{Why::UnreadFile, {}, place, {}};
    self->m_state.loaded(storeAtLoad, result);
    Console::line(
        QStringLiteral("Data loaded successfully: %1 days from %2").arg(result.book.size()).arg(storeName(loggedIn)));
    co_return result;
}

QCoro::Task<SaveResult> DailyBookStore::save(std::shared_ptr<DailyBookStore> self, DayMap book)
{
    DataService &service = self->m_dataService;
    Console::line(QStringLiteral("Saving data using DataService (isLoggedIn: %1)").arg(yesNo(service.isLoggedIn())));
    SaveResult report;
    report.notices = std::exchange(self->m_deletionNotices, {});
    std::exception_ptr error;
    FailedDates failed;
    bool walked = false;
    try {
        self->useStore(self->storeId());
        if (self->m_state.savesBlocked()) {
            Console::line(QStringLiteral("Not saving: the cloud data has not been loaded yet"));
            co_return report;
        }
        const quint64 version = self->m_structureVersion;
        for (const DayMap::Entry &entry : book) {
            const DailyItemList &items = *entry.items;
            const Stored fingerprint = Records::itemsFingerprint(items);
            auto known = self->m_stored.constFind(entry.key);
            if (known != self->m_stored.cend() && *known == fingerprint)
                continue;
            // Such a record came from a file whose name the store refuses to write; it stays as it
            // is, and the dates after it are still saved.
            StoredRecord record = service.record(Records::RecordId::dailyEntry(entry.key));
            if (!record.refusal.isEmpty()) {
                Console::line(QStringLiteral("Skipped saving %1: %2").arg(record.place, record.refusal));
                continue;
            }
            const QString storeAtStart = self->m_state.storeId();
            QString reason;
            if (const RecordStore::KeptRecord *kept = self->m_state.kept(entry.key)) {
                reason = RecordStore::keptRefusal(RecordStore::Book::Daily, *kept);
                Console::line(QStringLiteral("Not saving %1: %2").arg(record.id.key, reason));
            } else {
                try {
                    const QStringList notices
                        = co_await service.save(std::move(record), Records::dailyEntryDocument(entry.key, items));
                    report.notices << notices;
                } catch (const std::exception &e) {
                    reason = writeFailure(e);
                }
            }
            // Remembered only when nothing moved meanwhile: a date deleted during the write must
            // not count as stored.
            if (self->m_structureVersion != version)
                throw std::runtime_error("the book gained or lost a date while it was being saved");
            if (!reason.isEmpty()) {
                // Not remembered as stored: the next save writes it again.
                self->m_stored.remove(entry.key);
                noteFailure(failed, reason, entry.key);
                continue;
            }
            if (self->m_state.storeId() == storeAtStart)
                self->m_stored.insert(entry.key, fingerprint);
        }
        if (failed.isEmpty())
            Console::line(QStringLiteral("Data saved successfully to ") + storeName(service.isLoggedIn()));
        walked = true;
        // Every save, today's items or none: the evening summary tells the day it is shown on.
        co_await ReminderHooks::callRescheduleEveningNotificationWithTotal(book);
    } catch (...) {
        error = std::current_exception();
    }
    finishReport(report, error, walked, failed);
    co_return report;
}

namespace {

// One date of saveInOneJob's job, in the book's order: its file to write, or only the line that
// says why it is not written.
struct DateWrite {
    QString key;
    DailyItemList items;
    quint64 fingerprint = 0;
    QString notWritten; // the console line of a date that is not written; empty for a write
    QString refused;    // why a date kept aside is not written (a failure of the save)
    std::optional<StoredRecord> record;
};
struct DateWritten {
    QStringList notices;
    QString reason; // why the write failed; empty when written
};
struct JobOutcome {
    std::vector<DateWritten> dates;
    QStringList lines; // the console lines, told on the thread that waits for the job
};

JobOutcome writeDates(const std::vector<DateWrite> &writes)
{
    JobOutcome out;
    const Console::ThreadCapture capture(&out.lines);
    out.dates.resize(writes.size());
    for (size_t i = 0; i < writes.size(); ++i) {
        const DateWrite &write = writes[i];
        if (!write.notWritten.isEmpty()) {
            Console::line(write.notWritten);
            continue;
        }
        try {
            out.dates[i].notices
                = DataService::saveLocallyNow(*write.record, Records::dailyEntryDocument(write.key, write.items));
        } catch (const std::exception &e) {
            out.dates[i].reason = writeFailure(e);
        }
    }
    return out;
}

} // namespace

QCoro::Task<SaveResult> DailyBookStore::saveInOneJob(std::shared_ptr<DailyBookStore> self, DayMap book)
{
    DataService &service = self->m_dataService;
    if (service.isLoggedIn())
        co_return co_await save(std::move(self), std::move(book));
    Console::line(QStringLiteral("Saving data using DataService (isLoggedIn: %1)").arg(yesNo(false)));
    SaveResult report;
    report.notices = std::exchange(self->m_deletionNotices, {});
    std::exception_ptr error;
    FailedDates failed;
    bool walked = false;
    try {
        self->useStore(self->storeId());
        const quint64 version = self->m_structureVersion;
        const QString storeAtStart = self->m_state.storeId();
        // What save decides date by date, decided first; the job then only writes.
        auto writes = std::make_shared<std::vector<DateWrite>>();
        for (const DayMap::Entry &entry : book) {
            const Stored fingerprint = Records::itemsFingerprint(*entry.items);
            const auto known = self->m_stored.constFind(entry.key);
            if (known != self->m_stored.cend() && *known == fingerprint)
                continue;
            DateWrite write{entry.key, {}, fingerprint, {}, {}, {}};
            const StoredRecord record = DataService::localRecord(Records::RecordId::dailyEntry(entry.key));
            if (!record.refusal.isEmpty()) {
                write.notWritten = QStringLiteral("Skipped saving %1: %2").arg(record.place, record.refusal);
            } else if (const RecordStore::KeptRecord *kept = self->m_state.kept(entry.key)) {
                write.refused = RecordStore::keptRefusal(RecordStore::Book::Daily, *kept);
                write.notWritten = QStringLiteral("Not saving %1: %2").arg(record.id.key, write.refused);
            } else {
                write.items = *entry.items;
                write.record = record;
            }
            writes->push_back(std::move(write));
        }
        QFuture<JobOutcome> job = QtConcurrent::run([writes] { return writeDates(*writes); });
        const JobOutcome outcome = co_await job;
        for (const QString &line : outcome.lines)
            Console::line(line);
        // Remembered only when nothing moved meanwhile: a date deleted during the writes must not
        // count as stored.
        if (self->m_structureVersion != version)
            throw std::runtime_error("the book gained or lost a date while it was being saved");
        for (size_t i = 0; i < writes->size(); ++i) {
            const DateWrite &write = (*writes)[i];
            if (!write.refused.isEmpty())
                noteFailure(failed, write.refused, write.key);
            if (!write.notWritten.isEmpty())
                continue;
            const DateWritten &written = outcome.dates[i];
            report.notices << written.notices;
            if (!written.reason.isEmpty()) {
                self->m_stored.remove(write.key);
                noteFailure(failed, written.reason, write.key);
            } else if (self->m_state.storeId() == storeAtStart) {
                self->m_stored.insert(write.key, write.fingerprint);
            }
        }
        if (failed.isEmpty())
            Console::line(QStringLiteral("Data saved successfully to ") + storeName(false));
        walked = true;
        co_await ReminderHooks::callRescheduleEveningNotificationWithTotal(book);
    } catch (...) {
        error = std::current_exception();
    }
    finishReport(report, error, walked, failed);
    co_return report;
}

QCoro::Task<void> DailyBookStore::deleteDate(std::shared_ptr<DailyBookStore> self, QString dateKey)
{
    self->useStore(self->storeId());
    if (const RecordStore::KeptRecord *kept = self->m_state.kept(dateKey)) {
        const QString reason = RecordStore::keptRefusal(RecordStore::Book::Daily, *kept);
        Console::line(QStringLiteral("Not deleting %1: %2").arg(dateKey, reason));
        throw StorageError(QStringLiteral("The record of %1 could not be read and is kept unchanged").arg(dateKey));
    }
    self->m_stored.remove(dateKey);
    const QStringList notices
        = co_await self->m_dataService.remove(self->m_dataService.record(Records::RecordId::dailyEntry(dateKey)));
    self->m_deletionNotices << notices;
}
