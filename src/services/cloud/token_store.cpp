#include "services/cloud/token_store.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

namespace {

const QString Service = QStringLiteral("Tallovan");

// The job belongs to the caller, which awaits this to the end.
QCoro::Task<QKeychain::Error> finish(QKeychain::Job *job)
{
    job->setAutoDelete(false);
    // Never a file in the clear: without a keyring the token is not kept at all.
    job->setInsecureFallback(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    co_return job->error();
}

} // namespace

KeychainTokenStore::KeychainTokenStore(QString account)
    : m_account(std::move(account))
{ }

QCoro::Task<std::optional<QString>> KeychainTokenStore::read()
{
    QKeychain::ReadPasswordJob job(Service);
    job.setKey(m_account);
    const QKeychain::Error error = co_await finish(&job);
    if (error != QKeychain::NoError)
        co_return std::nullopt;
    const QString token = job.textData();
    co_return token.isEmpty() ? std::nullopt : std::optional<QString>(token);
}

QCoro::Task<bool> KeychainTokenStore::write(QString token)
{
    QKeychain::WritePasswordJob job(Service);
    job.setKey(m_account);
    job.setTextData(token);
    const QKeychain::Error error = co_await finish(&job);
    co_return error == QKeychain::NoError;
}

QCoro::Task<void> KeychainTokenStore::remove()
{
    QKeychain::DeletePasswordJob job(Service);
    job.setKey(m_account);
    co_await finish(&job);
}
