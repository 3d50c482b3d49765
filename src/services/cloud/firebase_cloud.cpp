/*
 * Speaks to Firebase over REST: accounts and tokens, Firestore documents, and pictures in Storage.
 * One Session holds the settings, the tokens and the current user; Auth fills and clears it, Http
 * reads and renews the tokens, and Documents and Files take just the settings from it. Document
 * and file calls build a URL and body and go through Http::authorized(), which attaches the id
 * token, and then Http::send(), which applies the limits and parses the JSON. Account calls go
 * through Http::account() with the API key and carry the id token in their body. HTTP error
 * statuses come back as a Reply for the caller to judge, while broken connections and unreadable
 * successes are thrown by send().
 */
#include "services/cloud/firebase_cloud.h"

#include "core/clock.h"
#include "core/console.h"
#include "core/error_text.h"
#include "services/cloud/firestore_values.h"

#include <QCoroNetworkReply>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUrl>

namespace {

// The id token lives an hour; refresh it a little before, so no request carries a stale one.
constexpr qint64 RefreshMarginSecs = 300;

// Encodes one URL component. A "/" becomes "%2F", which lets a whole storage path stand as a
// single segment or query value. The result is plain ASCII, so the Latin-1 conversion loses
// nothing.
QString enc(const QString &s)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(s));
}

// The rest must start with "/" (the service roots have no trailing slash) and must already be
// percent-encoded: strict parsing does not repair a stray character as Qt's tolerant mode would.
QUrl urlOf(const QUrl &base, const QString &rest)
{
    return QUrl(base.toString(QUrl::FullyEncoded) + rest, QUrl::StrictMode);
}

// NOLINTNEXTLINE(bugprone-exception-escape): the implicit members only copy json and Qt values
struct Reply {
    // 0 stands for no HTTP answer at all. send() throws in that case, so a Reply it returns has a
    // real status.
    int status = 0;
    Json body; // the answer as a JSON object (or array, where one was asked for); null otherwise
    // The bytes as received, kept so that an error can quote an answer that was not JSON.
    QByteArray raw;
    QString host;
};

// A successful status whose answer is not what the interface sends: a proxy's page, a body cut
// short, another service answering. Never read as an empty result.
CloudError unreadableAnswer(const Reply &r, const QString &what)
{
    // The body is quoted to 120 bytes, on one line and after redaction, which keeps a whole web
    // page or document out of the console. It is also the last argument, so a "%4" inside it is
    // not taken for a placeholder.
    return CloudError(QStringLiteral("invalid-answer"), QStringLiteral("The cloud's answer could not be read"),
                      redactSecrets(QStringLiteral("%1 from %2 (HTTP %3, %4 bytes): %5")
                                        .arg(what, r.host)
                                        .arg(r.status)
                                        .arg(r.raw.size())
                                        .arg(QString::fromUtf8(r.raw.left(120)).simplified())));
}

// The text of a server's JSON error: error.message (and error.status for Google APIs).
QString serverMessage(const Reply &r)
{
    // Two error shapes are read: an object with a "message", and a bare string as "error". Any
    // other answer is quoted raw, up to 300 bytes; an empty body gives an empty text, which
    // httpError() replaces with the service and the status.
    if (r.body.is_object() && r.body.contains("error")) {
        const Json &e = r.body["error"];
        if (e.is_object() && e.contains("message") && e["message"].is_string())
            return fromStd(e["message"].get<std::string>());
        if (e.is_string())
            return fromStd(e.get<std::string>());
    }
    return QString::fromUtf8(r.raw.left(300)).trimmed();
}

// Empty when the answer names no status. httpError() then derives its code from the HTTP number,
// and isUnmetPrecondition() matches nothing.
QString serverStatus(const Reply &r)
{
    if (r.body.is_object() && r.body.contains("error") && r.body["error"].is_object()) {
        const Json &e = r.body["error"];
        if (e.contains("status") && e["status"].is_string())
            return fromStd(e["status"].get<std::string>());
    }
    return {};
}

// "NOT_FOUND" → "not-found".
QString codeForm(QString status)
{
    return status.toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
}

// The words a screen shows for a refusal; the server's own text goes to the console.
QString refusalText(int status)
{
    switch (status) {
    case 401:
        return QStringLiteral("The cloud did not accept the session (401)");
    case 403:
        return QStringLiteral("The cloud refused access to your data (403)");
    case 429:
        return QStringLiteral("The cloud is busy; try again in a while (429)");
    default:
        return QStringLiteral("The cloud answered with an error (%1)").arg(status);
    }
}

CloudError httpError(const Reply &r, const QString &service)
{
    // The server's own status name wins because it is finer than the HTTP number: a 400 that says
    // FAILED_PRECONDITION becomes "failed-precondition", while a 400 without a name becomes
    // "invalid-argument".
    QString code = codeForm(serverStatus(r));
    if (code.isEmpty()) {
        switch (r.status) {
        case 400:
            code = QStringLiteral("invalid-argument");
            break;
        case 401:
            code = QStringLiteral("unauthenticated");
            break;
        case 403:
            code = QStringLiteral("permission-denied");
            break;
        case 404:
            code = QStringLiteral("not-found");
            break;
        case 409:
            code = QStringLiteral("aborted");
            break;
        case 429:
            code = QStringLiteral("resource-exhausted");
            break;
        case 503:
            code = QStringLiteral("unavailable");
            break;
        default:
            code = QStringLiteral("unknown");
            break;
        }
    }
    QString detail = serverMessage(r);
    if (detail.isEmpty())
        detail = QStringLiteral("%1 answered HTTP %2").arg(service).arg(r.status);
    return CloudError(code, refusalText(r.status), redactSecrets(detail));
}

// The payload of a JWT, without checking its signature: only our own token's times are read.
Json jwtPayload(const QString &token)
{
    // A token that is not three dot-separated parts, or whose middle part is not a JSON object,
    // gives an empty object. Parsing runs without exceptions, so takeTokens() simply finds no
    // times in such a token.
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return Json::object();
    const QByteArray bytes = QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding);
    Json payload = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    return payload.is_object() ? payload : Json::object();
}

// A missing key and a value that is not text both give an empty string, so callers need one test.
// Numbers are not converted: a lifetime sent as a JSON number reads as empty, and takeTokens()
// then assumes an hour.
QString str(const Json &obj, const char *key)
{
    auto it = obj.find(key);
    return it != obj.end() && it->is_string() ? fromStd(it->get<std::string>()) : QString();
}

} // namespace

