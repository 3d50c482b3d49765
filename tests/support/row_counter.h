#pragma once

#include <QAbstractItemModel>
#include <QObject>

// Counts the rows a model reports as inserted, removed or changed, while it lives: the tests of the
// list models check that a change reaches the view row by row, never as a reset.
struct RowCounter {
    explicit RowCounter(QAbstractItemModel *model)
    {
        QObject::connect(model, &QAbstractItemModel::rowsInserted, &context,
                         [this](const QModelIndex &, int first, int last) { inserted += last - first + 1; });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, &context,
                         [this](const QModelIndex &, int first, int last) { removed += last - first + 1; });
        QObject::connect(model, &QAbstractItemModel::dataChanged, &context,
                         [this](const QModelIndex &a, const QModelIndex &b) {
                             changed += b.row() - a.row() + 1;
                             firstChanged = a.row();
                         });
        QObject::connect(model, &QAbstractItemModel::modelReset, &context, [this] { ++resets; });
    }
    QObject context; // its end disconnects the counting
    int inserted = 0, removed = 0, changed = 0, resets = 0, firstChanged = -1;
};
