/*
 * Keeps a whole cloud in memory for tests: accounts, documents and files live in one State, which
 * the auth, document and file services share by reference. Service calls that can fail go through
 * State::attempt, which counts them and throws the failures a test has queued. Document writes
 * stamp a rising version and join a log; the versions then drive preconditions and change
 * listings. The test-side methods at the end reach into the same State directly, without being
 * counted or failed. restoreSession alone can suspend, while a test holds it.
 */
#include "fakes/in_memory_cloud.h"

#include "core/clock.h"

#include <QCoroTimer>
#include <QFile>
#include <QSet>

#include <chrono>
#include <map>

using Call = InMemoryCloud::Call;

namespace {

// An empty password marks an account that cannot sign in by email, an empty googleIdToken one that
// cannot sign in through Google.
struct Account {
    QString password;
    QString googleIdToken;
    CloudUser user;
};

// A queued failure: skip matching calls pass first, then times calls fail; times of 0 fails for
// good. With skip 1 and times 2, the first call passes, the second and third throw, and the fourth
// passes.
struct Failure {
    Call call;
    CloudError error;
    int times;
    int skip;
};

// As the REST client's batches: at most this many writes a request.
constexpr size_t MaxWritesPerBatchRequest = 500;

bool isFileOrDocumentCall(Call call)
{
    // Rests on the order of the Call enum: whatever is declared from SetMerge on fails while the
    // cloud is unreachable, so a new sign-in call has to be declared before it.
    return call >= Call::SetMerge;
}

QString joined(const QStringList &path)
{
    return path.join(QLatin1Char('/'));
}

void requireValidPath(const QStringList &path, bool document)
{
    // Ids of collections and documents alternate, so "users/u1" with two segments is a document
    // and "users/u1/entries" with three a collection. An empty path is refused as either kind,
    // which lets callers use path.last() afterwards.
    if (path.isEmpty() || (path.size() % 2 == 0) != document)
        throw CloudError(QStringLiteral("invalid-argument"),
                         QStringLiteral("\"%1\" is not a %2 path")
                             .arg(joined(path), document ? QStringLiteral("document") : QStringLiteral("collection")));
    for (const QString &segment : path)
        CloudIds::requireValidId(segment);
}

// Server timestamps become the time of the write, as the real store does.
Json resolved(const Json &value, const Json &now)
{
    if (CloudDocuments::isServerTimestamp(value))
        return now;
    // The search goes down through objects but not into arrays, which are returned as they are.
    if (!value.is_object())
        return value;
    // Built as a copy, so the caller's fields keep their markers and the write log can record them
    // unresolved.
    Json out = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it)
        out[it.key()] = resolved(it.value(), now);
    return out;
}

// Nested objects merge field by field; every other value replaces what was there.
void mergeInto(Json &target, const Json &fields, const Json &now)
{
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const Json &value = it.value();
        auto existing = target.find(it.key());
        // Merging needs an object on both sides: {a:{x:1}} with {a:{y:2}} gives {a:{x:1,y:2}},
        // while {a:5} with the same fields gives {a:{y:2}}. A timestamp marker is kept out, as it
        // has to become a time rather than be merged as fields.
        if (value.is_object() && !CloudDocuments::isServerTimestamp(value) && existing != target.end()
            && existing->is_object()) {
            mergeInto(*existing, value, now);
        } else {
            target[it.key()] = resolved(value, now);
        }
    }
}

} // namespace

// Data shared by the three services. A stored document has an entry in both collections and
// versions, so code that adds, changes or removes one must keep the two maps in step.
struct InMemoryCloud::State {
    std::vector<Account> accounts;
    // A uid rather than a pointer, because adding to accounts can move its elements.
    std::optional<QString> currentUid;
    bool signInTooOld = false;
    QDateTime signInTime;
    // The uid that restoreSession signs in. Signing in or out leaves it alone; keepSession sets
    // it, and a restore failing with a code that ends the session drops it.
    std::optional<QString> keptSession;
    bool restoreHeld = false;
    int nextUid = 1;

    // Searched in the order they were queued.
    std::vector<Failure> failures;
    bool unreachable = false;
    // Attempts, including those that then fail.
    std::map<Call, int> calls;

