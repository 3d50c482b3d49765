#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// Where the cloud session's refresh token outlives the process: the system keyring. Nothing else
// (no file, no console line) ever holds it.
class TokenStore {
public:
    virtual ~TokenStore() = default;
    // The saved token, or nothing when none is saved or no keyring answers.
    virtual QCoro::Task<std::optional<QString>> read() = 0;
    // False when no keyring answers: the token then lives for this run only.
    virtual QCoro::Task<bool> write(QString token) = 0;
    virtual QCoro::Task<void> remove() = 0;
};

// The system keyring through QtKeychain (Secret Service on Linux, Credential Manager on Windows),
// with no insecure fallback: where no keyring answers, nothing is stored.
class KeychainTokenStore final : public TokenStore {
public:
    // `account` tells the projects apart, e.g. "firebase-refresh-token/<project id>".
    explicit KeychainTokenStore(QString account);
    QCoro::Task<std::optional<QString>> read() override;
    QCoro::Task<bool> write(QString token) override;
    QCoro::Task<void> remove() override;

private:
    QString m_account;
};
