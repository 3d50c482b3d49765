#pragma once

#include "daily_items_model.h"
#include "tallovan_state.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>

#include <vector>

// The edit page's state: it works on the items model of one date of the book, so every change
// here is a change of the book and of that date's cards; the main screen saves as the page is
// left.
class EditItemsPageState
    : public QObject
    , public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(TallovanState *screen READ screen WRITE setScreen NOTIFY screenChanged)
    Q_PROPERTY(QString dateKey READ dateKey WRITE setDateKey NOTIFY dateKeyChanged)
    Q_PROPERTY(DailyItemsModel *items READ items NOTIFY itemsChanged)
    // Why the edit dialog's last name was refused (too long); empty otherwise.
    Q_PROPERTY(QString nameError READ nameError NOTIFY nameErrorChanged)
    // Why the edit dialog's last price was refused (beyond the amount limit); empty otherwise.
    Q_PROPERTY(QString priceError READ priceError NOTIFY priceErrorChanged)
    // A delete takes no confirmation: the deletes made on this page can be undone, newest first.
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY undoChanged)

public:
    explicit EditItemsPageState(QObject *parent = nullptr);

    void classBegin() override { }
    void componentComplete() override;

    TallovanState *screen() const { return m_screen; }
    void setScreen(TallovanState *screen);
    QString dateKey() const { return m_dateKey; }
    void setDateKey(const QString &key);
    DailyItemsModel *items() const { return m_items; }
    QString nameError() const { return m_nameError; }
    QString priceError() const { return m_priceError; }

    // The item's values for the edit dialog: "itemName", "price" (text), "time".
    Q_INVOKABLE QVariantMap itemAt(int index) const;
    // Removes the item and keeps it for undoDelete; `deleted` names it.
    Q_INVOKABLE void _deleteItem(int index);
    // Puts the newest deleted item back where it was; false when there is none or the screen
    // refuses changes.
    Q_INVOKABLE bool undoDelete();
    bool canUndo() const { return !m_deleted.empty(); }
    // Both change nothing while the screen refuses changes (TallovanState::canChange).
    // False (and nothing changed) when the price is not a whole number, the name is too long
    // (nameError says so), the price is beyond the amount limit (priceError says so), the index is
    // gone or the screen refuses changes.
    Q_INVOKABLE bool _updateItem(int index, const QString &name, const QString &price, const QString &time);
    // A dialog opened again starts without the reasons of its last refusal.
    Q_INVOKABLE void clearErrors();

signals:
    void screenChanged();
    void dateKeyChanged();
    void itemsChanged();
    void nameErrorChanged();
    void priceErrorChanged();
    void undoChanged();
    // An item was deleted; the page offers to undo it.
    void deleted(const QString &text);

private:
    void tryAttach();
    void setError(QString &error, const QString &reason, void (EditItemsPageState::*changed)());

    QPointer<TallovanState> m_screen;
    QString m_dateKey;
    QPointer<DailyItemsModel> m_items;
    QString m_nameError;
    QString m_priceError;
    struct Deleted {
        int row;
        Records::DailyItem item;
    };
    std::vector<Deleted> m_deleted;
};