    // collection path → (id in UTF-8, so the listing follows the store's byte order) → fields
    std::map<QString, std::map<QByteArray, Json>> collections;
    // In the order applied, with the fields as the caller gave them. Documents placed by
    // putDocument are not logged.
    std::vector<Write> writes;
    // Full path to contents; a folder exists only as the prefix of a path.
    std::map<QString, QByteArray> files;

    // Not owned; set by the constructor once the Auth object exists, and needed by signIn to emit
    // userChanged.
    CloudAuth *auth = nullptr;

    // document path → its update time in microseconds, later at every write than at any before
    std::map<QString, qint64> versions;
    qint64 lastMicros = 0;
    // calls that apply their writes and then fail, as a request whose answer is lost
    std::vector<Failure> failuresAfterApplying;

    void touch(const QString &path)
    {
        const qint64 clock = Clock::instance().now().toMSecsSinceEpoch() * 1000;
        // Keeps versions strictly rising even when the clock stands still or goes back. Writes at
        // 5 ms, again at 5 ms and then at 3 ms get 5000, 5001 and 5002.
        lastMicros = std::max(clock, lastMicros + 1);
        versions[path] = lastMicros;
    }

    // Called after the writes are in place, so throwing here leaves them stored while the caller
    // sees a failure. The skip count is not consulted.
    void landed(Call call)
    {
        for (auto it = failuresAfterApplying.begin(); it != failuresAfterApplying.end(); ++it) {
            if (it->call != call)
                continue;
            // Copied because the entry may be erased before the throw.
            const CloudError error = it->error;
            if (it->times > 0 && --it->times == 0)
                failuresAfterApplying.erase(it);
            throw error;
        }
    }

    // Gives a copy of the fields with the version as text, or nothing when the collection or the
    // document is missing. The path must not be empty.
    std::optional<StoredDocument> stored(const QStringList &path)
    {
        auto *collection = collectionOf(path, false);
        if (!collection)
            return std::nullopt;
        auto it = collection->find(path.last().toUtf8());
        if (it == collection->end())
            return std::nullopt;
        return StoredDocument{path.last(), it->second, CloudTimes::text(versions[joined(path)])};
    }

    // Why the stored document does not meet `precondition`, or nothing when it does; the codes
    // are the REST interface's.
    std::optional<CloudError> unmet(const QStringList &path, const WritePrecondition &precondition)
    {
        const std::optional<StoredDocument> doc = stored(path);
        switch (precondition.kind) {
        case WritePrecondition::Kind::None:
            return std::nullopt;
        case WritePrecondition::Kind::MustNotExist:
            if (doc)
                return CloudError(QStringLiteral("already-exists"),
                                  QStringLiteral("Document already exists: ") + joined(path));
            return std::nullopt;
        case WritePrecondition::Kind::UpdateTime: {
            const std::optional<qint64> wanted = CloudTimes::micros(precondition.updateTime);
            // Compared as microseconds, so the spelling of the time does not matter. The missing
            // document is tested first, which also keeps versions[] from adding an entry for it.
            if (!doc || !wanted || versions[joined(path)] != *wanted)
                return CloudError(
                    QStringLiteral("failed-precondition"),
                    QStringLiteral("The stored version of %1 is not %2").arg(joined(path), precondition.updateTime));
            return std::nullopt;
        }
        }
        return std::nullopt;
    }

    // One write under its precondition, recorded as `call` when it is applied.
    WriteOutcome apply(const DocumentWrite &w, Call call)
    {
        // A time that cannot be read is Refused, so that a malformed request can be told from a
        // document that has changed meanwhile, which gives PreconditionFailed.
        if (w.precondition.kind == WritePrecondition::Kind::UpdateTime
            && !CloudTimes::micros(w.precondition.updateTime))
            return WriteOutcome{WriteOutcome::Status::Refused,
                                {},
                                CloudError(QStringLiteral("invalid-argument"),
                                           QStringLiteral("Not an update time: ") + w.precondition.updateTime)};
        // Nothing has been touched yet: a write whose precondition fails changes no document, gets
        // no version and is not logged.
        if (std::optional<CloudError> why = unmet(w.path, w.precondition))
            return WriteOutcome{WriteOutcome::Status::PreconditionFailed, {}, std::move(why)};
        // Deleting a document that is not there counts as Written and is logged, unless the
        // precondition asked for a version. The outcome carries no update time.
        if (w.kind == DocumentWrite::Kind::Delete) {
            if (auto *collection = collectionOf(w.path, false))
                collection->erase(w.path.last().toUtf8());
            versions.erase(joined(w.path));
            writes.push_back({call, joined(w.path), Json()});
            return WriteOutcome{WriteOutcome::Status::Written, {}, std::nullopt};
        }
        Json &doc = (*collectionOf(w.path, true))[w.path.last().toUtf8()];
        // A new entry starts as JSON null. Making it an object here means that a write without
        // fields still stores an empty document.
        if (!doc.is_object())
            doc = Json::object();
        mergeInto(doc, w.fields, now());
        // Must come before the outcome is built, which reports the version stamped here.
        touch(joined(w.path));
        writes.push_back({call, joined(w.path), w.fields});
        return WriteOutcome{WriteOutcome::Status::Written, CloudTimes::text(versions[joined(w.path)]), std::nullopt};
    }

