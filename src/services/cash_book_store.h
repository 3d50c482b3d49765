#pragma once

#include "books/cash_book.h"
#include "core/json.h"
#include "services/coalescing_saver.h"
#include "services/data_service.h"
#include "services/record_store.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class Cloud;

// Loads the cash book through the data service and writes it back. Every save writes the whole
// list; one runs at a time (CoalescingSaver), and a list saved meanwhile waits, the newest taking
// the place of an older one. Each write reports a SaveResult to the one screen that owns this
// store (setOnSaved). The tasks take the store by shared pointer: a save started by a closing
// screen outlives it.
class CashBookStore {
public:
    explicit CashBookStore(Cloud *cloud = nullptr);

    // The stored entries and what the load came to (the record-store contract). A cash book that
    // cannot be read (an unreachable cloud, a damaged file, a document that is not a cash book) is
    // a failure that blocks changes: its saves write nothing until a load works, since an empty
    // list saved then would replace every stored transaction.
    struct LoadResult : RecordStore::LoadOutcome {
        Json entries = Json::array(); // empty when there is no cash book yet, or it was not read

        // What the screen tells the user about this load; empty when there is nothing to tell.
        QString notice() const { return RecordStore::notice(RecordStore::Book::Cashbook, *this); }
    };
    static QCoro::Task<LoadResult> load(std::shared_ptr<CashBookStore> self);
    // Writes `transactions`, then any list saved meanwhile; never raises.
    static QCoro::Task<void> save(std::shared_ptr<CashBookStore> self, CashTransactions transactions);

    bool isSaving() const { return m_saver.isSaving(); }
    // Called after each write: its failure line ("Could not save the cash book: ... — your change
    // is kept in the window; it will be saved again with your next change") and notices.
    void setOnSaved(std::function<void(const SaveResult &)> onSaved) { m_saver.setOnSaved(std::move(onSaved)); }
    // Called each time the saves in flight have all ended.
    void setOnIdle(std::function<void()> onIdle) { m_saver.setOnIdle(std::move(onIdle)); }
    DataService &dataService() { return m_dataService; }

private:
    static QCoro::Task<SaveResult> write(std::shared_ptr<CashBookStore> self, CashTransactions transactions);

    DataService m_dataService;
    RecordStore::StoreState m_state;
    CoalescingSaver<CashTransactions> m_saver;
};
