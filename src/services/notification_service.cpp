/*
 * Schedules the morning and evening reminders through one shared notification facility and
 * composes the evening text from recorded spending and the monthly budget. Operations that touch
 * notifications get the facility from _notifications(), which makes it on first use; initialize()
 * gives it an icon. Scheduling cancels the identifier and then sets its next time. The day and
 * month totals come either from the caller's book or from storage, and both ways meet in
 * _eveningBody(). Expenses or a budget that cannot be read do not stop the reminder, while
 * failures to cancel or schedule reach the caller.
 */
#include "services/notification_service.h"

#include "books/book_totals.h"
#include "books/date_picking.h"
#include "core/amounts.h"
#include "core/bounded_json.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/error_text.h"
#include "core/formatting.h"
#include "core/json.h"
#include "core/platform.h"
#include "core/records.h"
#include "services/data_service.h"
#include "services/monthly_budget.h"
#include "services/notifications/notification_facility.h"
#include "services/preferences.h"

#include <memory>
#include <stdexcept>

namespace {

const QString NotificationIcon = QStringLiteral("@drawable/tallovan_notification_icon");
const QString FallbackIcon = QStringLiteral("@mipmap/ic_launcher");
const QString LegacyDailyItemsKey = QStringLiteral("dailyItems");

const NotificationChannel MorningChannel{QStringLiteral("morning_reminder"), QStringLiteral("Daily Reminder"),
                                         QStringLiteral("Reminder to add daily expenses")};
const NotificationChannel EveningChannel{QStringLiteral("evening_summary"), QStringLiteral("Daily Summary"),
                                         QStringLiteral("Daily expense summary")};

const QString MorningTitle = QStringLiteral("Good Morning! ☀️");
const QString MorningBody = QStringLiteral("Start your day by tracking your expenses. Add your morning purchases!");
const QString EveningTitle = QStringLiteral("Evening Summary 🌙");
const QString EveningBody = QStringLiteral("Here's your daily expense report");
const QString NothingTodayBody = QStringLiteral("No expenses recorded today");

// Operations use `current`; `owned` is filled only when the facility was made here, so an
// installed one is never deleted by this code.
struct FacilityHandle {
    NotificationFacility *current = nullptr;
    std::unique_ptr<NotificationFacility> owned; // this machine's own, once made
};

FacilityHandle &handle()
{
    static FacilityHandle h;
    return h;
}

// A text field of an item; `fallback` when absent or not a text (no total depends on it).
QString textField(const Json &item, const char *name, const QString &fallback)
{
    const auto it = item.find(name);
    return it != item.end() && it->is_string() ? fromStd(it->get<std::string>()) : fallback;
}

// A number, or a text of digits as the daily book also reads it; 0 when absent.
double priceField(const Json &item)
{
    const auto it = item.find("price");
    if (it == item.end() || it->is_null())
        return 0;
    if (it->is_number())
        return it->get<double>();
    if (const auto whole = Records::parseWholePrice(*it))
        return double(*whole);
    // One bad price rejects the whole list. The callers then count that day as empty rather than
    // show a total that silently lacks an item.
    throw std::invalid_argument("a price is not a number: " + it->dump());
}

std::vector<NotificationService::Expense> readExpenses(const Json &items, const QString &defaultDate)
{
    // A null list is a day without expenses; any other value that is not an array is an error.
    if (items.is_null())
        return {};
    if (!items.is_array())
        throw std::invalid_argument("today's items are not a list");
    std::vector<NotificationService::Expense> out;
    out.reserve(items.size());
    for (const Json &item : items) {
        if (!item.is_object())
            throw std::invalid_argument("an item of today is not an object");
        out.push_back({textField(item, "itemName", QString()), priceField(item), textField(item, "date", defaultDate)});
    }
    return out;
}

} // namespace

