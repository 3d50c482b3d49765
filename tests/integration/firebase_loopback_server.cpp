/*
 * Answers over loopback HTTP in the manner of the Firebase Auth, token refresh, Google OAuth,
 * Firestore and Storage REST services, keeping users, tokens, documents and objects in memory. A
 * connection gathers bytes until one request is whole, logs it in `requests`, and then stalls,
 * sends a fault, or passes it to handle(), which picks a service by path. Handlers answer through
 * reply(), where a fault armed for this request can still spoil the bytes sent. Sign-in and
 * refresh calls issue the tokens that Firestore and Storage calls later look up to learn the user.
 * Time comes from now(), which can be shifted to make tokens expire.
 */
#include "firebase_loopback_server.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace {

// URL-safe alphabet without '=' padding, the form that JWT segments take.
QByteArray b64(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QString randomText(int n)
{
    // bounded(62) yields 0 to 61, which covers the 62 characters and stops short of the
    // terminating NUL. A change to the alphabet has to change that number too.
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString out;
    for (int i = 0; i < n; ++i)
        out += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(62)]);
    return out;
}

// Percent escapes are undone, so "a%2Fb" comes back as "a/b" and can be compared with stored
// names. A missing parameter gives an empty string, which toInt() in the callers turns into 0.
QString queryValue(const QString &query, const QString &name)
{
    return QUrlQuery(query).queryItemValue(name, QUrl::FullyDecoded);
}

// "a.`b c`.d" -> {"a", "b c", "d"}
QStringList splitFieldPath(const QString &path)
{
    QStringList out;
    QString current;
    bool quoted = false;
    for (int i = 0; i < path.size(); ++i) {
        const QChar c = path[i];
        if (quoted) {
            // Inside backticks a backslash makes the next character plain text, so a quoted name
            // can hold a backtick. A backslash at the very end of the input is kept as it is.
            if (c == QLatin1Char('\\') && i + 1 < path.size())
                current += path[++i];
            else if (c == QLatin1Char('`'))
                quoted = false;
            else
                current += c;
        } else if (c == QLatin1Char('`')) {
            quoted = true;
        } else if (c == QLatin1Char('.')) {
            out << current;
            current.clear();
        } else {
            current += c;
        }
    }
    // The last segment has no dot after it, so it is added here. An empty path therefore yields
    // one empty segment, not an empty list.
    out << current;
    return out;
}

using J = FirebaseLoopbackServer::J;

// The value at `path` inside typed fields, or null when absent.
const J *typedAt(const J &fields, const QStringList &path)
{
    // Nested maps sit under mapValue.fields, so {"a", "b"} is read from
    // fields["a"]["mapValue"]["fields"]["b"].
    const J *level = &fields;
    for (int i = 0; i < path.size(); ++i) {
        const std::string key = path[i].toStdString();
        // This test has to come before the lookup below: operator[] on a const json object must
        // not be given a missing key.
        if (!level->is_object() || !level->contains(key))
            return nullptr;
        const J &value = (*level)[key];
        if (i + 1 == path.size())
            return &value;
        // A scalar halfway down the path, such as a stringValue, counts as absent.
        if (!value.contains("mapValue"))
            return nullptr;
        level = &value["mapValue"]["fields"];
    }
    // Reached only for an empty path, as the last segment returns from inside the loop.
    return nullptr;
}

// Stores `value` at `path`, or erases the entry when `value` is null, which pairs with the null
// that typedAt() returns for an absent field. Maps missing on the way are created in both cases,
// so erasing "a.b" where "a" is missing leaves an empty map at "a".
void setTypedAt(J &fields, const QStringList &path, const J *value)
{
    J *level = &fields;
    for (int i = 0; i < path.size(); ++i) {
        const std::string key = path[i].toStdString();
        if (i + 1 == path.size()) {
            if (value)
                (*level)[key] = *value;
            else if (level->is_object())
                level->erase(key);
            return;
        }
        J &next = (*level)[key];
        // Anything here that is not a map, including the null that operator[] has just inserted,
        // is replaced by an empty map so that the walk can go on.
        if (!next.contains("mapValue"))
            next = J{{"mapValue", {{"fields", J::object()}}}};
        if (!next["mapValue"].contains("fields"))
            next["mapValue"]["fields"] = J::object();
        level = &next["mapValue"]["fields"];
    }
}

