#include "ui/insights/book_insights.h"

void BookInsights::rebuild(const DayMap &book)
{
    m_spending.rebuild(book);
    m_search.rebuild(book);
    emit bookChanged(QString());
}

void BookInsights::dateChanged(const QString &key, const DailyItemList *items)
{
    m_spending.dateChanged(key, items);
    m_search.dateChanged(key, items);
    emit bookChanged(key);
}