void NotificationService::setFacility(NotificationFacility *facility)
{
    FacilityHandle &h = handle();
    h.current = facility;
    // Only nullptr deletes the facility made here. Installing another one leaves it alive, so
    // pointers handed out earlier stay valid.
    if (!facility)
        h.owned.reset();
}

QCoro::Task<NotificationFacility *> NotificationService::_notifications()
{
    FacilityHandle &h = handle();
    if (h.current)
        co_return h.current;
    // This suspends, so `h.current` has to be tested again afterwards. A facility that comes
    // second is destroyed when this coroutine ends.
    std::unique_ptr<NotificationFacility> made = co_await NotificationFacility::forThisMachine();
    // Another call may have finished its own first use meanwhile; the first one stays.
    if (!h.current) {
        h.owned = std::move(made);
        h.current = h.owned.get();
    }
    co_return h.current;
}

QCoro::Task<void> NotificationService::initialize()
{
    // Qt and ICU read the time-zone database themselves; there is nothing to load first.
    NotificationFacility *notifications = co_await _notifications();
    const bool apple = Platform::current() == PlatformProfile::Ios;
    // co_await is not allowed inside a catch handler, so the message is carried out of it and the
    // second attempt runs below.
    std::optional<QString> error;
    const NotificationSettings settings{NotificationIcon, apple};
    try {
        co_await notifications->initialize(settings);
    } catch (const std::exception &e) {
        error = errorText(e);
    }
    if (!error)
        co_return;
    Console::line(QStringLiteral("Notification init failed, falling back to default icon: ") + *error);
    const NotificationSettings fallback{FallbackIcon, apple};
    co_await notifications->initialize(fallback);
}

QCoro::Task<void> NotificationService::requestPermissions()
{
    NotificationFacility *notifications = co_await _notifications();
    switch (Platform::current()) {
    case PlatformProfile::Android:
        // Whatever the request yields is not used; areNotificationsEnabled() is the way to learn
        // the outcome.
        co_await notifications->requestPermission(NotificationPermission::Notifications);
        break;
    case PlatformProfile::Ios:
        co_await notifications->requestPermission(NotificationPermission::AlertBadgeSound);
        break;
    case PlatformProfile::Desktop:
        // A desktop notification service asks for no permission.
        break;
    }
}

QCoro::Task<bool> NotificationService::areNotificationsEnabled()
{
    // Every profile asks the facility: the phones ask their platform, the desktop whether a
    // notification service answers. No answer counts as disabled.
    NotificationFacility *notifications = co_await _notifications();
    const std::optional<bool> answer = co_await notifications->notificationsEnabled();
    co_return answer.value_or(false);
}

QDateTime NotificationService::_nextInstanceOfTime(int hour)
{
    // Converted to local time first, so that date() is the wall clock's day. For hour 23, a call
    // at 22:00 on the 5th gives 23:30 on the 5th; a call at 23:30 exactly, or at 23:45, gives
    // 23:30 on the 6th.
    const QDateTime now = Clock::instance().now().toLocalTime();
    QDateTime at(now.date(), QTime(hour, 30), Qt::LocalTime);
    // The next day's date rather than 24 hours on: across a daylight-saving change 24 hours would
    // land an hour off the wall-clock time. A moment equal to now counts as past, since a
    // notification for now is no longer in the future.
    if (at <= now)
        at = QDateTime(now.date().addDays(1), QTime(hour, 30), Qt::LocalTime);
    return at;
}

QCoro::Task<void> NotificationService::scheduleMorningReminder()
{
    NotificationFacility *notifications = co_await _notifications();
    co_await notifications->cancel(MorningId);
    // The time stands for a single showing, so the reminder of the day after needs another call.
    co_await notifications->schedule(MorningId, MorningTitle, MorningBody, MorningChannel,
                                     _nextInstanceOfTime(MorningHour));
}

