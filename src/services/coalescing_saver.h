#pragma once

#include "services/save_result.h"

#include <QCoroTask>

#include <functional>
#include <optional>
#include <utility>

// One save at a time for a store whose saves each write the whole of what they are given (the
// sheets, the cash book). A save asked for while one runs waits in one slot, where a later one
// takes its place (`fold` keeps what a later job must not drop, such as deletions), and is
// written when the running save has ended: the newest state is written last, so an older one
// never lands after it. Each write reports its own SaveResult.
//
// It lives inside its store; the write function given with the first job keeps the store, and
// so this saver, alive until the saves in flight have ended.
template<typename Job>
class CoalescingSaver {
public:
    using Write = std::function<QCoro::Task<SaveResult>(Job)>;
    using Fold = std::function<void(Job &waiting, Job &&later)>;

    explicit CoalescingSaver(Fold fold = {})
        : m_fold(std::move(fold))
    { }

    bool isSaving() const { return m_running; }
    // Called with the result of each write.
    void setOnSaved(std::function<void(const SaveResult &)> onSaved) { m_onSaved = std::move(onSaved); }
    // Called each time the saves in flight have all ended.
    void setOnIdle(std::function<void()> onIdle) { m_onIdle = std::move(onIdle); }

    // Writes `job`, then what waited meanwhile, and returns when all have ended. While a save
    // runs, only puts `job` in the waiting slot and returns at once.
    QCoro::Task<void> save(Job job, Write write)
    {
        if (m_running) {
            if (m_waiting && m_fold)
                m_fold(*m_waiting, std::move(job));
            else
                m_waiting.emplace(std::move(job));
            co_return;
        }
        m_running = true;
        std::optional<Job> next(std::move(job));
        while (next) {
            Job current = std::move(*next);
            next.reset();
            const SaveResult result = co_await write(std::move(current));
            if (m_onSaved)
                m_onSaved(result);
            next = std::exchange(m_waiting, std::nullopt);
        }
        m_running = false;
        if (m_onIdle)
            m_onIdle();
    }

private:
    Fold m_fold;
    bool m_running = false;
    std::optional<Job> m_waiting;
    std::function<void(const SaveResult &)> m_onSaved;
    std::function<void()> m_onIdle;
};
