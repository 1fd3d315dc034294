// Test support: a camera manager over synthetic cameras for one test, a
// watchdog that ends a deadlocked test program instead of letting it hang,
// and waiting for a condition.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "CsmCameraManager.h"
#include "tx_test/eventually.h"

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

// Ends the program with a message when the scope is not left in time.
class Watchdog {
public:
    Watchdog(const char* what, std::chrono::seconds limit)
        : thread_([this, what, limit] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) {
                  std::fprintf(stderr, "Watchdog: %s did not end within %lld s (deadlock?)\n", what,
                               static_cast<long long>(limit.count()));
                  std::_Exit(3);
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread thread_;
};

using Clock = std::chrono::steady_clock;

inline long long millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

using tx::test::eventually;
