#pragma once

#include "services/cloud/token_store.h"

// A keyring in memory: shared between two clients it stands for one machine across a restart;
// `answers = false` stands for a machine where no keyring answers.
class MemoryTokenStore final : public TokenStore {
public:
    explicit MemoryTokenStore(bool answers = true)
        : answers(answers)
    { }
    QCoro::Task<std::optional<QString>> read() override { co_return answers ? saved : std::nullopt; }
    QCoro::Task<bool> write(QString token) override
    {
        if (answers)
            saved = token;
        co_return answers;
    }
    QCoro::Task<void> remove() override
    {
        saved.reset();
        co_return;
    }

    bool answers;
    std::optional<QString> saved;
};
