/*
 * Feeds the insights lists to their views in two ways: rows of ready-made values looked up by role
 * position, and search matches turned into text when a view asks for them. Both are flat lists, so
 * a valid parent has no rows. New contents arrive as a whole list, either through apply(), which
 * hands the comparison to applyRows(), or through replace(), which resets the model.
 */
#include "ui/insights/insights_models.h"

#include "core/formatting.h"
#include "ui/insights/insights_texts.h"

InsightsRowsModel::InsightsRowsModel(const QList<QByteArray> &roles, QObject *parent)
    : RowDiffModel(parent)
    , m_roles(roles)
{ }

int InsightsRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant InsightsRowsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // Roles are numbered from Qt::UserRole + 1 in the order of m_roles, so the first role reads
    // column 0 and the third column 2. Built-in roles such as Qt::DisplayRole give a negative
    // column and so an empty value. roleNames() must keep the same numbering.
    const int column = role - Qt::UserRole - 1;
    const QVariantList &row = m_rows[size_t(index.row())];
    return column >= 0 && column < row.size() ? row[column] : QVariant();
}

QHash<int, QByteArray> InsightsRowsModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (qsizetype i = 0; i < m_roles.size(); ++i)
        names.insert(Qt::UserRole + 1 + int(i), m_roles[i]);
    return names;
}

// An unknown role name gives column -1 and, like a row out of range, an empty value.
QVariant InsightsRowsModel::value(int row, const QByteArray &role) const
{
    const qsizetype column = m_roles.indexOf(role);
    if (row < 0 || size_t(row) >= m_rows.size() || column < 0 || column >= m_rows[size_t(row)].size())
        return {};
    return m_rows[size_t(row)][column];
}

void InsightsRowsModel::apply(std::vector<QVariantList> rows)
{
    applyRows(m_rows, std::move(rows), [](const QVariantList &a, const QVariantList &b) { return a == b; });
}

int SearchResultsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_matches.size());
}

QVariant SearchResultsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const BookSearch::Match &m = m_matches[size_t(index.row())];
    switch (role) {
    case DateKeyRole:
        return m.dateKey;
    case DateTextRole:
        return InsightsTexts::dateText(m.dateKey);
    case TimeRole:
        return m.time;
    case Qt::DisplayRole:
    case NameRole:
        return m.name;
    case AmountTextRole:
        return InsightsTexts::amount(double(m.price));
    case AccessibleRole:
        return QStringLiteral("%1, %2, %3: %4")
            .arg(InsightsTexts::dateText(m.dateKey), m.time, m.name, InsightsTexts::amount(double(m.price)));
    default:
        return {};
    }
}

QHash<int, QByteArray> SearchResultsModel::roleNames() const
{
    return {{DateKeyRole, "dateKey"}, {DateTextRole, "dateText"},     {TimeRole, "time"},
            {NameRole, "name"},       {AmountTextRole, "amountText"}, {AccessibleRole, "accessibleText"}};
}

void SearchResultsModel::apply(std::vector<BookSearch::Match> matches)
{
    // Every field of a match is compared, the number before the strings because it is the cheapest
    // to tell apart.
    applyRows(m_matches, std::move(matches), [](const BookSearch::Match &a, const BookSearch::Match &b) {
        return a.price == b.price && a.dateKey == b.dateKey && a.time == b.time && a.name == b.name;
    });
}

void SearchResultsModel::replace(std::vector<BookSearch::Match> matches)
{
    // A model reset does not emit countChanged by itself, so the old size is kept to tell whether
    // the count moved.
    const size_t before = m_matches.size();
    beginResetModel();
    m_matches = std::move(matches);
    endResetModel();
    if (m_matches.size() != before)
        emit countChanged();
}

QString SearchResultsModel::dateKeyAt(int row) const
{
    return row >= 0 && size_t(row) < m_matches.size() ? m_matches[size_t(row)].dateKey : QString();
}
