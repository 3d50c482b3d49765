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
    m_items = items;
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
    if (m_items && m_screen && m_screen->canChange())
        m_items->removeAt(index);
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