CloudError authErrorFromServer(const QString &serverMessage)
{
    // The service may add an explanation after " : ". "WEAK_PASSWORD : Too short" gives the code
    // "weak-password" with the message "Too short"; without the explanation the message comes from
    // the table.
    const QString name = serverMessage.section(QStringLiteral(" : "), 0, 0).trimmed();
    const QString detail = serverMessage.section(QStringLiteral(" : "), 1).trimmed();
    struct Known {
        const char *server;
        const char *code;
        const char *message;
    };
    // Several server names share one code, and callers act on the code. restore() deletes the
    // saved session for "user-token-expired", "user-not-found" and "user-disabled", so mapping
    // another name to one of these also makes that answer end a session.
    static const Known known[] = {
        {"EMAIL_NOT_FOUND", "user-not-found", "There is no user record corresponding to this identifier."},
        {"USER_NOT_FOUND", "user-not-found", "There is no user record corresponding to this identifier."},
        {"INVALID_PASSWORD", "wrong-password", "The password is invalid."},
        {"INVALID_LOGIN_CREDENTIALS", "invalid-credential", "The e-mail address or the password is wrong."},
        {"INVALID_IDP_RESPONSE", "invalid-credential", "The supplied auth credential is malformed or has expired."},
        {"EMAIL_EXISTS", "email-already-in-use", "The email address is already in use by another account."},
        {"INVALID_EMAIL", "invalid-email", "The email address is badly formatted."},
        {"WEAK_PASSWORD", "weak-password", "The password is too weak."},
        {"USER_DISABLED", "user-disabled", "The user account has been disabled."},
        {"TOO_MANY_ATTEMPTS_TRY_LATER", "too-many-requests", "Too many attempts. Try again later."},
        {"OPERATION_NOT_ALLOWED", "operation-not-allowed", "This sign-in method is not enabled for the project."},
        {"PASSWORD_LOGIN_DISABLED", "operation-not-allowed", "Password sign-in is not enabled for the project."},
        {"CREDENTIAL_TOO_OLD_LOGIN_AGAIN", "requires-recent-login",
         "This operation is sensitive and requires recent authentication."},
        {"TOKEN_EXPIRED", "user-token-expired", "The session has expired; sign in again."},
        {"INVALID_REFRESH_TOKEN", "user-token-expired", "The session has expired; sign in again."},
        {"INVALID_ID_TOKEN", "user-token-expired", "The session has expired; sign in again."},
        {"MISSING_PASSWORD", "missing-password", "A password is needed."},
        {"INVALID_API_KEY", "invalid-api-key", "The project's API key is not valid."},
    };
    for (const Known &k : known)
        if (name == QLatin1String(k.server))
            return CloudError(QString::fromLatin1(k.code),
                              detail.isEmpty() ? QString::fromLatin1(k.message) : redactSecrets(detail));
    // A name that is not in the table still gives a usable code: "QUOTA_EXCEEDED : Try later"
    // becomes "quota-exceeded", with the whole text as its message.
    return CloudError(codeForm(name.isEmpty() ? QStringLiteral("unknown") : name),
                      redactSecrets(serverMessage.isEmpty() ? QStringLiteral("The sign-in service refused the request.")
                                                            : serverMessage));
}

// Http, Auth, Documents and Files hold this by reference, so it has to outlive them. Coroutines
// interleave at their co_awaits, and a sign-out can clear the session while another call waits for
// its answer; that is why refresh() compares the refresh token afterwards and updateDisplayName()
// tests the user again.
struct FirebaseCloud::Session {
    CloudConfig config;
    // May be null; sign-ins then last for the run, and restore() finds nothing saved.
    std::shared_ptr<TokenStore> tokens;
    // Set means signed in. During restore() the tokens are already filled while this is still
    // empty, and during signedIn() it is briefly a blank user.
    std::optional<CloudUser> user;
    QString idToken;
    QString refreshToken;
    // Measured with the local clock. After clear() it is an invalid time, for which secsTo() gives
    // 0, so the margin test in fresh() counts it as expired.
    QDateTime expiresAt;
    // The token's "auth_time", when the user last signed in. Renewing the token does not move it
    // forward, unlike issuedAt.
    std::optional<QDateTime> authTime;
    std::optional<qint64> issuedAt; // the id token's "iat": the server's clock when it was made
    // Not reset by clear(): the notice about the missing keyring is printed once, not at each
    // sign-in.
    bool toldRunOnly = false;
    CloudAuth *auth = nullptr;

    void clear()
    {
        user.reset();
        idToken.clear();
        refreshToken.clear();
        expiresAt = {};
        authTime.reset();
        issuedAt.reset();
    }
    // Stores a token answer and reads the times out of the id token. An empty refresh token keeps
    // the present one, and a lifetime of 0 or less, as from a missing or unreadable field, counts
    // as 3600 seconds. The sign-in time survives a token that does not state it, whereas issuedAt
    // is reset first so that signInAge() cannot subtract using an older token's clock.
    void takeTokens(const QString &id, const QString &refresh, qint64 expiresInSecs)
    {
        idToken = id;
        if (!refresh.isEmpty())
            refreshToken = refresh;
        expiresAt = Clock::instance().now().addSecs(expiresInSecs > 0 ? expiresInSecs : 3600);
        const Json payload = jwtPayload(id);
        if (payload.contains("auth_time") && payload["auth_time"].is_number())
            authTime = QDateTime::fromSecsSinceEpoch(payload["auth_time"].get<qint64>(), Qt::UTC);
        issuedAt.reset();
        if (payload.contains("iat") && payload["iat"].is_number())
            issuedAt = payload["iat"].get<qint64>();
    }
};

// One request at a time per call, each with the timeout; the reply's body parsed as JSON when it is.
class FirebaseCloud::Http {
public:
    explicit Http(Session &s)
        : s(s)
    { }

