// Test support: a camera manager over synthetic cameras for one test, a
// watchdog that ends a deadlocked test program instead of letting it hang,
// and waiting for a condition.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "CsmCameraManager.h"
#include "tx_test/eventually.h"
#include "tx_test/watchdog.h"

// Initialises the camera manager over the given synthetic cameras.
class SyntheticManager {
public:
    explicit SyntheticManager(const char* cameras)
    {
        setenv("TX_SYNTHETIC_CAMERAS", cameras, 1);
        ok_ = CsmInitialize() == 0;
    }
    ~SyntheticManager()
    {
        CsmUninitialize();
        unsetenv("TX_SYNTHETIC_CAMERAS");
    }
    SyntheticManager(const SyntheticManager&) = delete;
    SyntheticManager& operator=(const SyntheticManager&) = delete;

    bool ok() const { return ok_; }
    CsmCamera camera(int index = 0) const
    {
        CsmCamera c = nullptr;
        CsmGetCamera(index, &c);
        return c;
    }

private:
    bool ok_ = false;
};

using tx::test::Watchdog;

using Clock = std::chrono::steady_clock;

inline long long millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

using tx::test::eventually;