    void attempt(Call call)
    {
        // Counted before anything can throw, so callCount includes failed attempts.
        ++calls[call];
        // Comes before the queued failures, which are therefore not used up while the cloud is
        // unreachable. Sign-in calls pass this test and go on to the queue.
        if (unreachable && isFileOrDocumentCall(call))
            throw CloudError(QStringLiteral("unavailable"), QStringLiteral("The service is currently unavailable."));
        for (auto it = failures.begin(); it != failures.end(); ++it) {
            if (it->call != call)
                continue;
            // An entry still skipping does not end the search, so a later entry for the same call
            // can fail this attempt.
            if (it->skip > 0) {
                --it->skip;
                continue;
            }
            const CloudError error = it->error;
            if (it->times > 0 && --it->times == 0)
                failures.erase(it);
            throw error;
        }
    }

    // The pointer holds only until accounts next grows or shrinks.
    Account *accountByUid(const QString &uid)
    {
        for (auto &a : accounts)
            if (a.user.uid == uid)
                return &a;
        return nullptr;
    }
    Account *accountByEmail(const QString &email)
    {
        for (auto &a : accounts)
            if (a.user.email.compare(email, Qt::CaseInsensitive) == 0)
                return &a;
        return nullptr;
    }
    // Throws no-current-user both when nobody is signed in and when the signed-in uid has no
    // account left.
    Account &current()
    {
        Account *a = currentUid ? accountByUid(*currentUid) : nullptr;
        if (!a)
            throw CloudError(QStringLiteral("no-current-user"), QStringLiteral("No user is signed in."));
        return *a;
    }
    // The uid must belong to an account, as the result is dereferenced unchecked. The state is set
    // before the signal, so a listener that asks for the current user gets the new one.
    CloudUser signIn(const QString &uid)
    {
        currentUid = uid;
        signInTime = Clock::instance().now();
        emit auth->userChanged();
        return accountByUid(uid)->user;
    }
    // Gives uid1, uid2 and so on, in the order accounts are made, so tests can foresee them.
    QString newUid() { return QStringLiteral("uid%1").arg(nextUid++); }

    static Json now()
    {
        return toStd(Clock::instance().now().toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")));
    }
    std::map<QByteArray, Json> *collectionOf(const QStringList &docPath, bool create)
    {
        // The key is the path without its last segment: "users/u1/entries/e1" lies in
        // "users/u1/entries". Subcollections are thus entries of their own and stay when the
        // document above them is removed.
        const QString key = joined(docPath.mid(0, docPath.size() - 1));
        auto it = collections.find(key);
        if (it == collections.end()) {
            // Lookups pass create as false so that reading leaves no empty collection behind.
            if (!create)
                return nullptr;
            it = collections.emplace(key, std::map<QByteArray, Json>{}).first;
        }
        return &it->second;
    }
};

class InMemoryCloud::Auth final : public CloudAuth {
public:
    explicit Auth(State &s)
        : s(s)
    { }

    std::optional<CloudUser> currentUser() const override
    {
        if (!s.currentUid)
            return std::nullopt;
        const Account *a = s.accountByUid(*s.currentUid);
        return a ? std::optional<CloudUser>(a->user) : std::nullopt;
    }

    std::optional<QDateTime> lastSignInTime() const override
    {
        if (!s.currentUid)
            return std::nullopt;
        // While the flag is set the sign-in looks an hour old, whatever the recorded time, and a
        // new sign-in does not clear the flag.
        return s.signInTooOld ? Clock::instance().now().addSecs(-3600) : s.signInTime;
    }

