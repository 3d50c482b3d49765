/*
 * Loads and saves the cash book through the data service, with one save running at a time. A save
 * that finds another running leaves its transactions with m_saver, and the running one writes them
 * in its next round. Each coroutine holds the store by shared_ptr, so it outlives the window's own
 * reference while a write is suspended.
 */
#include "services/cash_book_store.h"

#include "core/error_text.h"
#include "core/storage_error.h"
#include "services/cloud/cloud_service.h"

CashBookStore::CashBookStore(Cloud *cloud)
    : m_dataService(cloud)
{ }

QCoro::Task<Json> CashBookStore::load(std::shared_ptr<CashBookStore> self)
{
    co_return co_await self->m_dataService.readCashbookEntries();
}

QCoro::Task<void> CashBookStore::save(std::shared_ptr<CashBookStore> self, CashTransactions transactions)
{
    if (!self->m_saver.start(transactions))
        co_return; // the running save writes it when it has ended
    // No local of the loop's body lives across the await: GCC 12 frees such a local early.
    for (;;) {
        const SaveResult result = co_await write(self, std::move(transactions));
        // Hands over the result and takes what was left meanwhile; nothing left ends the loop.
        std::optional<CashTransactions> next = self->m_saver.written(result);
        if (!next)
            break;
        transactions = std::move(*next);
    }
}

QCoro::Task<SaveResult> CashBookStore::write(std::shared_ptr<CashBookStore> self, CashTransactions transactions)
{
    SaveResult result;
    QString failed;
    // Standard exceptions are turned into result texts, so save() still reaches written() after a
    // failed write and can go on with waiting changes.
    try {
        const Json entries = CashBook::entriesOf(transactions);
        const QStringList notices = co_await self->m_dataService.saveCashbookEntries(entries);
        result.notices = notices;
    } catch (const StorageError &e) {
        failed = e.reason().isEmpty() ? e.message() : e.reason();
        result.error = e.message();
    } catch (const std::exception &e) {
        failed = redactSecrets(shownErrorText(e));
        result.error = errorText(e);
    }
    // The data service wrote the console line.
    if (!failed.isEmpty())
        result.failures << QStringLiteral("Could not save the cash book: %1 — your change is kept in the window; it "
                                          "will be saved again with your next change")
                               .arg(failed);
    result.complete = true;
    co_return result;
}
