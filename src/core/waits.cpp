/*
 * Scales nominal waits by one process-wide atomic factor, which any thread may read or set;
 * exactly() does not apply it.
 */
#include "core/waits.h"

#include <QCoroTimer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

std::atomic<double> &factor()
{
    static std::atomic<double> f{1.0};
    return f;
}

} // namespace

namespace Waits {

void setScale(double f)
{
    factor() = f > 0 ? f : 1.0;
}

double scale()
{
    return factor();
}

// With factor 0.01, 300 gives 3, while 20 rounds to 0 and is raised to 1.
int ms(int nominal)
{
    if (nominal <= 0)
        return nominal;
    const double f = factor();
    if (f == 1.0)
        return nominal;
    return std::max(1, int(std::lround(nominal * f)));
}

std::chrono::milliseconds of(std::chrono::milliseconds nominal)
{
    return std::chrono::milliseconds(ms(int(nominal.count())));
}

QCoro::Task<void> exactly(std::chrono::milliseconds length)
{
    // The timer lives in the coroutine's frame, so it lasts until the wait ends.
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(length);
    co_await timer;
}

} // namespace Waits