QCoro::Task<void> NotificationService::scheduleEveningSummary()
{
    NotificationFacility *notifications = co_await _notifications();
    co_await notifications->cancel(EveningId);
    // This body carries no figures. The methods that add totals use the same identifier, so the
    // latest call decides which text is shown.
    co_await notifications->schedule(EveningId, EveningTitle, EveningBody, EveningChannel,
                                     _nextInstanceOfTime(EveningHour));
}

QCoro::Task<void> NotificationService::rescheduleEveningNotificationWithTotal()
{
    NotificationFacility *notifications = co_await _notifications();
    co_await notifications->cancel(EveningId);
    // Taken once and used for both the day summed and the time of showing: reading storage may run
    // past 23:30, and a second look at the clock could then give another day.
    const QDateTime at = _nextInstanceOfTime(EveningHour);
    const QString body = co_await _eveningBodyWithTotal(at.date());
    co_await notifications->schedule(EveningId, EveningTitle, body, EveningChannel, at);
}

// The book is taken by value because the coroutine suspends before reading it, and a reference
// could outlive the caller's object.
QCoro::Task<void> NotificationService::rescheduleEveningSummaryFrom(DayMap book)
{
    NotificationFacility *notifications = co_await _notifications();
    co_await notifications->cancel(EveningId);
    // The day the summary is shown on: after 23:30 that is tomorrow, which has nothing yet.
    const QDateTime at = _nextInstanceOfTime(EveningHour);
    const QDate day = at.date();
    // A day without an entry gives a null pointer, hence the test before empty().
    const SharedDailyItems items = book.value(DatePicking::keyOf(day));
    const bool any = items && !items->empty();
    const auto dayTotal = double(any ? BookTotals::ofItems(*items) : 0);
    // The month's sum is asked for as a whole, the day included, whereas the storage path adds the
    // day to the rest of the month.
    const auto monthTotal = double(BookTotals::ofMonth(book, day.year(), day.month()));
    const QString body = co_await _eveningBody(any, dayTotal, monthTotal);
    co_await notifications->schedule(EveningId, EveningTitle, body, EveningChannel, at);
}

QCoro::Task<QString> NotificationService::_eveningBodyWithTotal(QDate day)
{
    const QString dateKey = DatePicking::keyOf(day);
    const std::vector<Expense> items = co_await _getTodayExpenses(dateKey);
    double total = 0;
    for (const Expense &item : items)
        total += Amounts::counted(item.price);
    // The other dates are summed without this day, which is added once below: 300 on the day and
    // 1,700 on the others give a day total of 300 and a month total of 2,000.
    const double besides = co_await _spendingThisMonthBesides(day);
    co_return co_await _eveningBody(!items.empty(), total, besides + total);
}

QCoro::Task<QString> NotificationService::_eveningBody(bool anyItems, double dayTotal, double monthTotal)
{
    // Chosen by whether there are items, not by the total: items that add up to 0 still get the
    // sentence with the amount.
    const QString body = !anyItems ? NothingTodayBody
                                   : QStringLiteral("💰 Today you spent ") + Formatting::rupees(dayTotal)
            + QStringLiteral(" in total. Great job tracking your expenses!");
    std::optional<qint64> budget;
    try {
        budget = co_await MonthlyBudget::read();
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error reading the monthly budget: ") + errorText(e));
    }
    // No budget and a budget that could not be read end alike: the text goes out without the
    // share.
    if (!budget)
        co_return body;
    // With 32,000 spent of 50,000 this adds the line "64 % of this month's budget used".
    co_return body + QLatin1Char('\n') + QString::number(MonthlyBudget::percentUsed(monthTotal, *budget))
        + QStringLiteral(" % of this month's budget used");
}

