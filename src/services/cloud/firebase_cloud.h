#pragma once

#include "services/cloud/cloud_config.h"
#include "services/cloud/cloud_service.h"
#include "services/cloud/token_store.h"

#include <QDateTime>

#include <memory>

class QNetworkAccessManager;

// The Firebase project over its public REST interfaces: Identity Toolkit v1 and the secure-token
// endpoint for accounts, Firestore v1 for documents, Firebase Storage v0 for files. Every request
// carries the current id token, refreshed before it expires; a 401 refreshes once and retries.
// Network failures and timeouts (15 s) become CloudErrors; no error text ever holds a token.
class FirebaseCloud final : public Cloud {
public:
    // Without a token store the session lasts for this run only.
    FirebaseCloud(CloudConfig config, std::shared_ptr<TokenStore> tokens);
    ~FirebaseCloud() override;
    CloudAuth &auth() override;
    CloudDocuments &documents() override;
    CloudFiles &files() override;

    const CloudConfig &config() const;
    // Signs the saved session back in, if one is saved and the cloud still accepts it. A
    // session the cloud refuses is forgotten; one it could not be asked about is kept.
    QCoro::Task<SessionRestore> restoreSession() override;

    struct Session;

private:
    class Http;
    class Auth;
    class Documents;
    class Files;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<Http> m_http;
    std::unique_ptr<Auth> m_auth;
    std::unique_ptr<Documents> m_documents;
    std::unique_ptr<Files> m_files;
};

// Error codes of Identity Toolkit ("EMAIL_EXISTS", "WEAK_PASSWORD : Password should be ...") as
// the interface's codes, with a readable message.
CloudError authErrorFromServer(const QString &serverMessage);
