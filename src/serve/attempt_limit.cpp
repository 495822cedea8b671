/*
 * Limits attempts with a sliding window: each key has a queue of its accepted attempts, oldest
 * first. allow() drops expired times and records a new one, while wait() only reads. Both treat an
 * attempt exactly one window old as expired.
 */
#include "serve/attempt_limit.h"

#include <iterator>

namespace {

// The number of keys kept before the quiet ones are looked for.
constexpr std::size_t kKeysBeforeSweep = 1024;

} // namespace

bool AttemptLimit::allow(const std::string& key, Clock::time_point now)
{
    if (m_attempts.size() >= kKeysBeforeSweep)
        forgetQuiet(now);
    std::deque<Clock::time_point>& times = m_attempts[key];
    while (!times.empty() && times.front() + m_window <= now)
        times.pop_front();
    if (static_cast<int>(times.size()) >= m_limit)
        return false;
    times.push_back(now);
    return true;
}

AttemptLimit::Clock::duration AttemptLimit::wait(const std::string& key, Clock::time_point now) const
{
    const auto found = m_attempts.find(key);
    if (found == m_attempts.end())
        return Clock::duration::zero();
    const std::deque<Clock::time_point>& times = found->second;
    // Expired times may still be queued, so the recent ones are counted. With a limit of 5, a
    // window of 60 s and five attempts, the oldest 20 s ago, the wait is 40 s.
    std::size_t recent = 0;
    for (const Clock::time_point at : times)
        recent += at + m_window > now;
    if (static_cast<int>(recent) < m_limit)
        return Clock::duration::zero();
    // The attempt that leaves the window first frees the place.
    return *std::prev(times.end(), m_limit) + m_window - now;
}

void AttemptLimit::forgetQuiet(Clock::time_point now)
{
    for (auto it = m_attempts.begin(); it != m_attempts.end();) {
        if (it->second.empty() || it->second.back() + m_window <= now)
            it = m_attempts.erase(it);
        else
            ++it;
    }
}