    // One request with three limits: the transfer timeout (nothing arrives for that long), an
    // overall deadline (an answer that drips in), and a cap on the answer's size. A transport
    // error, even after a good status, fails the request; so does a successful status whose
    // answer is not a JSON object.
    QCoro::Task<Reply> send(QNetworkRequest request, QByteArray verb, QByteArray body, int deadlineMs = 0,
                            bool arrayAnswer = false)
    {
        request.setTransferTimeout(s.config.timeoutMs);
        // Redirects are followed, except from HTTPS to HTTP, so a request that carries a token
        // does not go on unencrypted.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        const QString host = request.url().host();
        // deleteLater() instead of delete, because the coroutine may resume from inside the
        // reply's finished signal, where destroying the sender is not allowed. As the deleter of a
        // unique_ptr it also covers the paths that throw.
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(m_nam.sendCustomRequest(request, verb, body),
                                                                        [](QNetworkReply *r) { r->deleteLater(); });
        // Why this function itself ended the request. After an abort Qt reports a cancelled
        // operation whatever the cause, so the cause has to be remembered here.
        enum class Stop { None, Deadline, TooLarge };
        struct Progress {
            QByteArray raw;
            Stop stop = Stop::None;
        };
        // Shared with the signal handlers, which keep their own reference for as long as they stay
        // connected.
        auto progress = std::make_shared<Progress>();
        QNetworkReply *r = reply.get();
        const qint64 cap = s.config.maxAnswerBytes;
        // Notes the first reason and keeps it, then aborts. The abort finishes the reply, which
        // resumes the co_await below, and the noted reason picks the error there.
        const auto stop = [r, progress](Stop why) {
            if (progress->stop == Stop::None) {
                progress->stop = why;
                // Not from inside the reply's own signal, which Qt does not expect.
                QMetaObject::invokeMethod(r, &QNetworkReply::abort, Qt::QueuedConnection);
            }
        };
        // An announced length over the cap ends the request before the body is downloaded. An
        // answer without a Content-Length, such as a chunked one, is caught by the running count
        // in the next handler.
        QObject::connect(r, &QNetworkReply::metaDataChanged, r, [r, cap, stop] {
            const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > cap)
                stop(Stop::TooLarge);
        });
        QObject::connect(r, &QNetworkReply::readyRead, r, [r, cap, progress, stop] {
            // Data that still arrives between the decision to stop and the queued abort is
            // ignored, so the buffer stops growing.
            if (progress->stop != Stop::None)
                return;
            progress->raw += r->readAll();
            if (progress->raw.size() > cap)
                stop(Stop::TooLarge);
        });
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, r, [stop] { stop(Stop::Deadline); });
        // 0 takes the configured deadline. putFile() passes four times that, 240 seconds with the
        // default of 60.
        const int limitMs = deadlineMs > 0 ? deadlineMs : s.config.deadlineMs;
        deadline.start(limitMs);
        co_await r;
        deadline.stop();
        // Picks up what arrived after the last readyRead. An aborted reply is skipped, since its
        // bytes are not used and it may be closed.
        if (progress->stop == Stop::None && r->isOpen())
            progress->raw += r->readAll();
        // The reply lives on until the event loop deletes it; its handlers must not run any more,
        // as the buffer is moved out just below.
        QObject::disconnect(r, nullptr, r, nullptr);

        Reply out;
        out.host = host;
        out.status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.raw = std::move(progress->raw);
        // The two reasons of this function are tested before Qt's error, because the abort also
        // shows up as OperationCanceledError and would be reported as the transfer timeout below.
        if (progress->stop == Stop::Deadline)
            throw CloudError(
                QStringLiteral("deadline-exceeded"),
                QStringLiteral("The answer from %1 took longer than %2 seconds").arg(host).arg(limitMs / 1000.0));
        if (progress->stop == Stop::TooLarge)
            throw CloudError(QStringLiteral("answer-too-large"),
                             QStringLiteral("The answer from %1 was larger than %2 MB")
                                 .arg(host)
                                 .arg(double(cap) / (1024.0 * 1024.0)));
        const auto error = r->error();
        // Qt numbers the errors of the connection itself (and of a proxy) below 200; the others
        // describe the HTTP status, which the callers read.
        const bool transport = error != QNetworkReply::NoError && int(error) < 200;
        // A 404 carries a Qt error above 200 and passes through to the caller. A 200 whose
        // connection closed midway carries one below 200 and fails here, even though part of a
        // body is at hand: that part must not be read as the whole.
        if (out.status == 0 || transport) {
            // The aborts made above have already been handled, so a cancelled operation at this
            // point comes from the transfer timeout, and the message names that limit.
            if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
                throw CloudError(
                    QStringLiteral("deadline-exceeded"),
                    QStringLiteral("No answer from %1 within %2 seconds").arg(host).arg(s.config.timeoutMs / 1000.0));
            if (error == QNetworkReply::SslHandshakeFailedError)
                throw CloudError(QStringLiteral("unavailable"),
                                 QStringLiteral("The certificate of %1 could not be verified").arg(host));
            if (out.status != 0)
                throw CloudError(QStringLiteral("unavailable"),
                                 QStringLiteral("The connection to %1 broke before its answer was complete").arg(host),
                                 redactSecrets(r->errorString()));
            throw CloudError(QStringLiteral("unavailable"),
                             QStringLiteral("Could not reach %1: %2").arg(host, redactSecrets(r->errorString())));
        }
        // An error status with a page of HTML is not a failure of this function: its body becomes
        // null, and the caller builds the error from the status and the raw bytes.
        if (!out.raw.isEmpty()) {
            out.body = Json::parse(out.raw.constData(), out.raw.constData() + out.raw.size(), nullptr, false);
            const bool expected = out.body.is_object() || (arrayAnswer && out.body.is_array());
            if (out.body.is_discarded() || !expected)
                out.body = Json();
        }
        // 204 is exempt because it has no body, as when Storage confirms a deletion. With
        // arrayAnswer an object still passes, so changedSince() checks for the list itself.
        if (out.status >= 200 && out.status < 300 && out.status != 204 && !out.body.is_object()
            && !(arrayAnswer && out.body.is_array()))
            throw unreadableAnswer(
                out, arrayAnswer ? QStringLiteral("not a JSON array") : QStringLiteral("not a JSON object"));
        co_return out;
    }

    // Sends no Authorization header. The account calls that act for a user put the id token into
    // the JSON body instead.
    QCoro::Task<Reply> postJson(QUrl url, Json body)
    {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        co_return co_await send(request, "POST", QByteArray::fromStdString(body.dump()));
    }

    // An Identity Toolkit call; a refusal becomes the interface's auth error.
    QCoro::Task<Json> account(QString method, Json body)
    {
        // The method becomes part of the path, so "lookup" is sent to "/accounts:lookup". The API
        // key names the project, not the user.
        const QUrl url
            = urlOf(s.config.authBase, QStringLiteral("/accounts:%1?key=%2").arg(method, enc(s.config.apiKey)));
        const Reply r = co_await postJson(url, std::move(body));
        if (r.status != 200)
            throw accountRefusal(r);
        co_return r.body;
    }

    // The account service names its refusals in a JSON error (400); anything else (a 5xx, a
    // proxy's page) is an answer with an error, not a refusal of the credentials.
    static CloudError accountRefusal(const Reply &r)
    {
        // The split matters to restore(): a 503 gets a code such as "unavailable" and the saved
        // session is kept, while a 400 with TOKEN_EXPIRED becomes "user-token-expired" and the
        // session is forgotten.
        if (r.status >= 400 && r.status < 500 && r.body.is_object() && r.body.contains("error"))
            return authErrorFromServer(serverMessage(r));
        return httpError(r, QStringLiteral("The account service"));
    }

    // Exchanges the refresh token for a fresh id token.
    QCoro::Task<void> refresh()
    {
        // Needs the refresh token but no current user, which is what lets restore() call this
        // before it knows who the user is.
        if (s.refreshToken.isEmpty())
            throw CloudError(QStringLiteral("no-current-user"), QStringLiteral("No user is signed in."));
        QNetworkRequest request(urlOf(s.config.tokenBase, QStringLiteral("/token?key=%1").arg(enc(s.config.apiKey))));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
        // The copy is what gets sent, and after the wait it is compared with the member. If they
        // differ, someone has signed out or in meanwhile, and this answer must not put the former
        // session's tokens back.
        const QString refreshToken = s.refreshToken;
        const Reply r = co_await send(
            request, "POST", "grant_type=refresh_token&refresh_token=" + QUrl::toPercentEncoding(refreshToken));
        if (r.status != 200)
            throw accountRefusal(r);
        if (str(r.body, "id_token").isEmpty())
            throw unreadableAnswer(r, QStringLiteral("a token answer without an id token"));
        // A sign-out during the wait wins over the refresh.
        if (s.refreshToken != refreshToken)
            throw CloudError(QStringLiteral("no-current-user"), QStringLiteral("No user is signed in."));
        s.takeTokens(str(r.body, "id_token"), str(r.body, "refresh_token"), str(r.body, "expires_in").toLongLong());
    }

    // A request on behalf of the signed-in user (or anonymous when nobody is): a token near its
    // end is refreshed first, and a 401 refreshes once and tries again.
    QCoro::Task<Reply> authorized(QNetworkRequest request, QByteArray verb, QByteArray body, QByteArray scheme,
                                  int deadlineMs = 0, bool arrayAnswer = false)
    {
        // A token with 200 seconds left is under the margin of 300 and is renewed first. An empty
        // refresh token means nobody is signed in, and the request goes out without a header.
        if (!s.refreshToken.isEmpty() && Clock::instance().now().secsTo(s.expiresAt) < RefreshMarginSecs)
            co_await refresh();
        // Sends at most twice. A 401 on the first attempt leads to a renewal and a second attempt,
        // whose answer is returned whatever it is, so a server that keeps refusing cannot cause a
        // loop. A renewal that fails raises its own error instead of returning the 401.
        for (int attempt = 0;; ++attempt) {
            // Set inside the loop so that the second attempt replaces the header with the renewed
            // token. The scheme differs by service: "Bearer" for Firestore, "Firebase" for
            // Storage.
            if (!s.idToken.isEmpty())
                request.setRawHeader("Authorization", scheme + ' ' + s.idToken.toUtf8());
            Reply r = co_await send(request, verb, body, deadlineMs, arrayAnswer);
            if (r.status != 401 || attempt > 0 || s.refreshToken.isEmpty())
                co_return r;
            co_await refresh();
        }
    }

    Session &s;
    // One manager serves all requests, which lets Qt reuse open connections to the same host.
    QNetworkAccessManager m_nam;
};

// Signs users in and out and edits their profile. Calls that act on the current user follow one
// order: requireUser(), then a token renewal if needed, and only then is the id token read into
// the body. Sign-ins share signedIn(), which replaces the whole session. The userChanged signal
// comes after the session and the stored token are settled, so a listener that asks for
// currentUser() sees the final state.
class FirebaseCloud::Auth final : public CloudAuth {
public:
    Auth(Session &s, Http &http)
        : s(s)
        , http(http)
    { }

    std::optional<CloudUser> currentUser() const override { return s.user; }
    std::optional<QDateTime> lastSignInTime() const override { return s.authTime; }

