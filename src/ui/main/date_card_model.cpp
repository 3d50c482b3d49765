/*
 * Keeps one tab's date cards in step with the daily book, sending row inserts and removals and
 * resetting only when the order differs. The rows are just date keys: labels, counts and totals
 * are read from the book whenever a view asks, so the refresh methods only announce that values
 * changed. A whole new view comes in through apply(), a single new date through insertDate(). A
 * hash maps each key back to its row and may lag behind after insertDate() until indexOf()
 * rebuilds it.
 */
#include "date_card_model.h"

#include "daily_items_model.h"

#include "core/clock.h"

#include <QSet>

#include <algorithm>

DateCardModel::DateCardModel(const DailyBook &book, DayItemModels &items, QObject *parent)
    : QAbstractListModel(parent)
    , m_book(book)
    , m_items(items)
{ }

int DateCardModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant DateCardModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QString &key = m_keys[index.row()];
    switch (role) {
    case DateKeyRole:
        return key;
    case LabelRole:
    case Qt::DisplayRole:
        return m_book._getFormattedDate(key);
    case CountTextRole:
    case ItemCountRole:
    case EmptyRole: {
        // A date the book does not hold counts as 0 items and as empty.
        const auto items = m_book._dailyItems.value(key);
        const int n = items ? int(items->size()) : 0;
        if (role == ItemCountRole)
            return n;
        if (role == EmptyRole)
            return n == 0;
        return QString::number(n) + QStringLiteral(" items");
    }
    case TotalRole:
        return m_book.dayTotalText(key);
    case ItemsRole:
        // The items model is made on the first request for this role, not when the row is added.
        return QVariant::fromValue(m_items.forDate(key));
    default:
        return {};
    }
}

QHash<int, QByteArray> DateCardModel::roleNames() const
{
    return {{DateKeyRole, "dateKey"}, {LabelRole, "label"}, {CountTextRole, "countText"}, {ItemCountRole, "itemCount"},
            {TotalRole, "total"},     {EmptyRole, "empty"}, {ItemsRole, "items"}};
}

void DateCardModel::apply(const DailyBook::TabView &view)
{
    // Rows change first, so a view told of the new header already finds the new dates.
    setKeys(view.keys);
    if (m_header != view.header) {
        m_header = view.header;
        emit headerChanged();
    }
    if (m_welcome != view.welcome) {
        m_welcome = view.welcome;
        emit welcomeChanged();
    }
}

void DateCardModel::setKeys(const QStringList &keys)
{
    if (keys == m_keys)
        return;
    const int before = count();
    const QSet<QString> wanted(keys.cbegin(), keys.cend());

    // Rows whose date left the tab go first, in runs from the end.
    for (int last = count() - 1; last >= 0;) {
        if (wanted.contains(m_keys[last])) {
            --last;
            continue;
        }
        // Neighbours leave in one signal: with rows A B C D and only A and D wanted, last stops at
        // C, first moves up to B, and rows 1 to 2 go together. Working from the end keeps the
        // lower row numbers valid.
        int first = last;
        while (first > 0 && !wanted.contains(m_keys[first - 1]))
            --first;
        beginRemoveRows({}, first, last);
        m_keys.remove(first, last - first + 1);
        endRemoveRows();
        last = first - 1;
    }

    // The dates that stay keep their order (display order is one fixed rule), so the new list is
    // the old one with runs inserted. Should the order ever differ, start the tab afresh.
    const QSet<QString> kept(m_keys.cbegin(), m_keys.cend());
    bool inOrder = true;
    for (qsizetype i = 0, j = 0; i < keys.size(); ++i) {
        if (!kept.contains(keys[i]))
            continue;
        // Old rows A C against new keys A B C skip B and match; new keys C A fail at once, because
        // the first kept row is A. The size test also stops a kept key that is repeated beyond the
        // rows there are.
        if (j >= m_keys.size() || m_keys[j] != keys[i]) {
            inOrder = false;
            break;
        }
        ++j;
    }
    if (!inOrder) {
        beginResetModel();
        m_keys = keys;
        endResetModel();
    } else {
        // Rows before i already equal the new keys, so a position in keys is also a row number.
        // Going from A D to A B C D, i stops at 1 and end at 3, and rows 1 to 2 are inserted
        // together.
        for (qsizetype i = 0; i < keys.size();) {
            if (kept.contains(keys[i])) {
                ++i;
                continue;
            }
            qsizetype end = i;
            while (end < keys.size() && !kept.contains(keys[end]))
                ++end;
            beginInsertRows({}, int(i), int(end - 1));
            for (qsizetype k = i; k < end; ++k)
                m_keys.insert(k, keys[k]);
            endInsertRows();
            i = end;
        }
    }
    reindex();
    // Swapping one date for another leaves the count as it was and sends no signal.
    if (count() != before)
        emit countChanged();
}

void DateCardModel::insertDate(const QString &key, bool shown)
{
    if (m_welcome) {
        m_welcome = false;
        emit welcomeChanged();
    }
    if (!shown)
        return;
    // One clock reading serves the whole search, so places cannot shift between comparisons when
    // midnight passes.
    const QDateTime now = Clock::instance().now();
    // The bisection relies on m_keys being sorted by this place. If the rows ranked 1, 2, 2, 4, a
    // new 2 would go in at row 3.
    const DailyBook::DisplayPlace place = m_book.displayPlace(key, now);
    // After the dates of equal place: the new date is the last of the book's order.
    const auto at = std::upper_bound(
        m_keys.cbegin(), m_keys.cend(), place,
        [&](const DailyBook::DisplayPlace &p, const QString &k) { return p < m_book.displayPlace(k, now); });
    const int row = int(at - m_keys.cbegin());
    beginInsertRows({}, row, row);
    m_keys.insert(row, key);
    // The rows after it moved: the index is rebuilt when next asked, not at every add.
    m_rowsStale = true;
    // The stale mark is set before this call, because a slot on rowsInserted may ask indexOf() and
    // would otherwise get old row numbers.
    endInsertRows();
    emit countChanged();
}

void DateCardModel::reindex()
{
    m_rowsStale = false;
    m_rows.clear();
    m_rows.reserve(m_keys.size());
    for (int i = 0; i < m_keys.size(); ++i)
        m_rows.insert(m_keys[i], i);
}

int DateCardModel::indexOf(const QString &key)
{
    // Several inserts in a row cost a single rebuild here.
    if (m_rowsStale)
        reindex();
    return m_rows.value(key, -1);
}

void DateCardModel::refreshDate(const QString &key)
{
    const int row = indexOf(key);
    if (row < 0)
        return;
    const QModelIndex at = index(row);
    // ItemsRole is not listed: the card keeps its items model, which reports its own row changes.
    emit dataChanged(at, at, {LabelRole, CountTextRole, ItemCountRole, TotalRole, EmptyRole});
}

void DateCardModel::refreshLabels()
{
    // An empty tab has no first or last row to name.
    if (count() > 0)
        emit dataChanged(index(0), index(count() - 1), {LabelRole});
}