// Formats the given seconds, not the current time. The literal 000 after the milliseconds gives
// six fractional digits: 0 becomes "1970-01-01T00:00:00.000000Z".
QString isoNow(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000Z"));
}

} // namespace

FirebaseLoopbackServer::FirebaseLoopbackServer(QObject *parent)
    : QObject(parent)
{
    // Port 0 lets the system choose a free port, so several servers can run side by side;
    // hostPort() tells which one was taken.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &FirebaseLoopbackServer::onConnection);
}

QString FirebaseLoopbackServer::hostPort() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort());
}

// The entries are marked, not removed: token() still reads sign-in times from them, and refresh
// tokens keep working, so a client can recover by refreshing.
void FirebaseLoopbackServer::invalidateIdTokens()
{
    for (auto &t : m_idTokens)
        t.valid = false;
}

// Returns a copy of the typed fields alone. A missing document gives a null value, while a stored
// document without fields gives an empty object.
FirebaseLoopbackServer::J FirebaseLoopbackServer::storedDocument(const QString &path) const
{
    auto it = documents.find(path);
    return it == documents.end() ? J() : it->second.value("fields", J::object());
}

// Raising secondsAhead ages tokens without waiting. A token issued at 1000 expires at 4600: it
// still passes when now() is 4600 and fails at 4601.
qint64 FirebaseLoopbackServer::now() const
{
    return QDateTime::currentSecsSinceEpoch() + secondsAhead;
}

void FirebaseLoopbackServer::onConnection()
{
    // One newConnection signal can stand for several waiting sockets, so the queue is drained.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // A request may arrive in several pieces. The buffer belongs to this socket's handler and
        // keeps them between readyRead signals.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            // Splitting at '\n' leaves a '\r' on the lines, which the trimmed() calls below
            // remove.
            const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
            Request request;
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.target = QString::fromLatin1(first.value(1));
            for (int i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            // Without a Content-Length header the body is taken as empty. The 4 below is the blank
            // line's "\r\n\r\n": with headerEnd at 100 and a length of 20, 124 bytes must be there
            // before the request is handled.
            const qsizetype length = request.headers.value("content-length", "0").toLongLong();
            if (buffer->size() < headerEnd + 4 + length)
                return;
            request.body = buffer->mid(headerEnd + 4, length);
            // The buffer is emptied before any answer, so a later readyRead cannot handle the same
            // request twice. Logging comes before the stall check, so stalled requests are
            // recorded too.
            buffer->clear();
            requests << request;
            if (stall)
                return;
            m_faultThis = false;
            // Matching requests are counted even when they are not the one to fail. With
            // faultOnMatch at 2 the first match is answered normally and the second gets the
            // fault; 0 makes all matches fail.
            if (fault != Fault::None && request.target.contains(faultTarget)) {
                ++m_faultMatches;
                m_faultThis = faultOnMatch == 0 || faultOnMatch == m_faultMatches;
            }
            // The flag has to be cleared first, because replyJson() ends in reply(), which would
            // otherwise hand this answer to replyWithFault(), where ServerError has no case and
            // nothing would be sent.
            if (m_faultThis && fault == Fault::ServerError) {
                m_faultThis = false;
                return replyJson(
                    socket, 500,
                    J{{"error", {{"code", 500}, {"message", faultMessage.toStdString()}, {"status", "INTERNAL"}}}});
            }
            // Like ServerError, this answers before handle() runs, so the request changes no
            // stored data.
            if (m_faultThis && fault == Fault::Html200) {
                m_faultThis = false;
                return reply(socket, 200,
                             "<html><head><title>Proxy</title></head><body><h1>Gateway login</h1></body></html>",
                             "text/html");
            }
            // The remaining faults strike only when the answer is written. The handler has done
            // its work by then, so a commit can be stored although its client sees a broken reply.
            handle(socket, request);
        });
    }
}

