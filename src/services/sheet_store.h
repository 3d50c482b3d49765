#pragma once

#include "books/sheet_book.h"
#include "services/coalescing_saver.h"
#include "services/data_service.h"
#include "services/record_store.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Cloud;

// Loads the sheets through the data service and writes them back.
// - A save writes only the sheets whose document differs from what this store last loaded or
//   wrote for them, and deletes only the names a deletion or rename asked for; the stored
//   documents end as a full rewrite would leave them.
// - One save runs at a time (CoalescingSaver). A save asked for while one runs is folded into one
//   more run with the latest sheets, so an older state never lands after a newer one.
// - One sheet that cannot be written does not stop the others.
// - Each run reports a SaveResult to the one screen that owns this store (setOnSaved).
// The tasks take the store by shared pointer: a save started by a closing screen outlives it.
class SheetStore {
public:
    explicit SheetStore(Cloud *cloud = nullptr);

    // The sheets, and what the load came to (the record-store contract). A sheet whose items
    // cannot be read ("items" not a list, or holding what is not an item) is kept aside: it is
    // among `sheets` without items, named in `kept`, never written over nor deleted, and changes
    // to it are refused (changeRefusal).
    struct LoadResult : RecordStore::LoadOutcome {
        std::vector<Sheet> sheets;

        // What the screen tells the user about this load; empty when there is nothing to tell.
        QString notice() const { return RecordStore::notice(RecordStore::Book::Sheets, *this); }
    };

    // After a failed cloud load, saves to that cloud store write nothing until a load of it works.
    static QCoro::Task<LoadResult> load(std::shared_ptr<SheetStore> self);
    // Deletes `deletions` (in order), then writes the changed sheets in their order. Returns when
    // this and every save folded into it have ended. Never raises.
    static QCoro::Task<void> save(std::shared_ptr<SheetStore> self, std::vector<Sheet> sheets, QStringList deletions);

    bool isSaving() const { return m_saver.isSaving(); }
    // Called each time the saves in flight have all ended.
    void setOnIdle(std::function<void()> onIdle) { m_saver.setOnIdle(std::move(onIdle)); }
    // Called after each run of a save: one failure line per sheet that could not be written
    // ("Could not save the sheet \"Trip\": the disk is full — ..."), the records found changed or
    // deleted outside the application, and whether the run wrote at all (not when saves are
    // blocked).
    void setOnSaved(std::function<void(const SaveResult &)> onSaved) { m_saver.setOnSaved(std::move(onSaved)); }

    // Why a sheet of this name could not be stored, locally or in the cloud (a name can move to the
    // cloud at a sign-in); empty when it can.
    static QString nameProblem(const QString &name);
    // Why a change to the sheet is refused: its record is kept aside as unreadable; empty when
    // it may change.
    QString changeRefusal(const QString &name) const;
    DataService &dataService() { return m_dataService; }

private:
    struct Stored {
        quint64 revision = 0;
        QByteArray text;
    };
    struct Job {
        std::vector<Sheet> sheets;
        QStringList deletions;
    };
    QString storeId() const;
    static QCoro::Task<SaveResult> runOnce(std::shared_ptr<SheetStore> self, Job job);

    DataService m_dataService;
    QHash<QString, Stored> m_stored;
    RecordStore::StoreState m_state;
    CoalescingSaver<Job> m_saver;
};
