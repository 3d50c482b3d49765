/*
 * Runs the cash-book screen: it loads the stored list into m_book, applies the user's changes
 * there and shows the result through m_model. A change asks canChange, alters m_book, calls redraw
 * and then _saveData, which hands the whole list to the store. Moving to another period redraws
 * without saving. Loads and saves are asynchronous and the store can outlive the screen, so code
 * that resumes later checks a QPointer first.
 */
#include "credit_debit_page_state.h"

#include "core/amounts.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/error_text.h"
#include "core/formatting.h"
#include "reports/cashbook_statement.h"
#include "services/auth_controller.h"
#include "services/cash_book_store.h"
#include "services/cloud/cloud_service.h"
#include "services/preferences.h"

#include <QPointer>

CreditDebitPageState::CreditDebitPageState(QObject *parent)
    : ScreenState(parent)
    , m_book(Clock::instance().now())
    , m_store(std::make_shared<CashBookStore>())
    , m_model(new CashTransactionsModel(this))
{
    // Its saves start with each change; a signal that ends the run waits for the one running.
    m_exitParticipant = std::make_unique<OrderlyExit::Participant>(std::function<void()>(),
                                                                   [store = m_store] { return store->isSaving(); });
    QPointer<CreditDebitPageState> self(this);
    // A failed save stays on the screen until dismissed, once per failure, not once per change.
    m_store->setOnSaved([self](const SaveResult &result) {
        if (self)
            self->tellSaveResult(result);
    });
    m_store->setOnIdle([self] {
        if (self) {
            emit self->savingChanged();
            emit self->saved();
        }
    });
    // The reason a load gives for refusing changes follows the account's session.
    if (AuthController *accounts = AuthController::instance())
        connect(accounts, &AuthController::sessionStateChanged, this, [this] {
            // canChange, changeRefusal and loadError are bound to isLoadingChanged, so it is
            // emitted here although _isLoading itself has not moved.
            if (m_changes.loading())
                emit isLoadingChanged();
        });
}

// Saves in flight own the store and finish without the screen.
CreditDebitPageState::~CreditDebitPageState()
{
    m_store->setOnSaved({});
    m_store->setOnIdle({});
}

// The flag keeps a second call from starting another load. Neither task is awaited: both start at
// once and finish in their own time, in either order.
void CreditDebitPageState::componentComplete()
{
    if (m_started)
        return;
    m_started = true;
    _loadData();
    loadShowRunningBalance();
}

QCoro::Task<void> CreditDebitPageState::loadShowRunningBalance()
{
    QPointer<CreditDebitPageState> self(this);
    const std::optional<bool> shown = co_await Preferences::getBool(QStringLiteral("cashbookRunningBalance"));
    // A preference that was never stored keeps the default. The member is set directly because the
    // setter would write the value just read back to the preferences.
    if (!self || !shown || *shown == m_showRunningBalance)
        co_return;
    m_showRunningBalance = *shown;
    emit showRunningBalanceChanged();
}

void CreditDebitPageState::setShowRunningBalance(bool show)
{
    if (show == m_showRunningBalance)
        return;
    m_showRunningBalance = show;
    emit showRunningBalanceChanged();
    Preferences::setBool(QStringLiteral("cashbookRunningBalance"), show);
}

bool CreditDebitPageState::saving() const
{
    return m_store->isSaving();
}

QString CreditDebitPageState::emptySubtitle() const
{
    return m_book._viewMode == CashBook::ViewMode::All ? QStringLiteral("Track your cash flow here")
                                                       : QStringLiteral("No records for this period");
}

// Has to follow each change to m_book, since the model holds its own copy of the view. The model
// moves first, so whoever reacts to changed finds the new rows in place.
void CreditDebitPageState::redraw()
{
    m_model->apply(m_book._filteredTransactions, m_book._runningBalances);
    emit changed();
}

QCoro::Task<void> CreditDebitPageState::_loadData()
{
    QPointer<CreditDebitPageState> self(this);
    // Marked as loading before the first co_await, so the screen shows it while the session is
    // still settling.
    m_changes.loadStarted();
    _isLoading = true;
    emit isLoadingChanged();
    // Until a kept session is restored (or the user chose to work offline) the store in use is
    // not known: the local one now could be the wrong one.
    co_await AuthController::untilSessionSettled();
    if (!self)
        co_return;
    // This copy lives in the coroutine and keeps the store alive for the load, even if the screen
    // is destroyed meanwhile.
    std::shared_ptr<CashBookStore> store = m_store;
    const CashBookStore::LoadResult result = co_await CashBookStore::load(store);
    if (!self)
        co_return;
    // The gate must know the outcome before isLoadingChanged is emitted below, because QML reads
    // canChange and loadError again on that signal. The failure branches leave m_book as it was.
    m_changes.loadEnded(result);
    if (result.read()) {
        m_book.setEntries(result.entries);
        redraw();
        tellUncountedAmounts();
    } else if (result.fromCloud) {
        emit cloudLoadFailed(result.notice());
    } else {
        emit messageRequested(result.notice(), -1, false);
    }
    _isLoading = false;
    emit isLoadingChanged();
}