void FirebaseLoopbackServer::replyWithFault(QTcpSocket *socket, int status, const QByteArray &body,
                                            const QByteArray &type)
{
    m_faultThis = false;
    // The announced length is a parameter of its own, so that a fault can promise a different
    // number of bytes from what it sends.
    const auto head = [&](qint64 length) {
        return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: " + type
            + "\r\nContent-Length: " + QByteArray::number(length) + "\r\nConnection: close\r\n\r\n";
    };
    switch (fault) {
    // The header promises the whole body but half is sent: of 100 bytes, 50 arrive before the
    // connection closes, so the client can tell that the transfer is incomplete.
    case Fault::CutBody:
        socket->write(head(body.size()) + body.left(body.size() / 2));
        socket->flush();
        socket->disconnectFromHost();
        return;
    // Here the announced length matches the half that is sent. The HTTP transfer looks complete,
    // and only parsing the JSON shows the damage.
    case Fault::TruncatedJson:
        socket->write(head(body.size() / 2) + body.left(body.size() / 2));
        socket->disconnectFromHost();
        return;
    case Fault::ResetAfterHeaders:
        socket->write(head(body.size()));
        // abort() throws away data still waiting to be written, so the headers are flushed to the
        // system first.
        socket->flush();
        socket->abort();
        return;
    case Fault::SlowDrip: {
        socket->write(head(body.size()));
        // The timer is a child of the socket and is destroyed with it. The lambda copies `body`,
        // since the caller's reference may be gone when the timer fires, and shares the count of
        // bytes sent between ticks.
        auto *timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        connect(timer, &QTimer::timeout, socket, [socket, body, sent, timer] {
            // Also stops when the client has gone away, so nothing is written to a closed socket.
            if (*sent >= body.size() || socket->state() != QAbstractSocket::ConnectedState) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write(body.mid((*sent)++, 1));
        });
        // One byte leaves per tick: 200 bytes at a dripMs of 50 take about ten seconds.
        timer->start(dripMs);
        return;
    }
    case Fault::Oversized: {
        // Whitespace after the object keeps it valid JSON: only its size is wrong.
        QByteArray padded = body;
        // The max keeps the padding from going negative. With oversizedBytes at 1000, a body of
        // 300 gets 700 spaces, and a body of 1200 gets none.
        padded.append(QByteArray(std::max<qint64>(0, oversizedBytes - body.size()), ' '));
        socket->write(head(padded.size()) + padded);
        socket->disconnectFromHost();
        return;
    }
    default:
        break;
    }
}

// Handlers send through here, so this is where an armed fault takes over. disconnectFromHost()
// waits for pending data to be written, so the whole reply goes out before the connection closes.
void FirebaseLoopbackServer::reply(QTcpSocket *socket, int status, const QByteArray &body, const QByteArray &type)
{
    if (m_faultThis)
        return replyWithFault(socket, status, body, type);
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: " + type
        + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    socket->write(head + body);
    socket->disconnectFromHost();
}

void FirebaseLoopbackServer::replyJson(QTcpSocket *socket, int status, const J &body)
{
    reply(socket, status, QByteArray::fromStdString(body.dump()));
}

// Failures of the account and refresh calls share status 400, so a client has to tell them apart
// by the message, which appears both at the top and in the `errors` list.
void FirebaseLoopbackServer::authError(QTcpSocket *socket, const QString &message)
{
    replyJson(socket, 400,
              J{{"error",
                 {{"code", 400},
                  {"message", message.toStdString()},
                  {"errors", J::array({{{"message", message.toStdString()}, {"reason", "invalid"}}})}}}});
}

void FirebaseLoopbackServer::handle(QTcpSocket *socket, const Request &request)
{
    // The path is still percent-encoded here and the handlers decode it themselves: storage() has
    // to split it at the slashes first.
    const QString path = request.target.section(QLatin1Char('?'), 0, 0);
    const QString query = request.target.section(QLatin1Char('?'), 1);
    static const QString accounts = QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:");
    if (path.startsWith(accounts)) {
        // With exceptions turned off, a malformed body parses to a discarded value in which
        // contains() finds nothing, so account() sees its fields as empty.
        const J body = J::parse(request.body.toStdString(), nullptr, false);
        account(socket, path.mid(accounts.size()), body);
    } else if (path == QLatin1String("/securetoken.googleapis.com/v1/token")) {
        token(socket, request.body);
    } else if (path == QLatin1String("/oauth2/token")) {
        oauthToken(socket, request.body);
    } else if (path.startsWith(QLatin1String("/v1/projects/"))) {
        firestore(socket, request, path, query);
    } else if (path.startsWith(QLatin1String("/v0/b/"))) {
        storage(socket, request, path, query);
    } else {
        replyJson(socket, 404, J{{"error", {{"code", 404}, {"message", "Not Found"}}}});
    }
}

