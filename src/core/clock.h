#pragma once

#include <QDateTime>

// Everything that asks for "now" goes through a Clock so that tests can pin it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0; // local time

    // The clock the running application uses; tests install a clock of their own.
    static const Clock &instance();
    static void setInstance(const Clock *clock); // nullptr restores the system clock
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};
