#pragma once

#include "core/error_text.h"
#include "core/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <vector>

// What the application needs of its cloud project: accounts, a document store and a file store.
// Every call is awaitable and may fail with a CloudError.

// A cloud failure: a short code ("wrong-password", "unavailable", "requires-recent-login", ...), a
// readable message for the screen, and optionally the detail (the server's own words) for the
// console. The text carries all three, so a caller that only sees the text still finds the code.
class CloudError : public ShownError {
public:
    CloudError(const QString &code, const QString &message, const QString &detail = {})
        : ShownError(detail.isEmpty() ? QStringLiteral("[%1] %2").arg(code, message)
                                      : QStringLiteral("[%1] %2: %3").arg(code, message, detail),
                     message)
        , m_code(code)
        , m_message(message)
        , m_detail(detail)
    { }
    QString code() const { return m_code; }
    QString message() const { return m_message; }
    QString detail() const { return m_detail; }
    QString text() const { return QString::fromUtf8(what()); }

private:
    QString m_code;
    QString m_message;
    QString m_detail;
};

// One identity linked to an account; providerId is the sign-in method ("password", "google.com").
struct CloudIdentity {
    QString providerId;
    friend bool operator==(const CloudIdentity &, const CloudIdentity &) = default;
};

struct CloudUser {
    QString uid;
    QString email;
    std::optional<QString> displayName;
    std::optional<QString> photoUrl;
    bool emailVerified = false;
    std::vector<CloudIdentity> identities;
    std::optional<QDateTime> createdAt; // when the account was created, if the cloud says
    friend bool operator==(const CloudUser &, const CloudUser &) = default;
};

class CloudAuth : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual std::optional<CloudUser> currentUser() const = 0;

    // Each yields the signed-in user; failures carry the codes "user-not-found", "wrong-password",
    // "email-already-in-use", "invalid-email", "weak-password", "user-disabled",
    // "too-many-requests", "operation-not-allowed" or "invalid-credential".
    virtual QCoro::Task<CloudUser> signInWithEmail(QString email, QString password) = 0;
    virtual QCoro::Task<CloudUser> createUserWithEmail(QString email, QString password) = 0;
    virtual QCoro::Task<CloudUser> signInWithGoogleCredential(QString accessToken, QString idToken) = 0;
    virtual QCoro::Task<void> signOut() = 0;
    // The calls below act on the current user.
    virtual QCoro::Task<void> reloadUser() = 0;
    virtual QCoro::Task<void> updateDisplayName(QString name) = 0;
    virtual QCoro::Task<void> updatePhotoUrl(QString url) = 0;
    // Fails with "requires-recent-login" when the last sign-in is too old.
    virtual QCoro::Task<void> deleteUser() = 0;
    // When the current user last proved who they are (entered a password, a Google sign-in);
    // nothing when unknown. Deleting an account needs a recent one.
    virtual std::optional<QDateTime> lastSignInTime() const { return std::nullopt; }
    // How many seconds ago that was, by the cloud's own clock where it can tell (a client renews
    // the session to ask, so a local clock that is off does not matter); nothing when unknown.
    virtual QCoro::Task<std::optional<qint64>> signInAge();

    // Calls `listener` with the current user now and after every sign-in and sign-out, for as long
    // as `context` lives.
    template<typename Listener>
    void listenToUserChanges(const QObject *context, Listener listener)
    {
        listener(currentUser());
        connect(this, &CloudAuth::userChanged, context, [this, listener] { listener(currentUser()); });
    }

signals:
    // After every sign-in and sign-out (not after profile changes).
    void userChanged();
};

// Document paths are lists of segments: {"users", uid} or {"users", uid, collection, id}. A
// segment is never split or interpreted, so any text that passes CloudIds::idProblem is one id.
class CloudDocuments {
public:
    virtual ~CloudDocuments() = default;

    // Writes the given fields, keeps all others (nested objects are merged, every other value,
    // arrays included, is replaced), creates a missing document.
    virtual QCoro::Task<void> setMerge(QStringList path, Json fields) = 0;
    // Changes only the given fields; fails with "not-found" when the document does not exist.
    virtual QCoro::Task<void> update(QStringList path, Json fields) = 0;
    // The document's fields, or nothing when it does not exist.
    virtual QCoro::Task<std::optional<Json>> get(QStringList path) = 0;
    // Every document directly in the collection, in the store's listing order (by id).
    virtual QCoro::Task<DocumentMap> getCollection(QStringList path) = 0;
    // Deletes one document (nothing when it is missing); its sub-collections stay.
    virtual QCoro::Task<void> remove(QStringList path) = 0;

    // A field value that the store replaces by the time of the write.
    static Json serverTimestamp();
    static bool isServerTimestamp(const Json &value);
};

struct CloudFileItem {
    QString name;     // the last segment
    QString fullPath; // e.g. "user_profiles/<name>"
};

// File paths are "/"-separated, e.g. "user_profiles/<uid>_profile_<ms>.jpg".
class CloudFiles {
public:
    virtual ~CloudFiles() = default;
    // Uploads a local file to `path`.
    virtual QCoro::Task<void> putFile(QString path, QString localFile) = 0;
    virtual QCoro::Task<QString> downloadUrl(QString path) = 0;
    // The items directly under `folder` (not in its sub-folders).
    virtual QCoro::Task<std::vector<CloudFileItem>> list(QString folder) = 0;
    virtual QCoro::Task<void> remove(QString path) = 0;
};

// What became of the session an earlier run kept, at a restart.
struct SessionRestore {
    enum class Outcome {
        NoSavedSession, // nothing was kept: nobody is signed in
        Restored,       // the user is signed in again
        Refused,        // the cloud no longer accepts the session; it is forgotten
        Unreachable,    // the cloud could not be asked; the session is kept for another try
    };
    Outcome outcome = Outcome::NoSavedSession;
    QString reason; // Refused and Unreachable: why, in words a user understands
};

// The three parts of one cloud project. The process uses one, set at start-up; without a
// configured project it is a NoCloud, in which nobody is ever signed in.
class Cloud {
public:
    virtual ~Cloud() = default;
    virtual CloudAuth &auth() = 0;
    virtual CloudDocuments &documents() = 0;
    virtual CloudFiles &files() = 0;
    // Signs the session an earlier run kept back in; never raises. A cloud that keeps no
    // sessions has none to restore.
    virtual QCoro::Task<SessionRestore> restoreSession() { co_return SessionRestore{}; }

    static Cloud &instance();
    static void setInstance(Cloud *cloud); // nullptr restores the NoCloud; the caller keeps ownership
};

// `text` with anything that looks like a token or key (JWTs, long opaque strings, "key=..." and
// "token=..." parameters) replaced by "<redacted>", for errors that quote a server's answer.
QString redactSecrets(QString text);

// Rules for the texts that become document ids, and their form inside a request path.
namespace CloudIds {
// Why `id` cannot be one document id of the store; empty when it can. Refused: empty, not valid
// UTF-16/UTF-8, longer than 1,500 bytes in UTF-8, containing "/", exactly "." or "..", or of the
// form __name__ (reserved by the store).
QString idProblem(const QString &id);
// The message of the error requireValidId raises for `id`; empty when the id is fine.
QString idRefusal(const QString &id);
// Throws CloudError("invalid-argument") naming the id and the problem.
void requireValidId(const QString &id);
// Each segment percent-encoded (everything but unreserved characters), joined by "/".
QString requestPath(const QStringList &segments);
} // namespace CloudIds
