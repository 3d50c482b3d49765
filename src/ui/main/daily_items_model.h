#pragma once

#include "books/daily_book.h"

#include <QAbstractListModel>
#include <QQmlEngine>
#include <QSortFilterProxyModel>

// The items of one date as rows (number from 1, name, price, time), over the very list the book
// holds: a date card and the edit page of that date show one model, so a change on the page is on
// the card as it happens. Changes go through the model so that views hear of each row.
class DailyItemsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the main screen's state")

    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY countChanged)

public:
    enum Role { NumberRole = Qt::UserRole + 1, NameRole, PriceRole, TimeRole };

    explicit DailyItemsModel(SharedDailyItems items, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_items->size()); }
    // "3 items", as the card's badge and the edit page say it.
    QString countText() const;
    const SharedDailyItems &items() const { return m_items; }

    // Newest first: the new item becomes row 0.
    void prepend(const Records::DailyItem &item);
    // At `row`, or at the end when the list is shorter now.
    void insertAt(int row, const Records::DailyItem &item);
    bool removeAt(int row);
    bool replaceAt(int row, const Records::DailyItem &item);
    // Another list for the same date (the book was loaded again).
    void setItems(SharedDailyItems items);

signals:
    void countChanged();

private:
    void numbersChangedFrom(int row);

    SharedDailyItems m_items;
};

// The first `limit` rows of a model, following it row by row: a date card shows the first items
// of a long day and leaves the rest to the edit page, so a day of 600 items builds 10 rows.
class FirstRowsModel : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QAbstractItemModel *source READ sourceModel WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(int limit READ limit WRITE setLimit NOTIFY limitChanged)

public:
    explicit FirstRowsModel(QObject *parent = nullptr);

    void setSource(QAbstractItemModel *source);
    int limit() const { return m_limit; }
    void setLimit(int limit);

signals:
    void sourceChanged();
    void limitChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    int m_limit = 10;
};

// One items model per date, made when a card or the edit page first asks for it and shared by
// every tab that shows the date.
class DayItemModels : public QObject {
    Q_OBJECT

public:
    explicit DayItemModels(const DailyBook &book, QObject *parent = nullptr);

    // The date's model over the book's list; a model of its own empty list when the book has no
    // such date (nothing typed there reaches the book).
    DailyItemsModel *forDate(const QString &key);
    // The model already made for the date, if any.
    DailyItemsModel *existing(const QString &key) const { return m_models.value(key); }
    // The date left the book.
    void drop(const QString &key);
    // The book was loaded again: every model takes its date's new list.
    void rebind();

signals:
    // Rows of the date's model were added, removed or changed.
    void itemsChanged(const QString &key);

private:
    const DailyBook &m_book;
    QHash<QString, DailyItemsModel *> m_models;
};
