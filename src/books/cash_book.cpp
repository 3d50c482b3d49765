/*
 * Holds a list of cash transactions, newest first, and derives from it the view for a month, a
 * year or the whole book, with running balances and totals. Loading, adding, editing, deleting and
 * changing the period or view mode end in _filterTransactions, which rebuilds the view and then
 * calls _calculateTotals. The view shares its transaction objects with the full list, so a row can
 * be traced back by pointer. Each transaction keeps its stored JSON beside the fields read from
 * it, and entries() returns that JSON, so fields unknown here survive an edit.
 */
#include "books/cash_book.h"

#include "core/amounts.h"
#include "core/formatting.h"
#include "core/records.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace {

const QString CashIn = QStringLiteral("Cash In");
const QString CashOut = QStringLiteral("Cash Out");

QDateTime firstOfMonth(int year, int month)
{
    return QDateTime(QDate(year, month, 1), QTime(0, 0));
}

} // namespace

// Compensated summation: the low-order bits a plain addition would drop are gathered in
// m_compensation. Adding 1e16, 1 and -1e16 leaves m_sum at 0 but the compensation at 1. The order
// of the subtractions matters; regrouping them algebraically would cancel the correction to
// nothing.
void MoneySum::add(double value)
{
    const double t = m_sum + value;
    // Whichever term is larger keeps its low-order bits in t; the other's lost bits go to the
    // compensation.
    if (std::fabs(m_sum) >= std::fabs(value))
        m_compensation += (m_sum - t) + value;
    else
        m_compensation += (value - t) + m_sum;
    m_sum = t;
}

// Reads leniently: a field that is missing or of the wrong type leaves its default, so a damaged
// entry still becomes a transaction rather than failing the load.
CashTransactionPtr CashTransaction::fromStored(Json stored)
{
    auto t = std::make_shared<CashTransaction>();
    // Later code looks up keys in the stored value, which needs an object.
    if (!stored.is_object())
        stored = Json::object();
    if (auto d = stored.find("date"); d != stored.end() && d->is_string()) {
        if (auto when = Records::LocalDateTime::fromIsoText(QString::fromStdString(d->get<std::string>()))) {
            // The year and month are kept apart because the filter compares them for each
            // transaction on every rebuild.
            t->dated = true;
            t->date = when->value;
            t->year = t->date.date().year();
            t->month = t->date.date().month();
        }
    }
    if (auto a = stored.find("amount"); a != stored.end() && a->is_number()) {
        const double value = a->get<double>();
        // The number used for sums and the flag for the notice are set together; the original
        // figure stays in the stored JSON.
        t->amount = Amounts::counted(value);
        t->uncounted = !Amounts::countable(value);
    } else if (a != stored.end()) {
        // Set only when the key exists but holds something other than a number, null included. An
        // entry without the key is not reported.
        t->unreadAmount = true;
    }
    // Any text other than exactly "credit" makes the transaction a debit.
    if (auto ty = stored.find("type"); ty != stored.end() && ty->is_string())
        t->credit = ty->get<std::string>() == "credit";
    // A remark that is not text is shown as its JSON, so the number 12 reads "12".
    if (auto r = stored.find("remark"); r != stored.end() && !r->is_null())
        t->remark = r->is_string() ? QString::fromStdString(r->get<std::string>()) : QString::fromStdString(r->dump());
    // Moved last, because the iterators above point into this object.
    t->stored = std::move(stored);
    return t;
}

CashBook::CashBook(QDateTime now)
    : _currentDate(std::move(now))
{ }

// Replaces the whole book, keeping the order of the array; anything but an array leaves it empty.
void CashBook::setEntries(const Json &entries)
{
    _transactions.clear();
    if (entries.is_array()) {
        _transactions.reserve(entries.size());
        for (const Json &entry : entries)
            _transactions.push_back(CashTransaction::fromStored(entry));
    }
    _filterTransactions();
}

Json CashBook::entriesOf(const CashTransactions &transactions)
{
    Json out = Json::array();
    // The JSON type has no reserve of its own, so the array inside it is reached directly.
    out.get_ref<Json::array_t &>().reserve(transactions.size());
    for (const auto &t : transactions)
        out.push_back(t->stored);
    return out;
}

Json CashBook::entries() const
{
    return entriesOf(_transactions);
}

