/*
 * Keeps spending and search data in step with the book: a rebuild only stores the map, the first
 * read of either builds both, and date changes go to the stored map until then.
 */
#include "ui/insights/book_insights.h"

#include <memory>

const SpendingInsights &BookInsights::spending() const
{
    buildIfStale();
    return m_spending;
}

const BookSearch &BookInsights::search() const
{
    buildIfStale();
    return m_search;
}

void BookInsights::buildIfStale() const
{
    if (!m_unbuilt)
        return;
    m_spending.rebuild(*m_unbuilt);
    m_search.rebuild(*m_unbuilt);
    m_unbuilt.reset();
}

void BookInsights::rebuild(const DayMap &book)
{
    m_unbuilt = book; // shares the item lists
    emit bookChanged(QString());
}

void BookInsights::dateChanged(const QString &key, const DailyItemList *items)
{
    if (m_unbuilt) {
        // Puts in a new list, as the old one may be shared; null or empty removes the date.
        if (items && !items->empty())
            m_unbuilt->insert(key, std::make_shared<DailyItemList>(*items));
        else
            m_unbuilt->remove(key);
    } else {
        m_spending.dateChanged(key, items);
        m_search.dateChanged(key, items);
    }
    emit bookChanged(key);
}
