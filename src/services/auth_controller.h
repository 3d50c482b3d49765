#pragma once

#include "services/cloud/cloud_service.h"
#include "services/cloud/google_sign_in.h"
#include "services/data_service.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTemporaryFile>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

// The one application-wide account object: signs the user in and out, registers accounts,
// changes the display name and picture, deletes the account. Operations never raise: they return
// true or false and leave the failure's text in errorMessage. `changed` follows every change of
// user, isLoading and errorMessage.
class AuthController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(QString uid READ uid NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    Q_PROPERTY(QString email READ email NOTIFY changed)
    Q_PROPERTY(QString photoUrl READ photoUrl NOTIFY changed)
    Q_PROPERTY(QString memberSince READ memberSince NOTIFY changed)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(bool googleConfigured READ googleConfigured CONSTANT)
    Q_PROPERTY(SessionState sessionState READ sessionState NOTIFY sessionStateChanged)
    Q_PROPERTY(bool sessionSettled READ sessionSettled NOTIFY sessionStateChanged)
    Q_PROPERTY(QString sessionProblem READ sessionProblem NOTIFY sessionStateChanged)

public:
    // Where the session an earlier run kept stands. The screens that read records wait while it
    // is Restoring or Unreachable: until then they cannot know which store is the user's.
    enum class SessionState {
        Settled,     // nothing to wait for: signed in or not, as `user` says
        Restoring,   // the kept session is being signed back in
        Unreachable, // the cloud could not be asked; the user retries or works offline
        Offline,     // the user chose the local records for this run; the kept session stays
    };
    Q_ENUM(SessionState)

    // Without a cloud, the process's current one; without a Google flow, Google sign-in is not
    // configured.
    explicit AuthController(Cloud *cloud = nullptr, std::shared_ptr<GoogleAccountFlow> google = {},
                            QObject *parent = nullptr);

    // The application's controller, set at start-up.
    static AuthController *instance();
    static void setInstance(AuthController *controller);

    const std::optional<CloudUser> &user() const { return m_user; }
    bool isLoading() const { return m_isLoading; }
    QString errorMessage() const { return m_errorMessage; }

    bool signedIn() const { return m_user.has_value(); }
    QString uid() const;
    QString displayName() const; // empty when the user has none
    QString email() const;
    QString photoUrl() const;
    QString memberSince() const; // "Mar 5, 2025" in local time; empty when unknown
    bool googleConfigured() const;
    SessionState sessionState() const { return m_sessionState; }
    bool sessionSettled() const
    {
        return m_sessionState == SessionState::Settled || m_sessionState == SessionState::Offline;
    }
    // Why the kept session could not be restored (Unreachable); empty otherwise.
    QString sessionProblem() const { return m_sessionProblem; }

    // Signs the session an earlier run kept back in: at start-up (not awaited: the window does not
    // wait for the cloud) and at Retry. A session the cloud refuses is forgotten and the user is
    // signed out; one it could not be asked about leaves the state Unreachable.
    QCoro::Task<SessionRestore::Outcome> restoreSession();
    // The choices of an Unreachable session: try again, or use the local records for this run.
    Q_INVOKABLE void retrySession();
    Q_INVOKABLE void workOffline();
    // Ends once the application's controller (if any) has a settled session.
    static QCoro::Task<void> untilSessionSettled();

    QCoro::Task<bool> signInWithEmail(QString email, QString password);
    QCoro::Task<bool> registerWithEmail(QString email, QString password, QString name);
    QCoro::Task<bool> signInWithGoogle();
    QCoro::Task<void> signOut();
    QCoro::Task<bool> updateDisplayName(QString name);
    QCoro::Task<bool> updateProfileImage(QString path);
    QCoro::Task<bool> deleteAccount();

    QCoro::Task<void> _saveUserToFirestore(CloudUser user, std::optional<QString> name = std::nullopt);
    // The text shown for an authentication failure.
    static QString _getErrorMessage(const CloudError &error);
    // "Mar 5, 2025": fixed English month names, whatever the locale.
    static QString _formatDateShort(const QDate &date);

signals:
    void changed();
    void sessionStateChanged();

private:
    Cloud &cloud() const;
    CloudAuth &auth() const { return cloud().auth(); }
    CloudDocuments &documents() const { return cloud().documents(); }
    CloudFiles &files() const { return cloud().files(); }
    void begin();
    void end();
    void setUser(std::optional<CloudUser> user);
    void fail(const QString &text);
    void setSessionState(SessionState state, const QString &problem = {});
    // After a sign-in: the user document and the copy of the local records.
    QCoro::Task<void> afterSignIn(std::optional<QString> name);
    template<typename Action, typename... Args>
    QCoro::Task<bool> attempt(QString consoleOpening, bool needsUser, Action action, Args... args);
    // The cloud records, the pictures, the local copies and the account itself.
    QCoro::Task<void> eraseAccount();

    Cloud *m_cloud;
    std::shared_ptr<GoogleAccountFlow> m_google;
    DataService m_dataService;
    std::optional<CloudUser> m_user;
    bool m_isLoading = false;
    QString m_errorMessage;
    // The JPEG copy of the last picture uploaded, kept until the next one.
    std::unique_ptr<QTemporaryFile> m_uploadCopy;
    SessionState m_sessionState = SessionState::Settled;
    QString m_sessionProblem;
    // Coroutines waiting in untilSessionSettled, each resumed once when the session settles.
    std::vector<std::coroutine_handle<>> m_settledWaiters;
    struct SettledAwaiter;
};
