/*
 * Keeps one process-wide clock pointer, not owned, so an installed clock must outlive its use.
 */
#include "core/clock.h"

namespace {
const SystemClock systemClock;
const Clock *current = &systemClock;
} // namespace

const Clock &Clock::instance()
{
    return *current;
}

void Clock::setInstance(const Clock *clock)
{
    current = clock ? clock : &systemClock;
}
