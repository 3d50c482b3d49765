/*
 * Answers HTTP requests on a loopback port in the manner of Firebase's account, token, Firestore
 * and Storage endpoints, keeping users, tokens, documents and objects in memory. A connection's
 * bytes are gathered until one request is complete; it is then logged, possibly picked for a
 * fault, and routed by path to the handler for its service. Handlers answer through replyJson and
 * reply, where a picked fault replaces the normal response. Because the current method and the
 * fault flag are members set just before routing, a handler has to answer before it returns to the
 * event loop. Firestore writes go through two steps, first a check that changes nothing and then
 * the application, and both share the typed-field helpers with queries and masks.
 */
#include "firebase_loopback_server.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <set>

namespace {

// Unpadded base64url, the form JWT segments use; tokensFor builds the header and payload parts
// with it.
QByteArray b64(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Letters and digits only, so the result can stand in a URL query, a header or a JSON string
// without escaping.
QString randomText(int n)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString out;
    // The bound 62 is the alphabet's length without its terminating zero: 26 + 26 + 10. Changing
    // the alphabet means changing this number too.
    for (int i = 0; i < n; ++i)
        out += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(62)]);
    return out;
}

// Full decoding turns %2F back into "/". A missing name gives an empty string, so callers cannot
// tell it from a name with an empty value.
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
            // Inside backquotes a backslash takes the next character literally, so an escaped
            // backquote does not end the quoted part. A backslash at the very end of the path has
            // nothing to escape and is kept as text.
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
    // The last segment has no dot after it and is added here. An empty path therefore yields one
    // empty segment, not an empty list.
    out << current;
    return out;
}

using J = FirebaseLoopbackServer::J;

// The value at `path` inside typed fields, or null when absent.
const J *typedAt(const J &fields, const QStringList &path)
{
    // Typed fields wrap each nested map in a "mapValue" with its own "fields", so every step down
    // the path crosses two keys. For "a.b" the walk goes from fields to a, then mapValue, then
    // fields, then b.
    const J *level = &fields;
    for (int i = 0; i < path.size(); ++i) {
        const std::string key = path[i].toStdString();
        if (!level->is_object() || !level->contains(key))
            return nullptr;
        const J &value = (*level)[key];
        if (i + 1 == path.size())
            return &value;
        // A value of another kind, such as a string, cannot be entered, so a longer path through
        // it counts as absent.
        if (!value.contains("mapValue"))
            return nullptr;
        level = &value["mapValue"]["fields"];
    }
    return nullptr;
}

// Writes a copy of `value` at `path`, or removes the field there when `value` is null. applyWrite
// relies on the null case for mask entries that the incoming document does not hold.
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
        // Indexing creates a null entry when the key is new; the next check then turns it into an
        // empty map.
        J &next = (*level)[key];
        // Anything that is not a map is replaced, so setting "a.b" where "a" holds a string drops
        // that string.
        if (!next.contains("mapValue"))
            next = J{{"mapValue", {{"fields", J::object()}}}};
        if (!next["mapValue"].contains("fields"))
            next["mapValue"]["fields"] = J::object();
        level = &next["mapValue"]["fields"];
    }
}

} // namespace

FirebaseLoopbackServer::FirebaseLoopbackServer(QObject *parent)
    : QObject(parent)
{
    // Port 0 lets the system pick a free port, so several servers can run side by side; hostPort
    // reports the one chosen. Binding to the loopback address keeps other machines out.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &FirebaseLoopbackServer::onConnection);
}

QString FirebaseLoopbackServer::hostPort() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort());
}

// Marks the tokens instead of removing them, because token() still reads their authTime when it
// issues a replacement. Refresh tokens stay usable, so a client can recover by refreshing.
void FirebaseLoopbackServer::invalidateIdTokens()
{
    for (auto &t : m_idTokens)
        t.valid = false;
}

// Takes a path relative to the documents root, such as "users/u1". A missing document gives a null
// value, while a stored document without fields gives an empty object.
FirebaseLoopbackServer::J FirebaseLoopbackServer::storedDocument(const QString &path) const
{
    auto it = documents.find(path);
    return it == documents.end() ? J() : it->second.value("fields", J::object());
}

// Every token time and expiry check uses this clock, so raising secondsAhead ages tokens without
// waiting. nextUpdateTime applies the same offset to document times.
qint64 FirebaseLoopbackServer::now() const
{
    return QDateTime::currentSecsSinceEpoch() + secondsAhead;
}

void FirebaseLoopbackServer::onConnection()
{
    // One signal may find several connections waiting, so the queue is drained.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // A request can arrive over several readyRead signals. The shared buffer lives in the
        // lambda, so it keeps the earlier pieces for as long as the socket's connection to that
        // lambda exists.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            // Splitting at the line feed leaves a carriage return on each line, which the later
            // trimmed() calls remove.
            const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
            Request request;
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.target = QString::fromLatin1(first.value(1));
            for (int i = 1; i < lines.size(); ++i) {
                // Names are stored in lower case, so lookups such as "content-length" work however
                // the client spelled them. A line without a colon, or with nothing before it, is
                // skipped.
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            // A missing length counts as 0, so a body is seen only when the client declares its
            // size.
            const qsizetype length = request.headers.value("content-length", "0").toLongLong();
            // Waits until the four separator bytes and the whole body are in: with headerEnd at
            // 100 and a length of 20, nothing happens below 124 bytes.
            if (buffer->size() < headerEnd + 4 + length)
                return;
            request.body = buffer->mid(headerEnd + 4, length);
            // Without this, a later readyRead on the same socket would parse and run the same
            // request again.
            buffer->clear();
            // Logging and counting come before the stall and fault steps, so tests also see
            // requests that never got a proper answer.
            requests << request;
            m_method = methodOf(request);
            Traffic &t = traffic[m_method];
            ++t.requests;
            t.bytesIn += headerEnd + 4 + length;
            // The connection stays open without an answer, which leaves the client to run into its
            // own timeout.
            if (stall)
                return;
            // Cleared for each request, so a choice made for one cannot leak into the next.
            m_faultThis = false;
            // The match is made on the raw target, still percent-encoded and including the query.
            if (fault != Fault::None && request.target.contains(faultTarget)) {
                ++m_faultMatches;
                // With faultOnMatch 0 every matching request is hit; with 2 only the second match
                // is, and the requests before and after it are answered normally.
                m_faultThis = faultOnMatch == 0 || faultOnMatch == m_faultMatches;
            }
            // This fault and Html200 answer before handle runs, so the request changes no stored
            // state. The flag is cleared first because reply would otherwise pass to
            // replyWithFault, which writes nothing for these two.
            if (m_faultThis && fault == Fault::ServerError) {
                m_faultThis = false;
                return replyJson(
                    socket, 500,
                    J{{"error", {{"code", 500}, {"message", faultMessage.toStdString()}, {"status", "INTERNAL"}}}});
            }
            if (m_faultThis && fault == Fault::Html200) {
                m_faultThis = false;
                return reply(socket, 200,
                             "<html><head><title>Proxy</title></head><body><h1>Gateway login</h1></body></html>",
                             "text/html");
            }
            handle(socket, request);
        });
    }
}

