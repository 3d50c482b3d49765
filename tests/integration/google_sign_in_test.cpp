// Google sign-in on the desktop, with the loopback server as Google's token endpoint and the test
// as the browser: it reads the authorization URL and answers on the loopback redirect.

#include "firebase_loopback_server.h"
#include "services/cloud/cloud_service.h"
#include "services/cloud/google_sign_in.h"
#include "test_support.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// A Google code as it really looks: with a "/" that must reach the token endpoint unchanged.
const QString Code = QStringLiteral("4/0AbC-d_e.f~g");

class GoogleSignInTest : public ::testing::Test {
protected:
    GoogleSignInTest()
    {
        server.oauthCode = Code;
        server.oauthIdToken = QStringLiteral("google-id-token");
        flow.setTimeoutMs(10000);
    }

    // The browser: notes the authorization request, then calls the redirect with each query in
    // turn (a query is a list of name/value pairs; "%state" stands for the request's state), and
    // keeps the page each call shows.
    void answerWith(QList<QList<std::pair<QString, QString>>> answers)
    {
        flow.setBrowser([this, answers](const QUrl &url) {
            asked = QUrlQuery(url);
            server.oauthChallenge = asked.queryItemValue(QStringLiteral("code_challenge")).toLatin1();
            const QUrl redirect(asked.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
            QTimer::singleShot(0, &nam, [this, redirect, answers] { call(redirect, answers); });
            return true;
        });
    }

    void call(QUrl redirect, QList<QList<std::pair<QString, QString>>> answers)
    {
        if (answers.isEmpty())
            return;
        QUrlQuery query;
        for (auto [name, value] : answers.takeFirst())
            query.addQueryItem(
                name,
                QString::fromLatin1(QUrl::toPercentEncoding(
                    value == QLatin1String("%state") ? asked.queryItemValue(QStringLiteral("state")) : value)));
        QUrl url = redirect;
        url.setQuery(query);
        QNetworkReply *reply = nam.get(QNetworkRequest(url));
        QObject::connect(reply, &QNetworkReply::finished, &nam, [this, reply, redirect, answers] {
            reply->deleteLater();
            pages << QString::fromUtf8(reply->readAll());
            call(redirect, answers);
        });
    }

    int tokenRequests() const
    {
        int n = 0;
        for (const auto &r : server.requests)
            n += r.target.startsWith(QLatin1String("/oauth2/token"));
        return n;
    }

    FirebaseLoopbackServer server;
    GoogleDesktopSignIn flow{QStringLiteral("client.apps.googleusercontent.com"),
                             QStringLiteral("client-secret"),
                             {QUrl(QStringLiteral("https://accounts.example/auth")),
                              QUrl(QStringLiteral("http://%1/oauth2/token").arg(server.hostPort()))}};
    QNetworkAccessManager nam;
    QUrlQuery asked;
    QStringList pages;
};

bool saysSignedIn(const QString &page)
{
    return page.contains(QLatin1String("Signed in.")) && !page.contains(QLatin1String("failed"));
}
bool saysFailed(const QString &page)
{
    return page.contains(QLatin1String("Sign-in failed.")) && !page.contains(QLatin1String("Signed in"));
}

TEST_F(GoogleSignInTest, ACodeWithTheRightStateAndVerifierBuysTheTokens)
{
    // A redirect with someone else's state, or without a code, is dropped and its page says the
    // sign-in failed; the real one then completes the flow.
    answerWith({{{QStringLiteral("code"), QStringLiteral("4/forged")}, {QStringLiteral("state"), QStringLiteral("x")}},
                {{QStringLiteral("state"), QStringLiteral("%state")}},
                {{QStringLiteral("code"), Code}, {QStringLiteral("state"), QStringLiteral("%state")}}});
    const auto account = run(flow.signIn());
    ASSERT_TRUE(QTest::qWaitFor([this] { return pages.size() == 3; }, 5000)) << pages.size();
    EXPECT_TRUE(saysFailed(pages[0])) << pages[0].toStdString();
    EXPECT_TRUE(saysFailed(pages[1])) << pages[1].toStdString();
    EXPECT_TRUE(saysSignedIn(pages[2])) << pages[2].toStdString();

    ASSERT_TRUE(account.has_value());
    EXPECT_EQ(account->idToken, QStringLiteral("google-id-token"));
    EXPECT_EQ(account->accessToken, QStringLiteral("google-access"));
    EXPECT_EQ(tokenRequests(), 1);
    EXPECT_EQ(asked.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
    EXPECT_EQ(asked.queryItemValue(QStringLiteral("client_id")), QStringLiteral("client.apps.googleusercontent.com"));
    EXPECT_GE(asked.queryItemValue(QStringLiteral("state")).size(), 16);
    const QUrl redirect(asked.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    EXPECT_EQ(redirect.host(), QStringLiteral("127.0.0.1"));
}

TEST_F(GoogleSignInTest, ClosingTheBrowserRefusingOrWaitingTooLongIsACancel)
{
    flow.setTimeoutMs(300);
    answerWith({}); // the browser was closed: no answer ever comes
    EXPECT_FALSE(run(flow.signIn()).has_value());

    flow.setTimeoutMs(10000);
    answerWith({{{QStringLiteral("error"), QStringLiteral("access_denied")},
                 {QStringLiteral("state"), QStringLiteral("%state")}}});
    EXPECT_FALSE(run(flow.signIn()).has_value());
    EXPECT_EQ(tokenRequests(), 0);
    ASSERT_TRUE(QTest::qWaitFor([this] { return pages.size() == 1; }, 5000));
    EXPECT_TRUE(saysFailed(pages[0])) << pages[0].toStdString();
}

TEST_F(GoogleSignInTest, ACodeTheTokenEndpointRefusesIsAnError)
{
    server.oauthCode = QStringLiteral("another code");
    answerWith({{{QStringLiteral("code"), Code}, {QStringLiteral("state"), QStringLiteral("%state")}}});
    try {
        run(flow.signIn());
        ADD_FAILURE() << "the sign-in did not fail";
    } catch (const CloudError &e) {
        EXPECT_EQ(e.code(), QStringLiteral("invalid-credential"));
    }
}

TEST(GoogleSignInSetup, WithoutAClientIdItIsNotConfiguredAndOpensNothing)
{
    GoogleDesktopSignIn flow{QString(), QString()};
    bool opened = false;
    flow.setBrowser([&opened](const QUrl &) { return opened = true; });
    EXPECT_FALSE(flow.isConfigured());
    EXPECT_FALSE(run(flow.signIn()).has_value());
    EXPECT_FALSE(opened);
}

TEST(PkceTest, TheChallengeIsTheUnpaddedBase64UrlOfTheVerifiersSha256)
{
    // RFC 7636, appendix B.
    EXPECT_EQ(Pkce::challengeOf("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk").toStdString(),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    const QByteArray a = Pkce::makeVerifier();
    EXPECT_EQ(a.size(), 64);
    EXPECT_NE(a, Pkce::makeVerifier());
}

} // namespace