    // A token made now carries the server's time beside the sign-in's, so the age needs no local
    // clock.
    QCoro::Task<std::optional<qint64>> signInAge() override
    {
        requireUser();
        // The renewal is forced, however long the present token still lasts, because its "iat" is
        // the server's time now. An "iat" of 10900 with an "auth_time" of 10000 gives an age of
        // 900 seconds.
        co_await http.refresh();
        if (!s.authTime || !s.issuedAt)
            co_return std::nullopt;
        co_return *s.issuedAt - s.authTime->toSecsSinceEpoch();
    }

    QCoro::Task<CloudUser> signInWithEmail(QString email, QString password) override
    {
        // returnSecureToken asks for the id token and the refresh token, which signedIn() puts
        // into the session.
        Json body{{"email", toStd(email)}, {"password", toStd(password)}, {"returnSecureToken", true}};
        const Json r = co_await http.account(QStringLiteral("signInWithPassword"), std::move(body));
        co_return co_await signedIn(r);
    }

    QCoro::Task<CloudUser> createUserWithEmail(QString email, QString password) override
    {
        Json body{{"email", toStd(email)}, {"password", toStd(password)}, {"returnSecureToken", true}};
        const Json r = co_await http.account(QStringLiteral("signUp"), std::move(body));
        co_return co_await signedIn(r);
    }

    QCoro::Task<CloudUser> signInWithGoogleCredential(QString accessToken, QString idToken) override
    {
        // This is a form body carried as text inside the JSON, so the tokens need percent-encoding
        // of their own before the JSON escaping. The access token is optional and left out when
        // empty.
        QString postBody = QStringLiteral("providerId=google.com&id_token=") + enc(idToken);
        if (!accessToken.isEmpty())
            postBody += QStringLiteral("&access_token=") + enc(accessToken);
        Json body{{"postBody", toStd(postBody)},
                  {"requestUri", "http://localhost"},
                  {"returnSecureToken", true},
                  {"returnIdpCredential", true}};
        const Json r = co_await http.account(QStringLiteral("signInWithIdp"), std::move(body));
        co_return co_await signedIn(r);
    }

    QCoro::Task<void> signOut() override
    {
        // Read before clear() wipes the user. Signing out with nobody signed in still removes a
        // stored token but sends no signal.
        const bool had = s.user.has_value();
        // The memory is cleared before the wait on the token store, so other calls see nobody
        // signed in at once, and a renewal in flight finds its refresh token gone and drops its
        // answer.
        s.clear();
        if (s.tokens)
            co_await s.tokens->remove();
        if (had)
            emit userChanged();
    }

    QCoro::Task<void> reloadUser() override
    {
        requireUser();
        co_await fresh();
        Json body{{"idToken", toStd(s.idToken)}};
        const Json r = co_await http.account(QStringLiteral("lookup"), std::move(body));
        // The service can answer 200 without an account; an empty list is treated as a deleted
        // one, with the same code the service's own refusal would get.
        if (!r.contains("users") || !r["users"].is_array() || r["users"].empty())
            throw CloudError(QStringLiteral("user-not-found"), QStringLiteral("The account no longer exists."));
        // Replaces the whole user, so profile changes made elsewhere show up here. No userChanged
        // follows, since the signal is for sign-ins and sign-outs.
        s.user = userFrom(r["users"][0]);
    }

    QCoro::Task<void> updateDisplayName(QString name) override
    {
        requireUser();
        co_await fresh();
        // With returnSecureToken false no new tokens are asked for, and the session keeps the ones
        // it has.
        Json body{{"idToken", toStd(s.idToken)}, {"displayName", toStd(name)}, {"returnSecureToken", false}};
        co_await http.account(QStringLiteral("update"), std::move(body));
        // The cached user is changed after the server has accepted the name, so a failed call
        // leaves the old one. The test is needed because a sign-out may have removed the user
        // during the wait.
        if (s.user)
            s.user->displayName = name;
    }

    QCoro::Task<void> updatePhotoUrl(QString url) override
    {
        requireUser();
        co_await fresh();
        Json body{{"idToken", toStd(s.idToken)}, {"photoUrl", toStd(url)}, {"returnSecureToken", false}};
        co_await http.account(QStringLiteral("update"), std::move(body));
        // Same rule as for the display name: changed after the server's yes, and skipped when the
        // user is gone.
        if (s.user)
            s.user->photoUrl = url;
    }

    QCoro::Task<void> deleteUser() override
    {
        requireUser();
        co_await fresh();
        Json body{{"idToken", toStd(s.idToken)}};
        // If the service refuses, for example with "requires-recent-login", the exception leaves
        // here and the session stays intact, so the user can sign in again and repeat the
        // deletion.
        co_await http.account(QStringLiteral("delete"), std::move(body));
        s.clear();
        // Without this the next start would try to restore a session for an account that no longer
        // exists.
        if (s.tokens)
            co_await s.tokens->remove();
        emit userChanged();
    }

    // Reads the saved refresh token, trades it for an id token, looks the account up and only then
    // sets the user. Failures of the two requests are turned into an outcome and not raised, and
    // their class decides whether the saved token survives.
    QCoro::Task<SessionRestore> restore()
    {
        using Outcome = SessionRestore::Outcome;
        // No store and nothing saved both give the default outcome, NoSavedSession.
        if (!s.tokens)
            co_return SessionRestore{};
        const std::optional<QString> saved = co_await s.tokens->read();
        if (!saved)
            co_return SessionRestore{};
        // The error is carried out of the handlers because C++ does not allow co_await inside a
        // catch block, and a refused session still has to be removed from the store with one.
        std::optional<CloudError> failure;
        try {
            s.refreshToken = *saved;
            co_await http.refresh();
            // The account is read before it becomes the current user: until then nobody is
            // signed in, never a user without an id.
            Json body{{"idToken", toStd(s.idToken)}};
            const Json r = co_await http.account(QStringLiteral("lookup"), std::move(body));
            if (!r.contains("users") || !r["users"].is_array() || r["users"].empty() || !r["users"][0].is_object())
                throw CloudError(QStringLiteral("user-not-found"), QStringLiteral("The account no longer exists."));
            s.user = userFrom(r["users"][0]);
            Console::line(QStringLiteral("Signed in again as ") + s.user->email);
        } catch (const CloudError &e) {
            failure = e;
        } catch (const std::exception &) {
            // An answer of the wrong shape says nothing about the session itself.
            failure = CloudError(QStringLiteral("unknown"),
                                 QStringLiteral("The sign-in service gave an answer that could not be read"));
        }
        if (!failure) {
            emit userChanged();
            co_return SessionRestore{Outcome::Restored, {}};
        }
        // Drops the tokens from memory in both failure cases; otherwise later requests would go
        // out for a session without a user. For an unreachable cloud the copy in the store remains
        // for the next try.
        s.clear();
        Console::line(QStringLiteral("Could not restore the cloud session: ") + failure->text());
        const QString code = failure->code();
        // These three codes speak about the account or its token. Others, such as "unavailable" or
        // "deadline-exceeded", say nothing about it and lead to Unreachable with the saved token
        // untouched.
        const bool refused = code == QLatin1String("user-token-expired") || code == QLatin1String("user-not-found")
            || code == QLatin1String("user-disabled");
        // A session the cloud refuses is forgotten; one it could not be asked about is kept.
        if (!refused)
            co_return SessionRestore{Outcome::Unreachable, failure->message()};
        co_await s.tokens->remove();
        co_return SessionRestore{Outcome::Refused, failure->message()};
    }

private:
    void requireUser() const
    {
        if (!s.user)
            throw CloudError(QStringLiteral("no-current-user"), QStringLiteral("No user is signed in."));
    }

    QCoro::Task<void> fresh()
    {
        // Account calls carry the token in their body and do not get the retry on 401 that
        // authorized() gives, so the token has to be renewed beforehand. Call this before reading
        // s.idToken, or the body holds the old one.
        if (Clock::instance().now().secsTo(s.expiresAt) < RefreshMarginSecs)
            co_await http.refresh();
    }

