// win32/event_lock.h - the lock every part of the demo program guards its
// shared state with: it starts free, is taken by one party at a time
// (optionally giving up after a time), may be released by another thread
// than the one that took it, and can be waited on until free without being
// taken.
//
// A manual-reset event reset after the wait would let two waiters woken by
// the same set both pass; here taking is one step under a mutex, so that
// cannot happen. Releasing a free lock does nothing. The lock is not
// re-entrant: a second take by the holder waits like any other.
#pragma once

#include <condition_variable>
#include <mutex>

#include "win32/sync.h"

namespace win32 {

class EventLock {
public:
    EventLock() = default;
    EventLock(const EventLock&) = delete;
    EventLock& operator=(const EventLock&) = delete;

    // Takes the lock; INFINITE waits as long as it takes. False when it was
    // still held after timeoutMs.
    bool Take(DWORD timeoutMs = INFINITE);
    // Frees the lock and wakes its waiters; any thread may do it.
    void Release();
    // Waits until the lock is free without taking it; false on timeout.
    bool WaitUntilFree(DWORD timeoutMs = INFINITE);
    // A snapshot, for tests and assertions.
    bool IsFree();

private:
    // Waits under lock until the lock is free or the time is up.
    bool waitFree(std::unique_lock<std::mutex>& lock, DWORD timeoutMs);

    std::mutex m_mutex;
    std::condition_variable m_freed;
    bool m_held = false;
};

// Holds an EventLock for a scope; released however the scope ends.
class EventLockGuard {
public:
    explicit EventLockGuard(EventLock& lock) : m_lock(lock) { m_lock.Take(); }
    ~EventLockGuard() { m_lock.Release(); }
    EventLockGuard(const EventLockGuard&) = delete;
    EventLockGuard& operator=(const EventLockGuard&) = delete;

private:
    EventLock& m_lock;
};

}  // namespace win32
