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
    // Adds a transaction dated `now` at the front and filters; nullptr when the amount is refused.
    // type is "credit" or "debit"; an empty remark becomes "Cash In" / "Cash Out", any other is kept
    // as typed.
    CashTransactionPtr _addTransaction(const QString &type, const QString &amountText, const QString &remark,
                                       const QDateTime &now);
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
