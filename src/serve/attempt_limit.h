#pragma once

#include <chrono>
#include <deque>
#include <string>
#include <unordered_map>

// At most `limit` attempts per key (a client's address) in any `window`, kept in memory: a
// pairing code cannot be guessed in a lifetime at that rate, and an address that keeps trying is
// only kept waiting. The keys of clients gone quiet are dropped as new ones come.
class AttemptLimit {
public:
    using Clock = std::chrono::steady_clock;

    AttemptLimit(int limit, Clock::duration window)
        : m_limit(limit)
        , m_window(window)
    {
    }

    // Counts an attempt of `key` at `now`; false when the key has made `limit` attempts in the
    // window before it (the refused one is not counted, so waiting out the window always helps).
    bool allow(const std::string& key, Clock::time_point now = Clock::now());
    // How long `key` still waits at `now` before its next attempt is allowed; zero when it may.
    Clock::duration wait(const std::string& key, Clock::time_point now = Clock::now()) const;

private:
    void forgetQuiet(Clock::time_point now);

    int m_limit;
    Clock::duration m_window;
    std::unordered_map<std::string, std::deque<Clock::time_point>> m_attempts;
};