// By the time this runs the handler has done its work, so a commit may be stored although the
// client gets a broken answer. That is the case a client must survive by retrying or rereading.
void FirebaseLoopbackServer::replyWithFault(QTcpSocket *socket, int status, const QByteArray &body,
                                            const QByteArray &type)
{
    m_faultThis = false;
    const auto head = [&](qint64 length) {
        return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: " + type
            + "\r\nContent-Length: " + QByteArray::number(length) + "\r\nConnection: close\r\n\r\n";
    };
    switch (fault) {
    case Fault::CutBody:
        // Promises the full length but sends half: for a 100-byte body the header says 100 and 50
        // bytes follow, so the client can notice the early close.
        socket->write(head(body.size()) + body.left(body.size() / 2));
        socket->flush();
        socket->disconnectFromHost();
        return;
    case Fault::TruncatedJson:
        // Here the header matches the shortened body, so the transfer looks complete and only
        // parsing the JSON reveals the damage.
        socket->write(head(body.size() / 2) + body.left(body.size() / 2));
        socket->disconnectFromHost();
        return;
    case Fault::ResetAfterHeaders:
        socket->write(head(body.size()));
        // abort() discards whatever is still in the write buffer, so the headers have to be pushed
        // out first.
        socket->flush();
        socket->abort();
        return;
    case Fault::SlowDrip: {
        socket->write(head(body.size()));
        // As a child of the socket, the timer is destroyed with it and cannot fire on a dead one.
        auto *timer = new QTimer(socket);
        // The count must outlive this call and survive from one tick to the next, hence the shared
        // pointer.
        auto sent = std::make_shared<qsizetype>(0);
        connect(timer, &QTimer::timeout, socket, [socket, body, sent, timer] {
            // Ends the drip both when the body is complete and when the client has gone away.
            if (*sent >= body.size() || socket->state() != QAbstractSocket::ConnectedState) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            // One byte per tick: 100 bytes with dripMs at 20 take about two seconds, during which
            // the connection is never idle for long.
            socket->write(body.mid((*sent)++, 1));
        });
        timer->start(dripMs);
        return;
    }
    case Fault::Oversized: {
        // Whitespace after the object keeps it valid JSON: only its size is wrong.
        QByteArray padded = body;
        // The lower bound of 0 covers a body that is already larger than oversizedBytes. A
        // 300-byte body with a target of 1000 gets 700 spaces.
        padded.append(QByteArray(std::max<qint64>(0, oversizedBytes - body.size()), ' '));
        socket->write(head(padded.size()) + padded);
        socket->disconnectFromHost();
        return;
    }
    // Reached only by fault kinds that have no damaged form here. Nothing is written, so a new
    // kind needs its own case or the client waits for an answer.
    default:
        break;
    }
}

// Sends one complete response and closes, so each connection carries a single exchange and clients
// must reconnect for the next request.
void FirebaseLoopbackServer::reply(QTcpSocket *socket, int status, const QByteArray &body, const QByteArray &type)
{
    if (m_faultThis)
        return replyWithFault(socket, status, body, type);
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: " + type
        + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    // Counts headers as well as the body, under the method that onConnection stored for the
    // request being handled.
    traffic[m_method].bytesOut += head.size() + body.size();
    socket->write(head + body);
    // Closes only after the pending bytes have been written, so the response is not cut short.
    socket->disconnectFromHost();
}

void FirebaseLoopbackServer::replyJson(QTcpSocket *socket, int status, const J &body)
{
    reply(socket, status, QByteArray::fromStdString(body.dump()));
}

// Account and token refusals share HTTP 400; a client tells them apart by `message`, which is a
// code, sometimes followed by " : " and an explanation.
void FirebaseLoopbackServer::authError(QTcpSocket *socket, const QString &message)
{
    replyJson(socket, 400,
              J{{"error",
                 {{"code", 400},
                  {"message", message.toStdString()},
                  {"errors", J::array({{{"message", message.toStdString()}, {"reason", "invalid"}}})}}}});
}

// Gives the key under which traffic is counted. It looks at the target and the HTTP method alone,
// so requests that later fail are counted under the same key as those that succeed.
QString FirebaseLoopbackServer::methodOf(const Request &request)
{
    const QString path = QUrl::fromPercentEncoding(request.target.section(QLatin1Char('?'), 0, 0).toUtf8());
    static const QString accounts = QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:");
    if (path.startsWith(accounts))
        return QStringLiteral("accounts:") + path.mid(accounts.size());
    if (path.startsWith(QLatin1String("/securetoken.")) || path == QLatin1String("/oauth2/token"))
        return QStringLiteral("token");
    if (path.startsWith(QLatin1String("/v0/b/")))
        return QStringLiteral("storage");
    if (!path.startsWith(QLatin1String("/v1/projects/")))
        return QStringLiteral("other");
    // The endings start with a colon, and `verb + 1` skips it: a path ending in ":commit" is
    // counted as "commit".
    for (const char *verb : {":commit", ":batchWrite", ":runQuery"})
        if (path.endsWith(QLatin1String(verb)))
            return QString::fromLatin1(verb + 1);
    // Only Firestore deletes get here, since Storage paths have already returned "storage".
    if (request.method == "DELETE")
        return QStringLiteral("delete");
    const qsizetype docs = path.indexOf(QLatin1String("/documents/"));
    // The 11 is the length of "/documents/". Collections and documents alternate, so "users/u1"
    // has two segments and counts as "get", while "users/u1/notes" has three and counts as "list".
    const qsizetype depth = docs < 0 ? 0 : path.mid(docs + 11).split(QLatin1Char('/')).size();
    return depth % 2 == 0 ? QStringLiteral("get") : QStringLiteral("list");
}

