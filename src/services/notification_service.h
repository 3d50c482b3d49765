#pragma once

#include "books/daily_book.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <vector>

class NotificationFacility;

// The two local reminders: the morning reminder (identifier 1) and the evening summary
// (identifier 2), each shown once at the next 07:30 or 23:30 of the local wall clock. All
// operations share one notification facility, made on first use for this machine unless one was
// installed.
class NotificationService {
public:
    static constexpr int MorningId = 1;
    static constexpr int EveningId = 2;
    // The reminders' hours of the local wall clock; both fall at minute 30.
    static constexpr int MorningHour = 7;
    static constexpr int EveningHour = 23;

    // Start-up. Raises only when the fallback icon fails too.
    static QCoro::Task<void> initialize();
    static QCoro::Task<void> requestPermissions();
    static QCoro::Task<bool> areNotificationsEnabled();
    // Schedule and cancel failures reach the caller.
    static QCoro::Task<void> scheduleMorningReminder();
    static QCoro::Task<void> scheduleEveningSummary();
    // The evening summary with the total of the day it will be shown on (today before 23:30,
    // tomorrow after) and the share of the monthly budget spent, when one is set: read from
    // storage, or, from the window, reckoned from its book.
    static QCoro::Task<void> rescheduleEveningNotificationWithTotal();
    static QCoro::Task<void> rescheduleEveningSummaryFrom(DayMap book);

    // For the reminders while the window is closed, which keep the times themselves: the next
    // moment of each reminder, and each shown at once (the evening summary with today's total,
    // read now).
    static QDateTime nextMorningTime() { return _nextInstanceOfTime(MorningHour); }
    static QDateTime nextEveningTime() { return _nextInstanceOfTime(EveningHour); }
    static QCoro::Task<void> showMorningReminderNow();
    static QCoro::Task<void> showEveningSummaryNow();

    // Installs the facility every operation uses (tests, or a facility the caller chose); the caller
    // keeps ownership. nullptr drops the installed one: the next use makes this machine's own.
    static void setFacility(NotificationFacility *facility);

    // One of today's expenses as the evening total reads it.
    struct Expense {
        QString itemName;
        double price = 0;
        QString date;
    };

private:
    static QCoro::Task<NotificationFacility *> _notifications();
    static QDateTime _nextInstanceOfTime(int hour);
    static QCoro::Task<std::vector<Expense>> _getTodayExpenses(QString dateKey);
    // A date's expenses from the legacy preference or the store in use; raises when unreadable.
    static QCoro::Task<std::vector<Expense>> _readExpenses(QString dateKey);
    // With a monthly budget set, the body ends in a line "64 % of this month's budget used".
    static QCoro::Task<QString> _eveningBodyWithTotal(QDate day);
    static QCoro::Task<QString> _eveningBody(bool anyItems, double dayTotal, double monthTotal);
    static QCoro::Task<double> _spendingThisMonthBesides(QDate day);
};
