#pragma once

#include "books/daily_book.h"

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
    // Re-arms the evening summary with the figures of the book just saved, for the day it will be
    // shown on.
    std::function<QCoro::Task<void>(DayMap)> rescheduleEveningNotificationWithTotal;

    static const ReminderHooks &current();
    static void set(ReminderHooks hooks);

    // The calls, each a no-op when its member is unset.
    static QCoro::Task<void> callRequestPermissions();
    static QCoro::Task<bool> callAreNotificationsEnabled();
    static QCoro::Task<void> callScheduleMorningReminder();
    static QCoro::Task<void> callScheduleEveningSummary();
    static QCoro::Task<void> callRescheduleEveningNotificationWithTotal(DayMap book);
};
