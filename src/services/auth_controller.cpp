/*
 * Runs the account operations against the cloud and publishes the user, the loading flag and the
 * error text, announced together by one signal. Sign-in, registration, profile changes and
 * deletion are lambdas handed to attempt, which turns their exceptions into a false result and a
 * text; signing out does the same by hand. After a sign-in the user document is saved and the
 * local records are synced. A separate session state follows the restoring of a kept sign-in, and
 * coroutines can wait until it settles.
 */
#include "services/auth_controller.h"

#include "core/clock.h"
#include "core/console.h"
#include "core/error_text.h"
#include "services/preferences.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QTemporaryFile>

#include <utility>

namespace {

// Returns a reference to the one static pointer, so the getter and the setter work on the same
// slot. It is null until setInstance is called, and nothing here owns the object.
AuthController *&installed()
{
    static AuthController *controller = nullptr;
    return controller;
}

// An account may be deleted only this soon after the user last proved who they are; the cloud
// refuses later, and by then the records would already be gone.
constexpr qint64 RecentSignInSecs = qint64(5) * 60;

// Shown both when eraseAccount itself finds the sign-in too old and when the cloud reports the
// same code.
const QString RecentLoginText
    = QStringLiteral("Please log out and log in again to delete your account for security reasons.");

// The console's version of an error, with secrets removed. deleteAccount also searches this text
// for an error code, so the code has to remain in it.
QString failureText(const std::exception &e)
{
    return redactSecrets(errorText(e));
}

// `path` when it holds a JPEG; otherwise a JPEG copy of the picture in `copy`, the file returned.
QString jpegCopy(const QString &path, std::unique_ptr<QTemporaryFile> &copy)
{
    QImageReader reader(path);
    // Asked before read(), because format() comes back empty once the image has been read.
    if (reader.format() == "jpeg")
        return path;
    QImage image = reader.read();
    if (image.isNull())
        throw ShownError(QStringLiteral("Cannot read the picture %1: %2").arg(path, reader.errorString()),
                         QStringLiteral("The picture could not be read"));
    // JPEG has no transparency: what was see-through shows white, as on the page behind it.
    QImage flat(image.size(), QImage::Format_RGB32);
    // A new QImage has undefined pixels, so the white must be laid down before the picture is
    // drawn over it.
    flat.fill(Qt::white);
    // The painter is a temporary that ends with this statement, so painting is finished before the
    // image is saved.
    QPainter(&flat).drawImage(0, 0, image);
    // Replacing the pointer destroys the previous temporary file, which also removes it from disk.
    // The returned path is therefore good only as long as `copy` holds this file.
    copy = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/tallovan-picture-XXXXXX.jpg"));
    // The file gets its name when it is opened, and the flush puts all bytes on disk for a reader
    // that opens it by path.
    if (!copy->open() || !flat.save(copy.get(), "JPEG", 90) || !copy->flush())
        throw ShownError(QStringLiteral("Cannot write a JPEG copy of %1: %2").arg(path, copy->errorString()),
                         QStringLiteral("The picture could not be prepared for upload"));
    return copy->fileName();
}

// What a screen shows: the error's own words, without codes or a server's text.
QString shownFailure(const std::exception &e)
{
    return redactSecrets(shownErrorText(e));
}

} // namespace

AuthController::AuthController(Cloud *cloud, std::shared_ptr<GoogleAccountFlow> google, QObject *parent)
    : QObject(parent)
    , m_cloud(cloud)
    , m_google(std::move(google))
    , m_dataService(cloud)
{
    // Keeps m_user in step with changes the cloud layer reports. The actions below call setUser
    // themselves as well, so setUser has to cope with being given the same user twice.
    auth().listenToUserChanges(this, [this](std::optional<CloudUser> user) { setUser(std::move(user)); });
}

AuthController *AuthController::instance()
{
    return installed();
}

// Does not take ownership. With null installed, untilSessionSettled returns at once instead of
// waiting.
void AuthController::setInstance(AuthController *controller)
{
    installed() = controller;
}

