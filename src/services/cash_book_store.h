#pragma once

#include "books/cash_book.h"
#include "core/json.h"
#include "services/coalescing_saver.h"
#include "services/data_service.h"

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

    // The stored entries, a JSON array (empty when there is no cash book yet). Raises when the
    // stored document exists but cannot be read, or the cloud cannot be reached: an empty list
    // saved then would replace every stored transaction.
    static QCoro::Task<Json> load(std::shared_ptr<CashBookStore> self);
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
    CoalescingSaver<CashTransactions> m_saver;
};