// ---- accounts ----

J FirebaseLoopbackServer::tokensFor(const QString &uid, qint64 authTime)
{
    // authTime is passed in apart from the issue time because a refreshed token carries an older
    // sign-in: "auth_time" may lie well before "iat".
    const qint64 exp = now() + 3600;
    const J header{{"alg", "none"}, {"typ", "JWT"}};
    // The running number "n" makes payloads differ even for one user within the same second. The
    // same counter numbers new users, so user ids can have gaps.
    const J payload{{"user_id", uid.toStdString()},
                    {"sub", uid.toStdString()},
                    {"auth_time", authTime},
                    {"exp", exp},
                    {"iat", now()},
                    {"n", m_next++}};
    // Three dot-separated parts as in a JWT, but the last is random text, not a signature. The
    // server recognises a token by looking up its full text and does not decode it.
    const QString idToken = QString::fromLatin1(b64(QByteArray::fromStdString(header.dump())) + '.'
                                                + b64(QByteArray::fromStdString(payload.dump())) + '.')
        + randomText(20);
    m_idTokens.insert(idToken, Token{uid, authTime, exp, true});
    const QString refresh = randomText(48);
    m_refreshTokens.insert(refresh, uid);
    return J{{"idToken", idToken.toStdString()},
             {"refreshToken", refresh.toStdString()},
             {"expiresIn", "3600"},
             {"localId", uid.toStdString()}};
}

FirebaseLoopbackServer::User *FirebaseLoopbackServer::userByEmail(const QString &email)
{
    for (auto &u : m_users)
        if (u.email.compare(email, Qt::CaseInsensitive) == 0)
            return &u;
    return nullptr;
}

J FirebaseLoopbackServer::userJson(const User &u) const
{
    J providers = J::array();
    for (const QString &p : u.providers)
        providers.push_back({{"providerId", p.toStdString()}, {"email", u.email.toStdString()}});
    // Only accounts with the google.com provider report a verified address. createdAt is sent as a
    // decimal string, not as a number.
    J out{{"localId", u.uid.toStdString()},
          {"email", u.email.toStdString()},
          {"emailVerified", u.providers.contains(QStringLiteral("google.com"))},
          {"providerUserInfo", providers},
          {"createdAt", std::to_string(u.createdAtMs)}};
    // Empty names and photos are left out, so a client sees a missing key, not an empty string.
    if (!u.displayName.isEmpty())
        out["displayName"] = u.displayName.toStdString();
    if (!u.photoUrl.isEmpty())
        out["photoUrl"] = u.photoUrl.toStdString();
    return out;
}

