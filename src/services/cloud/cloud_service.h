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

// A document as the store holds it, with the time of its last write.
// NOLINTNEXTLINE(bugprone-exception-escape): the implicit members only copy json and Qt values
struct StoredDocument {
    QString id;
    Json fields = Json::object(); // as get() gives them
    // The store's update time (RFC 3339, UTC), as the store wrote it: a precondition hands the very
    // text back, and CloudTimes compares such texts.
    QString updateTime;
};

// A document's id and update time, without its fields.
struct DocumentVersion {
    QString id;
    QString updateTime;
    friend bool operator==(const DocumentVersion &, const DocumentVersion &) = default;
};

// What a conditional write requires of the stored document.
struct WritePrecondition {
    enum class Kind {
        None,         // nothing: the write lands whatever is stored (the phone route's way)
        MustNotExist, // a document new to this device
        UpdateTime,   // the version this device last read or wrote, and no later one
    };
    Kind kind = Kind::None;
    QString updateTime; // UpdateTime: the text the store gave

    static WritePrecondition none() { return {}; }
    static WritePrecondition mustNotExist() { return {Kind::MustNotExist, {}}; }
    static WritePrecondition updatedAt(const QString &time) { return {Kind::UpdateTime, time}; }
};

// One write of a document: a set-with-merge of `fields` (server timestamps allowed, as setMerge
// takes them) or a delete, under a precondition.
// NOLINTNEXTLINE(bugprone-exception-escape): the implicit members only copy json and Qt values
struct DocumentWrite {
    enum class Kind { SetMerge, Delete };
    Kind kind = Kind::SetMerge;
    QStringList path;
    Json fields = Json::object();
    WritePrecondition precondition;

    static DocumentWrite setMerge(QStringList path, Json fields, WritePrecondition precondition = {})
    {
        return {Kind::SetMerge, std::move(path), std::move(fields), std::move(precondition)};
    }
    static DocumentWrite remove(QStringList path, WritePrecondition precondition = {})
    {
        return {Kind::Delete, std::move(path), Json::object(), std::move(precondition)};
    }
};

// What became of one write.
struct WriteOutcome {
    enum class Status {
        Written,            // applied; updateTime is the document's new update time
        PreconditionFailed, // the stored document is not the version the write required; nothing written
        Refused,            // the store refused this write for another reason (error says why); nothing written
        Unknown,            // its request failed: the write may or may not have landed
        NotSent,            // never sent: an earlier request of the batch failed
    };
    Status status = Status::NotSent;
    QString updateTime;
    std::optional<CloudError> error;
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

    // --- the calls of the signed-in sync; a store without them fails them with "unimplemented" ---

    // One write under its precondition (a commit of one write). A precondition the stored
    // document does not meet comes back as PreconditionFailed, with the store's reason; any other
    // failure raises a CloudError as the calls above do, and the write may then have landed or not.
    virtual QCoro::Task<WriteOutcome> write(DocumentWrite write);
    // Many writes, each with its own precondition and outcome, in order (documents:batchWrite, at
    // most 500 writes a request and a document once a request, split into as many requests as that
    // takes). A request that fails makes its writes Unknown (a refusal of the whole request,
    // Refused) and the later ones NotSent. Raises only for a path that is not a document's.
    virtual QCoro::Task<std::vector<WriteOutcome>> writeBatch(std::vector<DocumentWrite> writes);
    // The document with its update time, or nothing when it does not exist.
    virtual QCoro::Task<std::optional<StoredDocument>> getStored(QStringList path);
    // Every document directly in the collection with its update time, in listing order.
    virtual QCoro::Task<std::vector<StoredDocument>> getCollectionStored(QStringList path);
    // The documents of the collection whose "updatedAt" is later than `after` (an update time as
    // the store gave it), the oldest first (documents:runQuery on "updatedAt").
    virtual QCoro::Task<std::vector<StoredDocument>> changedSince(QStringList path, QString after);
    // The id and update time of every document in the collection, without the items (a listing
    // with a field mask): what a device compares with its own copy to find deletions.
    virtual QCoro::Task<std::vector<DocumentVersion>> listVersions(QStringList path);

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

// The store's update times: RFC 3339 texts in UTC with up to nine fraction digits ("Z" or an
// offset), compared by the instant they name to the microsecond.
namespace CloudTimes {
// Microseconds since 1970-01-01 UTC; nothing when the text is not such a time.
std::optional<qint64> micros(const QString &text);
// "2025-03-07T14:05:09.123456Z"
QString text(qint64 micros);
// Whether `a` names a later instant than `b`; a text that is no time is earlier than any time.
bool isLater(const QString &a, const QString &b);
} // namespace CloudTimes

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
