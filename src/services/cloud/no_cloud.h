#pragma once

#include "services/cloud/cloud_service.h"

#include <memory>

// The cloud used when no cloud project is configured: nobody is ever signed in, so every record
// stays local; every call that would need the project fails with "operation-not-allowed".
class NoCloud final : public Cloud {
public:
    NoCloud();
    ~NoCloud() override;
    CloudAuth &auth() override;
    CloudDocuments &documents() override;
    CloudFiles &files() override;

private:
    class Auth;
    class Documents;
    class Files;
    std::unique_ptr<Auth> m_auth;
    std::unique_ptr<Documents> m_documents;
    std::unique_ptr<Files> m_files;
};
