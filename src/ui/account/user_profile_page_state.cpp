/*
 * Runs the profile changes as coroutines that are started and not awaited, each reporting its
 * outcome by signal. Name and picture changes share reportResult and leave the screen open, while
 * sign-out and a successful deletion ask it to close. Each coroutine guards the page with a
 * QPointer, since the screen can be gone before the controller answers.
 */
#include "ui/account/user_profile_page_state.h"

#include "services/auth_controller.h"

UserProfilePageState::UserProfilePageState(QObject *parent)
    : QObject(parent)
{ }

AuthController &UserProfilePageState::controller() const
{
    return m_controller ? *m_controller : *AuthController::instance();
}

bool UserProfilePageState::saveName(const QString &typed, const QString &currentName)
{
    const QString name = typed.trimmed();
    // The trimmed text is compared with the current name: " Ann " against "Ann" asks for nothing
    // and returns false.
    if (name.isEmpty() || name == currentName)
        return false;
    reportResult(controller().updateDisplayName(name), QStringLiteral("Name updated successfully"));
    return true;
}

void UserProfilePageState::uploadImage(const QUrl &file)
{
    if (file.isEmpty())
        return;
    // A local file is handed over as a plain path; any other URL keeps its full text, scheme
    // included.
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    reportResult(controller().updateProfileImage(path), QStringLiteral("Profile picture updated successfully"));
}

QCoro::Task<void> UserProfilePageState::reportResult(QCoro::Task<bool> operation, QString success)
{
    QPointer<UserProfilePageState> self(this);
    QPointer<AuthController> auth(&controller());
    const bool ok = co_await std::move(operation);
    // The error text is read from the controller only after the wait, so the controller must still
    // exist as well as the page.
    if (!self || !auth)
        co_return;
    if (ok)
        emit messageRequested(success, 4000, false);
    else if (const QString error = auth->errorMessage(); !error.isEmpty())
        emit messageRequested(error, 4000, false);
}

void UserProfilePageState::signOut()
{
    runSignOut();
}

QCoro::Task<void> UserProfilePageState::runSignOut()
{
    QPointer<UserProfilePageState> self(this);
    // A failure is only recorded by the controller; the screen closes either way.
    co_await controller().signOut();
    // Only the page is checked, because nothing is read from the controller after the wait.
    if (self)
        emit closeRequested(QString());
}

void UserProfilePageState::deleteAccount()
{
    runDeletion();
}

QCoro::Task<void> UserProfilePageState::runDeletion()
{
    QPointer<UserProfilePageState> self(this);
    QPointer<AuthController> auth(&controller());
    const bool ok = co_await controller().deleteAccount();
    if (!self || !auth)
        co_return;
    if (ok) {
        emit closeRequested(QStringLiteral("Account successfully deleted"));
        co_return;
    }
    const QString error = auth->errorMessage();
    // Unlike reportResult, which stays silent when the controller gives no error text, a failed
    // deletion is always reported, with a general text if need be.
    emit messageRequested(error.isEmpty() ? QStringLiteral("Error deleting account") : error, 4000, false);
}
