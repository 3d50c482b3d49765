#pragma once

#include "books/spending_insights.h"

#include <QObject>
#include <QQmlEngine>

// The daily book's insights and search, kept by the main screen's state as the book changes: the
// insights screen and the search read them and hear of each changed date.
class BookInsights : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Kept by the main screen's state")

public:
    using QObject::QObject;

    const SpendingInsights &spending() const { return m_spending; }
    const BookSearch &search() const { return m_search; }

    // The whole book is new (a load).
    void rebuild(const DayMap &book);
    // The date's items are now `items` (nullptr: the date is gone).
    void dateChanged(const QString &key, const DailyItemList *items);

signals:
    // `key` changed; empty when the whole book did.
    void bookChanged(const QString &key);

private:
    SpendingInsights m_spending;
    BookSearch m_search;
};
