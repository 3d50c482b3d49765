#pragma once

#include "books/sheet_book.h"

#include <QAbstractListModel>
#include <QQmlEngine>
#include <QStringList>

#include <vector>

// The selected sheet's items as table rows, as the sheet screen shows them. apply() turns a new
// list into the fewest row inserts, removals and changes, so a view keeps its other delegates.
class SheetRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the sheet screen's state")

    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { NumberRole = Qt::UserRole + 1, NameRole, PriceRole, DateRole, DateKeyRole, MarkRole };

    struct Row {
        QString name;
        QString price; // "#,##0.###"
        QString date;  // "dd-MM-yyyy"
        QString dateKey;
        QString mark; // "normal", "tick" or "cross"
        friend bool operator==(const Row &, const Row &) = default;
    };
    static Row rowOf(const Records::SheetItem &item);

    explicit SheetRowsModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_rows.size()); }

    void apply(const SheetItems &items);

signals:
    void countChanged();

private:
    std::vector<Row> m_rows;
};

// One tab per sheet, in the sheets' order, with the selected one marked.
class SheetTabsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the sheet screen's state")

    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { NameRole = Qt::UserRole + 1, SelectedRole };

    explicit SheetTabsModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_names.size()); }
    // The row of the selected tab; -1 when the selected sheet is missing.
    Q_INVOKABLE int selectedRow() const { return int(m_names.indexOf(m_current)); }

    void apply(const QStringList &names, const QString &current);

signals:
    void countChanged();

private:
    QStringList m_names;
    QString m_current;
};