// Without a cloud of its own the controller looks up the current instance on every call and keeps
// no reference to it.
Cloud &AuthController::cloud() const
{
    return m_cloud ? *m_cloud : Cloud::instance();
}

QString AuthController::uid() const
{
    // Signed out gives an empty string here and in the accessors below, so a binding needs no null
    // check.
    return m_user ? m_user->uid : QString();
}
QString AuthController::displayName() const
{
    return m_user ? m_user->displayName.value_or(QString()) : QString();
}
QString AuthController::email() const
{
    return m_user ? m_user->email : QString();
}
QString AuthController::photoUrl() const
{
    return m_user ? m_user->photoUrl.value_or(QString()) : QString();
}
QString AuthController::memberSince() const
{
    if (!m_user || !m_user->createdAt)
        return {};
    return _formatDateShort(m_user->createdAt->toLocalTime().date());
}
bool AuthController::googleConfigured() const
{
    // signInWithGoogle relies on this check before it dereferences m_google.
    return m_google && m_google->isConfigured();
}

QString AuthController::_formatDateShort(const QDate &date)
{
    static const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // An invalid date has month 0, which would index the table at -1.
    if (!date.isValid())
        return {};
    // The day is not padded but the year is filled to four digits: 5 March 987 reads "Mar 5,
    // 0987".
    return QStringLiteral("%1 %2, %3")
        .arg(QString::fromLatin1(months[date.month() - 1]))
        .arg(date.day())
        .arg(date.year(), 4, 10, QLatin1Char('0'));
}

// Looks the code up by exact match and takes the fixed text. A code that is not in the table falls
// through to the cloud's own message, with secrets removed.
QString AuthController::_getErrorMessage(const CloudError &error)
{
    static const std::pair<const char *, const char *> texts[] = {
        {"user-not-found", "No user found with this email"},
        {"wrong-password", "Wrong password"},
        {"email-already-in-use", "This email is already in use"},
        {"invalid-email", "Invalid email address"},
        {"weak-password", "Password is too weak"},
        {"user-disabled", "This account has been disabled"},
        {"too-many-requests", "Too many attempts. Please try again later"},
        {"operation-not-allowed", "This operation is not allowed"},
        {"invalid-credential", "Invalid email or password"},
    };
    for (const auto &[code, text] : texts)
        if (error.code() == QLatin1String(code))
            return QString::fromLatin1(text);
    return QStringLiteral("An error occurred: ") + redactSecrets(error.message());
}

// Clearing the old text matters beyond the screen: attempt takes a text that is not empty to be
// one the running action has set.
void AuthController::begin()
{
    m_isLoading = true;
    m_errorMessage.clear();
    emit changed();
}

// This signal also announces a text stored by fail, which emits nothing itself.
void AuthController::end()
{
    m_isLoading = false;
    emit changed();
}

// A user arriving while the session is Restoring does not settle it; restoreSession does that when
// it finishes. Clearing the user leaves the session state as it is.
void AuthController::setUser(std::optional<CloudUser> user)
{
    m_user = std::move(user);
    emit changed();
    // A sign-in on the account screen answers the question a kept session left open.
    if (m_user && (m_sessionState == SessionState::Unreachable || m_sessionState == SessionState::Offline))
        setSessionState(SessionState::Settled);
}

