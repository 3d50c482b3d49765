#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

// A notification channel: on Android the channel the notification is posted to; elsewhere only its
// texts travel with the notification.
struct NotificationChannel {
    QString id;
    QString name;
    QString description;
    friend bool operator==(const NotificationChannel &, const NotificationChannel &) = default;
};

struct NotificationSettings {
    // A platform icon resource such as "@drawable/tallovan_notification_icon"; each facility maps
    // it to what its platform shows.
    QString icon;
    // Apple platforms ask for alert, badge and sound permission while initialising.
    bool requestAlertBadgeSound = false;
    friend bool operator==(const NotificationSettings &, const NotificationSettings &) = default;
};

enum class NotificationPermission {
    Notifications,   // Android's runtime notification permission
    AlertBadgeSound, // Apple platforms
};

// The platform's local-notification facility. One notification per identifier: scheduling an
// identifier replaces its pending notification. Schedule and cancel raise their failures.
class NotificationFacility {
public:
    virtual ~NotificationFacility() = default;

    virtual QCoro::Task<void> initialize(NotificationSettings settings) = 0;
    // Shows the notification once at `at` (an absolute moment; one already past shows at once).
    virtual QCoro::Task<void> schedule(int id, QString title, QString body, NotificationChannel channel, QDateTime at)
        = 0;
    virtual QCoro::Task<void> cancel(int id) = 0;
    // Whether notifications reach the user; nothing when the platform gives no answer.
    virtual QCoro::Task<std::optional<bool>> notificationsEnabled() = 0;
    // The answer is not reported; notificationsEnabled() tells the outcome.
    virtual QCoro::Task<void> requestPermission(NotificationPermission permission) = 0;

    // The facility this machine offers: desktop notifications when a notification service answers
    // on the session bus, otherwise one that delivers nothing.
    static QCoro::Task<std::unique_ptr<NotificationFacility>> forThisMachine();
};

// No notification service (a headless machine): nothing is shown and nothing fails, so saving the
// book never reports an error for a reminder that cannot appear.
class NoNotificationFacility final : public NotificationFacility {
public:
    QCoro::Task<void> initialize(NotificationSettings) override { co_return; }
    QCoro::Task<void> schedule(int, QString, QString, NotificationChannel, QDateTime) override { co_return; }
    QCoro::Task<void> cancel(int) override { co_return; }
    QCoro::Task<std::optional<bool>> notificationsEnabled() override { co_return false; }
    QCoro::Task<void> requestPermission(NotificationPermission) override { co_return; }
};