QString CreditDebitPageState::changeRefusal() const
{
    const AuthController *accounts = AuthController::instance();
    // Without an AuthController there is no session to wait for, so it counts as settled.
    return m_changes.refusal(!accounts || accounts->sessionSettled());
}

void CreditDebitPageState::tellUncountedAmounts()
{
    const QString text = m_book.amountNotices().join(QStringLiteral(". "));
    // The remembered text keeps a reload with the same notices from repeating them. An empty text
    // does not clear it, so the same notice coming back later stays quiet too.
    if (text.isEmpty() || text == m_toldUncounted)
        return;
    m_toldUncounted = text;
    emit messageRequested(text, -1, false);
}

void CreditDebitPageState::_saveData()
{
    // The store writes nothing after a failed load: the list in memory is not the cash book.
    CashBookStore::save(m_store, m_book._transactions); // shared transactions: a cheap snapshot
    emit savingChanged();
}

QString CreditDebitPageState::amountProblem(const QString &amount) const
{
    return CashBook::amountProblem(amount);
}

// On false nothing was redrawn or saved: changes are refused, the date and time could not be read,
// or the book did not take the entry. timeText is looked at only when dateKey is given.
bool CreditDebitPageState::addTransaction(const QString &type, const QString &amount, const QString &remark,
                                          const QString &dateKey, const QString &timeText)
{
    if (!canChange())
        return false;
    QDateTime when = Clock::instance().now();
    if (!dateKey.isEmpty()) {
        const auto chosen = CashBook::momentOf(dateKey, timeText);
        if (!chosen)
            return false;
        when = *chosen;
    }
    if (!m_book._addTransaction(type, amount, remark, when))
        return false;
    redraw();
    _saveData();
    return true;
}

bool CreditDebitPageState::editTransaction(int position, const QString &amount, const QString &remark,
                                           const QString &dateKey, const QString &timeText)
{
    // The position counts in the filtered view on show, not in the whole list, so it holds only
    // until the view changes.
    if (!canChange() || position < 0 || position >= int(m_book._filteredTransactions.size()))
        return false;
    // This reference is used only before the book is edited. Keep it so, as an edited transaction
    // is a new one.
    const CashTransaction &old = *m_book._filteredTransactions[size_t(position)];
    const auto when = CashBook::momentOf(dateKey, timeText, old.dated ? old.date : QDateTime());
    if (!when || !m_book._editTransaction(position, amount, remark, *when))
        return false;
    redraw();
    _saveData();
    return true;
}

QVariantMap CreditDebitPageState::transactionAt(int position) const
{
    if (position < 0 || position >= int(m_book._filteredTransactions.size()))
        return {};
    const CashTransaction &t = *m_book._filteredTransactions[size_t(position)];
    const QDateTime when = t.dated ? t.date : Clock::instance().now();
    return {{QStringLiteral("credit"), t.credit},
            {QStringLiteral("amount"), Amounts::storedText(t.amount)},
            {QStringLiteral("remark"), t.remark},
            {QStringLiteral("dateKey"), Formatting::date(when.date(), Formatting::DateKey)},
            {QStringLiteral("timeText"), Formatting::time(when.time())}};
}

QString CreditDebitPageState::todayKey() const
{
    return Formatting::date(Clock::instance().now().date(), Formatting::DateKey);
}

QString CreditDebitPageState::nowTimeText() const
{
    return Formatting::time(Clock::instance().now().time());
}

void CreditDebitPageState::deleteTransaction(int position)
{
    // The book judges the position here; when it answers false there is nothing to redraw or save.
    if (!canChange() || !m_book._deleteTransaction(position))
        return;
    redraw();
    _saveData();
}

// Changes only what is shown, so it neither asks canChange nor saves, and works while changes are
// refused.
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
    // Checked before the cast, which would turn any number into a ViewMode without complaint.
    if (mode < 0 || mode > 2)
        return;
    m_book.setViewMode(CashBook::ViewMode(mode));
    redraw();
}

void CreditDebitPageState::generatePDF()
{
    // Returns before the report is done; the outcome reaches the screen through the signals
    // presentReport emits.
    presentReport(Reports::generateCashbookStatement(m_book));
}
