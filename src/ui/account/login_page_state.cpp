/*
 * Checks the login form, starts the matching controller operation and turns its outcome into
 * signals. Validation runs first and fills the three field messages; only a form without messages
 * goes on to sign in or register. These operations and the Google sign-in all pass through finish,
 * a coroutine its callers start without awaiting, so the invokable methods can return while the
 * operation is still pending.
 */
#include "ui/account/login_page_state.h"

#include "services/auth_controller.h"

LoginPageState::LoginPageState(QObject *parent)
    : QObject(parent)
{ }

AuthController &LoginPageState::controller() const
{
    // A controller that was set but has since been destroyed reads as null here, so the
    // application's instance takes over; it must exist by then.
    return m_controller ? *m_controller : *AuthController::instance();
}

LoginPageState::FieldErrors LoginPageState::validate(bool isLogin, const QString &name, const QString &email,
                                                     const QString &password)
{
    FieldErrors errors;
    if (!isLogin && name.isEmpty())
        errors.name = QStringLiteral("Please enter your name");
    if (email.isEmpty())
        errors.email = QStringLiteral("Please enter your email");
    else if (!email.contains(QLatin1Char('@')))
        errors.email = QStringLiteral("Please enter a valid email");
    // Each field gets one message at most, the empty case being tested first. The length counts
    // the text as typed: "abcde" (5) is refused, "abcdef" (6) passes.
    if (password.isEmpty())
        errors.password = QStringLiteral("Please enter your password");
    else if (password.size() < 6)
        errors.password = QStringLiteral("Password must be at least 6 characters");
    return errors;
}

void LoginPageState::_toggleMode()
{
    _isLogin = !_isLogin;
    // The messages belong to the form as it was checked; the other mode starts clean.
    m_nameError.clear();
    m_emailError.clear();
    m_passwordError.clear();
    emit errorsChanged();
    emit modeChanged();
}

void LoginPageState::togglePasswordVisibility()
{
    _obscurePassword = !_obscurePassword;
    emit obscurePasswordChanged();
}

bool LoginPageState::_handleEmailAuth(const QString &name, const QString &email, const QString &password)
{
    // A press during a running operation is dropped before validation, so the messages on screen
    // stay as they are.
    if (controller().isLoading())
        return false;
    const FieldErrors errors = validate(_isLogin, name, email, password);
    m_nameError = errors.name;
    m_emailError = errors.email;
    m_passwordError = errors.password;
    emit errorsChanged();
    if (!errors.ok())
        return false;
    if (_isLogin)
        finish(controller().signInWithEmail(email.trimmed(), password));
    else
        finish(controller().registerWithEmail(email.trimmed(), password, name.trimmed()));
    return true;
}

void LoginPageState::_handleGoogleSignIn()
{
    if (!controller().isLoading())
        finish(controller().signInWithGoogle());
}

QCoro::Task<void> LoginPageState::finish(QCoro::Task<bool> operation)
{
    // The page or the controller may be destroyed while the operation is awaited. Both are guarded
    // before the suspension, and nothing of either is touched afterwards until the guards are
    // checked.
    QPointer<LoginPageState> self(this);
    QPointer<AuthController> auth(&controller());
    const bool ok = co_await std::move(operation);
    if (!self || !auth)
        co_return;
    if (ok)
        emit succeeded();
    else if (const QString error = auth->errorMessage(); !error.isEmpty())
        emit messageRequested(error, 4000, true);
}