void FirebaseLoopbackServer::handle(QTcpSocket *socket, const Request &request)
{
    // The path stays percent-encoded here. Storage has to split it at "/" before decoding, or an
    // encoded slash in an object name would become a separator.
    const QString path = request.target.section(QLatin1Char('?'), 0, 0);
    const QString query = request.target.section(QLatin1Char('?'), 1);
    static const QString accounts = QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:");
    if (path.startsWith(accounts)) {
        // With exceptions switched off, malformed JSON gives a discarded value without any keys,
        // and account() then treats every field as missing.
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
    // Issues an id token and a refresh token and registers both. `authTime` is the time of the
    // sign-in, which may lie well before the issue time when token() calls this.
    const qint64 exp = now() + 3600;
    const J header{{"alg", "none"}, {"typ", "JWT"}};
    // The counter in "n" makes payloads differ even for one user within one second. User ids draw
    // on the same counter, so they are unique but not consecutive.
    const J payload{{"user_id", uid.toStdString()},
                    {"sub", uid.toStdString()},
                    {"auth_time", authTime},
                    {"exp", exp},
                    {"iat", now()},
                    {"n", m_next++}};
    // The token has three dot-separated parts like a JWT, but the last is random text and not a
    // signature. The server recognises a token by looking up the whole string, never by decoding
    // it.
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
    // Every provider entry repeats the account's one email address.
    for (const QString &p : u.providers)
        providers.push_back({{"providerId", p.toStdString()}, {"email", u.email.toStdString()}});
    J out{{"localId", u.uid.toStdString()},
          {"email", u.email.toStdString()},
          {"emailVerified", u.providers.contains(QStringLiteral("google.com"))},
          {"providerUserInfo", providers},
          {"createdAt", std::to_string(u.createdAtMs)}};
    // Empty profile values are left out, so a client sees a missing key and not an empty string.
    if (!u.displayName.isEmpty())
        out["displayName"] = u.displayName.toStdString();
    if (!u.photoUrl.isEmpty())
        out["photoUrl"] = u.photoUrl.toStdString();
    return out;
}

void FirebaseLoopbackServer::account(QTcpSocket *socket, const QString &method, const J &body)
{
    // A missing key and a value that is not a string both give an empty string, so the checks
    // below need no separate test for either.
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
        // The values are positional and must follow the member order of User. now() is in seconds,
        // and the creation time is kept in milliseconds.
        User u{QStringLiteral("user%1").arg(m_next++), email,        password, {}, {},
               {QStringLiteral("password")},           now() * 1000, false};
        m_users.insert(u.uid, u);
        // Signing up also signs the user in: the answer already carries tokens, with this moment
        // as the sign-in time.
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
        // Tested before the password, so a disabled account is reported as such even when the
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
        // postBody is itself a form-encoded string inside the JSON, which is why it is parsed as a
        // query of its own.
        const QString idToken = post.queryItemValue(QStringLiteral("id_token"), QUrl::FullyDecoded);
        if (!idToken.startsWith(QLatin1String("google:")))
            return authError(socket, QStringLiteral("INVALID_IDP_RESPONSE : Unable to parse Google id_token"));
        const QString mail = idToken.mid(7);
        // An existing account with this email is signed in as it stands; a new user is created
        // only for an unknown address.
        User *u = userByEmail(mail);
        if (!u) {
            User created{QStringLiteral("user%1").arg(m_next++), mail,         {},   {}, {},
                         {QStringLiteral("google.com")},         now() * 1000, false};
            // Points at the stored copy, because `created` is gone at the end of this block while
            // `u` is still needed.
            u = &*m_users.insert(created.uid, created);
        }
        J out = tokensFor(u->uid, now());
        out["email"] = mail.toStdString();
        return replyJson(socket, 200, out);
    }
    // The rest act on the user of the id token.
    const auto t = m_idTokens.constFind(text("idToken"));
    // Tokens of a deleted user stay in m_idTokens, so the user has to be looked up as well;
    // otherwise indexing m_users below would create an empty one. A token still counts as good in
    // the very second it expires.
    if (t == m_idTokens.constEnd() || !t->valid || t->expires < now() || !m_users.contains(t->uid))
        return authError(socket, QStringLiteral("INVALID_ID_TOKEN"));
    User &u = m_users[t->uid];
    if (method == QLatin1String("lookup"))
        return replyJson(socket, 200,
                         J{{"kind", "identitytoolkit#GetAccountInfoResponse"}, {"users", J::array({userJson(u)})}});
    if (method == QLatin1String("update")) {
        // Testing for the key separates "not sent" from "sent empty": an empty displayName clears
        // the stored one, a missing key leaves it alone.
        if (body.contains("displayName"))
            u.displayName = text("displayName");
        if (body.contains("photoUrl"))
            u.photoUrl = text("photoUrl");
        return replyJson(socket, 200, J{{"localId", u.uid.toStdString()}});
    }
    if (method == QLatin1String("delete")) {
        // Deletion needs a sign-in at most 300 seconds old; exactly 300 still passes. Refreshing
        // the token does not help, since token() carries the old sign-in time over.
        if (now() - t->authTime > 300)
            return authError(socket, QStringLiteral("CREDENTIAL_TOO_OLD_LOGIN_AGAIN"));
        m_users.remove(u.uid);
        return replyJson(socket, 200, J{{"kind", "identitytoolkit#DeleteAccountResponse"}});
    }
    // An unknown method gets this answer only with a valid id token; without one, the token check
    // above refuses it first.
    authError(socket, QStringLiteral("OPERATION_NOT_ALLOWED"));
}

void FirebaseLoopbackServer::token(QTcpSocket *socket, const QByteArray &body)
{
    const QUrlQuery form(QString::fromUtf8(body));
    const QString refresh = form.queryItemValue(QStringLiteral("refresh_token"), QUrl::FullyDecoded);
    const QString uid = m_refreshTokens.value(refresh);
    // value() gives an empty uid for an unknown refresh token. The second test refuses tokens that
    // outlived their deleted user.
    if (uid.isEmpty() || !m_users.contains(uid))
        return authError(socket, QStringLiteral("INVALID_REFRESH_TOKEN"));
    // A refreshed token keeps the time of the sign-in it descends from.
    qint64 authTime = 0;
    // Takes the latest sign-in among all of the user's id tokens, invalidated ones included: with
    // sign-ins at 1000 and 5000 the new token gets 5000.
    for (const Token &t : std::as_const(m_idTokens))
        if (t.uid == uid)
            authTime = std::max(authTime, t.authTime);
    const J issued = tokensFor(uid, authTime);
    // tokensFor also registers a fresh refresh token, but the answer returns the one the client
    // sent. The extra one is withdrawn so that no unused token stays valid.
    m_refreshTokens.remove(QString::fromStdString(issued["refreshToken"].get<std::string>()));
    replyJson(socket, 200,
              J{{"id_token", issued["idToken"]},
                {"refresh_token", refresh.toStdString()},
                {"expires_in", "3600"},
                {"user_id", uid.toStdString()},
                {"token_type", "Bearer"}});
}

// Exchanges an authorization code in the PKCE manner: the client proves it started the flow by
// sending the verifier whose hash was announced earlier.
void FirebaseLoopbackServer::oauthToken(QTcpSocket *socket, const QByteArray &body)
{
    const QUrlQuery form(QString::fromUtf8(body));
    const auto field
        = [&form](const char *name) { return form.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded); };
    // The challenge is the unpadded base64url text of the verifier's SHA-256 digest, so it has to
    // be compared in that form and not as hex.
    const QByteArray challenge = QCryptographicHash::hash(field("code_verifier").toLatin1(), QCryptographicHash::Sha256)
                                     .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // A wrong grant type, code or verifier gets the same answer. The error is a plain string here,
    // the OAuth form, unlike the nested object that authError sends.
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