    QCoro::Task<CloudUser> signInWithEmail(QString email, QString password) override
    {
        s.attempt(Call::SignInWithEmail);
        if (!email.contains(QLatin1Char('@')))
            throw CloudError(QStringLiteral("invalid-email"), QStringLiteral("The email address is badly formatted."));
        Account *a = s.accountByEmail(email);
        // An account without a password, such as a Google one, is reported like an unknown email.
        // This also stops an empty password from matching it below.
        if (!a || a->password.isEmpty())
            throw CloudError(QStringLiteral("user-not-found"),
                             QStringLiteral("There is no user record for this email."));
        if (a->password != password)
            throw CloudError(QStringLiteral("wrong-password"), QStringLiteral("The password is invalid."));
        co_return s.signIn(a->user.uid);
    }

    QCoro::Task<CloudUser> createUserWithEmail(QString email, QString password) override
    {
        s.attempt(Call::CreateUserWithEmail);
        if (!email.contains(QLatin1Char('@')))
            throw CloudError(QStringLiteral("invalid-email"), QStringLiteral("The email address is badly formatted."));
        // Emails are compared without regard to case, so an address differing only in case is
        // taken too.
        if (s.accountByEmail(email))
            throw CloudError(QStringLiteral("email-already-in-use"),
                             QStringLiteral("The email address is already in use by another account."));
        if (password.size() < 6)
            throw CloudError(QStringLiteral("weak-password"),
                             QStringLiteral("Password should be at least 6 characters."));
        // Kept as a local and copied into accounts, so its uid can be read after push_back. The
        // new user is signed in at once.
        Account a{password,
                  {},
                  CloudUser{s.newUid(),
                            email,
                            std::nullopt,
                            std::nullopt,
                            false,
                            {{QStringLiteral("password")}},
                            Clock::instance().now().toUTC()}};
        s.accounts.push_back(a);
        co_return s.signIn(a.user.uid);
    }

    QCoro::Task<CloudUser> signInWithGoogleCredential(QString accessToken, QString idToken) override
    {
        s.attempt(Call::SignInWithGoogleCredential);
        for (auto &a : s.accounts)
            if (!idToken.isEmpty() && !accessToken.isEmpty() && a.googleIdToken == idToken)
                co_return s.signIn(a.user.uid);
        throw CloudError(QStringLiteral("invalid-credential"),
                         QStringLiteral("The supplied auth credential is malformed or has expired."));
    }

    QCoro::Task<void> signOut() override
    {
        s.attempt(Call::SignOut);
        // The signal is emitted only when somebody was signed in; signing out twice is no error.
        if (s.currentUid) {
            s.currentUid.reset();
            emit userChanged();
        }
        co_return;
    }

    QCoro::Task<void> reloadUser() override
    {
        s.attempt(Call::ReloadUser);
        // Called for its exception: reloading without a signed-in account fails, and otherwise
        // nothing changes.
        s.current();
        co_return;
    }

    QCoro::Task<void> updateDisplayName(QString name) override
    {
        s.attempt(Call::UpdateDisplayName);
        // Changes the stored account without emitting userChanged; the new name shows at the next
        // currentUser().
        s.current().user.displayName = name;
        co_return;
    }

    QCoro::Task<void> updatePhotoUrl(QString url) override
    {
        s.attempt(Call::UpdatePhotoUrl);
        s.current().user.photoUrl = url;
        co_return;
    }

    QCoro::Task<void> deleteUser() override
    {
        s.attempt(Call::DeleteUser);
        // Copied, because the account it comes from is erased below.
        const QString uid = s.current().user.uid;
        // Tested before anything is removed, so a refused deletion leaves both the account and the
        // sign-in as they were.
        if (s.signInTooOld)
            throw CloudError(QStringLiteral("requires-recent-login"),
                             QStringLiteral("This operation is sensitive and requires recent authentication."));
        std::erase_if(s.accounts, [&](const Account &a) { return a.user.uid == uid; });
        s.currentUid.reset();
        // Emitted last, when the account and the sign-in are both gone, so listeners find no
        // current user.
        emit userChanged();
        co_return;
    }

private:
    State &s;
};

class InMemoryCloud::Documents final : public CloudDocuments {
public:
    explicit Documents(State &s)
        : s(s)
    { }