// Sign-up and the two sign-in methods come first because they need no token. All other methods
// pass the id token check further down before their name is looked at.
void FirebaseLoopbackServer::account(QTcpSocket *socket, const QString &method, const J &body)
{
    // A missing key and a value that is not a string both give an empty string, so the checks
    // below treat them alike.
    auto text = [&](const char *key) {
        return body.contains(key) && body[key].is_string() ? QString::fromStdString(body[key].get<std::string>())
                                                           : QString();
    };
    const QString email = text("email");
    const QString password = text("password");
    if (method == QLatin1String("signUp")) {
        if (!email.contains(QLatin1Char('@')))
            return authError(socket, QStringLiteral("INVALID_EMAIL"));
        if (userByEmail(email))
            return authError(socket, QStringLiteral("EMAIL_EXISTS"));
        if (password.size() < 6)
            return authError(socket, QStringLiteral("WEAK_PASSWORD : Password should be at least 6 characters"));
        // The members are filled by position, so this list and the one under signInWithIdp have to
        // follow the order in which User declares them.
        User u{QStringLiteral("user%1").arg(m_next++), email,        password, {}, {},
               {QStringLiteral("password")},           now() * 1000, false};
        m_users.insert(u.uid, u);
        J out = tokensFor(u.uid, now());
        out["email"] = email.toStdString();
        return replyJson(socket, 200, out);
    }
    if (method == QLatin1String("signInWithPassword")) {
        if (!email.contains(QLatin1Char('@')))
            return authError(socket, QStringLiteral("INVALID_EMAIL"));
        User *u = userByEmail(email);
        if (!u)
            return authError(socket, QStringLiteral("EMAIL_NOT_FOUND"));
        // Tested before the password, so a disabled account answers USER_DISABLED even when the
        // password is wrong.
        if (u->disabled)
            return authError(socket, QStringLiteral("USER_DISABLED"));
        if (u->password != password)
            return authError(socket, QStringLiteral("INVALID_PASSWORD"));
        J out = tokensFor(u->uid, now());
        out["email"] = email.toStdString();
        return replyJson(socket, 200, out);
    }
    if (method == QLatin1String("signInWithIdp")) {
        // The test's Google id tokens are "google:<email>".
        const QUrlQuery post(text("postBody"));
        const QString idToken = post.queryItemValue(QStringLiteral("id_token"), QUrl::FullyDecoded);
        if (!idToken.startsWith(QLatin1String("google:")))
            return authError(socket, QStringLiteral("INVALID_IDP_RESPONSE : Unable to parse Google id_token"));
        const QString mail = idToken.mid(7);
        User *u = userByEmail(mail);
        // An unknown address gets a new account without a password. A known one is signed in as it
        // stands, and its provider list is not extended.
        if (!u) {
            User created{QStringLiteral("user%1").arg(m_next++), mail,         {},   {}, {},
                         {QStringLiteral("google.com")},         now() * 1000, false};
            // Points at the copy inside m_users, not at the local `created`, which ends with this
            // block.
            u = &*m_users.insert(created.uid, created);
        }
        J out = tokensFor(u->uid, now());
        out["email"] = mail.toStdString();
        return replyJson(socket, 200, out);
    }
    // The rest act on the user of the id token.
    const auto t = m_idTokens.constFind(text("idToken"));
    // Refuses a token that is unknown, invalidated or expired, or whose user was deleted. The last
    // test also keeps the m_users[...] below from creating an empty user.
    if (t == m_idTokens.constEnd() || !t->valid || t->expires < now() || !m_users.contains(t->uid))
        return authError(socket, QStringLiteral("INVALID_ID_TOKEN"));
    User &u = m_users[t->uid];
    if (method == QLatin1String("lookup"))
        return replyJson(socket, 200,
                         J{{"kind", "identitytoolkit#GetAccountInfoResponse"}, {"users", J::array({userJson(u)})}});
    if (method == QLatin1String("update")) {
        // Testing for the key and not for empty text lets a client clear the name by sending "",
        // while leaving the key out keeps the old name.
        if (body.contains("displayName"))
            u.displayName = text("displayName");
        if (body.contains("photoUrl"))
            u.photoUrl = text("photoUrl");
        return replyJson(socket, 200, J{{"localId", u.uid.toStdString()}});
    }
    if (method == QLatin1String("delete")) {
        // Deleting needs a sign-in at most 300 seconds old: 300 passes, 301 is refused. Refreshing
        // does not help, because token() carries the old sign-in time over; the user has to sign
        // in again.
        if (now() - t->authTime > 300)
            return authError(socket, QStringLiteral("CREDENTIAL_TOO_OLD_LOGIN_AGAIN"));
        m_users.remove(u.uid);
        return replyJson(socket, 200, J{{"kind", "identitytoolkit#DeleteAccountResponse"}});
    }
    // Reached only with a good id token. An unknown method without one has already been answered
    // with INVALID_ID_TOKEN.
    authError(socket, QStringLiteral("OPERATION_NOT_ALLOWED"));
}

void FirebaseLoopbackServer::token(QTcpSocket *socket, const QByteArray &body)
{
    // This body is form-encoded, unlike the JSON of the account calls.
    const QUrlQuery form(QString::fromUtf8(body));
    const QString refresh = form.queryItemValue(QStringLiteral("refresh_token"), QUrl::FullyDecoded);
    const QString uid = m_refreshTokens.value(refresh);
    if (uid.isEmpty() || !m_users.contains(uid))
        return authError(socket, QStringLiteral("INVALID_REFRESH_TOKEN"));
    // A refreshed token keeps the time of the sign-in it descends from.
    qint64 authTime = 0;
    // Uses the latest sign-in time among this user's tokens: with 1000 and 5000 on record the new
    // token gets 5000. Expired and invalidated tokens count too, so they have to stay in the map.
    for (const Token &t : std::as_const(m_idTokens))
        if (t.uid == uid)
            authTime = std::max(authTime, t.authTime);
    const J issued = tokensFor(uid, authTime);
    // tokensFor() also registers a new refresh token. The client is told to keep the one it sent,
    // so the unused one is dropped again.
    m_refreshTokens.remove(QString::fromStdString(issued["refreshToken"].get<std::string>()));
    replyJson(socket, 200,
              J{{"id_token", issued["idToken"]},
                {"refresh_token", refresh.toStdString()},
                {"expires_in", "3600"},
                {"user_id", uid.toStdString()},
                {"token_type", "Bearer"}});
}