// There are three outcomes: no header gives an empty uid with `invalid` false, a bad token gives
// an empty uid with `invalid` true, and a good one gives the uid. Callers must test `invalid`
// first, since it separates a 401 from an anonymous request.
QString FirebaseLoopbackServer::uidOfBearer(const Request &request, bool *invalid) const
{
    *invalid = false;
    const QByteArray header = request.headers.value("authorization");
    if (header.isEmpty())
        return {};
    // Takes everything after the first space. The scheme word is not compared, so "Bearer abc" and
    // "Firebase abc" name the same token.
    const QString token = QString::fromLatin1(header).section(QLatin1Char(' '), 1);
    const auto t = m_idTokens.constFind(token);
    if (t == m_idTokens.constEnd() || !t->valid || t->expires < now()) {
        *invalid = true;
        return {};
    }
    return t->uid;
}

// ---- Firestore ----

namespace {

// Firestore's canonical status names with their gRPC numbers and HTTP statuses.
struct Code {
    const char *status;
    // Used for the status of a single write inside a batchWrite answer, while `http` is used when
    // the whole request is refused.
    int grpc;
    int http;
};
constexpr Code InvalidArgument{"INVALID_ARGUMENT", 3, 400};
constexpr Code NotFound{"NOT_FOUND", 5, 404};
constexpr Code AlreadyExists{"ALREADY_EXISTS", 6, 409};
constexpr Code PermissionDenied{"PERMISSION_DENIED", 7, 403};
// Shares HTTP 400 with INVALID_ARGUMENT, so a client has to read the status name to tell a version
// conflict from a malformed request.
constexpr Code FailedPrecondition{"FAILED_PRECONDITION", 9, 400};

J errorBody(const Code &code, const QString &message)
{
    return J{{"error", {{"code", code.http}, {"message", message.toStdString()}, {"status", code.status}}}};
}

// The order Firestore gives values of one kind; values of different kinds never compare, so an
// inequality filter only matches fields of the filter value's kind.
std::optional<int> compareTyped(const J &a, const J &b)
{
    // A typed value is an object whose one key names its kind, as in {"integerValue": "5"}.
    // Anything without a key cannot be compared.
    if (!a.is_object() || !b.is_object() || a.empty() || b.empty())
        return std::nullopt;
    const std::string ka = a.begin().key();
    const std::string kb = b.begin().key();
    const auto number = [](const std::string &kind, const J &v) -> std::optional<double> {
        // Firestore's JSON carries integers as text; a bare number is accepted too.
        if (kind == "integerValue")
            return v.is_string() ? std::stod(v.get<std::string>()) : v.get<double>();
        // A double sent as text, such as "NaN", yields no number and therefore never compares.
        if (kind == "doubleValue")
            return v.is_number() ? v.get<double>() : std::optional<double>();
        return std::nullopt;
    };
    const auto na = number(ka, a.begin().value());
    const auto nb = number(kb, b.begin().value());
    // This has to come before the test for equal kinds, because integers and doubles have
    // different keys but share one order: integer 2 sorts before double 2.5.
    if (na && nb)
        return *na < *nb ? -1 : (*na > *nb ? 1 : 0);
    if (ka != kb)
        return std::nullopt;
    if (ka == "timestampValue") {
        const auto ta = FirebaseLoopbackServer::parseTimestamp(QString::fromStdString(a[ka].get<std::string>()));
        const auto tb = FirebaseLoopbackServer::parseTimestamp(QString::fromStdString(b[kb].get<std::string>()));
        if (!ta || !tb)
            return std::nullopt;
        // Whole microseconds decide first, and the nanosecond remainder breaks ties.
        const auto pa = std::pair(ta->micros, ta->nanos);
        const auto pb = std::pair(tb->micros, tb->nanos);
        return pa < pb ? -1 : (pa > pb ? 1 : 0);
    }
    if (ka == "stringValue" || ka == "booleanValue") {
        const J &va = a[ka];
        const J &vb = b[kb];
        return va < vb ? -1 : (vb < va ? 1 : 0);
    }
    // Maps, arrays, nulls and the other kinds have no order here, so even an EQUAL filter on such
    // a field does not match.
    return std::nullopt;
}

// An unknown operator gives false for every `cmp`; runQuery uses this to detect operators it does
// not support.
bool matchesOp(const std::string &op, int cmp)
{
    if (op == "LESS_THAN")
        return cmp < 0;
    if (op == "LESS_THAN_OR_EQUAL")
        return cmp <= 0;
    if (op == "GREATER_THAN")
        return cmp > 0;
    if (op == "GREATER_THAN_OR_EQUAL")
        return cmp >= 0;
    if (op == "EQUAL")
        return cmp == 0;
    if (op == "NOT_EQUAL")
        return cmp != 0;
    return false;
}

// Counts NOT_EQUAL as an inequality as well. It is asked only after runQuery has rejected unknown
// operators, so everything except EQUAL qualifies.
bool isInequality(const std::string &op)
{
    return op != "EQUAL";
}

// The fields of `fields` named by `paths` (a field mask), nested paths included.
J masked(const J &fields, const QStringList &paths)
{
    J out = J::object();
    for (const QString &p : paths) {
        const QStringList segments = splitFieldPath(p);
        // Fields absent from the document are skipped without an error. Of a map "a" holding "b"
        // and "c", the mask "a.b" keeps "a" with "b" alone.
        if (const J *value = typedAt(fields, segments))
            setTypedAt(out, segments, value);
    }
    return out;
}

} // namespace

std::optional<FirebaseLoopbackServer::Timestamp> FirebaseLoopbackServer::parseTimestamp(const QString &text)
{
    // RFC 3339: date, "T", time, an optional fraction of 1 to 9 digits, then "Z" or an offset.
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d{1,9}))?(Z|[+-]\\d{2}:\\d{2})$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date = QDate::fromString(m.captured(1), Qt::ISODate);
    const QTime time(m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    // The pattern checks digits only, so dates such as February 30 and hours such as 25 are caught
    // here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    qint64 secs = QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
    const QString zone = m.captured(6);
    if (zone != QLatin1String("Z")) {
        // For "+02:30" this is 2 * 3600 + 30 * 60 = 9000 seconds. Local time runs ahead of UTC by
        // a positive offset, so it is subtracted: 12:00:00+02:30 becomes 09:30:00Z.
        const int offset = zone.mid(1, 2).toInt() * 3600 + zone.mid(4, 2).toInt() * 60;
        secs -= zone.startsWith(QLatin1Char('+')) ? offset : -offset;
    }
    // Padding on the right gives the digits their proper weight: "5" becomes 500000000
    // nanoseconds, and a missing fraction becomes 0.
    const qint64 nanos = m.captured(5).leftJustified(9, QLatin1Char('0')).toLongLong();
    // Splits the fraction into whole microseconds and a remainder below one: 123456700 nanoseconds
    // give 123456 and 700. checkWrite accepts only a remainder of 0.
    return Timestamp{secs * 1000000 + nanos / 1000, int(nanos % 1000)};
}

