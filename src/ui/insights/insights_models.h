#pragma once

#include "books/spending_insights.h"

#include <QAbstractListModel>
#include <QQmlEngine>
#include <QVariantList>

#include <vector>

// What the insights lists share: a new list arrives as the rows that differ from the shown one.
// Rows equal at both ends stay untouched, rows in place that differ get dataChanged, and only a
// difference in length removes or inserts rows, so a chart's bar that changed is redrawn alone
// and the others keep their delegates (and the keyboard focus).
class RowDiffModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS

    Q_PROPERTY(int count READ rowCountProperty NOTIFY countChanged)

public:
    using QAbstractListModel::QAbstractListModel;

signals:
    void countChanged();

protected:
    int rowCountProperty() const { return rowCount(); }

    template<class Row, class Equal>
    void applyRows(std::vector<Row> &rows, std::vector<Row> &&next, Equal equal);
};

template<class Row, class Equal>
void RowDiffModel::applyRows(std::vector<Row> &rows, std::vector<Row> &&next, Equal equal)
{
    const size_t before = rows.size();
    size_t prefix = 0;
    while (prefix < rows.size() && prefix < next.size() && equal(rows[prefix], next[prefix]))
        ++prefix;
    size_t suffix = 0;
    while (suffix < rows.size() - prefix && suffix < next.size() - prefix
           && equal(rows[rows.size() - 1 - suffix], next[next.size() - 1 - suffix]))
        ++suffix;
    const size_t oldMiddle = rows.size() - prefix - suffix;
    const size_t newMiddle = next.size() - prefix - suffix;
    // Rows in place take their new values, each run of changed rows in one signal.
    const size_t inPlace = std::min(oldMiddle, newMiddle);
    for (size_t i = prefix; i < prefix + inPlace;) {
        if (equal(rows[i], next[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < prefix + inPlace && !equal(rows[end], next[end])) {
            rows[end] = std::move(next[end]);
            ++end;
        }
        emit dataChanged(index(int(i)), index(int(end - 1)));
        i = end;
    }
    const size_t at = prefix + inPlace;
    if (oldMiddle > newMiddle) {
        beginRemoveRows({}, int(at), int(at + (oldMiddle - newMiddle) - 1));
        rows.erase(rows.begin() + qsizetype(at), rows.begin() + qsizetype(at + oldMiddle - newMiddle));
        endRemoveRows();
    } else if (newMiddle > oldMiddle) {
        beginInsertRows({}, int(at), int(at + (newMiddle - oldMiddle) - 1));
        rows.insert(rows.begin() + qsizetype(at), std::make_move_iterator(next.begin() + qsizetype(at)),
                    std::make_move_iterator(next.begin() + qsizetype(at + newMiddle - oldMiddle)));
        endInsertRows();
    }
    if (rows.size() != before)
        emit countChanged();
}

// The rows of a chart or table of the insights screen: each row a list of values, one per role,
// in the order of the role names given at construction. The rows are few (31 days, 12 months,
// the top 10 items), made as texts at once by the screen's state.
class InsightsRowsModel : public RowDiffModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the insights screen's state")

public:
    InsightsRowsModel(const QList<QByteArray> &roles, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    void apply(std::vector<QVariantList> rows);
    const std::vector<QVariantList> &rows() const { return m_rows; }
    // The value of the named role in a row (tests and the screen's keyboard handling).
    Q_INVOKABLE QVariant value(int row, const QByteArray &role) const;

private:
    QList<QByteArray> m_roles;
    std::vector<QVariantList> m_rows;
};

// The matches of a search of the book, formatted as they are drawn: a search may match every item
// of a ten-year book, so only the rows on the screen are ever turned into text.
class SearchResultsModel : public RowDiffModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the search's state")

public:
    enum Role { DateKeyRole = Qt::UserRole + 1, DateTextRole, TimeRole, NameRole, AmountTextRole, AccessibleRole };

    using RowDiffModel::RowDiffModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The same search's matches after a change of the book: the rows that differ. A new search
    // (another query) replaces the list at once: on a ten-year book a short query matches tens of
    // thousands of items, and comparing them with another query's would only cost time.
    void apply(std::vector<BookSearch::Match> matches);
    void replace(std::vector<BookSearch::Match> matches);
    Q_INVOKABLE QString dateKeyAt(int row) const;

private:
    std::vector<BookSearch::Match> m_matches;
};
