#pragma once

#include "core/json.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// One cash-book transaction as stored, with what the views need read from it once. The stored
// object is kept as it was loaded (unknown fields, odd values and all), so a save writes back
// exactly what was read. Transactions are shared, never copied: identity is the object.
// NOLINTNEXTLINE(bugprone-exception-escape): the implicit members only copy json and Qt values
struct CashTransaction {
    Json stored;        // the stored object: "date", "remark", "amount", "type"
    bool dated = false; // "date" read as a local date-time
    int year = 0;
    int month = 0;
    QDateTime date;         // local; invalid when not dated
    double amount = 0;      // "amount" when it is a number within Amounts::Limit, otherwise 0
    bool uncounted = false; // "amount" is a number beyond Amounts::Limit (it counts 0)
    // "amount" is there but no number (a text, even "50", a list, true, null, an object): it
    // counts 0 everywhere, the screen, the statement and the export alike, and is named.
    bool unreadAmount = false;
    bool credit = false; // "type" is "credit"; anything else counts as a debit
    QString remark;      // "remark" when it is text, otherwise empty

    // Reads a stored object (a non-object counts as an empty one).
    static std::shared_ptr<const CashTransaction> fromStored(Json stored);
};
using CashTransactionPtr = std::shared_ptr<const CashTransaction>;
using CashTransactions = std::vector<CashTransactionPtr>;

// The cash book with its view, reference date and totals. No UI and no I/O: the cash-book
// screen's state owns one, feeds it what was loaded and saves what entries() gives.
class CashBook {
public:
    enum class ViewMode { Monthly = 0, Yearly = 1, All = 2 };

    explicit CashBook(QDateTime now);

    CashTransactions _transactions;         // all, newest first (stored order)
    CashTransactions _filteredTransactions; // the current view, in the order of _transactions
    // Per row of the view: the balance of the whole list up to and including that transaction,
    // read from the oldest (the end of the list) up.
    std::vector<double> _runningBalances;
    double _totalCredit = 0;
    double _totalDebit = 0;
    double _balance = 0;
    ViewMode _viewMode = ViewMode::Monthly;
    QDateTime _currentDate;

    // Takes the loaded list ("entries"), then filters.
    void setEntries(const Json &entries);
    // The whole list as stored, for a save.
    Json entries() const;
    static Json entriesOf(const CashTransactions &transactions);

    void _filterTransactions();
    void _calculateTotals();
    void _prevDate();
    void _nextDate();
    void setViewMode(ViewMode mode);

    // The amount text as the add dialog takes it: a number above zero within Amounts::Limit, else
    // nothing.
    static std::optional<double> parseAmount(const QString &text);
    // Why the add dialog refuses that text; empty when it takes it.
    static QString amountProblem(const QString &text);
    // Stored amounts that count 0 because they are beyond the limit: "1e+308 (05 Mar 2025)".
    QStringList uncountedAmounts() const;
    // Stored amounts that are no number: "\"50\" (05 Mar 2025)".
    QStringList unreadAmounts() const;
    // The bars that name both, one per kind; none when every amount counts.
    static QStringList amountNotices(const CashTransactions &transactions);
    QStringList amountNotices() const { return amountNotices(_transactions); }
    // Adds a transaction dated `when` and filters; nullptr when the amount is refused. It goes where
    // its date puts it in the newest-first list (at the front when dated now). type is "credit" or
    // "debit"; an empty remark becomes "Cash In" / "Cash Out", any other is kept as typed.
    CashTransactionPtr _addTransaction(const QString &type, const QString &amountText, const QString &remark,
                                       const QDateTime &when);
    // Replaces the transaction at that position of the view with one of the new amount, remark and
    // date (its type and any other stored field kept) and filters; nullptr when the amount is
    // refused or there is no such position. A changed date moves it to its place by date.
    CashTransactionPtr _editTransaction(qsizetype position, const QString &amountText, const QString &remark,
                                        const QDateTime &when);
    // The moment a dialog's date key ("yyyy-MM-dd") and time ("hh:mm a") name, local time; nothing
    // when either does not read. When the time is that of `keep` to the minute, keep's seconds and
    // milliseconds stay, so changing only the date of an entry changes nothing else.
    static std::optional<QDateTime> momentOf(const QString &dateKey, const QString &timeText,
                                             const QDateTime &keep = {});
    // Where a transaction dated `when` goes in the newest-first list: before the first dated one
    // that is not later.
    qsizetype positionByDate(const QDateTime &when) const;
    // Removes the very transaction at that position of the view (not others equal to it) and
    // filters; false when there is no such position.
    bool _deleteTransaction(qsizetype position);

    // ---- texts ----
    // "March 2025", "2025" or "All Transactions".
    QString periodLabel() const;
    // Summary figures: "#,###", whole numbers, "0" for zero, "-500" for a negative balance.
    static QString summaryText(double value);
    // "+ Rs. 1,250" or "- Rs. 1,250".
    static QString listAmountText(const CashTransaction &t);
    // "05 Mar 2025, 02:30 PM"; an unreadable date shows as stored.
    static QString listDateText(const CashTransaction &t);
    // "Balance Rs. 1,250" (a negative one "Balance -Rs. 250").
    static QString runningBalanceText(double balance);
    // The period a statement of the current view covers: "1 Jan 2027 – 31 Jan 2027",
    // "1 Jan 2027 – 31 Dec 2027", or "All transactions to 4 Jan 2027" (to the later of `today` and
    // the newest dated transaction).
    QString statementPeriod(const QDate &today) const;
};

// A running sum of money amounts that stays exact to the cent over many terms (Neumaier's
// compensated summation): ten thousand times 0.1 is 1000, not 999.9999999998.
class MoneySum {
public:
    void add(double value);
    double value() const { return m_sum + m_compensation; }

private:
    double m_sum = 0;
    double m_compensation = 0;
};
