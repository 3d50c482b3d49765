#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>

class AuthController;

// The login screen's state: the mode (sign in or create an account), the password's visibility,
// the field messages, and the sign-in flows through the application's AuthController.
class LoginPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool isLogin READ isLogin NOTIFY modeChanged)
    Q_PROPERTY(bool obscurePassword READ obscurePassword NOTIFY obscurePasswordChanged)
    Q_PROPERTY(QString nameError READ nameError NOTIFY errorsChanged)
    Q_PROPERTY(QString emailError READ emailError NOTIFY errorsChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY errorsChanged)

public:
    explicit LoginPageState(QObject *parent = nullptr);

    bool isLogin() const { return _isLogin; }
    bool obscurePassword() const { return _obscurePassword; }
    QString nameError() const { return m_nameError; }
    QString emailError() const { return m_emailError; }
    QString passwordError() const { return m_passwordError; }

    struct FieldErrors {
        QString name, email, password;
        bool ok() const { return name.isEmpty() && email.isEmpty() && password.isEmpty(); }
    };
    // The field rules, on the texts as typed; the name counts only when creating an account.
    static FieldErrors validate(bool isLogin, const QString &name, const QString &email, const QString &password);

    Q_INVOKABLE void _toggleMode();
    Q_INVOKABLE void togglePasswordVisibility();
    // The main button: validates, then signs in or registers. False when a field failed.
    Q_INVOKABLE bool _handleEmailAuth(const QString &name, const QString &email, const QString &password);
    Q_INVOKABLE void _handleGoogleSignIn();

    // The controller the screen works with; the application's unless a test sets another.
    void setController(AuthController *controller) { m_controller = controller; }

signals:
    void modeChanged();
    void obscurePasswordChanged();
    void errorsChanged();
    // Signed in or registered: the screen gives way to the profile screen.
    void succeeded();
    // A failure the user must see (red bar).
    void messageRequested(const QString &text, int durationMs, bool danger);

private:
    AuthController &controller() const;
    QCoro::Task<void> finish(QCoro::Task<bool> operation);

    bool _isLogin = true;
    bool _obscurePassword = true;
    QString m_nameError;
    QString m_emailError;
    QString m_passwordError;
    QPointer<AuthController> m_controller;
};
