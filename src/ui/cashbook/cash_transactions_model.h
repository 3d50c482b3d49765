#pragma once

#include "books/cash_book.h"

#include <QAbstractListModel>
#include <QQmlEngine>

// The cards of the cash-book screen: one row per transaction of the current view, in its order.
// A new view arrives as row removals and inserts (the transactions that stay keep their rows);
// a changed transaction is a new one. A row whose running balance moved is a dataChanged.
class CashTransactionsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the cash-book screen's state")

    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { RemarkRole = Qt::UserRole + 1, DateTextRole, AmountTextRole, CreditRole, BalanceTextRole };

    explicit CashTransactionsModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    const CashTransactions &rows() const { return m_rows; }

    // Moves to the new view, with each row's running balance. Both the old and the new view are in
    // the order of the one list of transactions, so removing what left and inserting what came is
    // enough.
    void apply(const CashTransactions &next, const std::vector<double> &balances);

signals:
    void countChanged();

private:
    CashTransactions m_rows;
    std::vector<double> m_balances;
};
