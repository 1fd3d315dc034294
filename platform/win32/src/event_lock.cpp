// The event lock: a flag under a mutex, with a condition for its waiters.
#include "win32/event_lock.h"

#include <chrono>

namespace win32 {

bool EventLock::waitFree(std::unique_lock<std::mutex>& lock, DWORD timeoutMs)
{
    const auto isFree = [this] { return !m_held; };
    if (timeoutMs == INFINITE) {
        m_freed.wait(lock, isFree);
        return true;
    }
    return m_freed.wait_for(lock, std::chrono::milliseconds(timeoutMs), isFree);
}

bool EventLock::Take(DWORD timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!waitFree(lock, timeoutMs))
        return false;
    m_held = true;
    return true;
}

void EventLock::Release()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_held)
            return;
        m_held = false;
    }
    // Takers and those waiting until free all look again.
    m_freed.notify_all();
}

bool EventLock::WaitUntilFree(DWORD timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return waitFree(lock, timeoutMs);
}

bool EventLock::IsFree()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_held;
}

}  // namespace win32
