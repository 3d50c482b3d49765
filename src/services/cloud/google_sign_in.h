#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// The interactive Google account flow: an account's tokens, or nothing when the user cancels.
class GoogleAccountFlow {
public:
    struct Account {
        QString accessToken;
        QString idToken;
    };
    virtual ~GoogleAccountFlow() = default;
    virtual bool isConfigured() const = 0;
    virtual QCoro::Task<std::optional<Account>> signIn() = 0;
    virtual QCoro::Task<void> signOut() = 0;
};

// Proof Key for Code Exchange (RFC 7636, method S256): the flow keeps the verifier and sends only
// its challenge with the authorization request, so a code caught on the loopback redirect is of
// no use to anybody else.
namespace Pkce {
// 64 random characters of the unreserved set.
QByteArray makeVerifier();
// base64url(SHA-256(verifier)) without padding.
QByteArray challengeOf(const QByteArray &verifier);
} // namespace Pkce

// Google sign-in for an "installed application" client: the authorization-code flow with PKCE
// and a `state` check in the system browser, answered on a loopback redirect. Closing the browser,
// refusing consent or waiting longer than the time limit counts as cancelling.
class GoogleDesktopSignIn final : public GoogleAccountFlow {
public:
    struct Endpoints {
        QUrl authorization = QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"));
        QUrl token = QUrl(QStringLiteral("https://oauth2.googleapis.com/token"));
    };
    // Without a client id, Google sign-in is not configured.
    GoogleDesktopSignIn(QString clientId, QString clientSecret);
    GoogleDesktopSignIn(QString clientId, QString clientSecret, Endpoints endpoints);

    bool isConfigured() const override { return !m_clientId.isEmpty(); }
    // The account's tokens; nothing on cancel. Raises a CloudError when the loopback redirect
    // cannot listen, the browser cannot be opened or the token endpoint refuses the code.
    QCoro::Task<std::optional<Account>> signIn() override;
    // Nothing is kept between sign-ins, so there is nothing to forget.
    QCoro::Task<void> signOut() override { co_return; }

    // Five minutes unless set otherwise.
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    // Shows the authorization page; the system browser unless replaced. Returns false when it could
    // not be shown.
    void setBrowser(std::function<bool(const QUrl &)> open) { m_openBrowser = std::move(open); }

private:
    QString m_clientId;
    QString m_clientSecret;
    Endpoints m_endpoints;
    int m_timeoutMs = 5 * 60 * 1000;
    std::function<bool(const QUrl &)> m_openBrowser;
};