QCoro::Task<double> NotificationService::_spendingThisMonthBesides(QDate today)
{
    // Only with a budget to compare with: otherwise the month's files are not read at all.
    std::optional<qint64> budget;
    try {
        budget = co_await MonthlyBudget::read();
    } catch (const std::exception &) {
        // Silent, because _eveningBody() reads the budget again and reports the failure there.
        co_return 0.0;
    }
    if (!budget)
        co_return 0.0;
    const QString todayKey = DatePicking::keyOf(today);
    double total = 0;
    QString error;
    // Walks the whole calendar month, so expenses entered for later dates count too. `today` is
    // the day of showing: rescheduled at 23:45 on 31 January, it is 1 February and February is
    // summed. The month test also ends the loop after 31 December, when the month becomes 1.
    for (QDate day(today.year(), today.month(), 1); day.month() == today.month(); day = day.addDays(1)) {
        const QString key = DatePicking::keyOf(day);
        if (key == todayKey)
            continue;
        try {
            // The day's list is complete before anything is added, so a date that fails to read
            // leaves the total as it was.
            const std::vector<Expense> items = co_await _readExpenses(key);
            for (const Expense &item : items)
                total += Amounts::counted(item.price);
        } catch (const std::exception &e) {
            error = errorText(e);
        }
        // A date that cannot be read counts 0; the share is still worth telling.
        if (!error.isEmpty()) {
            Console::line(QStringLiteral("Error loading this month's expenses: ") + error);
            // Emptied so that the next readable date does not report the same failure again.
            error.clear();
        }
    }
    co_return total;
}

QCoro::Task<void> NotificationService::showMorningReminderNow()
{
    NotificationFacility *notifications = co_await _notifications();
    co_await notifications->cancel(MorningId);
    // A time that is already now asks the facility to show the reminder at once instead of waiting
    // for 07:30.
    co_await notifications->schedule(MorningId, MorningTitle, MorningBody, MorningChannel, Clock::instance().now());
}

QCoro::Task<void> NotificationService::showEveningSummaryNow()
{
    NotificationFacility *notifications = co_await _notifications();
    co_await notifications->cancel(EveningId);
    const QDateTime now = Clock::instance().now();
    const QString body = co_await _eveningBodyWithTotal(now.date());
    co_await notifications->schedule(EveningId, EveningTitle, body, EveningChannel, now);
}

QCoro::Task<std::vector<NotificationService::Expense>> NotificationService::_getTodayExpenses(QString dateKey)
{
    // A failed read becomes a console line and an empty list, so the summary then says that
    // nothing was recorded. The month's sum calls _readExpenses() directly because it handles
    // failures date by date.
    QString error;
    try {
        co_return co_await _readExpenses(dateKey);
    } catch (const std::exception &e) {
        error = errorText(e);
    }
    Console::line(QStringLiteral("Error loading today's expenses: ") + error);
    co_return std::vector<Expense>{};
}

QCoro::Task<std::vector<NotificationService::Expense>> NotificationService::_readExpenses(QString dateKey)
{
    const std::optional<QString> legacy = co_await Preferences::getString(LegacyDailyItemsKey);
    // A legacy preference with content takes precedence over the store: a date missing from it is
    // an empty day, and the store is not asked.
    if (legacy && !legacy->isEmpty()) {
        const Json decoded = parseBoundedJson(legacy->toStdString(), QStringLiteral("the legacy daily items"));
        if (!decoded.is_object())
            throw std::invalid_argument("the legacy daily items are not a JSON object");
        const auto it = decoded.find(toStd(dateKey));
        if (it == decoded.end())
            co_return std::vector<Expense>{};
        // Legacy items without a date of their own keep an empty one, while items from the store
        // take the date of their entry.
        co_return readExpenses(*it, QString());
    }
    DataService data;
    const std::optional<Json> document = co_await data.loadEntry(Records::dailyKey(dateKey));
    // A missing entry, or one that is not an object, counts as a day without expenses; the legacy
    // branch raises for a wrong shape instead.
    if (!document || !document->is_object())
        co_return std::vector<Expense>{};
    const auto items = document->find("items");
    co_return items == document->end() ? std::vector<Expense>{} : readExpenses(*items, dateKey);
}
