#pragma once

#include "core/waits.h"

#include <QObject>
#include <QQmlEngine>

// The waits a user sees, for QML: a message bar's time on screen under the factor tests set.
class AppWaits : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit AppWaits(QObject *parent = nullptr)
        : QObject(parent)
    { }

    Q_INVOKABLE int ms(int nominal) const { return Waits::ms(nominal); }
};
