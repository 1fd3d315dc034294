// demo/settings_lock.h - holds the settings record's lock (an event used as
// a lock) for a scope. Waiting and resetting are two calls, so takers pass
// one at a time; the lock itself stays the shared event.
#pragma once

#include "win32/sync.h"

namespace demo {

class SettingsLockHold {
public:
    explicit SettingsLockHold(win32::HANDLE lock);
    ~SettingsLockHold();
    SettingsLockHold(const SettingsLockHold&) = delete;
    SettingsLockHold& operator=(const SettingsLockHold&) = delete;

private:
    win32::HANDLE lock;
};

}  // namespace demo
