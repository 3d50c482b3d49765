/*
 * Two flat list models, the sheet's items and the sheet tabs, that take a whole new list and tell
 * the view only what differs. Both compare old and new with splice(), then change the shared rows
 * in place, remove or insert one block, and last refresh the values that depend on other rows: the
 * numbers of the items and the selected mark of the tabs. Each removal or insert happens between
 * its begin and end calls, as Qt's views require.
 */
#include "ui/sheets/sheet_list_models.h"

#include "core/formatting.h"

#include <algorithm>

namespace {

// The old and new lists differ only between a common head and a common tail: that middle is
// changed in place as far as both reach, and the rest of it removed or inserted.
struct Splice {
    int first = 0;    // first differing row
    int changed = 0;  // rows changed in place from `first`
    int removed = 0;  // then rows removed
    int inserted = 0; // or rows inserted
};

// From A, B, C, D to A, X, D the head is 1 and the tail is 1, leaving middles of 2 and 1: first 1,
// changed 1, removed 1, inserted 0.
template<typename List>
Splice splice(const List &from, const List &to)
{
    const int n = int(from.size()), m = int(to.size());
    int head = 0;
    while (head < n && head < m && from[head] == to[head])
        ++head;
    int tail = 0;
    // The tail stops where the head ended in either list, so no row is counted twice. From A, A to
    // A the head takes the one match, the tail stays 0, and row 1 is removed.
    while (tail < n - head && tail < m - head && from[n - 1 - tail] == to[m - 1 - tail])
        ++tail;
    const int oldMid = n - head - tail, newMid = m - head - tail;
    Splice s;
    s.first = head;
    // At most one of removed and inserted is above 0, and equal lists give 0 for all three counts,
    // so no signal follows.
    s.changed = std::min(oldMid, newMid);
    s.removed = std::max(0, oldMid - newMid);
    s.inserted = std::max(0, newMid - oldMid);
    return s;
}

} // namespace

// The texts are formatted once here, so comparing rows compares what is shown: an item whose texts
// stay the same causes no change.
SheetRowsModel::Row SheetRowsModel::rowOf(const Records::SheetItem &item)
{
    return Row{item.name, Formatting::decimal(item.price, u"#,##0.###"),
               Formatting::dateTime(item.date.value, Formatting::DayMonthYearDashed),
               Formatting::dateTime(item.date.value, Formatting::DateKey), SheetBook::markOf(item)};
}

SheetRowsModel::SheetRowsModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

int SheetRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SheetRowsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows[size_t(index.row())];
    switch (role) {
    case NumberRole:
        // Taken from the position and not stored in the row, so comparing rows cannot notice a
        // changed number; apply() announces it separately.
        return index.row() + 1;
    case NameRole:
    case Qt::DisplayRole:
        return row.name;
    case PriceRole:
        return row.price;
    case DateRole:
        return row.date;
    case DateKeyRole:
        return row.dateKey;
    case MarkRole:
        return row.mark;
    default:
        return {};
    }
}

QHash<int, QByteArray> SheetRowsModel::roleNames() const
{
    return {{NumberRole, "number"}, {NameRole, "name"},       {PriceRole, "price"},
            {DateRole, "date"},     {DateKeyRole, "dateKey"}, {MarkRole, "mark"}};
}

void SheetRowsModel::apply(const SheetItems &items)
{
    std::vector<Row> rows;
    rows.reserve(items.size());
    for (const auto &item : items)
        rows.push_back(rowOf(item));
    const Splice s = splice(m_rows, rows);
    const int before = int(m_rows.size());
    if (s.changed > 0) {
        // The changed rows lie within both middles, so the same indexes are valid in both lists.
        std::copy(rows.begin() + s.first, rows.begin() + s.first + s.changed, m_rows.begin() + s.first);
        emit dataChanged(index(s.first), index(s.first + s.changed - 1));
    }
    const int at = s.first + s.changed;
    if (s.removed > 0) {
        // Qt takes the last row inclusive while erase takes an end past it: removing 3 at 2
        // announces rows 2 to 4 and erases up to 5.
        beginRemoveRows({}, at, at + s.removed - 1);
        m_rows.erase(m_rows.begin() + at, m_rows.begin() + at + s.removed);
        endRemoveRows();
    }
    if (s.inserted > 0) {
        beginInsertRows({}, at, at + s.inserted - 1);
        // Everything before `at` already matches the new list, so the inserted rows have the same
        // index in both.
        m_rows.insert(m_rows.begin() + at, rows.begin() + at, rows.begin() + at + s.inserted);
        endInsertRows();
    }
    if (s.removed > 0 || s.inserted > 0) {
        // The rows after the splice moved: their numbers follow.
        const int from = at + s.inserted;
        // Nothing is sent when the splice reached the end of the list. Inserting one row before
        // three announces rows 1 to 3; the new row's number is read fresh.
        if (from < int(m_rows.size()))
            emit dataChanged(index(from), index(int(m_rows.size()) - 1), {NumberRole});
    }
    if (int(m_rows.size()) != before)
        emit countChanged();
}

SheetTabsModel::SheetTabsModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

int SheetTabsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_names.size());
}

QVariant SheetTabsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QString &name = m_names.at(index.row());
    switch (role) {
    case NameRole:
    case Qt::DisplayRole:
        return name;
    case SelectedRole:
        return name == m_current;
    default:
        return {};
    }
}

QHash<int, QByteArray> SheetTabsModel::roleNames() const
{
    return {{NameRole, "name"}, {SelectedRole, "selected"}};
}

void SheetTabsModel::apply(const QStringList &names, const QString &current)
{
    const int before = int(m_names.size());
    const QString oldCurrent = m_current;
    const Splice s = splice(m_names, names);
    if (s.changed > 0) {
        for (int i = s.first; i < s.first + s.changed; ++i)
            m_names[i] = names[i];
        emit dataChanged(index(s.first), index(s.first + s.changed - 1));
    }
    const int at = s.first + s.changed;
    if (s.removed > 0) {
        beginRemoveRows({}, at, at + s.removed - 1);
        m_names.remove(at, s.removed);
        endRemoveRows();
    }
    if (s.inserted > 0) {
        beginInsertRows({}, at, at + s.inserted - 1);
        // Going upwards puts each name at its final index, since the names before it are already
        // in place.
        for (int i = at; i < at + s.inserted; ++i)
            m_names.insert(i, names[i]);
        endInsertRows();
    }
    // The selection changes after the names, so both lookups search the new list. A tab that was
    // removed or renamed gives -1 and is skipped; a tab just inserted as the selected one gets its
    // mark through this signal.
    if (current != oldCurrent) {
        m_current = current;
        for (const QString &name : {oldCurrent, current})
            if (const int row = int(m_names.indexOf(name)); row >= 0)
                emit dataChanged(index(row), index(row), {SelectedRole});
    }
    // Sent once, after the rows and the selection are final, and not when rows were only changed
    // in place.
    if (int(m_names.size()) != before)
        emit countChanged();
}
