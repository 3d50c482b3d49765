#pragma once

#include <QCoroTask>

#include <functional>

// What the expense book asks of the reminder notifications. Start-up wires these to the
// notification service; an unset member does nothing (and counts notifications as enabled), so
// tests and a build without notifications need no service at all.
struct ReminderHooks {
    std::function<QCoro::Task<void>()> requestPermissions;
    std::function<QCoro::Task<bool>()> areNotificationsEnabled;
    std::function<QCoro::Task<void>()> scheduleMorningReminder;
    std::function<QCoro::Task<void>()> scheduleEveningSummary;
    // Reads today's items itself and re-arms the evening summary with today's total.
    std::function<QCoro::Task<void>()> rescheduleEveningNotificationWithTotal;

    static const ReminderHooks &current();
    static void set(ReminderHooks hooks);

    // The calls, each a no-op when its member is unset.
    static QCoro::Task<void> callRequestPermissions();
    static QCoro::Task<bool> callAreNotificationsEnabled();
    static QCoro::Task<void> callScheduleMorningReminder();
    static QCoro::Task<void> callScheduleEveningSummary();
    static QCoro::Task<void> callRescheduleEveningNotificationWithTotal();
};
