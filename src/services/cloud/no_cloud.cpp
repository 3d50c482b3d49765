/*
 * Three service objects answer for the cloud, and nearly all their calls fail through one helper,
 * notConfigured(), without looking at their arguments. As the methods are coroutines, the error is
 * kept in the returned task and reaches the caller at co_await, not at the call. Only
 * currentUser() and signOut() answer normally, so code can ask for the user or sign out without
 * handling an error.
 */
#include "services/cloud/no_cloud.h"

namespace {

// One place to throw from gives every refusal the same code and text.
[[noreturn]] void notConfigured()
{
    throw CloudError(QStringLiteral("operation-not-allowed"), QStringLiteral("No cloud project is configured"));
}

} // namespace

class NoCloud::Auth final : public CloudAuth {
public:
    std::optional<CloudUser> currentUser() const override { return std::nullopt; }
    QCoro::Task<CloudUser> signInWithEmail(QString, QString) override
    {
        notConfigured();
        // Never reached, but a co_return is what makes the body a coroutine. Without it this would
        // be a plain function that throws at the call, before there is a task to await.
        co_return {};
    }
    QCoro::Task<CloudUser> createUserWithEmail(QString, QString) override
    {
        notConfigured();
        co_return {};
    }
    QCoro::Task<CloudUser> signInWithGoogleCredential(QString, QString) override
    {
        notConfigured();
        co_return {};
    }
    // Nobody is signed in, so there is nothing to sign out of.
    QCoro::Task<void> signOut() override { co_return; }
    QCoro::Task<void> reloadUser() override
    {
        notConfigured();
        co_return;
    }
    QCoro::Task<void> updateDisplayName(QString) override
    {
        notConfigured();
        co_return;
    }
    QCoro::Task<void> updatePhotoUrl(QString) override
    {
        notConfigured();
        co_return;
    }
    QCoro::Task<void> deleteUser() override
    {
        notConfigured();
        co_return;
    }
};

class NoCloud::Documents final : public CloudDocuments {
public:
    QCoro::Task<void> setMerge(QStringList, Json) override
    {
        notConfigured();
        co_return;
    }
    QCoro::Task<void> update(QStringList, Json) override
    {
        notConfigured();
        co_return;
    }
    QCoro::Task<std::optional<Json>> get(QStringList) override
    {
        notConfigured();
        // The caller gets the error and not this empty optional, so a missing project is not taken
        // for a missing document.
        co_return std::nullopt;
    }
    QCoro::Task<DocumentMap> getCollection(QStringList) override
    {
        notConfigured();
        co_return {};
    }
    QCoro::Task<void> remove(QStringList) override
    {
        notConfigured();
        co_return;
    }
    QCoro::Task<WriteOutcome> write(DocumentWrite) override
    {
        notConfigured();
        co_return {};
    }
    // An empty batch fails too, as the vector is not looked at before the throw.
    QCoro::Task<std::vector<WriteOutcome>> writeBatch(std::vector<DocumentWrite>) override
    {
        notConfigured();
        co_return {};
    }
    QCoro::Task<std::optional<StoredDocument>> getStored(QStringList) override
    {
        notConfigured();
        co_return std::nullopt;
    }
    QCoro::Task<std::vector<StoredDocument>> getCollectionStored(QStringList) override
    {
        notConfigured();
        co_return {};
    }
    QCoro::Task<std::vector<StoredDocument>> changedSince(QStringList, QString) override
    {
        notConfigured();
        co_return {};
    }
    QCoro::Task<std::vector<DocumentVersion>> listVersions(QStringList) override
    {
        notConfigured();
        co_return {};
    }
};

class NoCloud::Files final : public CloudFiles {
public:
    QCoro::Task<void> putFile(QString, QString) override
    {
        notConfigured();
        co_return;
    }
    QCoro::Task<QString> downloadUrl(QString) override
    {
        notConfigured();
        co_return {};
    }
    QCoro::Task<std::vector<CloudFileItem>> list(QString) override
    {
        notConfigured();
        co_return {};
    }
    QCoro::Task<void> remove(QString) override
    {
        notConfigured();
        co_return;
    }
};

// The pointers are set once here, so the references from auth(), documents() and files() hold as
// long as this object lives.
NoCloud::NoCloud()
    : m_auth(std::make_unique<Auth>())
    , m_documents(std::make_unique<Documents>())
    , m_files(std::make_unique<Files>())
{ }

// Defined where the three nested classes are complete; the header only declares them, and
// unique_ptr cannot delete an incomplete type.
NoCloud::~NoCloud() = default;

CloudAuth &NoCloud::auth()
{
    return *m_auth;
}
CloudDocuments &NoCloud::documents()
{
    return *m_documents;
}
CloudFiles &NoCloud::files()
{
    return *m_files;
}
