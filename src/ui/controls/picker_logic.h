#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QVariantMap>

// The date and time pickers' arithmetic for QML (services/date_picking): date keys, bounds, months
// and 12-hour times, so that no picker builds a JavaScript Date.
class PickerLogic : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit PickerLogic(QObject *parent = nullptr)
        : QObject(parent)
    { }

    Q_INVOKABLE QString earliestKey() const;
    Q_INVOKABLE QString todayKey() const;
    Q_INVOKABLE QString keyOf(int year, int month0, int day) const;
    // {year, month0, day} of a key; empty for a malformed key.
    Q_INVOKABLE QVariantMap dateParts(const QString &key) const;
    Q_INVOKABLE QString shiftDay(const QString &key, int days) const;
    Q_INVOKABLE QString shiftMonth(const QString &key, int months) const;
    Q_INVOKABLE bool isAllowed(const QString &key, const QString &minKey, const QString &maxKey) const;
    Q_INVOKABLE QString clamp(const QString &key, const QString &minKey, const QString &maxKey) const;
    Q_INVOKABLE bool monthReachable(const QString &key, const QString &minKey, const QString &maxKey) const;
    Q_INVOKABLE QString monthTitle(int year, int month0) const;
    Q_INVOKABLE QString spokenDate(const QString &key) const;

    Q_INVOKABLE QString timeText(int hour12, int minute, bool pm) const;
    // {hour12, minute, pm} of a time written "hh:mm a"; empty when it does not parse.
    Q_INVOKABLE QVariantMap timeParts(const QString &text) const;
    Q_INVOKABLE QString currentTimeText() const;
    Q_INVOKABLE QString twoDigits(int value) const;
};