// Writes six fraction digits, three from the milliseconds and three from what is left: a value
// ending in 123456 microseconds gives ".123456Z". parseTimestamp reads this text back to the same
// number.
QString FirebaseLoopbackServer::timestampText(qint64 micros)
{
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::UTC);
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
        + QStringLiteral("%1Z").arg(micros % 1000, 3, 10, QLatin1Char('0'));
}

QString FirebaseLoopbackServer::nextUpdateTime()
{
    // An update time also serves as a document's version in preconditions, so two writes must
    // never share one by accident. If secondsAhead is lowered, the time moves on from the last
    // value and does not go back.
    const qint64 clock
        = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
              .count()
        + secondsAhead * 1000000;
    // Strictly increasing, even for requests within one microsecond of each other.
    m_lastMicros = std::max(clock, m_lastMicros + 1);
    return timestampText(m_lastMicros);
}

// Stalled requests, and those answered by replyWithFault, count in requests and bytesIn but add
// nothing to bytesOut.
FirebaseLoopbackServer::Traffic FirebaseLoopbackServer::totalTraffic() const
{
    Traffic sum;
    for (const auto &[method, t] : traffic) {
        sum.requests += t.requests;
        sum.bytesIn += t.bytesIn;
        sum.bytesOut += t.bytesOut;
    }
    return sum;
}

// Why `w` cannot be applied now, or nothing; `docPath` becomes the document it writes.
std::optional<FirebaseLoopbackServer::WriteRefusal>
FirebaseLoopbackServer::checkWrite(const J &w, const QString &namePrefix, const QString &uid, QString *docPath) const
{
    // Checks in a fixed order: the write's shape, its name, the permission, then the precondition.
    // Nothing is changed, so a commit can check all its writes before it applies the first.
    const bool isDelete = w.contains("delete") && w["delete"].is_string();
    const bool isUpdate = w.contains("update") && w["update"].is_object();
    // Equal flags mean both or neither were given. `docPath` is not set on this path, so the
    // caller's empty string stays.
    if (isDelete == isUpdate)
        return WriteRefusal{InvalidArgument.status, InvalidArgument.grpc, InvalidArgument.http,
                            QStringLiteral("A write must have exactly one of update or delete.")};
    const QString name
        = QString::fromStdString(isDelete ? w["delete"].get<std::string>() : w["update"].value("name", std::string()));
    *docPath = name.startsWith(namePrefix) ? name.mid(namePrefix.size()) : QString();
    const QStringList parts = docPath->split(QLatin1Char('/'));
    // Document paths have an even number of segments, so "users/u1/notes", a collection, is
    // refused. The last test catches empty segments, as in "users//notes/n1".
    if (docPath->isEmpty() || parts.size() % 2 != 0 || parts.contains(QString()))
        return WriteRefusal{InvalidArgument.status, InvalidArgument.grpc, InvalidArgument.http,
                            QStringLiteral("Document name \"%1\" is not a document path.").arg(name)};
    // The check above guarantees at least two segments, so parts[1] exists.
    if (uid.isEmpty() || parts[0] != QLatin1String("users") || parts[1] != uid)
        return WriteRefusal{PermissionDenied.status, PermissionDenied.grpc, PermissionDenied.http,
                            QStringLiteral("Missing or insufficient permissions.")};
    // A write without a precondition applies whatever is stored, including nothing at all.
    if (!w.contains("currentDocument"))
        return std::nullopt;
    const J &pre = w["currentDocument"];
    const auto stored = documents.find(*docPath);
    const bool exists = stored != documents.end();
    if (pre.contains("exists") && pre.contains("updateTime"))
        return WriteRefusal{InvalidArgument.status, InvalidArgument.grpc, InvalidArgument.http,
                            QStringLiteral("A precondition has exactly one of exists or updateTime.")};
    if (pre.contains("exists")) {
        const bool mustExist = pre["exists"].is_boolean() && pre["exists"].get<bool>();
        if (mustExist && !exists)
            return WriteRefusal{NotFound.status, NotFound.grpc, NotFound.http,
                                QStringLiteral("No document to update: ") + name};
        if (!mustExist && exists)
            return WriteRefusal{AlreadyExists.status, AlreadyExists.grpc, AlreadyExists.http,
                                QStringLiteral("Document already exists: ") + name};
        return std::nullopt;
    }
    if (pre.contains("updateTime")) {
        const std::optional<Timestamp> wanted = pre["updateTime"].is_string()
            ? parseTimestamp(QString::fromStdString(pre["updateTime"].get<std::string>()))
            : std::nullopt;
        // Stored update times have microsecond precision, so a finer one could never match and is
        // refused as malformed, not as a conflict.
        if (!wanted || wanted->nanos != 0)
            return WriteRefusal{InvalidArgument.status, InvalidArgument.grpc, InvalidArgument.http,
                                QStringLiteral("The precondition's update time is not a microsecond-aligned "
                                               "RFC 3339 timestamp.")};
        const std::optional<Timestamp> has = exists
            ? parseTimestamp(QString::fromStdString(stored->second.value("updateTime", std::string())))
            : std::nullopt;
        // Compares instants, not text, so the same moment written with an offset or fewer digits
        // still matches. A missing document fails here too, and is reported as a conflict with
        // "none" and not as NOT_FOUND.
        if (!has || has->micros != wanted->micros)
            return WriteRefusal{FailedPrecondition.status, FailedPrecondition.grpc, FailedPrecondition.http,
                                QStringLiteral("The stored version of %1 (%2) does not match the required base "
                                               "version (%3).")
                                    .arg(name, has ? timestampText(has->micros) : QStringLiteral("none"),
                                         QString::fromStdString(pre["updateTime"].get<std::string>()))};
    }
    return std::nullopt;
}