void AuthController::setSessionState(SessionState state, const QString &problem)
{
    // The same state with a different problem still counts as a change.
    if (state == m_sessionState && problem == m_sessionProblem)
        return;
    m_sessionState = state;
    // Callers that give no problem store an empty one, so leaving Unreachable also clears the
    // reason.
    m_sessionProblem = problem;
    // Both fields are set before the signal, so a slot sees a matching pair. The waiter list is
    // swapped for an empty one before any waiter is queued, so a coroutine that has to wait again
    // joins a new list and is not resumed twice.
    emit sessionStateChanged();
    // Resumed from the event loop, each once: a waiter never runs inside the change that woke it.
    if (sessionSettled())
        for (std::coroutine_handle<> waiter : std::exchange(m_settledWaiters, {}))
            QMetaObject::invokeMethod(
                this, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
}

// Lets a coroutine wait for the session: when it is already settled there is no suspension,
// otherwise the handle is parked in m_settledWaiters until setSessionState queues its resumption.
// Being resumed does not prove the state still holds, so the caller checks again.
struct AuthController::SettledAwaiter {
    AuthController *controller;
    bool await_ready() const noexcept { return controller->sessionSettled(); }
    void await_suspend(std::coroutine_handle<> waiter) { controller->m_settledWaiters.push_back(waiter); }
    void await_resume() const noexcept { }
};

QCoro::Task<SessionRestore::Outcome> AuthController::restoreSession()
{
    using Outcome = SessionRestore::Outcome;
    if (m_sessionState == SessionState::Restoring)
        co_return Outcome::NoSavedSession; // one restore at a time; the running one decides
    // Set before the first suspension, so a second call meets the guard above and waiters stay
    // parked during the request.
    setSessionState(SessionState::Restoring);
    // An account operation of its own: the login screen's buttons wait for it.
    begin();
    const SessionRestore restored = co_await cloud().restoreSession();
    // Loading ends before the state changes, so a slot on the state signal, or a waiter it wakes,
    // does not find this operation still marked as running.
    end();
    // Only Unreachable keeps the session open and carries a reason. The other outcomes, having no
    // saved session among them, settle it, and whether somebody is signed in is then read from the
    // user.
    if (restored.outcome == Outcome::Unreachable)
        setSessionState(SessionState::Unreachable, restored.reason);
    else
        setSessionState(SessionState::Settled);
    co_return restored.outcome;
}

// The task is dropped on purpose: a QCoro task starts at once and runs on without its handle. The
// result reaches the screen through the state signals.
void AuthController::retrySession()
{
    if (m_sessionState == SessionState::Unreachable)
        restoreSession();
}

void AuthController::workOffline()
{
    // Only an Unreachable session can be given up; in the other states the call does nothing. A
    // later sign-in moves Offline on to Settled through setUser.
    if (m_sessionState != SessionState::Unreachable)
        return;
    Console::line(QStringLiteral("Working offline by choice: this run uses the local records; the saved "
                                 "sign-in is kept for the next start"));
    setSessionState(SessionState::Offline);
}

QCoro::Task<void> AuthController::untilSessionSettled()
{
    // A controller that goes away never resumes its waiters: that happens only as the process ends.
    AuthController *controller = instance();
    // With no controller installed there is no session to wait for.
    if (!controller)
        co_return;
    // The state may have changed again between the wake-up and the resumption.
    while (!controller->sessionSettled()) {
        // Waking is queued, so a new restore can start between the wake-up and this coroutine's
        // turn: the state is then Restoring again, and the loop parks it a second time.
        SettledAwaiter settled{controller};
        co_await settled;
    }
}

void AuthController::fail(const QString &text)
{
    // Emits nothing; the end() that follows an action announces the text together with the loading
    // flag.
    m_errorMessage = text;
}

QCoro::Task<void> AuthController::afterSignIn(std::optional<QString> name)
{
    // The user is read from m_user, so an action has to call setUser before it comes here.
    if (!m_user)
        co_return;
    // The user is passed by value into the coroutine's frame, so a change of m_user during the
    // awaits does not touch it. A failed save is caught in there, so the sync below still runs.
    co_await _saveUserToFirestore(*m_user, name);
    co_await m_dataService.syncLocalDataToFirebase();
}

// One account action: the loading state while it runs, and on a failure the text for the screen (the
// action's own, when it set one) and, with `consoleOpening`, the console line. The action is a
// lambda without captures (its arguments are copied into its frame), as coroutine lambdas must be.
template<typename Action, typename... Args>
QCoro::Task<bool> AuthController::attempt(QString consoleOpening, bool needsUser, Action action, Args... args)
{
    // Returns before begin(), so a call without a user changes neither the loading flag nor the
    // error text. Actions started with needsUser may therefore dereference m_user at their start.
    if (needsUser && !m_user)
        co_return false;
    begin();
    // Stays false when the action throws; an action may also return false without an error.
    bool ok = false;
    try {
        // The controller is passed as a parameter because the lambda captures nothing, and the
        // arguments move into the action's own frame, where they survive its suspensions.
        ok = co_await action(this, std::move(args)...);
    } catch (const std::exception &e) {
        // A text the action chose itself, such as the one from _getErrorMessage, is more precise
        // and is kept.
        if (m_errorMessage.isEmpty())
            fail(shownFailure(e));
        // Email sign-in and registration pass an empty opening, so their failures are not written
        // to the console.
        if (!consoleOpening.isEmpty())
            Console::line(consoleOpening + failureText(e));
    }
    // Placed after the handler so that success and failure both end the loading state.
    end();
    co_return ok;
}

QCoro::Task<bool> AuthController::signInWithEmail(QString email, QString password)
{
    return attempt(
        {}, false,
        [](AuthController *self, QString email, QString password) -> QCoro::Task<bool> {
            std::optional<CloudUser> user;
            try {
                // Only the credential check is inside this try, so a later failure while saving or
                // syncing does not get an authentication text.
                user = co_await self->auth().signInWithEmail(email, password);
            } catch (const CloudError &e) {
                self->fail(_getErrorMessage(e));
                // Thrown again so that attempt sees the failure and returns false; the text set
                // just before is kept.
                throw;
            }
            // Must come before afterSignIn, which does nothing while m_user is empty.
            self->setUser(user);
            co_await self->afterSignIn(std::nullopt);
            co_return true;
        },
        std::move(email), std::move(password));
}

QCoro::Task<bool> AuthController::registerWithEmail(QString email, QString password, QString name)
{
    return attempt(
        {}, false,
        [](AuthController *self, QString email, QString password, QString name) -> QCoro::Task<bool> {
            std::optional<CloudUser> user;
            try {
                // The account is created with email and password only; the name is added in a
                // second step below.
                user = co_await self->auth().createUserWithEmail(email, password);
            } catch (const CloudError &e) {
                self->fail(_getErrorMessage(e));
                throw;
            }
            self->setUser(user);
            co_await self->auth().updateDisplayName(name);
            // The user is fetched again after the name change, so that currentUser() gives m_user
            // the account as the cloud now has it.
            co_await self->auth().reloadUser();
            self->setUser(self->auth().currentUser());
            // The typed name is handed on and wins over the account's own when the user document
            // is written.
            co_await self->afterSignIn(name);
            co_return true;
        },
        std::move(email), std::move(password), std::move(name));
}

QCoro::Task<bool> AuthController::signInWithGoogle()
{
    return attempt(QStringLiteral("Error signing in with Google: "), false,
                   [](AuthController *self) -> QCoro::Task<bool> {
                       // Throws instead of returning false, so that the screen gets a text and the
                       // console a line.
                       if (!self->googleConfigured())
                           throw CloudError(QStringLiteral("operation-not-allowed"),
                                            QStringLiteral("Google sign-in is not configured"));
                       const std::optional<GoogleAccountFlow::Account> account = co_await self->m_google->signIn();
                       // No account means no sign-in but also no failure: the result is false
                       // while errorMessage stays empty, which is how a caller tells the two
                       // apart.
                       if (!account)
                           co_return false;
                       std::optional<CloudUser> user
                           = co_await self->auth().signInWithGoogleCredential(account->accessToken, account->idToken);
                       self->setUser(std::move(user));
                       co_await self->afterSignIn(std::nullopt);
                       co_return true;
                   });
}

QCoro::Task<void> AuthController::signOut()
{
    // The loading state is raised here by hand, and every way out of the function ends it through
    // end().
    m_isLoading = true;
    emit changed();
    try {
        if (m_google)
            co_await m_google->signOut();
        // The local user is cleared only after both sign-outs succeed. If either throws, m_user
        // stays and the handler stores the text.
        co_await auth().signOut();
        setUser(std::nullopt);
        end();
        Console::line(QStringLiteral("User logged out - now using SharedPreferences"));
        co_return;
    } catch (const std::exception &e) {
        fail(shownFailure(e));
        Console::line(QStringLiteral("Error signing out: ") + failureText(e));
    }
    end();
}

QCoro::Task<bool> AuthController::updateDisplayName(QString name)
{
    return attempt(
        QStringLiteral("Error updating display name: "), true,
        [](AuthController *self, QString name) -> QCoro::Task<bool> {
            // Copied before the first await, since m_user can be replaced or cleared while the
            // action is suspended.
            const QString uid = self->m_user->uid;
            co_await self->auth().updateDisplayName(name);
            co_await self->auth().reloadUser();
            // The account is changed and read back first; the user document follows, so the screen
            // shows the new name before the document is written.
            self->setUser(self->auth().currentUser());
            const QStringList userPath{QStringLiteral("users"), uid};
            Json fields{{"displayName", toStd(name)}, {"updatedAt", CloudDocuments::serverTimestamp()}};
            // Names just these two fields, where _saveUserToFirestore writes the whole set.
            co_await self->documents().update(userPath, std::move(fields));
            co_return true;
        },
        std::move(name));
}

QCoro::Task<bool> AuthController::updateProfileImage(QString path)
{
    return attempt(
        QStringLiteral("Error updating profile image: "), true,
        [](AuthController *self, QString path) -> QCoro::Task<bool> {
            const QString uid = self->m_user->uid;
            // For the uid "u1" this gives "u1_profile_1700000000000.jpg". The time gives each
            // upload its own name, and eraseAccount finds the pictures by the part before it, so
            // the two patterns must change together.
            const QString name
                = QStringLiteral("%1_profile_%2.jpg").arg(uid).arg(Clock::instance().now().toMSecsSinceEpoch());
            const QString place = QStringLiteral("user_profiles/") + name;
            // The object's name says JPEG, so its bytes and its type say so too.
            const QString upload = jpegCopy(path, self->m_uploadCopy);
            co_await self->files().putFile(place, upload);
            // The address is asked for after the upload, then stored both on the account and in
            // the user document.
            const QString url = co_await self->files().downloadUrl(place);
            co_await self->auth().updatePhotoUrl(url);
            co_await self->auth().reloadUser();
            self->setUser(self->auth().currentUser());
            Json fields{{"photoURL", toStd(url)}, {"updatedAt", CloudDocuments::serverTimestamp()}};
            const QStringList userPath{QStringLiteral("users"), uid};
            co_await self->documents().update(userPath, std::move(fields));
            co_return true;
        },
        std::move(path));
}

QCoro::Task<bool> AuthController::deleteAccount()
{
    return attempt(QStringLiteral("Error deleting account: "), true, [](AuthController *self) -> QCoro::Task<bool> {
        try {
            co_await self->eraseAccount();
        } catch (const std::exception &e) {
            // Matches the code wherever it was raised, by the age check in eraseAccount or by the
            // cloud when it deletes the user. The fixed text replaces the error's own wording, and
            // the exception goes on so that attempt reports false.
            if (failureText(e).contains(QLatin1String("requires-recent-login")))
                self->fail(RecentLoginText);
            throw;
        }
        co_return true;
    });
}

// Erases from the outside in: records, user document, pictures, local copies and at last the
// account. It dereferences m_user, so it must be started with a user present, as deleteAccount
// does through needsUser.
QCoro::Task<void> AuthController::eraseAccount()
{
    // Asked first: the cloud refuses to delete an account after an old sign-in, and by then the
    // records would already be erased.
    // Judged by the cloud's clock (the session is renewed to ask): with the local clock off,
    // the cloud could still refuse after the records were gone.
    const std::optional<qint64> age = co_await auth().signInAge();
    // The limit is 300 seconds: an age of exactly 300 passes and 301 throws. When no age is known
    // the check is skipped and the cloud decides at deleteUser.
    if (age && *age > RecentSignInSecs)
        throw CloudError(QStringLiteral("requires-recent-login"),
                         QStringLiteral("The last sign-in is older than five minutes."));
    // Kept as a copy because the paths below need it across many awaits, while m_user may change.
    const QString uid = m_user->uid;
    // Firestore does not delete the collections under a document together with it, so each one is
    // emptied record by record before the user document goes. A new collection per user has to be
    // added here.
    const QStringList collections{QStringLiteral("entries"), QStringLiteral("sheets"), QStringLiteral("cashbook")};
    for (const QString &collection : collections) {
        const QStringList path{QStringLiteral("users"), uid, collection};
        const DocumentMap docs = co_await documents().getCollection(path);
        for (const auto &entry : docs) {
            QStringList docPath = path;
            docPath << entry.first;
            co_await documents().remove(docPath);
        }
    }
    const QStringList userPath{QStringLiteral("users"), uid};
    co_await documents().remove(userPath);
    // Has its own handler, so a failure in the file storage is only logged and the deletion goes
    // on.
    try {
        const std::vector<CloudFileItem> items = co_await files().list(QStringLiteral("user_profiles"));
        // The folder holds pictures under names that start with a uid, so the whole prefix is
        // compared: "u1_profile_" does not match a file of "u12".
        for (const CloudFileItem &item : items)
            if (item.name.startsWith(uid + QStringLiteral("_profile_")))
                co_await files().remove(item.fullPath);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error deleting storage files (not critical): ") + failureText(e));
    }
    // Only preference keys with these beginnings are removed; other settings on the device stay. A
    // new kind of local record needs its prefix here.
    const QStringList prefixes{QStringLiteral("entry_"), QStringLiteral("sheet_"), QStringLiteral("data_"),
                               QStringLiteral("dailyItems_")};
    for (const QString &prefix : prefixes) {
        const QStringList keys = co_await Preferences::keysWithPrefix(prefix);
        for (const QString &key : keys)
            co_await Preferences::remove(key);
    }
    // The account goes last among the cloud data, so an exception in an earlier step leaves it in
    // place and the deletion can be started again.
    co_await auth().deleteUser();
    if (m_google)
        co_await m_google->signOut();
    // Reached only when everything above has succeeded; until then the user stays signed in on
    // screen.
    setUser(std::nullopt);
}

// Creates or refreshes the user's document. Failures end here with a console line, so a sign-in
// does not fail because this document could not be written.
QCoro::Task<void> AuthController::_saveUserToFirestore(CloudUser user, std::optional<QString> name)
{
    try {
        const QStringList path{QStringLiteral("users"), user.uid};
        // Read only to learn whether the document exists, which decides about createdAt below.
        const std::optional<Json> existing = co_await documents().get(path);
        // The first name that is not empty wins: the one passed in, then the account's, then
        // "User". An empty string passed in counts as missing.
        QString displayName = name.value_or(QString());
        if (displayName.isEmpty())
            displayName = user.displayName.value_or(QString());
        if (displayName.isEmpty())
            displayName = QStringLiteral("User");
        // A missing picture is written as null, so the document does not keep an old address. The
        // provider is the first identity's, or "email" when there are none.
        Json fields{{"uid", toStd(user.uid)},
                    {"email", toStd(user.email)},
                    {"displayName", toStd(displayName)},
                    {"photoURL", user.photoUrl ? Json(toStd(*user.photoUrl)) : Json()},
                    {"updatedAt", CloudDocuments::serverTimestamp()},
                    {"emailVerified", user.emailVerified},
                    {"provider", user.identities.empty() ? "email" : toStd(user.identities.front().providerId)}};
        // Added only for a new document; on later sign-ins the merge leaves the stored creation
        // time alone.
        if (!existing)
            fields["createdAt"] = CloudDocuments::serverTimestamp();
        // A merge keeps fields of an existing document that are not listed here.
        co_await documents().setMerge(path, std::move(fields));
        Console::line(QStringLiteral("User data saved to Firestore: ") + user.email);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error saving user to Firestore: ") + failureText(e));
    }
}
