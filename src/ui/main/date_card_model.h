#pragma once

#include "books/daily_book.h"

#include <QAbstractListModel>
#include <QHash>
#include <QQmlEngine>

class DayItemModels;

// The date cards of one tab of the main screen: one row per date in display order, with the
// date's label, item count, total and items. Changes arrive as row inserts, removals and
// dataChanged, so a change to one date redraws one card.
class DateCardModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the main screen's state")

    Q_PROPERTY(QString header READ header NOTIFY headerChanged)
    Q_PROPERTY(bool welcome READ welcome NOTIFY welcomeChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        DateKeyRole = Qt::UserRole + 1,
        LabelRole,
        CountTextRole,
        ItemCountRole,
        TotalRole,
        EmptyRole,
        ItemsRole
    };

    DateCardModel(const DailyBook &book, DayItemModels &items, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString header() const { return m_header; }
    bool welcome() const { return m_welcome; }
    int count() const { return int(m_keys.size()); }
    const QStringList &keys() const { return m_keys; }
    // The row of a date; -1 when this tab does not show it.
    Q_INVOKABLE int indexOf(const QString &key);

    // Moves to the tab's new dates with the fewest row changes: dates that stay keep their rows.
    void apply(const DailyBook::TabView &view);
    // A date new to the book (not among the tab's rows) whose period this tab shows, the tab's other dates staying as they
    // were: the tab leaves its welcome, and when `shown` (no other date is searched) the date's
    // row is inserted at its place in display order, found by bisection.
    void insertDate(const QString &key, bool shown);
    // The date's items or total changed: its row, if shown, is redrawn.
    void refreshDate(const QString &key);
    // The day changed: "Today" and "Yesterday" move on.
    void refreshLabels();

signals:
    void headerChanged();
    void welcomeChanged();
    void countChanged();

private:
    void setKeys(const QStringList &keys);
    void reindex();

    const DailyBook &m_book;
    DayItemModels &m_items;
    QStringList m_keys;
    QHash<QString, int> m_rows; // rebuilt when next needed once m_rowsStale
    bool m_rowsStale = false;
    QString m_header;
    bool m_welcome = true;
};
