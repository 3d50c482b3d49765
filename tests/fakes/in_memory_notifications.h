#pragma once

#include "services/notifications/notification_facility.h"

#include <QStringList>

#include <map>
#include <stdexcept>
#include <vector>

// A notification facility for tests: records every call, keeps the pending notifications, answers
// the enabled query as told and fails calls on demand.
class InMemoryNotifications final : public NotificationFacility {
public:
    enum class Kind { Initialize, Schedule, Cancel, RequestPermission };

    struct Call {
        Kind kind = Kind::Initialize;
        int id = 0; // Schedule, Cancel
        QString title;
        QString body;
        NotificationChannel channel;
        QDateTime at;
        NotificationSettings settings;                                             // Initialize
        NotificationPermission permission = NotificationPermission::Notifications; // RequestPermission
    };
    struct Pending {
        QString title;
        QString body;
        NotificationChannel channel;
        QDateTime at;
    };

    QCoro::Task<void> initialize(NotificationSettings settings) override;
    QCoro::Task<void> schedule(int id, QString title, QString body, NotificationChannel channel, QDateTime at) override;
    QCoro::Task<void> cancel(int id) override;
    QCoro::Task<std::optional<bool>> notificationsEnabled() override;
    QCoro::Task<void> requestPermission(NotificationPermission permission) override;

    // The next `times` calls of `kind` fail with `message` (they are still recorded).
    void fail(Kind kind, const QString &message, int times = 1);
    void setEnabledAnswer(std::optional<bool> answer) { m_enabled = answer; }

    const std::vector<Call> &calls() const { return m_calls; }
    std::vector<Call> callsOf(Kind kind) const;
    const std::map<int, Pending> &pending() const { return m_pending; }
    void clear() { m_calls.clear(); }

private:
    void record(Call call);

    std::vector<Call> m_calls;
    std::map<int, Pending> m_pending;
    std::map<Kind, std::pair<QString, int>> m_failures;
    std::optional<bool> m_enabled = true;
};