// Must run after any change to the list, the date or the view mode, since the view, balances and
// totals are all derived here.
void CashBook::_filterTransactions()
{
    _filteredTransactions.clear();
    if (_viewMode == ViewMode::All) {
        _filteredTransactions = _transactions;
    } else {
        const int year = _currentDate.date().year();
        const int month = _currentDate.date().month();
        const bool monthly = _viewMode == ViewMode::Monthly;
        // An undated transaction belongs to no month and no year; it shows in the all view only.
        for (const auto &t : _transactions)
            if (t->dated && t->year == year && (!monthly || t->month == month))
                _filteredTransactions.push_back(t);
    }
    // The view is in list order, so one walk from the oldest fills its balances from the back.
    _runningBalances.assign(_filteredTransactions.size(), 0);
    // The walk covers the whole list, not just the view, so a month's balances include what came
    // before it. With +50 in February above -30 and +100 in January, the balances from the oldest
    // are 100, 70 and 120, and the February view shows 120.
    MoneySum running;
    size_t row = _filteredTransactions.size();
    for (size_t i = _transactions.size(); i-- > 0;) {
        const CashTransaction &t = *_transactions[i];
        running.add(t.credit ? t.amount : -t.amount);
        // The view is a subsequence of the list holding the same pointers, so comparing addresses
        // with the next unfilled row is enough.
        if (row > 0 && _filteredTransactions[row - 1].get() == &t)
            _runningBalances[--row] = running.value();
    }
    _calculateTotals();
}

// Totals cover the view only, so in a monthly or yearly view the balance is that period's own and
// can differ from the running balance of its newest row.
void CashBook::_calculateTotals()
{
    MoneySum credit, debit;
    for (const auto &t : _filteredTransactions)
        (t->credit ? credit : debit).add(t->amount);
    _totalCredit = credit.value();
    _totalDebit = debit.value();
    _balance = _totalCredit - _totalDebit;
}

// Moves to the first of the target month, so 31 March steps to 1 February and never to a day that
// month lacks. The yearly view keeps the month, and the all view leaves the date alone.
void CashBook::_prevDate()
{
    const QDate d = _currentDate.date();
    if (_viewMode == ViewMode::Monthly)
        _currentDate = d.month() == 1 ? firstOfMonth(d.year() - 1, 12) : firstOfMonth(d.year(), d.month() - 1);
    else if (_viewMode == ViewMode::Yearly)
        _currentDate = firstOfMonth(d.year() - 1, d.month());
    _filterTransactions();
}

void CashBook::_nextDate()
{
    const QDate d = _currentDate.date();
    if (_viewMode == ViewMode::Monthly)
        _currentDate = d.month() == 12 ? firstOfMonth(d.year() + 1, 1) : firstOfMonth(d.year(), d.month() + 1);
    else if (_viewMode == ViewMode::Yearly)
        _currentDate = firstOfMonth(d.year() + 1, d.month());
    _filterTransactions();
}

void CashBook::setViewMode(ViewMode mode)
{
    _viewMode = mode;
    _filterTransactions();
}