    static CloudUser userFrom(const Json &u)
    {
        // An absent name and an empty name both stay unset, so a set displayName or photoUrl has
        // text in it.
        CloudUser user;
        user.uid = str(u, "localId");
        user.email = str(u, "email");
        if (u.contains("displayName") && !str(u, "displayName").isEmpty())
            user.displayName = str(u, "displayName");
        if (u.contains("photoUrl") && !str(u, "photoUrl").isEmpty())
            user.photoUrl = str(u, "photoUrl");
        user.emailVerified = u.value("emailVerified", false);
        if (u.contains("providerUserInfo") && u["providerUserInfo"].is_array())
            for (const Json &p : u["providerUserInfo"])
                user.identities.push_back({str(p, "providerId")});
        const QString created = str(u, "createdAt");
        // The service sends the time as text holding milliseconds since 1970, so it goes through
        // toLongLong(): "1700000000000" is a moment in November 2023.
        if (!created.isEmpty())
            user.createdAt = QDateTime::fromMSecsSinceEpoch(created.toLongLong(), Qt::UTC);
        return user;
    }

    // After a sign-in or sign-up answer: keep the tokens, read the account, save the session.
    QCoro::Task<CloudUser> signedIn(Json answer)
    {
        // Needed before takeTokens(), which keeps the old refresh token and sign-in time when the
        // new answer lacks them; without it, parts of a former account could mix with the new one.
        s.clear();
        s.takeTokens(str(answer, "idToken"), str(answer, "refreshToken"), str(answer, "expiresIn").toLongLong());
        // A blank user lets reloadUser() pass its requireUser() check. No signal has been sent
        // yet, and the lookup replaces it with the real account.
        s.user = CloudUser{};
        std::exception_ptr failure;
        try {
            co_await reloadUser();
        } catch (...) {
            failure = std::current_exception();
        }
        // A sign-in whose lookup failed is undone completely. Otherwise the blank user without an
        // id would remain the current one, with valid tokens behind it.
        if (failure) {
            s.clear();
            std::rethrow_exception(failure);
        }
        // Stays false when there is no token store or the store could not keep the token. The
        // sign-in still succeeds; the user is just told that it ends with the application.
        bool kept = false;
        if (s.tokens) {
            const QString refreshToken = s.refreshToken;
            kept = co_await s.tokens->write(refreshToken);
        }
        if (!kept && !s.toldRunOnly) {
            s.toldRunOnly = true;
            Console::line(QStringLiteral("No system keyring answered: the sign-in lasts until the application closes"));
        }
        emit userChanged();
        // A copy, not the member (coroutine rules, docs/dev/architecture.md).
        CloudUser user = *s.user;
        co_return user;
    }

    Session &s;
    Http &http;
};

// Reads and writes Firestore documents. A path is checked before its request is built. setMerge()
// and update() go through commit(); write() and writeBatch() share encodedWrite() and report
// conditions and outcomes; the collection listings share listing(). An answer that does not have
// the expected form raises an error, so a caller never mistakes it for missing documents.
class FirebaseCloud::Documents final : public CloudDocuments {
public:
    Documents(Session &s, Http &http)
        : s(s)
        , http(http)
    { }

    QCoro::Task<void> setMerge(QStringList path, Json fields) override
    {
        requirePath(path, true);
        // The last argument leaves out the existence condition, so a missing document is created.
        co_await commit(path, FirestoreValues::mergeWrite(fields), false);
    }

    QCoro::Task<void> update(QStringList path, Json fields) override
    {
        requirePath(path, true);
        // The last argument demands an existing document. Firestore then refuses a missing one
        // with NOT_FOUND, which httpError() turns into the "not-found" the interface promises.
        co_await commit(path, FirestoreValues::updateWrite(fields), true);
    }

    QCoro::Task<std::optional<Json>> get(QStringList path) override
    {
        requirePath(path, true);
        const QNetworkRequest request(documentUrl(path, {}));
        const Reply r = co_await http.authorized(request, "GET", QByteArray(), "Bearer");
        // A missing document is an ordinary answer here, not an error; other statuses are raised.
        if (r.status == 404)
            co_return std::nullopt;
        if (r.status != 200)
            throw httpError(r, QStringLiteral("Firestore"));
        co_return decodedDocument(r, r.body);
    }

    QCoro::Task<DocumentMap> getCollection(QStringList path) override
    {
        requirePath(path, false);
        const QStringList noMask;
        // Update times are not required here, since just the ids and fields are passed on.
        const std::vector<StoredDocument> listed = co_await listing(path, noMask, false);
        DocumentMap out;
        out.reserve(listed.size());
        for (const StoredDocument &doc : listed)
            out.insert(doc.id, doc.fields);
        co_return out;
    }

    QCoro::Task<void> remove(QStringList path) override
    {
        requirePath(path, true);
        const QNetworkRequest request(documentUrl(path, {}));
        const Reply r = co_await http.authorized(request, "DELETE", QByteArray(), "Bearer");
        // A 404 counts as success because the document is gone either way, which makes a repeated
        // delete harmless.
        if (r.status != 200 && r.status != 404)
            throw httpError(r, QStringLiteral("Firestore"));
    }

