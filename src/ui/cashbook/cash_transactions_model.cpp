/*
 * Presents transactions with their running balances as list rows, and moves to another view by
 * removing and inserting runs of rows instead of resetting. m_rows and m_balances are parallel, so
 * both change between the same begin and end calls. Rows are matched by the pointer to the shared
 * transaction, not by its content.
 */
#include "ui/cashbook/cash_transactions_model.h"

#include <unordered_set>

CashTransactionsModel::CashTransactionsModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

int CashTransactionsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CashTransactionsModel::data(const QModelIndex &index, int role) const
{
    // Also keeps the row within m_rows and m_balances, which are indexed below without another
    // check.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const CashTransaction &t = *m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case RemarkRole:
        return t.remark;
    case DateTextRole:
        return CashBook::listDateText(t);
    case AmountTextRole:
        return CashBook::listAmountText(t);
    case CreditRole:
        return t.credit;
    case BalanceTextRole:
        return CashBook::runningBalanceText(m_balances[size_t(index.row())]);
    default:
        return {};
    }
}

QHash<int, QByteArray> CashTransactionsModel::roleNames() const
{
    return {{RemarkRole, "remark"},
            {DateTextRole, "dateText"},
            {AmountTextRole, "amountText"},
            {CreditRole, "credit"},
            {BalanceTextRole, "balanceText"}};
}

// Needs one balance for each entry of next, at the same index. Going from A B C D to A D E, the
// first loop removes B and C as rows 1 to 2, then the second passes A and D and inserts E at row
// 2.
void CashTransactionsModel::apply(const CashTransactions &next, const std::vector<double> &balances)
{
    const int before = count();
    std::unordered_set<const CashTransaction *> kept;
    kept.reserve(next.size());
    for (const auto &t : next)
        kept.insert(t.get());
    // Removals, as runs from the end so that earlier row numbers stay valid.
    for (qsizetype row = qsizetype(m_rows.size()) - 1; row >= 0;) {
        if (kept.contains(m_rows[size_t(row)].get())) {
            --row;
            continue;
        }
        qsizetype first = row;
        while (first > 0 && !kept.contains(m_rows[size_t(first - 1)].get()))
            --first;
        beginRemoveRows({}, int(first), int(row));
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + row + 1);
        m_balances.erase(m_balances.begin() + first, m_balances.begin() + row + 1);
        endRemoveRows();
        row = first - 1;
    }
    // What stays is in the new order; insert the runs of newcomers between.
    size_t row = 0;
    for (size_t i = 0; i < next.size();) {
        if (row < m_rows.size() && m_rows[row] == next[i]) {
            if (m_balances[row] != balances[i]) {
                m_balances[row] = balances[i];
                const QModelIndex at = index(int(row));
                emit dataChanged(at, at, {BalanceTextRole});
            }
            ++row;
            ++i;
            continue;
        }
        // The run ends where next meets the transaction already at this row, or at the end of
        // next. Since next[i] was just found to differ, the run holds at least one row and the
        // loop moves on.
        size_t end = i;
        while (end < next.size() && !(row < m_rows.size() && m_rows[row] == next[end]))
            ++end;
        beginInsertRows({}, int(row), int(row + (end - i) - 1));
        m_rows.insert(m_rows.begin() + qsizetype(row), next.begin() + qsizetype(i), next.begin() + qsizetype(end));
        m_balances.insert(m_balances.begin() + qsizetype(row), balances.begin() + qsizetype(i),
                          balances.begin() + qsizetype(end));
        endInsertRows();
        row += end - i;
        i = end;
    }
    // Compared with the size at the start, so a view with as many rows gone as come emits nothing.
    if (count() != before)
        emit countChanged();
}