    QCoro::Task<void> setMerge(QStringList path, Json fields) override
    {
        // Comes before the checks, so a call with a bad path is counted too and a queued failure
        // wins over invalid-argument.
        s.attempt(Call::SetMerge);
        requireValidPath(path, true);
        requireObject(fields);
        Json &doc = (*s.collectionOf(path, true))[path.last().toUtf8()];
        if (!doc.is_object())
            doc = Json::object();
        mergeInto(doc, fields, State::now());
        s.touch(joined(path));
        s.writes.push_back({Call::SetMerge, joined(path), fields});
        co_return;
    }

    QCoro::Task<void> update(QStringList path, Json fields) override
    {
        s.attempt(Call::Update);
        requireValidPath(path, true);
        requireObject(fields);
        auto *collection = s.collectionOf(path, false);
        const QByteArray id = path.last().toUtf8();
        // Unlike setMerge, an update never creates a document; the lookup above creates no
        // collection either.
        if (!collection || !collection->count(id))
            throw CloudError(QStringLiteral("not-found"), QStringLiteral("No document to update: ") + joined(path));
        // A top-level field is replaced whole, nested objects included.
        Json &doc = collection->at(id);
        // Read once, so several timestamps in one update are equal.
        const Json now = State::now();
        // With {a:{x:1},b:2} stored, updating {a:{y:3}} leaves {a:{y:3},b:2}, where setMerge would
        // keep x as well.
        for (auto f = fields.begin(); f != fields.end(); ++f)
            doc[f.key()] = resolved(f.value(), now);
        s.touch(joined(path));
        s.writes.push_back({Call::Update, joined(path), fields});
        co_return;
    }

    QCoro::Task<std::optional<Json>> get(QStringList path) override
    {
        s.attempt(Call::Get);
        requireValidPath(path, true);
        auto *collection = s.collectionOf(path, false);
        if (!collection)
            co_return std::nullopt;
        auto it = collection->find(path.last().toUtf8());
        if (it == collection->end())
            co_return std::nullopt;
        // A copy: QCoro 0.8 moves from a non-const lvalue given to co_return, which would empty the
        // stored document.
        co_return std::optional<Json>(it->second);
    }

    QCoro::Task<DocumentMap> getCollection(QStringList path) override
    {
        s.attempt(Call::GetCollection);
        requireValidPath(path, false);
        DocumentMap out;
        auto it = s.collections.find(joined(path));
        // An unknown collection gives an empty map, not an error.
        if (it != s.collections.end())
            for (const auto &[id, fields] : it->second)
                out.insert(QString::fromUtf8(id), fields);
        co_return out;
    }

    QCoro::Task<void> remove(QStringList path) override
    {
        s.attempt(Call::RemoveDocument);
        requireValidPath(path, true);
        // Removing a missing document succeeds, and is logged all the same.
        if (auto *collection = s.collectionOf(path, false))
            collection->erase(path.last().toUtf8());
        s.versions.erase(joined(path));
        s.writes.push_back({Call::RemoveDocument, joined(path), Json()});
        co_return;
    }

    QCoro::Task<WriteOutcome> write(DocumentWrite w) override
    {
        s.attempt(Call::WriteDocument);
        requireValidPath(w.path, true);
        requireObject(w.fields);
        WriteOutcome out = s.apply(w, Call::WriteDocument);
        // Only an applied write can lose its answer, so a failed precondition does not use up a
        // queued failure. When landed throws, the document has already changed.
        if (out.status == WriteOutcome::Status::Written)
            s.landed(Call::WriteDocument);
        co_return out;
    }

