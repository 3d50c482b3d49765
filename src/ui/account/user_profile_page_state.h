#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QUrl>

class AuthController;

// The profile screen's flows: the name change, the picture change, signing out and deleting the
// account, each through the application's AuthController. What the screen shows comes from the
// controller itself.
class UserProfilePageState : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit UserProfilePageState(QObject *parent = nullptr);

    // "Save Changes" of the edit-name dialog: an empty or unchanged name (after trimming) changes
    // nothing. True when the controller was asked.
    Q_INVOKABLE bool saveName(const QString &typed, const QString &currentName);
    // The chosen image file; an empty choice changes nothing.
    Q_INVOKABLE void uploadImage(const QUrl &file);
    // After the confirmation dialogs answered yes.
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void deleteAccount();

    void setController(AuthController *controller) { m_controller = controller; }

signals:
    void messageRequested(const QString &text, int durationMs, bool darkBlue);
    // The screen closes; `farewell` (when not empty) is shown on the screen it returns to.
    void closeRequested(const QString &farewell);

private:
    AuthController &controller() const;
    QCoro::Task<void> reportResult(QCoro::Task<bool> operation, QString success);
    QCoro::Task<void> runSignOut();
    QCoro::Task<void> runDeletion();

    QPointer<AuthController> m_controller;
};
