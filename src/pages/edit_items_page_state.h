#pragma once

#include "models/daily_book.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QVariantList>

#include "tallovan_state.h"

// The edit page's state: it works on the very item list the book holds for one date, so every
// change here is a change of the book; the main screen saves when the page closes.
class EditItemsPageState
    : public QObject
    , public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(TallovanState *screen READ screen WRITE setScreen NOTIFY rowsChanged)
    Q_PROPERTY(QString dateKey READ dateKey WRITE setDateKey NOTIFY rowsChanged)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY rowsChanged)

public:
    explicit EditItemsPageState(QObject *parent = nullptr);

    void classBegin() override { }
    void componentComplete() override;

    TallovanState *screen() const { return m_screen; }
    void setScreen(TallovanState *screen);
    QString dateKey() const { return m_dateKey; }
    void setDateKey(const QString &key);
    QVariantList rows() const;
    QString countText() const;

    // The item's values for the edit dialog: "itemName", "price" (text), "time".
    Q_INVOKABLE QVariantMap itemAt(int index) const;
    Q_INVOKABLE void _deleteItem(int index);
    // False (and nothing changed) when the price is not a whole number or the index is gone.
    Q_INVOKABLE bool _updateItem(int index, const QString &name, const QString &price, const QString &time);

    // For tests without QML.
    void attach(SharedDailyItems items)
    {
        m_items = std::move(items);
        emit rowsChanged();
    }

signals:
    void rowsChanged();

private:
    void tryAttach();

    QPointer<TallovanState> m_screen;
    QString m_dateKey;
    SharedDailyItems m_items = std::make_shared<DailyItemList>();
};