    QCoro::Task<WriteOutcome> write(DocumentWrite w) override
    {
        requirePath(w.path, true);
        QNetworkRequest request(urlOf(s.config.firestoreBase, QLatin1Char('/') + root() + QStringLiteral(":commit")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        const Json body{{"writes", Json::array({encodedWrite(w)})}};
        const Reply r = co_await http.authorized(request, "POST", QByteArray::fromStdString(body.dump()), "Bearer");
        WriteOutcome out;
        if (r.status == 200) {
            const auto results = r.body.find("writeResults");
            // One write was sent, so exactly one result must come back. The store has answered 200
            // at this point, so the error means that the outcome could not be read, not that
            // nothing was written.
            if (results == r.body.end() || !results->is_array() || results->size() != 1)
                throw unreadableAnswer(r, QStringLiteral("a commit answer without its write's result"));
            out.status = WriteOutcome::Status::Written;
            out.updateTime = resultTime(r, (*results)[0], w);
            co_return out;
        }
        // The store names an unmet precondition by its status: FAILED_PRECONDITION for an update
        // time, ALREADY_EXISTS or NOT_FOUND for existence.
        if (w.precondition.kind != WritePrecondition::Kind::None && isUnmetPrecondition(serverStatus(r))) {
            // Reported as an outcome because the caller expects it: another device changed,
            // created or deleted the document first. The same status on a write without a
            // precondition is raised as an error below.
            out.status = WriteOutcome::Status::PreconditionFailed;
            out.error = httpError(r, QStringLiteral("Firestore"));
            co_return out;
        }
        throw httpError(r, QStringLiteral("Firestore"));
    }

    QCoro::Task<std::vector<WriteOutcome>> writeBatch(std::vector<DocumentWrite> writes) override
    {
        // All paths are checked before the first request, so a bad path at the end of the list
        // cannot leave the earlier writes already applied.
        for (const DocumentWrite &w : writes)
            requirePath(w.path, true);
        // Each outcome starts as NotSent, the default, and keeps that value if the loop stops
        // before reaching its write.
        std::vector<WriteOutcome> out(writes.size());
        size_t begin = 0;
        while (begin < writes.size()) {
            // One request: at most 500 writes, and a document once (the store refuses more).
            size_t end = begin;
            QSet<QString> documents;
            // Takes writes until the request is full or a document repeats. Paths A, B, A, C
            // become the requests A, B and then A, C, which also keeps two writes of one document
            // in order; 1200 different documents go out as 500, 500 and 200. The set is empty at
            // the start of a round, so at least one write is taken and the outer loop advances.
            while (end < writes.size() && end - begin < MaxWritesPerRequest
                   && !documents.contains(writes[end].path.join(QLatin1Char('/'))))
                documents.insert(writes[end++].path.join(QLatin1Char('/')));
            Json list = Json::array();
            for (size_t i = begin; i < end; ++i)
                list.push_back(encodedWrite(writes[i]));
            QNetworkRequest request(
                urlOf(s.config.firestoreBase, QLatin1Char('/') + root() + QStringLiteral(":batchWrite")));
            request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
            const Json body{{"writes", std::move(list)}};
            const QByteArray bytes = QByteArray::fromStdString(body.dump());
            std::optional<CloudError> failure;
            bool refused = false;
            try {
                const Reply r = co_await http.authorized(request, "POST", bytes, "Bearer");
                if (r.status != 200) {
                    // A refusal of the whole request applies none of it; a server error may have.
                    refused = r.status >= 400 && r.status < 500;
                    throw httpError(r, QStringLiteral("Firestore"));
                }
                readBatchAnswer(r, writes, begin, end, out);
            } catch (const CloudError &e) {
                // A lost connection, a 5xx and a 200 whose answer does not read all arrive here
                // with refused still false. Their writes may have landed, so they become Unknown
                // and not Refused.
                failure = e;
            }
            if (failure) {
                for (size_t i = begin; i < end; ++i)
                    out[i] = WriteOutcome{
                        refused ? WriteOutcome::Status::Refused : WriteOutcome::Status::Unknown, {}, failure};
                break; // the later writes stay NotSent
            }
            begin = end;
        }
        co_return out;
    }

    QCoro::Task<std::optional<StoredDocument>> getStored(QStringList path) override
    {
        requirePath(path, true);
        const QNetworkRequest request(documentUrl(path, {}));
        const Reply r = co_await http.authorized(request, "GET", QByteArray(), "Bearer");
        if (r.status == 404)
            co_return std::nullopt;
        if (r.status != 200)
            throw httpError(r, QStringLiteral("Firestore"));
        // The update time is required, because a later write may hand it back as its precondition.
        std::optional<StoredDocument> doc = storedDocument(r, r.body, true);
        co_return doc;
    }

    QCoro::Task<std::vector<StoredDocument>> getCollectionStored(QStringList path) override
    {
        requirePath(path, false);
        const QStringList noMask;
        std::vector<StoredDocument> listed = co_await listing(path, noMask, true);
        co_return listed;
    }

    QCoro::Task<std::vector<DocumentVersion>> listVersions(QStringList path) override
    {
        requirePath(path, false);
        // Only "updatedAt" comes back of each document's fields: a ten-year book's listing stays
        // small.
        const QStringList mask{QStringLiteral("updatedAt")};
        const std::vector<StoredDocument> listed = co_await listing(path, mask, true);
        std::vector<DocumentVersion> out;
        out.reserve(listed.size());
        // The time is the document's own update time from its envelope, which the field mask does
        // not remove, and not the "updatedAt" field.
        for (const StoredDocument &doc : listed)
            out.push_back({doc.id, doc.updateTime});
        co_return out;
    }

    QCoro::Task<std::vector<StoredDocument>> changedSince(QStringList path, QString after) override
    {
        requirePath(path, false);
        // Checked here so that a text that is no time fails with a clear message before any
        // request is made.
        if (!CloudTimes::micros(after))
            throw CloudError(QStringLiteral("invalid-argument"),
                             QStringLiteral("\"%1\" is not an update time").arg(after));
        // A query is addressed to the parent document and names the collection in its body:
        // {"users", uid, "entries"} is sent to users/uid with the collectionId "entries".
        const QStringList parent = path.mid(0, path.size() - 1);
        const Json field{{"fieldPath", "updatedAt"}};
        // The comparison is strict, so a document stamped exactly at the given time is not
        // returned again. Firestore also leaves out documents that have no "updatedAt" timestamp,
        // as they do not match the filter.
        const Json query{
            {"structuredQuery",
             {{"from", Json::array({{{"collectionId", toStd(path.last())}}})},
              {"where",
               {{"fieldFilter",
                 {{"field", field}, {"op", "GREATER_THAN"}, {"value", {{"timestampValue", toStd(after)}}}}}}},
              {"orderBy", Json::array({{{"field", field}, {"direction", "ASCENDING"}}})}}}};
        QNetworkRequest request(urlOf(s.config.firestoreBase,
                                      QLatin1Char('/') + root() + QLatin1Char('/') + CloudIds::requestPath(parent)
                                          + QStringLiteral(":runQuery")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        // 0 keeps the configured deadline, and true lets send() accept a JSON array, the form in
        // which runQuery answers.
        const Reply r
            = co_await http.authorized(request, "POST", QByteArray::fromStdString(query.dump()), "Bearer", 0, true);
        if (r.status != 200)
            throw httpError(r, QStringLiteral("Firestore"));
        if (!r.body.is_array())
            throw unreadableAnswer(r, QStringLiteral("a query answer that is not a list"));
        std::vector<StoredDocument> out;
        for (const Json &answer : r.body) {
            if (!answer.is_object())
                throw unreadableAnswer(r, QStringLiteral("a query answer that is not an object"));
            // An answer without a document tells only the time the query ran.
            const auto doc = answer.find("document");
            if (doc != answer.end())
                out.push_back(*storedDocument(r, *doc, true));
        }
        co_return out;
    }

private:
    // The pages of a collection's listing, each document with its update time (required when
    // `needTimes`), only the fields of `mask` when one is given.
    QCoro::Task<std::vector<StoredDocument>> listing(QStringList path, QStringList mask, bool needTimes)
    {
        // Collects the pages in order. The token decides when to stop, not the page size: a page
        // with fewer than 300 documents may still be followed by another. If a page fails, the
        // exception discards those already read, so the result is the whole collection or nothing.
        std::vector<StoredDocument> out;
        QString pageToken;
        do {
            QString query = QStringLiteral("?pageSize=300");
            for (const QString &field : mask)
                query += QStringLiteral("&mask.fieldPaths=") + enc(FirestoreValues::fieldPath({field}));
            if (!pageToken.isEmpty())
                query += QStringLiteral("&pageToken=") + enc(pageToken);
            const QNetworkRequest request(documentUrl(path, query));
            const Reply r = co_await http.authorized(request, "GET", QByteArray(), "Bearer");
            if (r.status != 200)
                throw httpError(r, QStringLiteral("Firestore"));
            // Every page must read, or the listing is not the collection: a page that does not is
            // a failed load, never fewer documents.
            const auto documents = r.body.find("documents");
            // A page without "documents" is valid and adds nothing, as for an empty collection; a
            // "documents" of another type is an error.
            if (documents != r.body.end() && !documents->is_array())
                throw unreadableAnswer(r, QStringLiteral("a listing whose documents are not a list"));
            const auto next = r.body.find("nextPageToken");
            if (next != r.body.end() && !next->is_string())
                throw unreadableAnswer(r, QStringLiteral("a listing with a page token that is not text"));
            if (documents != r.body.end())
                for (const Json &doc : *documents)
                    out.push_back(*storedDocument(r, doc, needTimes));
            // A missing token and an empty one both end the loop.
            pageToken = next != r.body.end() ? fromStd(next->get<std::string>()) : QString();
        } while (!pageToken.isEmpty());
        co_return out;
    }

    // A REST document as a StoredDocument; one without a name (or, when `needTime`, without an
    // update time) is an answer that could not be read.
    static std::optional<StoredDocument> storedDocument(const Reply &r, const Json &doc, bool needTime)
    {
        // The result is set whenever this returns, since an unreadable document is thrown; that is
        // why the callers dereference it without a test.
        const QString name = doc.is_object() ? str(doc, "name") : QString();
        if (name.isEmpty())
            throw unreadableAnswer(r, QStringLiteral("a document without a name"));
        // The id is the last part of the full resource name:
        // "projects/p/databases/(default)/documents/users/u1" gives "u1". Ids cannot contain "/",
        // so the cut is exact.
        StoredDocument out{name.section(QLatin1Char('/'), -1), decodedDocument(r, doc), str(doc, "updateTime")};
        if (needTime && !CloudTimes::micros(out.updateTime))
            throw unreadableAnswer(r, QStringLiteral("a document without an update time"));
        return out;
    }

    static bool isUnmetPrecondition(const QString &status)
    {
        // Callers also check that the write had a precondition, because these names can be given
        // for other reasons, such as an ordinary missing document.
        return status == QLatin1String("FAILED_PRECONDITION") || status == QLatin1String("ALREADY_EXISTS")
            || status == QLatin1String("NOT_FOUND");
    }

    // The new update time in a write's result; a delete's result has none.
    static QString resultTime(const Reply &r, const Json &result, const DocumentWrite &w)
    {
        QString time = result.is_object() ? str(result, "updateTime") : QString();
        if (w.kind == DocumentWrite::Kind::SetMerge && !CloudTimes::micros(time))
            throw unreadableAnswer(r, QStringLiteral("a write's result without its update time"));
        return time;
    }

    // The outcomes of writes [begin, end) from a batchWrite's answer: a status per write (absent or
    // code 0: written) and a result per write. All or none are taken: an answer that does not read
    // leaves them to the caller's failure.
    static void readBatchAnswer(const Reply &r, const std::vector<DocumentWrite> &writes, size_t begin, size_t end,
                                std::vector<WriteOutcome> &out)
    {
        // Works in two steps: the shape of the whole answer is checked first, then the entries one
        // by one. Results and statuses are matched to the writes by position, so a count that
        // differs makes the answer unusable.
        const size_t n = end - begin;
        const auto results = r.body.find("writeResults");
        const auto statuses = r.body.find("status");
        const bool readable = (n == 0 && results == r.body.end())
            || (results != r.body.end() && results->is_array() && results->size() == n
                && (statuses == r.body.end() || (statuses->is_array() && statuses->size() == n)));
        if (!readable)
            throw unreadableAnswer(r, QStringLiteral("a batch answer without a result per write"));
        // Filled separately and moved into the caller's list at the end. An exception halfway
        // leaves the list untouched, and writeBatch() then marks the whole range as Unknown.
        std::vector<WriteOutcome> read(n);
        for (size_t k = 0; k < n; ++k) {
            const DocumentWrite &w = writes[begin + k];
            const Json status = statuses != r.body.end() ? (*statuses)[k] : Json::object();
            const auto code = status.is_object() ? status.find("code") : status.end();
            if (!status.is_object() || (code != status.end() && !code->is_number_integer()))
                throw unreadableAnswer(r, QStringLiteral("a write status that is not a status"));
            const int number = code != status.end() ? code->get<int>() : 0;
            if (number == 0) {
                read[k] = WriteOutcome{WriteOutcome::Status::Written, resultTime(r, (*results)[k], w), std::nullopt};
                continue;
            }
            // Code 9 is FAILED_PRECONDITION and gives PreconditionFailed for a write that had a
            // condition. Code 7, PERMISSION_DENIED, gives Refused. Neither stops the other writes
            // of the request from being reported as written.
            const QString name = grpcStatusName(number);
            const CloudError error(codeForm(name), QStringLiteral("The cloud refused the write (%1)").arg(name),
                                   redactSecrets(str(status, "message")));
            const bool unmet = w.precondition.kind != WritePrecondition::Kind::None && isUnmetPrecondition(name);
            read[k] = WriteOutcome{
                unmet ? WriteOutcome::Status::PreconditionFailed : WriteOutcome::Status::Refused, {}, error};
        }
        for (size_t k = 0; k < n; ++k)
            out[begin + k] = std::move(read[k]);
    }

    static QString grpcStatusName(int code)
    {
        // The position in the table is the gRPC code, so the order must not change. The 17 names
        // cover 0 to 16; a number outside that range reads as UNKNOWN.
        static const char *const names[]
            = {"OK",        "CANCELLED",      "UNKNOWN",           "INVALID_ARGUMENT",   "DEADLINE_EXCEEDED",
               "NOT_FOUND", "ALREADY_EXISTS", "PERMISSION_DENIED", "RESOURCE_EXHAUSTED", "FAILED_PRECONDITION",
               "ABORTED",   "OUT_OF_RANGE",   "UNIMPLEMENTED",     "INTERNAL",           "UNAVAILABLE",
               "DATA_LOSS", "UNAUTHENTICATED"};
        return code >= 0 && code < int(std::size(names)) ? QString::fromLatin1(names[code]) : QStringLiteral("UNKNOWN");
    }

    // The REST form of a write: an update with its mask and server-time transforms, or a delete,
    // with the precondition as currentDocument.
    Json encodedWrite(const DocumentWrite &w) const
    {
        // A resource name inside the JSON body takes the ids as they are. Percent-encoding belongs
        // to the URL form that documentUrl() builds; using it here would address a different
        // document.
        const QString name = root() + QLatin1Char('/') + w.path.join(QLatin1Char('/'));
        Json out = w.kind == DocumentWrite::Kind::Delete ? Json{{"delete", toStd(name)}}
                                                         : updateOf(name, FirestoreValues::mergeWrite(w.fields));
        // Without a precondition "currentDocument" is left out and the write lands on whatever is
        // stored. An update time goes back as the same text the store gave, without being
        // reformatted, since rounding would make it miss.
        switch (w.precondition.kind) {
        case WritePrecondition::Kind::None:
            break;
        case WritePrecondition::Kind::MustNotExist:
            out["currentDocument"] = Json{{"exists", false}};
            break;
        case WritePrecondition::Kind::UpdateTime:
            out["currentDocument"] = Json{{"updateTime", toStd(w.precondition.updateTime)}};
            break;
        }
        return out;
    }

    static Json updateOf(const QString &name, const FirestoreValues::MergeWrite &write)
    {
        // Builds the update with the document's name added to its encoded fields. The masked paths
        // are the ones the write touches, which is what makes it a merge.
        Json update = FirestoreValues::encodeFields(write.fields);
        update["name"] = toStd(name);
        Json w = Json{{"update", std::move(update)}};
        Json mask = Json::array();
        for (const QString &p : write.mask)
            mask.push_back(toStd(p));
        // Sent even when it is empty: Firestore takes an update without a mask as a replacement of
        // the whole document.
        w["updateMask"] = Json{{"fieldPaths", std::move(mask)}};
        // Server times travel as transforms beside the fields, because the store fills in the
        // value itself. The key is left out when there are none.
        if (!write.serverTimestamps.isEmpty()) {
            Json transforms = Json::array();
            for (const QString &p : write.serverTimestamps)
                transforms.push_back(Json{{"fieldPath", toStd(p)}, {"setToServerValue", "REQUEST_TIME"}});
            w["updateTransforms"] = std::move(transforms);
        }
        return w;
    }

    static constexpr size_t MaxWritesPerRequest = 500;

    // A REST document's fields as plain values; a document that is not in the REST form is an
    // answer that could not be read.
    static Json decodedDocument(const Reply &r, const Json &document)
    {
        // Firestore leaves "fields" out for a document that has none, so its absence means an
        // empty document and not a broken answer.
        const auto fields = document.find("fields");
        if (fields == document.end())
            return Json::object();
        if (!fields->is_object())
            throw unreadableAnswer(r, QStringLiteral("a document whose fields are not an object"));
        // Any exception of the decoder becomes the same "invalid-answer" error as other unreadable
        // replies, so callers deal with a CloudError alone.
        try {
            return FirestoreValues::decodeFields(*fields);
        } catch (const std::exception &e) {
            throw unreadableAnswer(r, QStringLiteral("a value not in the REST form (%1)").arg(errorText(e)));
        }
    }

    static void requirePath(const QStringList &path, bool document)
    {
        // Collections and documents alternate along a path, so an even length names a document and
        // an odd one a collection: {"users", uid} is a document, {"users"} and {"users", uid,
        // "entries"} are collections. An empty path is neither.
        if (path.isEmpty() || (path.size() % 2 == 0) != document)
            throw CloudError(QStringLiteral("invalid-argument"),
                             QStringLiteral("\"%1\" is not a %2 path")
                                 .arg(path.join(QLatin1Char('/')),
                                      document ? QStringLiteral("document") : QStringLiteral("collection")));
        // The resource names join the segments unencoded, so a "/" inside an id would shift the
        // path to another document. This check rules that out.
        for (const QString &segment : path)
            CloudIds::requireValidId(segment);
    }

    // Has no leading slash because it also begins the resource names in request bodies; the code
    // that builds URLs adds one.
    QString root() const { return QStringLiteral("projects/%1/databases/(default)/documents").arg(s.config.projectId); }

    QUrl documentUrl(const QStringList &path, const QString &query) const
    {
        return urlOf(s.config.firestoreBase,
                     QLatin1Char('/') + root() + QLatin1Char('/') + CloudIds::requestPath(path) + query);
    }

    // The plain form of a write, for calls that need no outcome: a 200 is enough, and the new
    // update time in the answer is not read.
    QCoro::Task<void> commit(QStringList path, FirestoreValues::MergeWrite write, bool mustExist)
    {
        Json w = updateOf(root() + QLatin1Char('/') + path.join(QLatin1Char('/')), write);
        if (mustExist)
            w["currentDocument"] = Json{{"exists", true}};
        QNetworkRequest request(urlOf(s.config.firestoreBase, QLatin1Char('/') + root() + QStringLiteral(":commit")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        const Json body{{"writes", Json::array({std::move(w)})}};
        const Reply r = co_await http.authorized(request, "POST", QByteArray::fromStdString(body.dump()), "Bearer");
        if (r.status != 200)
            throw httpError(r, QStringLiteral("Firestore"));
    }

    Session &s;
    Http &http;
};

// Uploads, finds, lists and deletes objects in the project's storage bucket. Requests use the
// "Firebase" authorization scheme, and the URLs are built on bucket(), which raises an error
// before any request when no bucket is set. Failures pass through storageError(), so a missing or
// forbidden picture has codes of its own.
class FirebaseCloud::Files final : public CloudFiles {
public:
    Files(Session &s, Http &http)
        : s(s)
        , http(http)
    { }

    QCoro::Task<void> putFile(QString path, QString localFile) override
    {
        QFile file(localFile);
        if (!file.open(QIODevice::ReadOnly))
            throw CloudError(QStringLiteral("unknown"),
                             QStringLiteral("Cannot read %1: %2").arg(localFile, file.errorString()));
        // The file is held in memory as a whole, which lets authorized() send the same bytes a
        // second time after a 401.
        const QByteArray bytes = file.readAll();
        // With uploadType=media the body is the bare file, so the object's name travels in the
        // query.
        QNetworkRequest request(urlOf(bucket(), QStringLiteral("/o?uploadType=media&name=") + enc(path)));
        // The type the object's own name says: that is how it is served and read back.
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name());
        // A picture on a slow line may take longer than a page of documents.
        const Reply r = co_await http.authorized(request, "POST", bytes, "Firebase", s.config.deadlineMs * 4);
        if (r.status != 200)
            throw storageError(r);
    }

    QCoro::Task<QString> downloadUrl(QString path) override
    {
        const QNetworkRequest request(objectUrl(path, {}));
        const Reply r = co_await http.authorized(request, "GET", QByteArray(), "Firebase");
        if (r.status != 200)
            throw storageError(r);
        // The field may list several tokens separated by commas, and the first is enough: "t1,t2"
        // gives "t1". An object without any has no link to offer, which is an error here.
        const QString token = str(r.body, "downloadTokens").section(QLatin1Char(','), 0, 0);
        if (token.isEmpty())
            throw CloudError(QStringLiteral("no-download-url"),
                             QStringLiteral("The object has no download URL: ") + path);
        // The token in the link takes the place of the Authorization header, so a picture loader
        // can open the URL without the session.
        co_return objectUrl(path, QStringLiteral("?alt=media&token=") + enc(token)).toString(QUrl::FullyEncoded);
    }

    QCoro::Task<std::vector<CloudFileItem>> list(QString folder) override
    {
        std::vector<CloudFileItem> items;
        QString pageToken;
        do {
            // The slash added to the prefix keeps neighbours out: "user_profiles/" does not match
            // "user_profiles_old/a.jpg". The delimiter keeps objects in deeper folders out of
            // "items".
            QString query = QStringLiteral("/o?delimiter=%2F&prefix=") + enc(folder + QLatin1Char('/'));
            if (!pageToken.isEmpty())
                query += QStringLiteral("&pageToken=") + enc(pageToken);
            const QNetworkRequest request(urlOf(bucket(), query));
            const Reply r = co_await http.authorized(request, "GET", QByteArray(), "Firebase");
            if (r.status != 200)
                throw storageError(r);
            if (r.body.contains("items"))
                for (const Json &item : r.body["items"]) {
                    const QString full = str(item, "name");
                    items.push_back({full.section(QLatin1Char('/'), -1), full});
                }
            // The loop runs until an answer brings no token, so a listing spread over several
            // pages is complete.
            pageToken = str(r.body, "nextPageToken");
        } while (!pageToken.isEmpty());
        co_return items;
    }

    QCoro::Task<void> remove(QString path) override
    {
        const QNetworkRequest request(objectUrl(path, {}));
        const Reply r = co_await http.authorized(request, "DELETE", QByteArray(), "Firebase");
        // Unlike the document call, a 404 is raised here, as "object-not-found", so the caller
        // decides whether a picture that is already gone matters.
        if (r.status != 200 && r.status != 204)
            throw storageError(r);
    }

private:
    QUrl bucket() const
    {
        if (s.config.storageBucket.isEmpty())
            throw CloudError(QStringLiteral("storage-not-configured"),
                             QStringLiteral("Pictures need the project's storage bucket (storageBucket in the [cloud] "
                                            "settings)"));
        return urlOf(s.config.storageBase, QStringLiteral("/b/") + enc(s.config.storageBucket));
    }
    QUrl objectUrl(const QString &path, const QString &query) const
    {
        // The whole path is one encoded segment: "user_profiles/a.jpg" becomes
        // "/o/user_profiles%2Fa.jpg". The query must come already encoded and with its "?".
        return urlOf(bucket(), QStringLiteral("/o/") + enc(path) + query);
    }
    static CloudError storageError(const Reply &r)
    {
        // 404 and 403 get storage codes and words about the picture. Other statuses fall to
        // httpError(), whose texts suit any service.
        if (r.status == 404)
            return CloudError(QStringLiteral("object-not-found"), QStringLiteral("The picture was not found (404)"),
                              redactSecrets(serverMessage(r)));
        if (r.status == 403)
            return CloudError(QStringLiteral("unauthorized"),
                              QStringLiteral("The cloud refused access to the picture (403)"),
                              redactSecrets(serverMessage(r)));
        return httpError(r, QStringLiteral("Storage"));
    }

    Session &s;
    Http &http;
};

FirebaseCloud::FirebaseCloud(CloudConfig config, std::shared_ptr<TokenStore> tokens)
    : m_session(std::make_unique<Session>())
{
    m_session->config = std::move(config);
    m_session->tokens = std::move(tokens);
    // The order counts: the session comes first because the others keep references to it, and Http
    // comes before the three parts that hold a reference to it.
    m_http = std::make_unique<Http>(*m_session);
    m_auth = std::make_unique<Auth>(*m_session, *m_http);
    m_documents = std::make_unique<Documents>(*m_session, *m_http);
    m_files = std::make_unique<Files>(*m_session, *m_http);
    m_session->auth = m_auth.get();
}

// Defaulted here, where the nested classes are complete types, which deleting them through a
// unique_ptr requires.
FirebaseCloud::~FirebaseCloud() = default;

CloudAuth &FirebaseCloud::auth()
{
    return *m_auth;
}
CloudDocuments &FirebaseCloud::documents()
{
    return *m_documents;
}
CloudFiles &FirebaseCloud::files()
{
    return *m_files;
}
const CloudConfig &FirebaseCloud::config() const
{
    return m_session->config;
}

QCoro::Task<SessionRestore> FirebaseCloud::restoreSession()
{
    co_return co_await m_auth->restore();
}
