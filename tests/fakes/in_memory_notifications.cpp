/*
 * Completes each notification call at once. Apart from the enabled query, a call first goes
 * through record(), which logs it and throws if a failure is planned for its kind. Pending
 * notifications change after that, so a failed call is logged but leaves them as they were.
 */
#include "fakes/in_memory_notifications.h"

void InMemoryNotifications::record(Call call)
{
    const Kind kind = call.kind;
    m_calls.push_back(std::move(call));
    auto it = m_failures.find(kind);
    if (it == m_failures.end())
        return;
    // Copied because the entry may be erased before the throw.
    const QString message = it->second.first;
    // With times 2, the first failure leaves 1 and the second reaches 0 and drops the entry.
    if (--it->second.second <= 0)
        m_failures.erase(it);
    throw std::runtime_error(message.toStdString());
}

QCoro::Task<void> InMemoryNotifications::initialize(NotificationSettings settings)
{
    Call call;
    call.kind = Kind::Initialize;
    call.settings = std::move(settings);
    record(std::move(call));
    co_return;
}

QCoro::Task<void> InMemoryNotifications::schedule(int id, QString title, QString body, NotificationChannel channel,
                                                  QDateTime at)
{
    Call call;
    call.kind = Kind::Schedule;
    call.id = id;
    call.title = title;
    call.body = body;
    call.channel = channel;
    call.at = at;
    record(std::move(call));
    // Scheduling an id again replaces its pending notification.
    m_pending[id] = {std::move(title), std::move(body), std::move(channel), std::move(at)};
    co_return;
}

QCoro::Task<void> InMemoryNotifications::cancel(int id)
{
    Call call;
    call.kind = Kind::Cancel;
    call.id = id;
    record(std::move(call));
    // An id that is not pending is no error.
    m_pending.erase(id);
    co_return;
}

QCoro::Task<std::optional<bool>> InMemoryNotifications::notificationsEnabled()
{
    co_return m_enabled;
}

QCoro::Task<void> InMemoryNotifications::requestPermission(NotificationPermission permission)
{
    Call call;
    call.kind = Kind::RequestPermission;
    call.permission = permission;
    record(std::move(call));
    co_return;
}

void InMemoryNotifications::fail(Kind kind, const QString &message, int times)
{
    // Replaces an earlier plan for the same kind, its remaining count included.
    m_failures[kind] = {message, times};
}

std::vector<InMemoryNotifications::Call> InMemoryNotifications::callsOf(Kind kind) const
{
    std::vector<Call> out;
    for (const Call &c : m_calls)
        if (c.kind == kind)
            out.push_back(c);
    return out;
}
