// win32/event_lock.h - a manual-reset event used as a lock: created
// signalled, taken by waiting on it and resetting it, released by setting it.
//
// Waiting and resetting are two calls, so two takers could both pass the
// wait before either resets; takers therefore pass one at a time through a
// mutex held only while taking. Releasing needs no mutex, and a lock may be
// released by another thread than the one that took it, as an event allows.
#pragma once

#include <mutex>

#include "win32/sync.h"

namespace win32 {

class EventLock {
public:
    EventLock() : m_event(CreateEventW(true, true)) {}
    ~EventLock() { CloseHandle(m_event); }
    EventLock(const EventLock&) = delete;
    EventLock& operator=(const EventLock&) = delete;

    // True when taken within timeoutMs.
    bool Take(DWORD timeoutMs = INFINITE)
    {
        std::lock_guard<std::mutex> takers(m_takers);
        if (WaitForSingleObject(m_event, timeoutMs) != WAIT_OBJECT_0)
            return false;
        ResetEvent(m_event);
        return true;
    }
    void Release() { SetEvent(m_event); }
    // Waits until the lock is free without taking it; false on timeout.
    bool WaitUntilFree(DWORD timeoutMs = INFINITE) { return WaitForSingleObject(m_event, timeoutMs) == WAIT_OBJECT_0; }
    // A snapshot, for tests and assertions.
    bool IsFree() { return WaitUntilFree(0); }
    HANDLE Handle() const { return m_event; }

private:
    HANDLE m_event;
    std::mutex m_takers;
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
