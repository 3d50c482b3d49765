#include "credit_debit_page_state.h"

#include "controllers/auth_controller.h"
#include "core/amounts.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/error_text.h"
#include "core/storage_error.h"
#include "reports/cashbook_statement.h"
#include "services/cloud/cloud_service.h"
#include "services/data_service.h"
#include "services/windows_file_storage.h"

#include <QPointer>

#include <optional>

// What outlives the screen: a save started before the screen closed still writes, and the next
// one waits for it.
struct CreditDebitPageState::SaveChannel {
    DataService service;
    bool running = false;
    std::optional<CashTransactions> pending; // the latest list asked to be saved
    QStringList told;                        // the problems the last save reported
    QString shownFailure;                    // the failed save told and not saved since
};

namespace {

// One save after another until nothing is pending; the newest list asked for is written last.
QCoro::Task<void> drain(std::shared_ptr<CreditDebitPageState::SaveChannel> channel,
                        QPointer<CreditDebitPageState> screen)
{
    channel->running = true;
    while (channel->pending) {
        const Json entries = CashBook::entriesOf(*channel->pending);
        channel->pending.reset();
        QString failed;
        try {
            co_await channel->service.saveCashbookEntries(entries);
        } catch (const StorageError &e) {
            failed = e.reason().isEmpty() ? e.message() : e.reason();
        } catch (const std::exception &e) {
            failed = redactSecrets(shownErrorText(e));
        }
        // The data service wrote the console line; the user must know the change is not kept, in
        // a bar that stays until dismissed (once per failure, not once per change).
        QStringList problems = WindowsFileStorage::takeNotices();
        const QString failure = failed.isEmpty() ? QString()
                                                 : QStringLiteral("Could not save the cash book: %1 — your change is "
                                                                  "kept in the window; it will be saved again with "
                                                                  "your next change")
                                                       .arg(failed);
        if (!failure.isEmpty())
            problems.prepend(failure);
        if (screen) {
            for (const QString &problem : problems)
                if (!channel->told.contains(problem))
                    emit screen->messageRequested(problem, -1, false);
            // Saved since it failed: the failure's bar goes.
            if (!channel->shownFailure.isEmpty() && channel->shownFailure != failure)
                emit screen->messageWithdrawn(channel->shownFailure);
        }
        channel->told = problems;
        channel->shownFailure = failure;
    }
    channel->running = false;
    if (screen) {
        emit screen->savingChanged();
        emit screen->saved();
    }
}

} // namespace

CreditDebitPageState::CreditDebitPageState(QObject *parent)
    : QObject(parent)
    , m_book(Clock::instance().now())
    , m_saves(std::make_shared<SaveChannel>())
    , m_model(new CashTransactionsModel(this))
{ }

CreditDebitPageState::~CreditDebitPageState() = default;

void CreditDebitPageState::componentComplete()
{
    if (m_started)
        return;
    m_started = true;
    _loadData();
}

bool CreditDebitPageState::saving() const
{
    return m_saves->running;
}

QString CreditDebitPageState::emptySubtitle() const
{
    return m_book._viewMode == CashBook::ViewMode::All ? QStringLiteral("Track your cash flow here")
                                                       : QStringLiteral("No records for this period");
}

void CreditDebitPageState::redraw()
{
    m_model->apply(m_book._filteredTransactions);
    emit changed();
}

QCoro::Task<void> CreditDebitPageState::_loadData()
{
    QPointer<CreditDebitPageState> self(this);
    _isLoading = true;
    emit isLoadingChanged();
    // Until a kept session is restored (or the user chose to work offline) the store in use is
    // not known: the local one now could be the wrong one.
    co_await AuthController::untilSessionSettled();
    if (!self)
        co_return;
    std::shared_ptr<SaveChannel> saves = m_saves;
    const bool fromCloud = saves->service.isLoggedIn();
    try {
        Json entries = co_await saves->service.readCashbookEntries();
        if (!self)
            co_return;
        m_book.setEntries(entries);
        m_loadError.clear();
        redraw();
        tellUncountedAmounts();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        m_loadError = redactSecrets(shownErrorText(e));
        Console::line(QStringLiteral("Error loading cashbook: ") + redactSecrets(errorText(e)));
        if (fromCloud && dynamic_cast<const CloudError *>(&e))
            emit cloudLoadFailed(QStringLiteral("Could not reach your cloud data: ") + m_loadError);
        else if (fromCloud)
            emit cloudLoadFailed(m_loadError);
        else
            emit messageRequested(QStringLiteral("The cash book could not be read: ") + m_loadError, -1, false);
    }
    _isLoading = false;
    emit isLoadingChanged();
}

void CreditDebitPageState::tellUncountedAmounts()
{
    const QString text = Amounts::uncountedNotice(m_book.uncountedAmounts(), QStringLiteral("cash-book amount"),
                                                  QStringLiteral("cash-book amounts"));
    if (text.isEmpty() || text == m_toldUncounted)
        return;
    m_toldUncounted = text;
    emit messageRequested(text, -1, false);
}

void CreditDebitPageState::_saveData()
{
    // Never after a failed load: the list in memory is not the cash book.
    if (!m_loadError.isEmpty() || _isLoading)
        return;
    m_saves->pending = m_book._transactions; // shared transactions: a cheap snapshot
    if (m_saves->running)
        return;
    drain(m_saves, this);
    emit savingChanged();
}

QString CreditDebitPageState::amountProblem(const QString &amount) const
{
    return CashBook::amountProblem(amount);
}

bool CreditDebitPageState::addTransaction(const QString &type, const QString &amount, const QString &remark)
{
    if (!canChange())
        return false;
    if (!m_book._addTransaction(type, amount, remark, Clock::instance().now()))
        return false;
    redraw();
    _saveData();
    return true;
}

void CreditDebitPageState::deleteTransaction(int position)
{
    if (!canChange() || !m_book._deleteTransaction(position))
        return;
    redraw();
    _saveData();
}

void CreditDebitPageState::prevDate()
{
    m_book._prevDate();
    redraw();
}

void CreditDebitPageState::nextDate()
{
    m_book._nextDate();
    redraw();
}

void CreditDebitPageState::chooseView(int mode)
{
    if (mode < 0 || mode > 2)
        return;
    m_book.setViewMode(CashBook::ViewMode(mode));
    redraw();
}

void CreditDebitPageState::generatePDF()
{
    QPointer<CreditDebitPageState> self(this);
    Reports::deliverReport(
        Reports::generateCashbookStatement(m_book), QPointer<QObject>(this),
        [self](Reports::ReportDocument document) {
            auto *preview = new PdfPreviewState(std::move(document));
            QQmlEngine::setObjectOwnership(preview, QQmlEngine::JavaScriptOwnership);
            emit self->previewReady(preview);
        },
        [self](QString message) { emit self->messageRequested(message, 4000, false); },
        [self](QString failure) { emit self->warningRequested(failure); });
}
