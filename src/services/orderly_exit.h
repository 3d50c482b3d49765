#pragma once

#include <chrono>
#include <functional>

// The run's end on SIGTERM, SIGINT and SIGHUP (a logout, a service manager, Ctrl+C): what the
// screens hold unsaved is saved at once, the saves under way are given a short while to finish,
// and the event loop ends with status 0, so `main` returns and the data folder's lock is released
// as after a normal close. A write cut short by the deadline leaves the old file (writes are
// atomic).
namespace OrderlyExit {

using namespace std::chrono_literals;

// Installs the handlers; the event loop must be running for the end to happen. The whole end
// takes at most `grace` past the signal.
void install(std::chrono::milliseconds grace = 1500ms);

// Ends the run as a signal would (also what the handlers call). Only once: a second request
// while one is under way changes nothing.
void requestEnd();

// What a screen does at the end: `flush` saves what it holds unsaved, `busy` says whether a save
// of its own is still running. It takes part while the object lives.
class Participant {
public:
    Participant(std::function<void()> flush, std::function<bool()> busy);
    ~Participant();
    Participant(const Participant &) = delete;
    Participant &operator=(const Participant &) = delete;

private:
    friend struct Registry;
    std::function<void()> m_flush;
    std::function<bool()> m_busy;
};

} // namespace OrderlyExit
