/*
 * Keeps one process-wide set of callbacks and forwards each call to the matching one, awaiting the
 * task it returns. A set() replaces the whole group at once, so a member left empty in the new set
 * is unset from then on.
 */
#include "services/reminder_hooks.h"

namespace {
ReminderHooks &hooks()
{
    static ReminderHooks h;
    return h;
}

// Copies the hook first: a hook may replace the hooks while it runs.
QCoro::Task<void> callVoid(std::function<QCoro::Task<void>()> hook)
{
    if (hook)
        co_await hook();
}
} // namespace

const ReminderHooks &ReminderHooks::current()
{
    return hooks();
}
void ReminderHooks::set(ReminderHooks h)
{
    hooks() = std::move(h);
}

QCoro::Task<void> ReminderHooks::callRequestPermissions()
{
    return callVoid(hooks().requestPermissions);
}
QCoro::Task<void> ReminderHooks::callScheduleMorningReminder()
{
    return callVoid(hooks().scheduleMorningReminder);
}
QCoro::Task<void> ReminderHooks::callScheduleEveningSummary()
{
    return callVoid(hooks().scheduleEveningSummary);
}
QCoro::Task<void> ReminderHooks::callRescheduleEveningNotificationWithTotal(DayMap book)
{
    // The copy lives in this coroutine's frame, so the callable and its captures outlast the await
    // even if set() runs meanwhile.
    const auto hook = hooks().rescheduleEveningNotificationWithTotal;
    if (hook)
        co_await hook(std::move(book));
}

QCoro::Task<bool> ReminderHooks::callAreNotificationsEnabled()
{
    const auto hook = hooks().areNotificationsEnabled;
    if (!hook)
        co_return true;
    co_return co_await hook();
}