// Expects a write that checkWrite has accepted and the path it returned, as the shape is not
// tested again here. The result is that write's entry in writeResults.
FirebaseLoopbackServer::J FirebaseLoopbackServer::applyWrite(const J &w, const QString &docPath, const QString &time)
{
    // A delete's result has no update time.
    if (w.contains("delete")) {
        // Erasing a missing document does nothing and still counts as success; a client that cares
        // sends a precondition.
        documents.erase(docPath);
        return J::object();
    }
    const J incoming = w["update"].value("fields", J::object());
    // Has to be asked before the indexing below, which creates the entry.
    const bool existed = documents.count(docPath) > 0;
    J &doc = documents[docPath];
    // A copy taken before any change, needed at the end to find out whether the write altered
    // anything.
    const J before = existed ? doc.value("fields", J::object()) : J();
    if (!existed)
        doc = J{{"fields", J::object()}, {"createTime", time.toStdString()}};
    if (w.contains("updateMask")) {
        for (const J &p : w["updateMask"].value("fieldPaths", J::array())) {
            const QStringList segments = splitFieldPath(QString::fromStdString(p.get<std::string>()));
            // A path in the mask that the incoming fields lack is erased. With the mask "a", "b"
            // and only "a" sent, "a" is set, "b" is removed and every other stored field stays.
            setTypedAt(doc["fields"], segments, typedAt(incoming, segments));
        }
    } else {
        // Without a mask the incoming fields replace the stored ones completely.
        doc["fields"] = incoming;
    }
    J transformResults = J::array();
    // Runs after the field update, so a stamp wins over a value sent for the same path. Since
    // every request gets a later time, a stamped write always counts as a change.
    for (const J &t : w.value("updateTransforms", J::array())) {
        // REQUEST_TIME is the time of the commit, the very value of the document's update time.
        const J stamp{{"timestampValue", time.toStdString()}};
        setTypedAt(doc["fields"], splitFieldPath(QString::fromStdString(t["fieldPath"].get<std::string>())), &stamp);
        transformResults.push_back(stamp);
    }
    // A write that changes nothing keeps the document's update time, and reports that one.
    if (!existed || doc["fields"] != before)
        doc["updateTime"] = time.toStdString();
    J result{{"updateTime", doc["updateTime"]}};
    if (!transformResults.empty())
        result["transformResults"] = transformResults;
    return result;
}

void FirebaseLoopbackServer::firestore(QTcpSocket *socket, const Request &request, const QString &rawPath,
                                       const QString &query)
{
    // Comes before authentication and every handler, so an outage set by a test hits all Firestore
    // requests and leaves the documents untouched.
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
    const qsizetype docs = path.indexOf(QLatin1String("/documents"));
    const QString prefix = path.left(docs + 10); // "/v1/projects/p/databases/(default)/documents"
    // Dropping the four characters of "/v1/" gives the form used in document names:
    // "projects/p/databases/(default)/documents/".
    const QString namePrefix = prefix.mid(4) + QLatin1Char('/');
    // Reads and deletes are limited to the user's own subtree, and the bare "users" collection
    // cannot be listed. The test for an empty uid keeps an anonymous request from matching an
    // empty second segment.
    auto allowed = [&](const QString &docPath) {
        const QStringList parts = docPath.split(QLatin1Char('/'));
        return parts.size() >= 2 && parts[0] == QLatin1String("users") && parts[1] == uid && !uid.isEmpty();
    };
    auto refuse
        = [&](const Code &code, const QString &message) { replyJson(socket, code.http, errorBody(code, message)); };
    auto denied = [&] { refuse(PermissionDenied, QStringLiteral("Missing or insufficient permissions.")); };
    const bool post = request.method == "POST";

    if (post && (path.endsWith(QLatin1String(":commit")) || path.endsWith(QLatin1String(":batchWrite")))) {
        const bool batch = path.endsWith(QLatin1String(":batchWrite"));
        const J body = J::parse(request.body.toStdString(), nullptr, false);
        if (!body.is_object() || !body.value("writes", J::array()).is_array())
            return refuse(InvalidArgument, QStringLiteral("Invalid JSON payload received."));
        const J writes = body.value("writes", J::array());
        if (writes.size() > MaxWritesPerRequest)
            return refuse(InvalidArgument,
                          QStringLiteral("A request may hold at most %1 writes; this one holds %2.")
                              .arg(MaxWritesPerRequest)
                              .arg(writes.size()));
        // Both vectors are indexed like `writes`, which lets the results be put together in
        // request order.
        std::vector<QString> paths(writes.size());
        std::vector<std::optional<WriteRefusal>> refusals(writes.size());
        std::set<QString> seen;
        for (size_t i = 0; i < writes.size(); ++i) {
            // Every write is checked against the documents as they stood before the request, so a
            // precondition does not see the effect of an earlier write in the same request.
            refusals[i] = checkWrite(writes[i], namePrefix, uid, &paths[i]);
            // Returns before anything is applied. A commit is not restricted this way and may
            // write one document twice, in order.
            if (batch && !paths[i].isEmpty() && !seen.insert(paths[i]).second)
                return refuse(InvalidArgument,
                              QStringLiteral("A batch may write a document only once: %1").arg(paths[i]));
        }
        // One time serves the whole request, so all documents changed by it carry the same update
        // time.
        const QString time = nextUpdateTime();
        if (!batch) {
            // A commit is atomic: one refused write refuses them all, and nothing is applied.
            for (const auto &r : refusals)
                if (r)
                    return replyJson(
                        socket, r->http,
                        J{{"error",
                           {{"code", r->http}, {"message", r->message.toStdString()}, {"status", r->status}}}});
            J results = J::array();
            for (size_t i = 0; i < writes.size(); ++i)
                results.push_back(applyWrite(writes[i], paths[i], time));
            J out{{"commitTime", time.toStdString()}};
            // A commit without writes succeeds with nothing but its commit time.
            if (!results.empty())
                out["writeResults"] = results;
            return replyJson(socket, 200, out);
        }
        // batchWrite: each write succeeds or fails on its own, with a status of its own.
        J results = J::array();
        J statuses = J::array();
        for (size_t i = 0; i < writes.size(); ++i) {
            // The HTTP status stays 200 even if writes fail; the client has to read the statuses.
            // Both arrays keep the order of the writes, so an accepted write followed by a refused
            // one gives an empty status and then one with a code.
            if (refusals[i]) {
                results.push_back(J::object());
                statuses.push_back(J{{"code", refusals[i]->grpc}, {"message", refusals[i]->message.toStdString()}});
            } else {
                results.push_back(applyWrite(writes[i], paths[i], time));
                statuses.push_back(J::object());
            }
        }
        J out = J::object();
        if (!results.empty()) {
            out["writeResults"] = results;
            out["status"] = statuses;
        }
        return replyJson(socket, 200, out);
    }

    // Nine is the length of ":runQuery", so the text after the prefix, "/users/u1:runQuery", is
    // passed on as "/users/u1".
    if (post && path.endsWith(QLatin1String(":runQuery")))
        return runQuery(socket, request, path.mid(prefix.size()).chopped(9), namePrefix, uid);

    const QString docPath = path.mid(prefix.size() + 1);
    if (!allowed(docPath))
        return denied();
    const int depth = int(docPath.split(QLatin1Char('/')).size());
    // A field mask (mask.fieldPaths, repeated) keeps only those fields; the name and the times stay.
    const QStringList mask = QUrlQuery(query).allQueryItemValues(QStringLiteral("mask.fieldPaths"), QUrl::FullyDecoded);
    // Kept apart from the list so that a request without a mask returns the whole document and not
    // one with no fields.
    const bool hasMask = QUrlQuery(query).hasQueryItem(QStringLiteral("mask.fieldPaths"));
    // Works on a copy, so adding the name and trimming fields leaves the stored document alone.
    // at() throws for an unknown path, so callers pass only paths they have found.
    auto asDocument = [&](const QString &p) {
        J d = documents.at(p);
        d["name"] = (namePrefix + p).toStdString();
        if (hasMask) {
            J kept = masked(d.value("fields", J::object()), mask);
            d.erase("fields");
            if (!kept.empty())
                d["fields"] = kept;
        }
        return d;
    };
    if (depth % 2 == 0) { // a document
        if (request.method == "DELETE") {
            // A delete may carry a precondition as query parameters.
            J w{{"delete", (namePrefix + docPath).toStdString()}};
            const QUrlQuery q(query);
            if (q.hasQueryItem(QStringLiteral("currentDocument.exists")))
                w["currentDocument"]["exists"]
                    = q.queryItemValue(QStringLiteral("currentDocument.exists")) == QLatin1String("true");
            if (q.hasQueryItem(QStringLiteral("currentDocument.updateTime")))
                w["currentDocument"]["updateTime"]
                    = q.queryItemValue(QStringLiteral("currentDocument.updateTime"), QUrl::FullyDecoded).toStdString();
            QString target;
            // Building the same JSON as a commit's delete puts both ways of deleting under one set
            // of checks.
            if (const auto r = checkWrite(w, namePrefix, uid, &target))
                return replyJson(
                    socket, r->http,
                    J{{"error", {{"code", r->http}, {"message", r->message.toStdString()}, {"status", r->status}}}});
            documents.erase(docPath);
            return replyJson(socket, 200, J::object());
        }
        if (!documents.count(docPath))
            return refuse(NotFound, QStringLiteral("Document \"%1%2\" not found.").arg(namePrefix, docPath));
        return replyJson(socket, 200, asDocument(docPath));
    }
    // A collection listing in id order, pageSize at a time; the page token is the next offset.
    QStringList ids;
    // Keeps direct children only: for "users/u1/notes", "users/u1/notes/n1" is listed, while
    // "users/u1/notes/n1/parts/p1" has a further slash and is not.
    for (const auto &[p, d] : documents)
        if (p.startsWith(docPath + QLatin1Char('/')) && !p.mid(docPath.size() + 1).contains(QLatin1Char('/')))
            ids << p;
    // The client can ask for smaller pages than the pageSize member but not for larger ones. A
    // missing or non-numeric value falls back to the member.
    const int size = queryValue(query, QStringLiteral("pageSize")).toInt() > 0
        ? std::min(pageSize, queryValue(query, QStringLiteral("pageSize")).toInt())
        : pageSize;
    const int offset = queryValue(query, QStringLiteral("pageToken")).toInt();
    J out = J::object();
    J list = J::array();
    for (int i = offset; i < ids.size() && i < offset + size; ++i)
        list.push_back(asDocument(ids[i]));
    if (!list.empty())
        out["documents"] = list;
    // With 7 ids and pages of 3, the first two answers carry the tokens "3" and "6"; the third
    // starts at 6, reaches the end and has none, which tells the client to stop.
    if (offset + size < ids.size())
        out["nextPageToken"] = std::to_string(offset + size);
    replyJson(socket, 200, out);
}

