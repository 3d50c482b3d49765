#pragma once

#include "books/cash_book.h"
#include "services/orderly_exit.h"
#include "services/record_store.h"
#include "ui/cashbook/cash_transactions_model.h"
#include "ui/common/screen_state.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QVariantMap>

#include <memory>

class CashBookStore;

// The cash-book screen's state: the cash book with its view, loading and saving, the statement,
// and everything the screen shows, as values QML binds to.
//
// A load that fails leaves the screen refusing changes (canChange false, with the reason) until a
// later load succeeds: the screen always saves the whole list, so a change made to the empty list
// of a failed load would replace every stored transaction.
class CreditDebitPageState : public ScreenState {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool canChange READ canChange NOTIFY isLoadingChanged)
    // Why changes are refused now ("The cash book could not be read: ...", "Waiting for your
    // account"); empty when they are taken.
    Q_PROPERTY(QString changeRefusal READ changeRefusal NOTIFY isLoadingChanged)
    Q_PROPERTY(QString loadError READ loadError NOTIFY isLoadingChanged)
    Q_PROPERTY(int viewMode READ viewMode NOTIFY changed)
    Q_PROPERTY(QString periodLabel READ periodLabel NOTIFY changed)
    Q_PROPERTY(QString totalCreditText READ totalCreditText NOTIFY changed)
    Q_PROPERTY(QString totalDebitText READ totalDebitText NOTIFY changed)
    Q_PROPERTY(QString balanceText READ balanceText NOTIFY changed)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY changed)
    Q_PROPERTY(QString emptySubtitle READ emptySubtitle NOTIFY changed)
    Q_PROPERTY(CashTransactionsModel *transactions READ transactions CONSTANT)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    Q_PROPERTY(
        bool showRunningBalance READ showRunningBalance WRITE setShowRunningBalance NOTIFY showRunningBalanceChanged)

public:
    explicit CreditDebitPageState(QObject *parent = nullptr);
    ~CreditDebitPageState() override;

    void componentComplete() override;

    bool canChange() const { return m_changes.canChange(); }
    QString changeRefusal() const;
    // Why the last load failed (its failure in the user's words); empty when it did not.
    QString loadError() const { return m_changes.blockedBy(); }
    int viewMode() const { return int(m_book._viewMode); }
    QString periodLabel() const { return m_book.periodLabel(); }
    QString totalCreditText() const { return CashBook::summaryText(m_book._totalCredit); }
    QString totalDebitText() const { return CashBook::summaryText(m_book._totalDebit); }
    QString balanceText() const { return CashBook::summaryText(m_book._balance); }
    bool isEmpty() const { return m_book._filteredTransactions.empty(); }
    QString emptySubtitle() const;
    CashTransactionsModel *transactions() const { return m_model; }
    bool saving() const;
    bool showRunningBalance() const { return m_showRunningBalance; }
    // Remembered in the preferences ("cashbookRunningBalance").
    void setShowRunningBalance(bool show);

    const CashBook &book() const { return m_book; }

    QCoro::Task<void> _loadData();
    // Saves the whole list; a save asked for while one runs becomes one more save of the list as
    // it is then, so an older list never lands after a newer one. Refused after a failed load.
    void _saveData();

    // The add dialog's "Save Entry": true when the amount was taken (the dialog closes).
    // Why the add dialog cannot take that amount; empty when it can.
    Q_INVOKABLE QString amountProblem(const QString &amount) const;
    // An empty date key (the dialog's date and time left as they opened) dates it now.
    Q_INVOKABLE bool addTransaction(const QString &type, const QString &amount, const QString &remark,
                                    const QString &dateKey = {}, const QString &timeText = {});
    // The edit dialog's "Save Entry" for that position of the list: true when taken.
    Q_INVOKABLE bool editTransaction(int position, const QString &amount, const QString &remark, const QString &dateKey,
                                     const QString &timeText);
    // What the edit dialog opens with: {credit, amount, remark, dateKey, timeText}; empty for no such
    // position. An undated entry opens at today, now.
    Q_INVOKABLE QVariantMap transactionAt(int position) const;
    // Today as a date key and now as "hh:mm a", what the add dialog opens with.
    Q_INVOKABLE QString todayKey() const;
    Q_INVOKABLE QString nowTimeText() const;
    // The delete confirmation's "Delete", for that position of the list.
    Q_INVOKABLE void deleteTransaction(int position);
    Q_INVOKABLE void prevDate();
    Q_INVOKABLE void nextDate();
    // 0 monthly, 1 yearly, 2 all.
    Q_INVOKABLE void chooseView(int mode);
    // "View Statement": the statement of the current view in the preview, or the no-data message.
    Q_INVOKABLE void generatePDF();
    // Reads the cash book again (the "Retry" of a cloud that could not be read).
    Q_INVOKABLE void reload() { _loadData(); }

signals:
    void savingChanged();
    void showRunningBalanceChanged();
    // A save that was asked for has ended (tests wait for it).
    void saved();

private:
    void redraw();
    // Names stored amounts that count 0 in one bar, once for what was loaded.
    void tellUncountedAmounts();
    QCoro::Task<void> loadShowRunningBalance();

    CashBook m_book;
    // Shared with the saves in flight: a save started before the screen closed still writes.
    std::shared_ptr<CashBookStore> m_store;
    std::unique_ptr<OrderlyExit::Participant> m_exitParticipant;
    CashTransactionsModel *m_model = nullptr;
    RecordStore::ChangeGate m_changes{RecordStore::Book::Cashbook};
    QString m_toldUncounted;
    bool m_started = false;
    bool m_showRunningBalance = false;
};