    QCoro::Task<std::vector<WriteOutcome>> writeBatch(std::vector<DocumentWrite> writes) override
    {
        // All writes are checked before the first request, so one bad path throws with nothing
        // stored or counted.
        for (const DocumentWrite &w : writes) {
            requireValidPath(w.path, true);
            requireObject(w.fields);
        }
        // Writes after a failed request are not attempted and keep this default outcome.
        std::vector<WriteOutcome> out(writes.size());
        size_t begin = 0;
        while (begin < writes.size()) {
            // The requests the REST client would make: at most 500 writes, a document once each.
            size_t end = begin;
            QSet<QString> documents;
            // A repeated document starts a new request: writes to A, B, A, C go out as A, B and
            // then A, C. 1200 different documents make requests of 500, 500 and 200. The set
            // starts empty, so a request takes at least one write and the outer loop ends.
            while (end < writes.size() && end - begin < MaxWritesPerBatchRequest
                   && !documents.contains(joined(writes[end].path)))
                documents.insert(joined(writes[end++].path));
            std::optional<CloudError> failure;
            try {
                // Runs once a request, so callCount gives the number of requests and a failure
                // with skip 1 hits the second one. Unlike in write(), the error is caught and
                // becomes an outcome.
                s.attempt(Call::WriteBatch);
                for (size_t i = begin; i < end; ++i)
                    out[i] = s.apply(writes[i], Call::WriteBatch);
                // A failure here comes after the writes of this request were applied; their
                // outcomes are still replaced below.
                s.landed(Call::WriteBatch);
            } catch (const CloudError &e) {
                failure = e;
            }
            if (failure) {
                // The whole request becomes Unknown, including writes that were applied, as the
                // caller cannot tell. Earlier requests keep their outcomes.
                for (size_t i = begin; i < end; ++i)
                    out[i] = WriteOutcome{WriteOutcome::Status::Unknown, {}, failure};
                break;
            }
            begin = end;
        }
        co_return out;
    }

    QCoro::Task<std::optional<StoredDocument>> getStored(QStringList path) override
    {
        s.attempt(Call::GetStored);
        requireValidPath(path, true);
        co_return s.stored(path);
    }

    QCoro::Task<std::vector<StoredDocument>> getCollectionStored(QStringList path) override
    {
        s.attempt(Call::GetCollectionStored);
        requireValidPath(path, false);
        std::vector<StoredDocument> out;
        auto it = s.collections.find(joined(path));
        if (it != s.collections.end())
            for (const auto &[id, fields] : it->second) {
                QStringList doc = path;
                doc << QString::fromUtf8(id);
                // The id was just read from this collection, so stored() finds the document and
                // can be dereferenced.
                out.push_back(*s.stored(doc));
            }
        co_return out;
    }

    QCoro::Task<std::vector<StoredDocument>> changedSince(QStringList path, QString after) override
    {
        s.attempt(Call::ChangedSince);
        requireValidPath(path, false);
        const std::optional<qint64> since = CloudTimes::micros(after);
        if (!since)
            throw CloudError(QStringLiteral("invalid-argument"), QStringLiteral("Not a time: ") + after);
        std::vector<std::pair<qint64, StoredDocument>> changed;
        auto it = s.collections.find(joined(path));
        if (it != s.collections.end())
            for (const auto &[id, fields] : it->second) {
                QStringList doc = path;
                doc << QString::fromUtf8(id);
                const qint64 version = s.versions[joined(doc)];
                // Strictly later: with versions 5000 and 5002, asking from 5000 gives only the
                // second. Removed documents do not appear, as nothing of them is kept.
                if (version > *since)
                    changed.emplace_back(version, *s.stored(doc));
            }
        // The collection is walked by id, so this puts the changes in the order they were made,
        // oldest first.
        std::stable_sort(changed.begin(), changed.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        std::vector<StoredDocument> out;
        for (auto &[version, doc] : changed)
            out.push_back(std::move(doc));
        co_return out;
    }

    QCoro::Task<std::vector<DocumentVersion>> listVersions(QStringList path) override
    {
        s.attempt(Call::ListVersions);
        requireValidPath(path, false);
        std::vector<DocumentVersion> out;
        auto it = s.collections.find(joined(path));
        if (it != s.collections.end())
            for (const auto &[id, fields] : it->second) {
                QStringList doc = path;
                doc << QString::fromUtf8(id);
                // Ids and versions without the fields, in the byte order of the ids.
                out.push_back({QString::fromUtf8(id), CloudTimes::text(s.versions[joined(doc)])});
            }
        co_return out;
    }

private:
    // In write and writeBatch this holds for deletes too, so their fields must also be an object.
    static void requireObject(const Json &fields)
    {
        if (!fields.is_object())
            throw CloudError(QStringLiteral("invalid-argument"), QStringLiteral("A document must be a JSON object."));
    }
    State &s;
};

class InMemoryCloud::Files final : public CloudFiles {
public:
    explicit Files(State &s)
        : s(s)
    { }

