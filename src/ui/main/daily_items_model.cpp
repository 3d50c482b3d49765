/*
 * Presents the daily book's shared item lists to views as row models and writes edits straight
 * back into those lists. DayItemModels keeps one model per date of the book and turns that model's
 * row signals into itemsChanged with the date's key. FirstRowsModel can sit on top of a model and
 * lets only its leading rows through. Edits have to go through DailyItemsModel, because a direct
 * change to a list would send no signal.
 */
#include "daily_items_model.h"

#include <algorithm>

// A null list is replaced by a new empty one, so m_items is never null and count() can dereference
// it unchecked.
DailyItemsModel::DailyItemsModel(SharedDailyItems items, QObject *parent)
    : QAbstractListModel(parent)
    , m_items(items ? std::move(items) : std::make_shared<DailyItemList>())
{ }

int DailyItemsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant DailyItemsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const auto &item = (*m_items)[size_t(index.row())];
    switch (role) {
    case NumberRole:
        return QString::number(index.row() + 1);
    case NameRole:
    case Qt::DisplayRole:
        return item.itemName;
    case PriceRole:
        return QString::number(item.price);
    case TimeRole:
        return item.time;
    default:
        return {};
    }
}

QHash<int, QByteArray> DailyItemsModel::roleNames() const
{
    return {{NumberRole, "number"}, {NameRole, "name"}, {PriceRole, "price"}, {TimeRole, "time"}};
}

QString DailyItemsModel::countText() const
{
    return QString::number(count()) + QStringLiteral(" items");
}

// Rows below a change keep their item but not their number.
void DailyItemsModel::numbersChangedFrom(int row)
{
    // An insert at row 0 of a 3-item list leaves 4 rows and announces rows 1 to 3. After the last
    // row is removed, nothing needs a new number.
    if (row < count())
        emit dataChanged(index(row), index(count() - 1), {NumberRole});
}

void DailyItemsModel::prepend(const Records::DailyItem &item)
{
    insertAt(0, item);
}

void DailyItemsModel::insertAt(int row, const Records::DailyItem &item)
{
    // Row 5 in a list of 3 becomes 3, which appends; a negative row becomes 0.
    row = std::clamp(row, 0, count());
    beginInsertRows({}, row, row);
    m_items->insert(m_items->begin() + row, item);
    endInsertRows();
    numbersChangedFrom(row + 1);
    emit countChanged();
}

bool DailyItemsModel::removeAt(int row)
{
    if (row < 0 || row >= count())
        return false;
    beginRemoveRows({}, row, row);
    m_items->erase(m_items->begin() + row);
    endRemoveRows();
    numbersChangedFrom(row);
    emit countChanged();
    return true;
}

bool DailyItemsModel::replaceAt(int row, const Records::DailyItem &item)
{
    if (row < 0 || row >= count())
        return false;
    (*m_items)[size_t(row)] = item;
    // NumberRole must stay out of this list: DayItemModels takes a change that names it for mere
    // renumbering and would not pass the edit on.
    emit dataChanged(index(row), index(row), {NameRole, PriceRole, TimeRole});
    return true;
}

void DailyItemsModel::setItems(SharedDailyItems items)
{
    if (!items)
        items = std::make_shared<DailyItemList>();
    // This compares pointers, not contents: an equal list held by another object still resets the
    // model.
    if (items == m_items)
        return;
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
    emit countChanged();
}

DayItemModels::DayItemModels(const DailyBook &book, QObject *parent)
    : QObject(parent)
    , m_book(book)
{ }

DailyItemsModel *DayItemModels::forDate(const QString &key)
{
    if (auto *model = m_models.value(key))
        return model;
    const auto items = m_book._dailyItems.value(key);
    auto *model = new DailyItemsModel(items, this);
    if (!items) // a date the book does not hold: a model of its own that nothing follows
        return model;
    m_models.insert(key, model);
    // The key is captured by value, since the connections outlive the caller's reference.
    const auto changed = [this, key] { emit itemsChanged(key); };
    connect(model, &QAbstractItemModel::rowsInserted, this, changed);
    connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(model, &QAbstractItemModel::modelReset, this, changed);
    connect(model, &QAbstractItemModel::dataChanged, this,
            [changed](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
                // An insert at row 0 sends rowsInserted and then a NumberRole change; skipping the
                // second gives one itemsChanged per edit.
                if (!roles.contains(DailyItemsModel::NumberRole)) // renumbering follows an insert or removal
                    changed();
            });
    return model;
}

void DayItemModels::drop(const QString &key)
{
    // The model leaves the map at once, so a later forDate() cannot return one that is waiting to
    // be deleted.
    if (auto *model = m_models.take(key))
        model->deleteLater(); // a closing delegate may still read it
}

void DayItemModels::rebind()
{
    for (auto it = m_models.begin(); it != m_models.end();) {
        if (const auto items = m_book._dailyItems.value(it.key())) {
            it.value()->setItems(items);
            ++it;
        } else {
            // Erasing returns the next entry, so only the other branch advances the iterator.
            it.value()->deleteLater();
            it = m_models.erase(it);
        }
    }
}

FirstRowsModel::FirstRowsModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{ }

void FirstRowsModel::setSource(QAbstractItemModel *source)
{
    if (source == sourceModel())
        return;
    // Otherwise later inserts in the old source would still refilter this proxy.
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    // This comes before the connections below: Qt calls slots in connection order, so the proxy's
    // own handlers run first.
    setSourceModel(source);
    // The proxy filters only the rows that arrive; the rows they push past the limit (or that a
    // removal pulls under it) are filtered again here, after the proxy has taken the change.
    if (source) {
        connect(source, &QAbstractItemModel::rowsInserted, this, &FirstRowsModel::invalidateRowsFilter);
        connect(source, &QAbstractItemModel::rowsRemoved, this, &FirstRowsModel::invalidateRowsFilter);
    }
    emit sourceChanged();
}

void FirstRowsModel::setLimit(int limit)
{
    if (limit == m_limit)
        return;
    m_limit = limit;
    invalidateRowsFilter();
    emit limitChanged();
}

bool FirstRowsModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    // A limit of 10 accepts source rows 0 to 9; zero or less accepts none.
    return sourceRow < m_limit;
}
