#pragma once

#include "books/daily_book.h"
#include "services/data_service.h"
#include "services/record_store.h"
#include "services/save_result.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class Cloud;

// Loads the daily book from the data service and writes it back. A save writes only the dates
// whose document differs from what the store last loaded or wrote for them, so one change to a
// large book costs one write; the stored documents end as a full rewrite would leave them.
// The tasks take the store by shared pointer: a save started by a closing screen outlives it.
class DailyBookStore {
public:
    explicit DailyBookStore(Cloud *cloud = nullptr);

    // The book, and what the load came to (the record-store contract): a date whose record
    // cannot be read is kept aside (`kept`, NotARecord or NotACloudRecord) while the dates beside
    // it load; an unreachable cloud is a failure that blocks changes, never an empty book.
    struct LoadResult : RecordStore::LoadOutcome {
        DayMap book; // empty when the load failed

        // What the screen tells the user about this load; empty when there is nothing to tell.
        QString notice() const { return RecordStore::notice(RecordStore::Book::Daily, *this); }
    };

    // Replaces what the store remembers with what it loads. After a failed cloud load, saves to
    // that cloud store write nothing until a load of it succeeds.
    static QCoro::Task<LoadResult> load(std::shared_ptr<DailyBookStore> self);
    // Only the dates `wanted` accepts (a report's dates): the other records are not read at all.
    static QCoro::Task<LoadResult> load(std::shared_ptr<DailyBookStore> self,
                                        std::function<bool(const QString &dateKey)> wanted);
    // Writes the changed dates in the book's order, then re-arms the evening reminder when today
    // has items. A date the store cannot write under its name is skipped with a console line; a
    // date whose write fails is logged, reported and written again by the next save, and the
    // dates after it are still written; nothing is raised. The result's failures group the dates
    // by reason ("Could not save 15 Dec 2026: the disk is full — your change is kept in the
    // window; it will be saved again with your next change"), its failed keys are those dates, and
    // `complete` is true when the save walked the whole book.
    static QCoro::Task<SaveResult> save(std::shared_ptr<DailyBookStore> self, DayMap book);
    // save for a bulk job (an import) that writes many dates: in the local store the changed dates'
    // files are written in one job on a worker thread, byte for byte as save writes them, with
    // save's console lines in the same order and the same result, instead of one wait per date. The
    // items must not change until it ends. Signed in, it is save.
    static QCoro::Task<SaveResult> saveInOneJob(std::shared_ptr<DailyBookStore> self, DayMap book);
    // Why a change to the date is refused: its record is kept aside as unreadable ("11 Dec 2026
    // cannot be changed: ..."); empty when it may change.
    QString changeRefusal(const QString &dateKey) const;

    // Deletes one date's stored document; raises what the data service raises (and StorageError
    // for a date kept aside). What it finds done outside the application is told with the next
    // save's result.
    static QCoro::Task<void> deleteDate(std::shared_ptr<DailyBookStore> self, QString dateKey);

    // The book gained or lost a date: a save walking it stops at its next wait.
    void noteStructureChange() { ++m_structureVersion; }

private:
    // Per date whose stored document is exactly what a save of its items would write: the
    // fingerprint of those items. A date whose items still match is not written again.
    using Stored = quint64;
    QString storeId() const; // "" for the local store, the user id in the cloud
    void useStore(const QString &id);

    DataService m_dataService;
    QHash<QString, Stored> m_stored;
    RecordStore::StoreState m_state;
    quint64 m_structureVersion = 0;
    QStringList m_deletionNotices; // what deletions found since the last save, for its result
};