    QCoro::Task<void> putFile(QString path, QString localFile) override
    {
        s.attempt(Call::PutFile);
        QFile file(localFile);
        if (!file.open(QIODevice::ReadOnly))
            throw CloudError(QStringLiteral("unknown"),
                             QStringLiteral("Cannot read %1: %2").arg(localFile, file.errorString()));
        // Replaces a file already at this path. The contents are copied, so the local file may
        // change or go afterwards.
        s.files[path] = file.readAll();
        co_return;
    }

    QCoro::Task<QString> downloadUrl(QString path) override
    {
        s.attempt(Call::DownloadUrl);
        requireExisting(path);
        co_return QStringLiteral("memory://files/") + CloudIds::requestPath(path.split(QLatin1Char('/')));
    }

    QCoro::Task<std::vector<CloudFileItem>> list(QString folder) override
    {
        s.attempt(Call::ListFiles);
        // The slash keeps folder "a" from matching files in "ab".
        const QString prefix = folder + QLatin1Char('/');
        std::vector<CloudFileItem> items;
        for (const auto &[path, bytes] : s.files) {
            // Direct children only: for "receipts", "receipts/a.pdf" is listed as "a.pdf" and
            // "receipts/old/b.pdf" is left out. An unknown folder gives an empty list.
            if (path.startsWith(prefix) && !path.mid(prefix.size()).contains(QLatin1Char('/')))
                items.push_back({path.mid(prefix.size()), path});
        }
        co_return items;
    }

