#include "services/cloud/google_sign_in.h"

#include "services/cloud/cloud_service.h"

#include <QCoroSignal>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QOAuth2AuthorizationCodeFlow>
#include <QOAuthHttpServerReplyHandler>
#include <QRandomGenerator>
#include <QTimer>

namespace Pkce {

QByteArray makeVerifier()
{
    static constexpr char Unreserved[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
    QByteArray verifier(64, Qt::Uninitialized);
    for (char &c : verifier)
        c = Unreserved[QRandomGenerator::system()->bounded(int(sizeof(Unreserved) - 1))];
    return verifier;
}

QByteArray challengeOf(const QByteArray &verifier)
{
    return QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

} // namespace Pkce

GoogleDesktopSignIn::GoogleDesktopSignIn(QString clientId, QString clientSecret)
    : GoogleDesktopSignIn(std::move(clientId), std::move(clientSecret), Endpoints())
{ }

GoogleDesktopSignIn::GoogleDesktopSignIn(QString clientId, QString clientSecret, Endpoints endpoints)
    : m_clientId(std::move(clientId))
    , m_clientSecret(std::move(clientSecret))
    , m_endpoints(std::move(endpoints))
    , m_openBrowser([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{ }

QCoro::Task<std::optional<GoogleAccountFlow::Account>> GoogleDesktopSignIn::signIn()
{
    if (!isConfigured())
        co_return std::nullopt;
    QOAuth2AuthorizationCodeFlow flow;
    flow.setAuthorizationUrl(m_endpoints.authorization);
    flow.setAccessTokenUrl(m_endpoints.token);
    flow.setClientIdentifier(m_clientId);
    flow.setClientIdentifierSharedKey(m_clientSecret);
    flow.setScope(QStringLiteral("openid email profile"));
    // A fresh state per attempt; the flow drops a redirect that does not carry it back.
    flow.setState(QString::fromLatin1(Pkce::makeVerifier().left(32)));
    // Port 0: the system picks a free one, which Google accepts for loopback redirects.
    auto *redirect = new QOAuthHttpServerReplyHandler(QHostAddress(QHostAddress::LocalHost), 0, &flow);
    if (!redirect->isListening())
        throw CloudError(QStringLiteral("unavailable"),
                         QStringLiteral("Could not listen for the Google sign-in on a loopback port"));
    flow.setReplyHandler(redirect);

    // The flow asks for the tokens, synchronously, only for a redirect it accepts; the page the
    // browser shows for a redirect says which it was.
    bool redirectAccepted = false;
    const QByteArray verifier = Pkce::makeVerifier();
    flow.setModifyParametersFunction(
        [verifier, &redirectAccepted](QAbstractOAuth::Stage stage, QMultiMap<QString, QVariant> *params) {
            if (stage == QAbstractOAuth::Stage::RequestingAuthorization) {
                params->insert(QStringLiteral("code_challenge"), Pkce::challengeOf(verifier));
                params->insert(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
                params->insert(QStringLiteral("prompt"), QStringLiteral("select_account"));
            } else if (stage == QAbstractOAuth::Stage::RequestingAccessToken) {
                redirectAccepted = true;
                params->insert(QStringLiteral("code_verifier"), verifier);
                // The redirect handler hands the code on still percent-encoded ("4%2F0A..."), and
                // the token request would encode it once more.
                const QByteArray code = params->value(QStringLiteral("code")).toByteArray();
                params->replace(QStringLiteral("code"), QUrl::fromPercentEncoding(code));
            }
        });

    bool opened = true;
    QObject::connect(&flow, &QAbstractOAuth::authorizeWithBrowser, &flow,
                     [this, &opened](const QUrl &url) { opened = m_openBrowser(url); });

    // One timer ends the wait: started with the time limit, restarted at zero by any outcome.
    enum class Outcome { TimedOut, Granted, Refused, TokenFailed };
    Outcome outcome = Outcome::TimedOut;
    QTimer done;
    done.setSingleShot(true);
    const auto finish = [&done, &outcome](Outcome o) {
        if (outcome == Outcome::TimedOut)
            outcome = o;
        done.start(0);
    };
    QObject::connect(&flow, &QAbstractOAuth::granted, &done, [finish] { finish(Outcome::Granted); });
    // The user refused consent, or the browser answered with an error.
    QObject::connect(&flow, &QAbstractOAuth2::error, &done, [finish] { finish(Outcome::Refused); });
    QObject::connect(&flow, &QAbstractOAuth::requestFailed, &done, [finish] { finish(Outcome::TokenFailed); });
    // The flow only logs a token request that fails; its network manager tells.
    QNetworkAccessManager network;
    flow.setNetworkAccessManager(&network);
    const QUrl tokenUrl = m_endpoints.token;
    QObject::connect(&network, &QNetworkAccessManager::finished, &done, [tokenUrl, finish](QNetworkReply *reply) {
        if (reply->url().adjusted(QUrl::RemoveQuery) == tokenUrl.adjusted(QUrl::RemoveQuery)
            && reply->error() != QNetworkReply::NoError)
            finish(Outcome::TokenFailed);
    });

    done.start(m_timeoutMs);
    flow.grant();
    // Connected after the flow's own handling of the redirect (set up by grant()), and run before the
    // handler writes the page: the page tells the outcome of this redirect, not the one before.
    QObject::connect(redirect, &QAbstractOAuthReplyHandler::callbackReceived, &flow, [redirect, &redirectAccepted] {
        redirect->setCallbackText(redirectAccepted
                                      ? QStringLiteral("Signed in. You can close this window and return to Tallovan.")
                                      : QStringLiteral("Sign-in failed. You can close this window and try again in "
                                                       "Tallovan."));
        redirectAccepted = false;
    });
    if (!opened)
        throw CloudError(QStringLiteral("unavailable"), QStringLiteral("Could not open the system browser"));
    co_await qCoro(&done, &QTimer::timeout);

    switch (outcome) {
    case Outcome::TimedOut:
    case Outcome::Refused:
        co_return std::nullopt;
    case Outcome::TokenFailed:
        throw CloudError(QStringLiteral("invalid-credential"), QStringLiteral("Google did not accept the sign-in"));
    case Outcome::Granted:
        break;
    }
    const QString idToken = flow.extraTokens().value(QStringLiteral("id_token")).toString();
    if (idToken.isEmpty())
        throw CloudError(QStringLiteral("invalid-credential"), QStringLiteral("Google sent no identity token"));
    co_return Account{flow.token(), idToken};
}