void FirebaseLoopbackServer::runQuery(QTcpSocket *socket, const Request &request, const QString &parentPath,
                                      const QString &namePrefix, const QString &uid)
{
    const auto refuse
        = [&](const Code &code, const QString &message) { replyJson(socket, code.http, errorBody(code, message)); };
    // parentPath is "" (the database's root) or "/users/<uid>" and the like.
    const QString parent = parentPath.startsWith(QLatin1Char('/')) ? parentPath.mid(1) : parentPath;
    const J body = J::parse(request.body.toStdString(), nullptr, false);
    if (!body.is_object() || !body.contains("structuredQuery") || !body["structuredQuery"].is_object())
        return refuse(InvalidArgument, QStringLiteral("A query needs a structuredQuery."));
    const J &q = body["structuredQuery"];
    const J from = q.value("from", J::array());
    if (!from.is_array() || from.size() != 1 || !from[0].contains("collectionId")
        || from[0].value("allDescendants", false))
        return refuse(InvalidArgument, QStringLiteral("A query reads exactly one collection (no collection groups)."));
    // A parent "users/u1" with the collection "notes" gives "users/u1/notes".
    const QString collection = (parent.isEmpty() ? QString() : parent + QLatin1Char('/'))
        + QString::fromStdString(from[0]["collectionId"].get<std::string>());
    const QStringList parts = collection.split(QLatin1Char('/'));
    // Three segments are the least for a collection below the user's own document, so the "users"
    // collection itself cannot be queried.
    if (uid.isEmpty() || parts.size() < 3 || parts[0] != QLatin1String("users") || parts[1] != uid)
        return refuse(PermissionDenied, QStringLiteral("Missing or insufficient permissions."));

    // The filters: one fieldFilter, or a compositeFilter AND of them.
    std::vector<J> filters;
    if (q.contains("where")) {
        const J &where = q["where"];
        if (where.contains("fieldFilter")) {
            filters.push_back(where["fieldFilter"]);
        } else if (where.contains("compositeFilter") && where["compositeFilter"].value("op", std::string()) == "AND") {
            for (const J &f : where["compositeFilter"].value("filters", J::array())) {
                if (!f.contains("fieldFilter"))
                    return refuse(InvalidArgument, QStringLiteral("Only field filters are supported."));
                filters.push_back(f["fieldFilter"]);
            }
        } else {
            return refuse(InvalidArgument, QStringLiteral("Only field filters joined by AND are supported."));
        }
    }
    std::vector<std::pair<QStringList, bool>> order; // field, descending
    for (const J &o : q.value("orderBy", J::array()))
        order.emplace_back(splitFieldPath(QString::fromStdString(o["field"].value("fieldPath", std::string()))),
                           o.value("direction", std::string("ASCENDING")) == "DESCENDING");
    QString inequalityField;
    for (const J &f : filters) {
        const std::string op = f.value("op", std::string());
        // A supported operator accepts at least one of equal, greater and less. "IN", for example,
        // accepts none of them and is refused.
        if (!matchesOp(op, 0) && !matchesOp(op, 1) && !matchesOp(op, -1))
            return refuse(InvalidArgument,
                          QStringLiteral("Unsupported filter operator %1.").arg(QString::fromStdString(op)));
        // Several inequalities are fine as long as they share a field, which is what a range such
        // as 5 <= n < 10 needs.
        if (isInequality(op)) {
            const QString field = QString::fromStdString(f["field"].value("fieldPath", std::string()));
            if (!inequalityField.isEmpty() && inequalityField != field)
                return refuse(InvalidArgument, QStringLiteral("Inequality filters must all be on one field."));
            inequalityField = field;
        }
    }
    // As Firestore requires: the first ordering is on the field of the inequality filter.
    if (!inequalityField.isEmpty() && !order.empty() && order.front().first != splitFieldPath(inequalityField))
        return refuse(
            InvalidArgument,
            QStringLiteral("The first orderBy must be on the inequality filter's field %1.").arg(inequalityField));
    // Without an explicit order, the results are sorted ascending by the field of the inequality.
    if (!inequalityField.isEmpty() && order.empty())
        order.emplace_back(splitFieldPath(inequalityField), false);

    std::vector<QString> matched;
    for (const auto &[p, d] : documents) {
        if (!p.startsWith(collection + QLatin1Char('/')) || p.mid(collection.size() + 1).contains(QLatin1Char('/')))
            continue;
        const J fields = d.value("fields", J::object());
        bool ok = true;
        for (const J &f : filters) {
            const J *value
                = typedAt(fields, splitFieldPath(QString::fromStdString(f["field"].value("fieldPath", std::string()))));
            // A missing field or a value of another kind leaves `cmp` empty, so the document fails
            // the filter, even with NOT_EQUAL.
            const auto cmp = value ? compareTyped(*value, f.value("value", J::object())) : std::nullopt;
            ok = ok && cmp && matchesOp(f["op"].get<std::string>(), *cmp);
        }
        // Documents without an ordered field are left out of the results, as Firestore does.
        for (const auto &[field, descending] : order)
            ok = ok && (field == QStringList{QStringLiteral("__name__")} || typedAt(fields, field));
        if (ok)
            matched.push_back(p);
    }
    // The loop above kept only documents that have every ordered field, which is why the typedAt
    // results can be dereferenced here. Dropping that filter would mean dereferencing null.
    std::stable_sort(matched.begin(), matched.end(), [&](const QString &a, const QString &b) {
        for (const auto &[field, descending] : order) {
            if (field == QStringList{QStringLiteral("__name__")}) {
                if (a != b)
                    return descending ? b < a : a < b;
                continue;
            }
            // Named copies are needed because the pointers from typedAt lead into them while they
            // are compared.
            const J fa = documents.at(a).value("fields", J::object());
            const J fb = documents.at(b).value("fields", J::object());
            const auto cmp = compareTyped(*typedAt(fa, field), *typedAt(fb, field));
            if (cmp && *cmp != 0)
                return descending ? *cmp > 0 : *cmp < 0;
        }
        // When every ordering ties, the path decides, so equal values come back in a repeatable
        // order.
        return a < b;
    });
    if (q.contains("limit")) {
        const J &limit = q["limit"];
        // The limit may be a bare number or an object with a "value". It is applied after sorting,
        // so it keeps the first n in query order.
        const qsizetype n = limit.is_number() ? limit.get<qsizetype>() : limit.value("value", qsizetype(0));
        if (n >= 0 && qsizetype(matched.size()) > n)
            matched.resize(size_t(n));
    }
    QStringList selected;
    const bool hasSelect = q.contains("select");
    if (hasSelect)
        for (const J &f : q["select"].value("fields", J::array()))
            selected << QString::fromStdString(f.value("fieldPath", std::string()));
    // Uses the last time handed out by nextUpdateTime and not the clock, so a query reports a time
    // no earlier than any stored update and does not advance it.
    const std::string readTime = timestampText(std::max(m_lastMicros, qint64(0))).toStdString();
    J out = J::array();
    for (const QString &p : matched) {
        J d = documents.at(p);
        d["name"] = (namePrefix + p).toStdString();
        if (hasSelect) {
            J kept = masked(d.value("fields", J::object()), selected);
            d.erase("fields");
            if (!kept.empty())
                d["fields"] = kept;
        }
        out.push_back(J{{"document", d}, {"readTime", readTime}});
    }
    // No results: one answer with only the time the query ran.
    if (out.empty())
        out.push_back(J{{"readTime", readTime}});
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
    // The path was split while still encoded: "/v0/b/bk/o/a%2Fb.png" has "bk" at index 3 and
    // "a%2Fb.png" at index 5, which only now becomes "a/b.png".
    const QString bucket = QUrl::fromPercentEncoding(parts.value(3).toUtf8());
    const QString object = parts.size() > 5 ? QUrl::fromPercentEncoding(parts.value(5).toUtf8()) : QString();
    // A download URL's token is its own permission; everything else needs a signed-in user.
    const bool media = queryValue(query, QStringLiteral("alt")) == QLatin1String("media");
    // Reads the token from the URL and not from the header, so a download link works without
    // signing in. The count() test guards at(), which throws for an unknown name.
    if (media && objects.count(object) && objects.at(object).token == queryValue(query, QStringLiteral("token")))
        return reply(socket, 200, objects.at(object).bytes, objects.at(object).contentType.toLatin1());
    if (uid.isEmpty())
        return replyJson(socket, 403, J{{"error", {{"code", 403}, {"message", "Permission denied."}}}});
    // Call it only for a stored name, since at() throws otherwise. The size is sent as text, not
    // as a number.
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
        // Uploading to an existing name replaces the object and draws a new token, so download
        // links made for the old one no longer match.
        objects[name]
            = Object{request.body, QString::fromLatin1(request.headers.value("content-type")), randomText(36)};
        return replyJson(socket, 200, metadata(name));
    }
    if (object.isEmpty() && request.method == "GET") {
        const QString prefix = queryValue(query, QStringLiteral("prefix"));
        QStringList names;
        // Names with a further slash after the prefix are left out: "a/" lists "a/x.png" but not
        // "a/b/y.png".
        for (const auto &[name, o] : objects)
            if (name.startsWith(prefix) && !name.mid(prefix.size()).contains(QLatin1Char('/')))
                names << name;
        // Pages work by offset as in the Firestore listing, but the page size is always the
        // server's own.
        const int offset = queryValue(query, QStringLiteral("pageToken")).toInt();
        J items = J::array();
        for (int i = offset; i < names.size() && i < offset + pageSize; ++i)
            items.push_back({{"name", names[i].toStdString()}, {"bucket", bucket.toStdString()}});
        J out{{"prefixes", J::array()}, {"items", items}};
        if (offset + pageSize < names.size())
            out["nextPageToken"] = std::to_string(offset + pageSize);
        return replyJson(socket, 200, out);
    }
    if (!objects.count(object))
        return notFound();
    if (request.method == "DELETE") {
        objects.erase(object);
        return reply(socket, 204, {});
    }
    // Any request for a stored object that was not a download or a delete is answered with its
    // metadata.
    replyJson(socket, 200, metadata(object));
}