    QCoro::Task<void> remove(QString path) override
    {
        s.attempt(Call::RemoveFile);
        // Removing a missing file is an error, unlike removing a missing document.
        requireExisting(path);
        s.files.erase(path);
        co_return;
    }

private:
    void requireExisting(const QString &path) const
    {
        if (!s.files.count(path))
            throw CloudError(QStringLiteral("object-not-found"), QStringLiteral("No object exists at ") + path);
    }
    State &s;
};

InMemoryCloud::InMemoryCloud()
    : m_state(std::make_unique<State>())
    , m_auth(std::make_unique<Auth>(*m_state))
    , m_documents(std::make_unique<Documents>(*m_state))
    , m_files(std::make_unique<Files>(*m_state))
{
    // Set here because State is built before the Auth object that takes a reference to it.
    m_state->auth = m_auth.get();
}

InMemoryCloud::~InMemoryCloud() = default;

CloudAuth &InMemoryCloud::auth()
{
    return *m_auth;
}
CloudDocuments &InMemoryCloud::documents()
{
    return *m_documents;
}
CloudFiles &InMemoryCloud::files()
{
    return *m_files;
}

// Unlike createUserWithEmail, it neither checks the email and password nor signs the user in.
CloudUser InMemoryCloud::addAccount(const QString &email, const QString &password, std::optional<QString> displayName)
{
    Account a{password,
              {},
              CloudUser{m_state->newUid(),
                        email,
                        std::move(displayName),
                        std::nullopt,
                        false,
                        {{QStringLiteral("password")}},
                        Clock::instance().now().toUTC()}};
    m_state->accounts.push_back(a);
    return a.user;
}

// The account gets no password, so signing in with its email ends in user-not-found.
CloudUser InMemoryCloud::addGoogleAccount(const QString &idToken, const QString &email,
                                          std::optional<QString> displayName)
{
    Account a{{},
              idToken,
              CloudUser{m_state->newUid(),
                        email,
                        std::move(displayName),
                        std::nullopt,
                        true,
                        {{QStringLiteral("google.com")}},
                        Clock::instance().now().toUTC()}};
    m_state->accounts.push_back(a);
    return a.user;
}

void InMemoryCloud::signInAs(const CloudUser &user)
{
    // A known uid keeps its password and token and has only its user data replaced. An unknown one
    // gets an account with neither, which email and Google sign-in cannot reach.
    if (Account *a = m_state->accountByUid(user.uid))
        a->user = user;
    else
        m_state->accounts.push_back(Account{{}, {}, user});
    m_state->signIn(user.uid);
}

QCoro::Task<SessionRestore> InMemoryCloud::restoreSession()
{
    using Outcome = SessionRestore::Outcome;
    State &s = *m_state;
    // Looks again every 10 ms until holdRestore(false), leaving the event loop running, so a test
    // can watch the program while a restore is pending.
    while (s.restoreHeld)
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    // Without a kept session the attempt is not made, so it is not counted and uses up no queued
    // failure.
    if (!s.keptSession)
        co_return SessionRestore{};
    std::optional<CloudError> failure;
    try {
        s.attempt(Call::RestoreSession);
    } catch (const CloudError &e) {
        failure = e;
    }
    if (failure) {
        const QString code = failure->code();
        // These three codes mean the session is over, so it is forgotten. Other errors count as
        // Unreachable and keep it for the next try.
        if (code == QLatin1String("user-token-expired") || code == QLatin1String("user-not-found")
            || code == QLatin1String("user-disabled")) {
            s.keptSession.reset();
            co_return SessionRestore{Outcome::Refused, failure->message()};
        }
        co_return SessionRestore{Outcome::Unreachable, failure->message()};
    }
    if (!s.accountByUid(*s.keptSession))
        co_return SessionRestore{Outcome::Refused, QStringLiteral("The account no longer exists.")};
    // Emits userChanged before the outcome is returned.
    s.signIn(*s.keptSession);
    co_return SessionRestore{Outcome::Restored, {}};
}

void InMemoryCloud::keepSession(std::optional<QString> uid)
{
    m_state->keptSession = std::move(uid);
}

std::optional<QString> InMemoryCloud::keptSession() const
{
    return m_state->keptSession;
}

void InMemoryCloud::holdRestore(bool held)
{
    m_state->restoreHeld = held;
}

// Ends the sign-in outside State::attempt, so it cannot fail and does not count as a SignOut call.
void InMemoryCloud::signOutNow()
{
    if (!m_state->currentUid)
        return;
    m_state->currentUid.reset();
    emit m_auth->userChanged();
}

void InMemoryCloud::setSignInTooOld(bool tooOld)
{
    m_state->signInTooOld = tooOld;
}

void InMemoryCloud::failCall(Call call, const CloudError &error, int times, int skip)
{
    m_state->failures.push_back({call, error, times, skip});
}

void InMemoryCloud::setUnreachable(bool unreachable)
{
    m_state->unreachable = unreachable;
}

int InMemoryCloud::callCount(Call call) const
{
    auto it = m_state->calls.find(call);
    // Looked up with find, so asking about a call that was not made adds no entry.
    return it == m_state->calls.end() ? 0 : it->second;
}

const std::vector<InMemoryCloud::Write> &InMemoryCloud::writes() const
{
    // The live log: writes made later show up in it and may invalidate iterators held by the
    // caller.
    return m_state->writes;
}

std::optional<Json> InMemoryCloud::document(const QStringList &path) const
{
    // The path is not checked here and must not be empty.
    auto *collection = m_state->collectionOf(path, false);
    if (!collection)
        return std::nullopt;
    auto it = collection->find(path.last().toUtf8());
    return it == collection->end() ? std::nullopt : std::optional<Json>(it->second);
}

DocumentMap InMemoryCloud::collection(const QStringList &path) const
{
    DocumentMap out;
    auto it = m_state->collections.find(joined(path));
    if (it != m_state->collections.end())
        for (const auto &[id, fields] : it->second)
            out.insert(QString::fromUtf8(id), fields);
    return out;
}

void InMemoryCloud::putDocument(const QStringList &path, const Json &fields)
{
    // Stores the fields as given, replacing the whole document: nothing is merged and timestamp
    // markers are not resolved. It still gets a new version, so changedSince reports it.
    requireValidPath(path, true);
    (*m_state->collectionOf(path, true))[path.last().toUtf8()] = fields;
    m_state->touch(joined(path));
}

std::optional<QString> InMemoryCloud::updateTime(const QStringList &path) const
{
    const std::optional<StoredDocument> doc = m_state->stored(path);
    return doc ? std::optional<QString>(doc->updateTime) : std::nullopt;
}

void InMemoryCloud::failAfterApplying(Call call, const CloudError &error, int times)
{
    // Takes effect for WriteDocument and WriteBatch, the calls that go through landed. Skip is 0
    // because landed does not look at it.
    m_state->failuresAfterApplying.push_back({call, error, times, 0});
}

std::optional<QByteArray> InMemoryCloud::file(const QString &path) const
{
    auto it = m_state->files.find(path);
    return it == m_state->files.end() ? std::nullopt : std::optional<QByteArray>(it->second);
}

QStringList InMemoryCloud::filePaths() const
{
    QStringList out;
    for (const auto &[path, bytes] : m_state->files)
        out << path;
    return out;
}