void FirebaseLoopbackServer::oauthToken(QTcpSocket *socket, const QByteArray &body)
{
    const QUrlQuery form(QString::fromUtf8(body));
    const auto field
        = [&form](const char *name) { return form.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded); };
    // The PKCE check: the verifier's SHA-256 hash, in unpadded URL-safe base64, has to equal the
    // challenge in oauthChallenge, so that value must be set before the exchange.
    const QByteArray challenge = QCryptographicHash::hash(field("code_verifier").toLatin1(), QCryptographicHash::Sha256)
                                     .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    if (field("grant_type") != QLatin1String("authorization_code") || field("code") != oauthCode
        || challenge != oauthChallenge)
        return replyJson(socket, 400, J{{"error", "invalid_grant"}, {"error_description", "Bad Request"}});
    replyJson(socket, 200,
              J{{"access_token", "google-access"},
                {"id_token", oauthIdToken.toStdString()},
                {"expires_in", 3599},
                {"token_type", "Bearer"},
                {"scope", "openid email profile"}});
}

// Three outcomes: no header gives an empty uid with *invalid false, a bad token gives an empty uid
// with *invalid true, and a good one gives its uid. Callers answer 401 for the second and treat
// the first as not signed in.
QString FirebaseLoopbackServer::uidOfBearer(const Request &request, bool *invalid) const
{
    *invalid = false;
    const QByteArray header = request.headers.value("authorization");
    if (header.isEmpty())
        return {};
    // Takes what follows the first space, whatever scheme word stands before it.
    const QString token = QString::fromLatin1(header).section(QLatin1Char(' '), 1);
    const auto t = m_idTokens.constFind(token);
    if (t == m_idTokens.constEnd() || !t->valid || t->expires < now()) {
        *invalid = true;
        return {};
    }
    return t->uid;
}

// ---- Firestore ----

