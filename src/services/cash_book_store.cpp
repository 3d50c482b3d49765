#include "services/cash_book_store.h"

#include "core/console.h"
#include "core/error_text.h"
#include "core/storage_error.h"
#include "services/cloud/cloud_service.h"

CashBookStore::CashBookStore(Cloud *cloud)
    : m_dataService(cloud)
{ }

QCoro::Task<CashBookStore::LoadResult> CashBookStore::load(std::shared_ptr<CashBookStore> self)
{
    const QString storeAtLoad = self->m_dataService.currentUserId().value_or(QString());
    DataService::CashbookRead read = co_await self->m_dataService.readCashbook();
    LoadResult result;
    static_cast<RecordStore::LoadOutcome &>(result) = read.outcome;
    result.entries = std::move(read.entries);
    if (read.error)
        Console::line(QStringLiteral("Error loading cashbook: ") + redactSecrets(errorText(read.error)));
    self->m_state.loaded(storeAtLoad, result);
    co_return result;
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
    // Never after a failed load of this store: the list in memory is not the cash book.
    self->m_state.use(self->m_dataService.currentUserId().value_or(QString()));
    if (self->m_state.savesBlocked()) {
        Console::line(QStringLiteral("Not saving the cash book: it has not been loaded"));
        co_return result;
    }
    QString failed;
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
