#pragma once

#include "services/notifications/notification_facility.h"

#include <QDBusConnection>
#include <QObject>

#include <map>
#include <memory>

class QTimer;

// Desktop notifications through the freedesktop notification service (org.freedesktop.Notifications)
// on a D-Bus bus. The service shows notifications only when asked, so the application keeps the
// schedule itself: a timer per identifier, re-checked against the clock at least once a minute so
// that a suspend or a clock change does not make a reminder late by hours. Reminders are therefore
// shown only while the application runs.
class DesktopNotifications final : public NotificationFacility {
public:
    // `iconDirectory`: where the application's icon is written for the notification service to read;
    // empty means the default below.
    explicit DesktopNotifications(QDBusConnection bus = QDBusConnection::sessionBus(), QString iconDirectory = {});
    ~DesktopNotifications() override;

    // The icon's folder when none is given: set by main to the configuration folder a run was
    // given, so that a run on folders of its own writes nothing elsewhere; empty (the default)
    // means the user's cache folder.
    static void setDefaultIconDirectory(const QString &dir);

    // "@mipmap/ic_launcher" becomes the installed theme icon "tallovan"; any other icon is the
    // application's own icon written to a file, which works without an installation. Raises when
    // that file cannot be written.
    QCoro::Task<void> initialize(NotificationSettings settings) override;
    QCoro::Task<void> schedule(int id, QString title, QString body, NotificationChannel channel, QDateTime at) override;
    // Stops a pending notification and closes one of the identifier that is still shown.
    QCoro::Task<void> cancel(int id) override;
    // True exactly when a notification service answers.
    QCoro::Task<std::optional<bool>> notificationsEnabled() override;
    // A desktop notification service asks for no permission.
    QCoro::Task<void> requestPermission(NotificationPermission) override { co_return; }

    // What the notifications carry as their icon: a file:// address or a theme icon name.
    QString appIcon() const { return m_appIcon; }

    // Whether a notification service answers on `bus` within a short wait.
    static QCoro::Task<bool> serviceAnswers(QDBusConnection bus);

private:
    struct Scheduled {
        QString title;
        QString body;
        QDateTime at;
        std::unique_ptr<QTimer> timer;
    };
    void arm(int id);
    void show(int id);

    QDBusConnection m_bus;
    QString m_iconDirectory;
    QString m_appIcon;
    std::map<int, Scheduled> m_scheduled;
    std::map<int, uint> m_shown; // identifier → the service's id of the notification it shows
    QObject m_context;           // owns the pending D-Bus calls, so none outlives the facility
};