void FirebaseLoopbackServer::firestore(QTcpSocket *socket, const Request &request, const QString &rawPath,
                                       const QString &query)
{
    // A nonzero override wins over the token and permission checks, and no document is read or
    // changed.
    if (firestoreStatusOverride)
        return replyJson(socket, firestoreStatusOverride,
                         J{{"error",
                            {{"code", firestoreStatusOverride},
                             {"message", "The service is unavailable."},
                             {"status", "UNAVAILABLE"}}}});
    bool invalid = false;
    const QString uid = uidOfBearer(request, &invalid);
    if (invalid)
        return replyJson(socket, 401,
                         J{{"error",
                            {{"code", 401},
                             {"message", "Request had invalid authentication credentials."},
                             {"status", "UNAUTHENTICATED"}}}});
    const QString path = QUrl::fromPercentEncoding(rawPath.toUtf8());
    // The 10 below is the length of "/documents".
    const qsizetype docs = path.indexOf(QLatin1String("/documents"));
    const QString prefix = path.left(docs + 10); // "/v1/projects/p/databases/(default)/documents"
    // Dropping the 4 characters of "/v1/" leaves "projects/p/databases/(default)/documents/", the
    // start of the full names that documents carry in request and reply bodies.
    const QString namePrefix = prefix.mid(4) + QLatin1Char('/');
    // Users reach only their own subtree: "users/u1/notes/n1" is open to u1 alone. The test for an
    // empty uid keeps out requests without a token.
    auto allowed = [&](const QString &docPath) {
        const QStringList parts = docPath.split(QLatin1Char('/'));
        return parts.size() >= 2 && parts[0] == QLatin1String("users") && parts[1] == uid && !uid.isEmpty();
    };
    auto denied = [&] {
        replyJson(
            socket, 403,
            J{{"error",
               {{"code", 403}, {"message", "Missing or insufficient permissions."}, {"status", "PERMISSION_DENIED"}}}});
    };

    if (path.endsWith(QLatin1String(":commit")) && request.method == "POST") {
        const J body = J::parse(request.body.toStdString(), nullptr, false);
        for (const J &w : body["writes"]) {
            const QString name = QString::fromStdString(w["update"]["name"].get<std::string>());
            const QString docPath = name.mid(namePrefix.size());
            if (!allowed(docPath))
                return denied();
            // Has to be read before documents[docPath] below, which creates the entry and would
            // make the document look present.
            const bool exists = documents.count(docPath) > 0;
            if (w.contains("currentDocument") && w["currentDocument"].value("exists", false) && !exists)
                return replyJson(socket, 404,
                                 J{{"error",
                                    {{"code", 404},
                                     {"message", ("No document to update: " + name).toStdString()},
                                     {"status", "NOT_FOUND"}}}});
            const J incoming = w["update"].value("fields", J::object());
            J &doc = documents[docPath];
            if (!exists)
                doc = J{{"fields", J::object()}, {"createTime", isoNow(now()).toStdString()}};
            // With a mask only the listed paths change, and a listed path missing from the
            // incoming fields is deleted. A mask of a and b with only a sent sets a, removes b and
            // leaves c alone. Without a mask all the fields are replaced.
            if (w.contains("updateMask")) {
                for (const J &p : w["updateMask"].value("fieldPaths", J::array())) {
                    const QStringList segments = splitFieldPath(QString::fromStdString(p.get<std::string>()));
                    setTypedAt(doc["fields"], segments, typedAt(incoming, segments));
                }
            } else {
                doc["fields"] = incoming;
            }
            // Runs after the fields are written, so the server's time replaces any value sent for
            // the same path.
            for (const J &t : w.value("updateTransforms", J::array())) {
                const J stamp{{"timestampValue", isoNow(now()).toStdString()}};
                setTypedAt(doc["fields"], splitFieldPath(QString::fromStdString(t["fieldPath"].get<std::string>())),
                           &stamp);
            }
            doc["updateTime"] = isoNow(now()).toStdString();
        }
        return replyJson(socket, 200,
                         J{{"writeResults", J::array({J::object()})}, {"commitTime", isoNow(now()).toStdString()}});
    }

    const QString docPath = path.mid(prefix.size() + 1);
    if (!allowed(docPath))
        return denied();
    const int depth = int(docPath.split(QLatin1Char('/')).size());
    // Works on a copy, so the name goes into the reply but not into the store. at() throws for a
    // missing path, so callers pass only paths known to exist.
    auto asDocument = [&](const QString &p) {
        J d = documents.at(p);
        d["name"] = (namePrefix + p).toStdString();
        return d;
    };
    // Collections and documents alternate along a path: "users/u1" has two parts and is a
    // document, "users/u1/notes" has three and is a collection.
    if (depth % 2 == 0) { // a document
        // Deleting a missing document succeeds as well, unlike deleting a missing object in
        // storage().
        if (request.method == "DELETE") {
            documents.erase(docPath);
            return replyJson(socket, 200, J::object());
        }
        if (!documents.count(docPath))
            return replyJson(socket, 404,
                             J{{"error",
                                {{"code", 404},
                                 {"message", ("Document \"" + namePrefix + docPath + "\" not found.").toStdString()},
                                 {"status", "NOT_FOUND"}}}});
        return replyJson(socket, 200, asDocument(docPath));
    }
    // A collection listing in id order, pageSize at a time; the page token is the next offset.
    QStringList ids;
    // Direct children only: for "users/u1/notes" this takes "users/u1/notes/n1" but not
    // "users/u1/notes/n1/parts/p1".
    for (const auto &[p, d] : documents)
        if (p.startsWith(docPath + QLatin1Char('/')) && !p.mid(docPath.size() + 1).contains(QLatin1Char('/')))
            ids << p;
    // A client may ask for smaller pages than the member pageSize but not for larger ones. A
    // missing or zero value gives the member's size.
    const int size = queryValue(query, QStringLiteral("pageSize")).toInt() > 0
        ? std::min(pageSize, queryValue(query, QStringLiteral("pageSize")).toInt())
        : pageSize;
    const int offset = queryValue(query, QStringLiteral("pageToken")).toInt();
    J out = J::object();
    J list = J::array();
    for (int i = offset; i < ids.size() && i < offset + size; ++i)
        list.push_back(asDocument(ids[i]));
    // An empty page has no "documents" key at all, so clients have to cope with its absence.
    if (!list.empty())
        out["documents"] = list;
    // Five ids in pages of two give the tokens "2" and "4". The third page starts at 4, and as 4 +
    // 2 is past the end it carries no token, which ends the listing.
    if (offset + size < ids.size())
        out["nextPageToken"] = std::to_string(offset + size);
    replyJson(socket, 200, out);
}

