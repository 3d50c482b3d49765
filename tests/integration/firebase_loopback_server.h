#pragma once

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include <nlohmann/json.hpp>

#include <map>
#include <optional>

// A small HTTP server on a loopback port that answers as the public REST documents of Identity
// Toolkit v1 (+ the secure-token endpoint), Firestore v1 and Firebase Storage v0 describe: values
// in their typed form, update masks, server-time transforms, page tokens, and the 401/403/404
// answers. Maps come back with their keys sorted, as the real services send them, so a client
// that keeps its own key order is really tested. Only what the application uses is there.
//
// Firestore's writes: commit (atomic) and batchWrite (each write on its own, with a status per
// write; a document at most once), at most 500 writes a request, preconditions
// (currentDocument.exists and currentDocument.updateTime, refused with NOT_FOUND, ALREADY_EXISTS
// or FAILED_PRECONDITION), deletes, REQUEST_TIME transforms. Every request that writes gets one
// update time, later by at least a microsecond than any before, in RFC 3339 with six fraction
// digits. runQuery takes one collection with field filters (one inequality field, which must be
// the first ordering), orderBy, limit and select; get and list take a field mask.
class FirebaseLoopbackServer : public QObject {
    Q_OBJECT
public:
    using J = nlohmann::json; // sorted keys, like the services' own answers

    explicit FirebaseLoopbackServer(QObject *parent = nullptr);
    QString hostPort() const; // "127.0.0.1:<port>"

    struct Request {
        QByteArray method;
        QString target; // path and query, as sent
        QHash<QByteArray, QByteArray> headers;
        QByteArray body;
    };
    QList<Request> requests;

    // What each method cost: "commit", "batchWrite", "runQuery", "get", "list", "delete",
    // "accounts:<method>", "token", "storage". Bytes are whole HTTP messages, headers included.
    struct Traffic {
        int requests = 0;
        qint64 bytesIn = 0;  // requests, as received
        qint64 bytesOut = 0; // answers, as sent
    };
    std::map<QString, Traffic> traffic;
    Traffic totalTraffic() const;

    static constexpr size_t MaxWritesPerRequest = 500;

    // An RFC 3339 time as microseconds since 1970 and the nanoseconds beyond them.
    struct Timestamp {
        qint64 micros = 0;
        int nanos = 0;
    };
    static std::optional<Timestamp> parseTimestamp(const QString &text);
    static QString timestampText(qint64 micros); // "2025-03-07T14:05:09.123456Z"

    // --- knobs for tests ---
    int pageSize = 2;                // documents or objects per list page
    qint64 secondsAhead = 0;         // the server's clock runs this far ahead (ages sign-ins, expires tokens)
    void invalidateIdTokens();       // every id token issued so far answers 401
    int firestoreStatusOverride = 0; // when set, every Firestore call answers this status
    bool stall = false;              // accept connections but never answer
    // A broken answer, in place of the real one, to the requests whose target contains
    // `faultTarget`: all of them, or only the `faultOnMatch`-th (1 = the first).
    enum class Fault {
        None,
        CutBody,           // a 200 whose body stops halfway, then the connection closes
        TruncatedJson,     // a complete 200 whose JSON ends halfway
        Html200,           // a proxy's HTML page with status 200
        ResetAfterHeaders, // the 200 headers, then a reset
        SlowDrip,          // the real answer, one byte every `dripMs`
        Oversized,         // the real answer padded to `oversizedBytes`
        ServerError,       // a 500 whose message holds `faultMessage`
    };
    void breakAnswers(Fault kind, const QString &target, int onMatch = 0)
    {
        fault = kind;
        faultTarget = target;
        faultOnMatch = onMatch;
        m_faultMatches = 0;
    }
    Fault fault = Fault::None;
    QString faultTarget;
    int faultOnMatch = 0;
    int dripMs = 200;
    qint64 oversizedBytes = 0;
    QString faultMessage;
    // Google's OAuth token endpoint (/oauth2/token): `oauthCode` with a code_verifier whose S256
    // challenge is `oauthChallenge` buys `oauthIdToken`; anything else is "invalid_grant".
    QString oauthCode;
    QByteArray oauthChallenge;
    QString oauthIdToken;

    // The stored Firestore document (typed "fields"), or null.
    J storedDocument(const QString &path) const;
    std::map<QString, J> documents; // "users/u/entries/x" -> {"fields": ..., "createTime", "updateTime"}
    struct Object {
        QByteArray bytes;
        QString contentType;
        QString token;
    };
    std::map<QString, Object> objects; // full path -> object

private:
    struct User {
        QString uid, email, password, displayName, photoUrl;
        QStringList providers;
        qint64 createdAtMs = 0;
        bool disabled = false;
    };
    struct Token {
        QString uid;
        qint64 authTime;
        qint64 expires;
        bool valid = true;
    };

    void onConnection();
    void handle(QTcpSocket *socket, const Request &request);
    void reply(QTcpSocket *socket, int status, const QByteArray &body, const QByteArray &type = "application/json");
    void replyJson(QTcpSocket *socket, int status, const J &body);
    void authError(QTcpSocket *socket, const QString &message);

    void account(QTcpSocket *socket, const QString &method, const J &body);
    void token(QTcpSocket *socket, const QByteArray &body);
    void oauthToken(QTcpSocket *socket, const QByteArray &body);
    void firestore(QTcpSocket *socket, const Request &request, const QString &path, const QString &query);
    void runQuery(QTcpSocket *socket, const Request &request, const QString &parentPath, const QString &namePrefix,
                  const QString &uid);
    struct WriteRefusal {
        const char *status;
        int grpc;
        int http;
        QString message;
    };
    std::optional<WriteRefusal> checkWrite(const J &write, const QString &namePrefix, const QString &uid,
                                           QString *docPath) const;
    J applyWrite(const J &write, const QString &docPath, const QString &time);
    QString nextUpdateTime();
    static QString methodOf(const Request &request);
    void storage(QTcpSocket *socket, const Request &request, const QString &path, const QString &query);

    qint64 now() const;
    J tokensFor(const QString &uid, qint64 authTime);
    QString uidOfBearer(const Request &request, bool *invalid) const;
    J userJson(const User &u) const;
    User *userByEmail(const QString &email);

    // Whether the request now being answered gets the fault; set before each answer.
    bool m_faultThis = false;
    int m_faultMatches = 0;
    void replyWithFault(QTcpSocket *socket, int status, const QByteArray &body, const QByteArray &type);

    QTcpServer m_server;
    QMap<QString, User> m_users;
    QHash<QString, Token> m_idTokens;
    QHash<QString, QString> m_refreshTokens; // refresh token -> uid
    int m_next = 1;
    qint64 m_lastMicros = 0;
    QString m_method; // of the request being answered
};
