// demo/engine_hold.h - the engine as the pages and the settings call it:
// its optional lock held for a scope, and a failed call thrown as its code.
#pragma once

#include "TxCore.h"
#include "win32/event_lock.h"

namespace demo {

// Holds an optional event lock for a scope.
class EngineHold {
public:
    explicit EngineHold(win32::EventLock* lock) : lock(lock)
    {
        if (lock)
            lock->Take();
    }
    ~EngineHold()
    {
        if (lock)
            lock->Release();
    }
    EngineHold(const EngineHold&) = delete;
    EngineHold& operator=(const EngineHold&) = delete;

private:
    win32::EventLock* lock;
};

// A negative result is thrown as its int code.
inline void Check(TxResultCode result)
{
    if (result < 0)
        throw int(result);
}

}  // namespace demo
