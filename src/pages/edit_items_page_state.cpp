/*
 * Edits one date's items in place for the edit page. Once screen and date are both set, tryAttach
 * takes the shared list from the screen; the readers and the two edit methods then work on that
 * list, and rowsChanged tells the page to read it again.
 */
#include "edit_items_page_state.h"

#include "tallovan_state.h"

EditItemsPageState::EditItemsPageState(QObject *parent)
    : QObject(parent)
{ }

void EditItemsPageState::componentComplete()
{
    tryAttach();
}

// The page may set its date and screen after creation (StackView.push), so the list is taken as
// soon as both are known.
void EditItemsPageState::tryAttach()
{
    // Until both are set, m_items stays the empty list it was created with, so rows and countText
    // work without a null check.
    if (m_screen && !m_dateKey.isEmpty())
        attach(m_screen->itemsForEdit(m_dateKey));
}

void EditItemsPageState::setScreen(TallovanState *screen)
{
    if (m_screen == screen)
        return;
    m_screen = screen;
    tryAttach();
    emit rowsChanged();
}

void EditItemsPageState::setDateKey(const QString &key)
{
    if (m_dateKey == key)
        return;
    m_dateKey = key;
    tryAttach();
    emit rowsChanged();
}

QVariantList EditItemsPageState::rows() const
{
    return TallovanState::itemRows(*m_items);
}

QString EditItemsPageState::countText() const
{
    return QString::number(m_items->size()) + QStringLiteral(" items");
}

QVariantMap EditItemsPageState::itemAt(int index) const
{
    if (index < 0 || size_t(index) >= m_items->size())
        return {};
    const auto &item = (*m_items)[size_t(index)];
    return {{QStringLiteral("itemName"), item.itemName},
            {QStringLiteral("price"), QString::number(item.price)},
            {QStringLiteral("time"), item.time}};
}

void EditItemsPageState::_deleteItem(int index)
{
    if (index < 0 || size_t(index) >= m_items->size())
        return;
    // Later items move up by one, so an index the page read before this call may now mean another
    // item.
    m_items->erase(m_items->begin() + index);
    emit rowsChanged();
}

bool EditItemsPageState::_updateItem(int index, const QString &name, const QString &price, const QString &time)
{
    // The price is parsed before anything is touched, so a rejected edit leaves the old item
    // whole.
    const auto parsed = Records::parseWholeNumber(price);
    if (!parsed || index < 0 || size_t(index) >= m_items->size())
        return false;
    (*m_items)[size_t(index)] = Records::DailyItem{name, *parsed, time};
    emit rowsChanged();
    return true;
}
