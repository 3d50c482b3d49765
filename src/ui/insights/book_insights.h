#pragma once

#include "books/spending_insights.h"

#include <QObject>
#include <QQmlEngine>

#include <optional>

// The daily book's insights and search, kept by the main screen's state as the book changes: the
// insights screen and the search read them and hear of each changed date.
class BookInsights : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Kept by the main screen's state")

public:
    using QObject::QObject;

    // Built on first use after a load, so that a load costs the main screen nothing until
    // the insights or the search are looked at.
    const SpendingInsights &spending() const;
    const BookSearch &search() const;

    // The whole book is new (a load).
    void rebuild(const DayMap &book);
    // The date's items are now `items` (nullptr: the date is gone).
    void dateChanged(const QString &key, const DailyItemList *items);

signals:
    // `key` changed; empty when the whole book did.
    void bookChanged(const QString &key);

private:
    void buildIfStale() const;

    mutable SpendingInsights m_spending;
    mutable BookSearch m_search;
    // The book as loaded, with the changes since, until the first use builds from it.
    mutable std::optional<DayMap> m_unbuilt;
};
