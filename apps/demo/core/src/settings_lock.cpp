/*
 * Uses a manual-reset event as a lock for the holder's lifetime. The holder waits until the event
 * is signalled, resets it, and signals it again on destruction.
 */
#include "demo/settings_lock.h"

#include <mutex>

namespace demo {

namespace {
std::mutex& Takers()
{
    static std::mutex takers;
    return takers;
}
}  // namespace

SettingsLockHold::SettingsLockHold(win32::HANDLE lock) : lock(lock)
{
    if (!lock)
        return;
    // Waiting and resetting happen together under this mutex, so two takers cannot both pass the
    // wait.
    std::lock_guard<std::mutex> takers(Takers());
    win32::WaitForSingleObject(lock, win32::INFINITE);
    win32::ResetEvent(lock);
}

SettingsLockHold::~SettingsLockHold()
{
    if (lock)
        win32::SetEvent(lock);
}

}  // namespace demo