// ---- Storage ----

void FirebaseLoopbackServer::storage(QTcpSocket *socket, const Request &request, const QString &path,
                                     const QString &query)
{
    bool invalid = false;
    const QString uid = uidOfBearer(request, &invalid);
    if (invalid)
        return replyJson(socket, 401, J{{"error", {{"code", 401}, {"message", "Invalid authentication token."}}}});
    // /v0/b/<bucket>/o[/<object>]
    const QStringList parts = path.split(QLatin1Char('/'));
    // The path is split before decoding because an object name's own slashes arrive as %2F:
    // "/v0/b/x/o/a%2Fb" has "x" at index 3 and "a%2Fb" at index 5. Decoding first would cut the
    // name apart.
    const QString bucket = QUrl::fromPercentEncoding(parts.value(3).toUtf8());
    const QString object = parts.size() > 5 ? QUrl::fromPercentEncoding(parts.value(5).toUtf8()) : QString();
    // A download URL's token is its own permission; everything else needs a signed-in user.
    const bool media = queryValue(query, QStringLiteral("alt")) == QLatin1String("media");
    // count() guards the at() calls, which throw for an unknown name. A bad authorization header
    // has already been refused above, even when the URL's token is right.
    if (media && objects.count(object) && objects.at(object).token == queryValue(query, QStringLiteral("token")))
        return reply(socket, 200, objects.at(object).bytes, objects.at(object).contentType.toLatin1());
    if (uid.isEmpty())
        return replyJson(socket, 403, J{{"error", {{"code", 403}, {"message", "Permission denied."}}}});
    auto metadata = [&](const QString &name) {
        const Object &o = objects.at(name);
        return J{{"name", name.toStdString()},
                 {"bucket", bucket.toStdString()},
                 {"contentType", o.contentType.toStdString()},
                 {"size", std::to_string(o.bytes.size())},
                 {"downloadTokens", o.token.toStdString()}};
    };
    auto notFound = [&] { replyJson(socket, 404, J{{"error", {{"code", 404}, {"message", "Not Found."}}}}); };
    if (object.isEmpty() && request.method == "POST") {
        const QString name = queryValue(query, QStringLiteral("name"));
        // Uploading to an existing name replaces the object and draws a new download token, so
        // URLs with the earlier token no longer match.
        objects[name]
            = Object{request.body, QString::fromLatin1(request.headers.value("content-type")), randomText(36)};
        return replyJson(socket, 200, metadata(name));
    }
    if (object.isEmpty() && request.method == "GET") {
        const QString prefix = queryValue(query, QStringLiteral("prefix"));
        QStringList names;
        // Only names directly under the prefix are listed. The prefix needs its final slash: with
        // "users/u1" the rest of "users/u1/a" is "/a", which contains a slash and is skipped.
        for (const auto &[name, o] : objects)
            if (name.startsWith(prefix) && !name.mid(prefix.size()).contains(QLatin1Char('/')))
                names << name;
        // Pages by offset as the Firestore listing does, but the page size is the member's alone;
        // the query cannot lower it.
        const int offset = queryValue(query, QStringLiteral("pageToken")).toInt();
        J items = J::array();
        for (int i = offset; i < names.size() && i < offset + pageSize; ++i)
            items.push_back({{"name", names[i].toStdString()}, {"bucket", bucket.toStdString()}});
        J out{{"prefixes", J::array()}, {"items", items}};
        if (offset + pageSize < names.size())
            out["nextPageToken"] = std::to_string(offset + pageSize);
        return replyJson(socket, 200, out);
    }
    // From here on the object has to exist, because metadata() reads it with at().
    if (!objects.count(object))
        return notFound();
    if (request.method == "DELETE") {
        objects.erase(object);
        return reply(socket, 204, {});
    }
    replyJson(socket, 200, metadata(object));
}
