#pragma once

#include "services/save_result.h"

#include <functional>
#include <optional>
#include <utility>

// One save at a time for a store whose saves each write the whole of what they are given (the
// sheets, the cash book). A save asked for while one runs waits in one slot, where a later one
// takes its place (`fold` keeps what a later job must not drop, such as deletions), and is
// written when the running save has ended: the newest state is written last, so an older one
// never lands after it. Each write reports its own SaveResult.
//
// The store runs the writes itself, in a coroutine that holds the store:
//     if (!saver.start(job)) co_return;  // folded into the running save
//     for (;;) { result = co_await write(std::move(job)); next = saver.written(result); if (!next) break; job = *next; }
template<typename Job>
class CoalescingSaver {
public:
    using Fold = std::function<void(Job &waiting, Job &&later)>;

    explicit CoalescingSaver(Fold fold = {})
        : m_fold(std::move(fold))
    { }

    bool isSaving() const { return m_running; }
    // Called with the result of each write.
    void setOnSaved(std::function<void(const SaveResult &)> onSaved) { m_onSaved = std::move(onSaved); }
    // Called each time the saves in flight have all ended.
    void setOnIdle(std::function<void()> onIdle) { m_onIdle = std::move(onIdle); }

    // True when the caller is to write `job` now. While a save runs, `job` goes to the waiting
    // slot instead, and the caller returns.
    bool start(Job &job)
    {
        if (!m_running) {
            m_running = true;
            return true;
        }
        if (m_waiting && m_fold)
            m_fold(*m_waiting, std::move(job));
        else
            m_waiting.emplace(std::move(job));
        return false;
    }

    // After each write: reports its result, then hands over the job that waited meanwhile, to be
    // written next; nothing once all have ended.
    std::optional<Job> written(const SaveResult &result)
    {
        if (m_onSaved)
            m_onSaved(result);
        std::optional<Job> next = std::exchange(m_waiting, std::nullopt);
        if (!next) {
            m_running = false;
            if (m_onIdle)
                m_onIdle();
        }
        return next;
    }

private:
    Fold m_fold;
    bool m_running = false;
    std::optional<Job> m_waiting;
    std::function<void(const SaveResult &)> m_onSaved;
    std::function<void()> m_onIdle;
};
