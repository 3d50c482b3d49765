#pragma once

#include "services/cloud/cloud_service.h"

#include <QByteArray>

#include <memory>

// A cloud held in memory, for tests: accounts that can be signed in, a document store that keeps
// every write as it was sent (server timestamps still recognisable by
// CloudDocuments::isServerTimestamp), a file store, and failures on demand. Every call completes
// at once. Stored documents hold the time of the write (the Clock, as UTC ISO text with
// milliseconds and "Z") where a server timestamp was sent, as the real store would.
//
// The sync's calls follow the REST client: every write (putDocument too) gives its document an
// update time later by at least a microsecond than any before (the Clock's time when that is
// later), preconditions are enforced with the REST interface's codes ("already-exists",
// "failed-precondition"), a batch is split into requests of at most 500 writes and a document once
// each (one WriteBatch call each), and changedSince goes by the documents' update times, which is
// what "updatedAt" holds when every writer stamps it.
class InMemoryCloud final : public Cloud {
public:
    enum class Call {
        SignInWithEmail,
        CreateUserWithEmail,
        SignInWithGoogleCredential,
        SignOut,
        ReloadUser,
        UpdateDisplayName,
        UpdatePhotoUrl,
        DeleteUser,
        RestoreSession,
        SetMerge,
        Update,
        Get,
        GetCollection,
        RemoveDocument,
        WriteDocument, // write(): one conditional write
        WriteBatch,    // writeBatch(): one per request of at most 500 writes
        GetStored,
        GetCollectionStored,
        ChangedSince,
        ListVersions,
        PutFile,
        DownloadUrl,
        ListFiles,
        RemoveFile,
    };
    static constexpr int Always = -1;

    // One successful document write: path joined by "/", the fields as sent (null for a removal);
    // a write of a batch is recorded as WriteBatch.
    struct Write {
        Call call;
        QString path;
        Json fields;
    };

    InMemoryCloud();
    ~InMemoryCloud() override;
    CloudAuth &auth() override;
    CloudDocuments &documents() override;
    CloudFiles &files() override;
    // Signs the kept session's account in. A failure set with failCall(RestoreSession, ...) comes
    // back as Refused (and forgets the session) for the codes the real cloud refuses a session
    // with ("user-token-expired", "user-not-found", "user-disabled"), as Unreachable otherwise.
    QCoro::Task<SessionRestore> restoreSession() override;

    // --- accounts ---
    // An e-mail account (identity "password"); returns its user, not signed in.
    CloudUser addAccount(const QString &email, const QString &password,
                         std::optional<QString> displayName = std::nullopt);
    // A Google account reached by the credential whose id token is `idToken` (identity "google.com").
    CloudUser addGoogleAccount(const QString &idToken, const QString &email,
                               std::optional<QString> displayName = std::nullopt);
    // Adds (or replaces) the account of `user` and signs it in, as a sign-in would.
    void signInAs(const CloudUser &user);
    void signOutNow();
    // While set, deleting the user fails with "requires-recent-login".
    void setSignInTooOld(bool tooOld);
    // The session an earlier run kept, for that account (nothing: none kept), as a restart finds it.
    void keepSession(std::optional<QString> uid);
    std::optional<QString> keptSession() const;
    // While held, restoreSession() does not answer (an auth server that hangs).
    void holdRestore(bool held);

    // --- failures ---
    // The call fails with `error` `times` times (Always: every later call), after `skip` successes.
    void failCall(Call call, const CloudError &error, int times = 1, int skip = 0);
    // While set, every document and file call fails with "unavailable".
    void setUnreachable(bool unreachable);
    int callCount(Call call) const; // attempts, failed ones included
    // The call (WriteDocument, WriteBatch) applies its writes and then fails with `error`, as a
    // request whose answer is lost: `times` times.
    void failAfterApplying(Call call, const CloudError &error, int times = 1);

    // --- documents ---
    const std::vector<Write> &writes() const;
    std::optional<Json> document(const QStringList &path) const;
    DocumentMap collection(const QStringList &path) const;
    // Stores a document as it is, without recording a write (another device's write, without a
    // precondition); it gets a new update time.
    void putDocument(const QStringList &path, const Json &fields);
    std::optional<QString> updateTime(const QStringList &path) const;

    // --- files ---
    std::optional<QByteArray> file(const QString &path) const;
    QStringList filePaths() const;

    struct State;

private:
    class Auth;
    class Documents;
    class Files;
    std::unique_ptr<State> m_state;
    std::unique_ptr<Auth> m_auth;
    std::unique_ptr<Documents> m_documents;
    std::unique_ptr<Files> m_files;
};

// Installs a cloud for the lifetime of a scope.
class ScopedCloud {
public:
    explicit ScopedCloud(Cloud &cloud) { Cloud::setInstance(&cloud); }
    ~ScopedCloud() { Cloud::setInstance(nullptr); }
    ScopedCloud(const ScopedCloud &) = delete;
    ScopedCloud &operator=(const ScopedCloud &) = delete;
};