namespace {

std::optional<double> typedNumber(const QString &text)
{
    // The C locale fixes the point as decimal sign whatever the system's language, and with group
    // separators rejected "1,000" is refused rather than read as 1000.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = c.toDouble(text.trimmed(), &ok);
    // "inf", "nan" and overflowing texts such as "1e999" are no amounts.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

std::optional<double> CashBook::parseAmount(const QString &text)
{
    const auto value = typedNumber(text);
    // Zero and negative amounts are refused because the direction is carried by the type, not by
    // the sign.
    if (!value || !(*value > 0) || !Amounts::countable(*value))
        return std::nullopt;
    return value;
}

// Repeats parseAmount's tests one at a time to say which failed: "abc" is not a number, "-5" is
// not above 0. Changes to what is accepted must be made in both.
QString CashBook::amountProblem(const QString &text)
{
    if (text.trimmed().isEmpty())
        return QStringLiteral("Enter an amount");
    const auto value = typedNumber(text);
    if (!value)
        return QStringLiteral("Enter the amount as a number, such as 250 or 12.50");
    if (!(*value > 0))
        return QStringLiteral("Enter an amount above 0");
    return Amounts::tooLarge(*value);
}

// Goes through the whole book rather than the view. The uncounted flag is set only for a numeric
// amount, so reading it back as a double cannot throw.
QStringList CashBook::uncountedAmounts() const
{
    QStringList out;
    for (const auto &t : _transactions)
        if (t->uncounted)
            out << QStringLiteral("%1 (%2)").arg(Amounts::storedText(t->stored.at("amount").get<double>()),
                                                 listDateText(*t));
    return out;
}

QStringList CashBook::unreadAmounts() const
{
    QStringList out;
    for (const auto &t : _transactions) {
        if (!t->unreadAmount)
            continue;
        // The flag guarantees that the key exists. The value can be any JSON, even a long nested
        // one, so its text is cut to 40 characters.
        QString stored = QString::fromStdString(t->stored.at("amount").dump());
        if (stored.size() > 40)
            stored = stored.left(40) + QStringLiteral("…");
        out << QStringLiteral("%1 (%2)").arg(stored, listDateText(*t));
    }
    return out;
}

QStringList CashBook::amountNotices(const CashTransactions &transactions)
{
    // A temporary book lends its two listing methods to a bare list. They read only _transactions,
    // so no filtering is needed.
    CashBook book{QDateTime()};
    book._transactions = transactions;
    QStringList out;
    const QString one = QStringLiteral("cash-book amount");
    const QString many = QStringLiteral("cash-book amounts");
    if (const QString text = Amounts::uncountedNotice(book.uncountedAmounts(), one, many); !text.isEmpty())
        out << text;
    if (const QString text = Amounts::unreadNotice(book.unreadAmounts(), one, many); !text.isEmpty())
        out << text;
    return out;
}

// Returns null and leaves the book unchanged when the amount is not acceptable. An empty remark
// becomes the default text for the type.
CashTransactionPtr CashBook::_addTransaction(const QString &type, const QString &amountText, const QString &remark,
                                             const QDateTime &when)
{
    const auto amount = parseAmount(amountText);
    if (!amount)
        return nullptr;
    const bool credit = type == QLatin1String("credit");
    const QString text = remark.isEmpty() ? (credit ? CashIn : CashOut) : remark;
    Json stored{{"date", Records::LocalDateTime{when, 0}.toIsoText().toStdString()},
                {"remark", text.toStdString()},
                {"amount", *amount},
                {"type", type.toStdString()}};
    // Going through fromStored gives a new transaction the same derived fields as one loaded from
    // storage.
    auto t = CashTransaction::fromStored(std::move(stored));
    _transactions.insert(_transactions.begin() + positionByDate(when), t);
    _filterTransactions();
    return t;
}

// The position is a row of the current view, not an index into the full list. A bad amount or
// position returns null and changes nothing.
CashTransactionPtr CashBook::_editTransaction(qsizetype position, const QString &amountText, const QString &remark,
                                              const QDateTime &when)
{
    const auto amount = parseAmount(amountText);
    if (!amount || position < 0 || position >= qsizetype(_filteredTransactions.size()))
        return nullptr;
    const CashTransactionPtr old = _filteredTransactions[size_t(position)];
    // Starting from a copy keeps the type and any other stored fields; only date, remark and
    // amount are overwritten.
    Json stored = old->stored;
    const QString text = remark.isEmpty() ? (old->credit ? CashIn : CashOut) : remark;
    // An unchanged moment keeps the stored text as it was (microseconds and all).
    if (!old->dated || old->date != when)
        stored["date"] = Records::LocalDateTime{when, 0}.toIsoText().toStdString();
    stored["remark"] = text.toStdString();
    stored["amount"] = *amount;
    auto t = CashTransaction::fromStored(std::move(stored));
    const auto at = std::find(_transactions.begin(), _transactions.end(), old);
    // With the moment unchanged the new object takes the old one's place, which keeps the order
    // among transactions of the same moment.
    if (old->dated && old->date == when) {
        *at = t;
    } else {
        // The old entry is removed before the new position is sought, so it cannot affect the
        // index, and the iterator is not used after the erase.
        _transactions.erase(at);
        _transactions.insert(_transactions.begin() + positionByDate(when), t);
    }
    _filterTransactions();
    return t;
}

// Finds the first dated transaction not later than the given moment, relying on newest-first
// order. With entries on 10, 8 and 5 December, another for the 8th at the same time gets index 1,
// ahead of its equal. Undated entries are passed over, and with no match the position is the end.
qsizetype CashBook::positionByDate(const QDateTime &when) const
{
    for (size_t i = 0; i < _transactions.size(); ++i)
        if (_transactions[i]->dated && _transactions[i]->date <= when)
            return qsizetype(i);
    return qsizetype(_transactions.size());
}

std::optional<QDateTime> CashBook::momentOf(const QString &dateKey, const QString &timeText, const QDateTime &keep)
{
    const auto day = Formatting::parseDate(dateKey);
    const auto time = Formatting::parseTime(timeText);
    if (!day || !time)
        return std::nullopt;
    const QTime kept = keep.time();
    // When the typed hour and minute match the earlier moment, its seconds and milliseconds are
    // kept: 14:05:37 with "14:05" typed stays 14:05:37. That lets an edit recognise an unchanged
    // moment.
    const QTime chosen
        = keep.isValid() && kept.hour() == time->hour() && kept.minute() == time->minute() ? kept : *time;
    QDateTime moment(*day, chosen);
    // A time the clocks skip at the start of summer time names no moment; counted from midnight it
    // is the one the clock shows then (02:30 becomes 03:30).
    if (!moment.isValid())
        moment = QDateTime(*day, QTime(0, 0)).addMSecs(chosen.msecsSinceStartOfDay());
    return moment;
}

bool CashBook::_deleteTransaction(qsizetype position)
{
    if (position < 0 || position >= qsizetype(_filteredTransactions.size()))
        return false;
    // This copy of the pointer keeps the transaction alive while it is removed from the list and
    // the view is rebuilt.
    const CashTransactionPtr chosen = _filteredTransactions[size_t(position)];
    std::erase(_transactions, chosen);
    _filterTransactions();
    return true;
}

QString CashBook::runningBalanceText(double balance)
{
    // Rounding comes before the sign test, so -0.3 becomes zero and gets no minus sign.
    const double whole = std::round(balance);
    const QString amount = Formatting::reportRupees(std::fabs(whole));
    return QStringLiteral("Balance ") + (whole < 0 ? QStringLiteral("-") : QString()) + amount;
}

// A month or year is given in full, from its first day to its last, even when it is still running.
QString CashBook::statementPeriod(const QDate &today) const
{
    const QDate d = _currentDate.date();
    auto range = [](QDate first, QDate last) {
        return Formatting::date(first, u"d MMM yyyy") + QStringLiteral(" \u2013 ")
            + Formatting::date(last, u"d MMM yyyy");
    };
    switch (_viewMode) {
    case ViewMode::Monthly:
        return range(QDate(d.year(), d.month(), 1), QDate(d.year(), d.month(), d.daysInMonth()));
    case ViewMode::Yearly:
        return range(QDate(d.year(), 1, 1), QDate(d.year(), 12, 31));
    case ViewMode::All:
        break;
    }
    // Transactions dated after today push the end date out, so the period covers all the dated
    // rows.
    QDate last = today;
    for (const auto &t : _transactions)
        if (t->dated && t->date.date() > last)
            last = t->date.date();
    return QStringLiteral("All transactions to ") + Formatting::date(last, u"d MMM yyyy");
}

QString CashBook::periodLabel() const
{
    switch (_viewMode) {
    case ViewMode::Monthly:
        return Formatting::dateTime(_currentDate, Formatting::MonthYearLong);
    case ViewMode::Yearly:
        return Formatting::dateTime(_currentDate, Formatting::Year);
    case ViewMode::All:
        break;
    }
    return QStringLiteral("All Transactions");
}

QString CashBook::summaryText(double value)
{
    // Rounded first, so that -0.3 shows as 0 and not as "-0".
    const double whole = std::round(value);
    return Formatting::decimal(whole == 0 ? 0.0 : whole, u"#,###");
}

QString CashBook::listAmountText(const CashTransaction &t)
{
    return (t.credit ? QStringLiteral("+ ") : QStringLiteral("- ")) + Formatting::reportRupees(t.amount);
}

QString CashBook::listDateText(const CashTransaction &t)
{
    if (t.dated)
        return Formatting::dateTime(t.date, Formatting::DateTimeLong);
    // An undated transaction shows whatever was stored: text as it stands, other values as JSON,
    // and nothing when the date is missing or null.
    const auto d = t.stored.find("date");
    if (d == t.stored.end() || d->is_null())
        return QString();
    return d->is_string() ? QString::fromStdString(d->get<std::string>()) : QString::fromStdString(d->dump());
}
