#include "edit_items_page_state.h"

#include "core/amounts.h"

EditItemsPageState::EditItemsPageState(QObject *parent)
    : QObject(parent)
{ }

void EditItemsPageState::componentComplete()
{
    tryAttach();
}

// The page may set its date and screen after creation (StackView.push), so the items are taken
// as soon as both are known.
void EditItemsPageState::tryAttach()
{
    if (!m_screen || m_dateKey.isEmpty())
        return;
    auto *items = m_screen->itemsOf(m_dateKey);
    if (items == m_items)
        return;
    if (m_items)
        disconnect(m_items, nullptr, this, nullptr);
    m_items = items;
    // The book loaded again: the rows kept for undo no longer say where they were.
    if (m_items)
        connect(m_items, &QAbstractItemModel::modelReset, this, [this] {
            if (!m_deleted.empty()) {
                m_deleted.clear();
                emit undoChanged();
            }
        });
    emit itemsChanged();
}

void EditItemsPageState::setScreen(TallovanState *screen)
{
    if (m_screen == screen)
        return;
    m_screen = screen;
    emit screenChanged();
    tryAttach();
}

void EditItemsPageState::setDateKey(const QString &key)
{
    if (m_dateKey == key)
        return;
    m_dateKey = key;
    emit dateKeyChanged();
    tryAttach();
}

QVariantMap EditItemsPageState::itemAt(int index) const
{
    if (!m_items || index < 0 || index >= m_items->count())
        return {};
    const auto &item = (*m_items->items())[size_t(index)];
    return {{QStringLiteral("itemName"), item.itemName},
            {QStringLiteral("price"), QString::number(item.price)},
            {QStringLiteral("time"), item.time}};
}

void EditItemsPageState::_deleteItem(int index)
{
    if (!m_items || !m_screen || !m_screen->canChange() || index < 0 || index >= m_items->count())
        return;
    Records::DailyItem item = (*m_items->items())[size_t(index)];
    if (!m_items->removeAt(index))
        return;
    // A long name is cut in the bar only.
    const QString name = item.itemName.size() > 40 ? item.itemName.left(39) + QChar(0x2026) : item.itemName;
    const QString text = QStringLiteral("Deleted \u201c%1\u201d").arg(name);
    m_deleted.push_back({index, std::move(item)});
    if (m_deleted.size() == 1)
        emit undoChanged();
    emit deleted(text);
}

bool EditItemsPageState::undoDelete()
{
    if (m_deleted.empty() || !m_items || !m_screen || !m_screen->canChange())
        return false;
    Deleted last = std::move(m_deleted.back());
    m_deleted.pop_back();
    m_items->insertAt(last.row, last.item);
    if (m_deleted.empty())
        emit undoChanged();
    return true;
}

bool EditItemsPageState::_updateItem(int index, const QString &name, const QString &price, const QString &time)
{
    // The screen refuses changes it could not save (canChange); the dialog keeps the typed values.
    if (!m_screen || !m_screen->canChange())
        return false;
    const auto parsed = Records::parseWholeNumber(price);
    // As the add dialog: a name too long and an amount beyond what a sum can hold are refused with
    // the reason (a price that is no whole number, without one).
    setError(m_nameError, Records::nameTooLong(name), &EditItemsPageState::nameErrorChanged);
    setError(m_priceError, parsed ? Amounts::tooLarge(double(*parsed)) : QString(),
             &EditItemsPageState::priceErrorChanged);
    if (!m_nameError.isEmpty() || !m_priceError.isEmpty())
        return false;
    return parsed && m_items && m_items->replaceAt(index, Records::DailyItem{name, *parsed, time});
}

void EditItemsPageState::clearErrors()
{
    setError(m_nameError, QString(), &EditItemsPageState::nameErrorChanged);
    setError(m_priceError, QString(), &EditItemsPageState::priceErrorChanged);
}

void EditItemsPageState::setError(QString &error, const QString &reason, void (EditItemsPageState::*changed)())
{
    if (error == reason)
        return;
    error = reason;
    emit(this->*changed)();
}
