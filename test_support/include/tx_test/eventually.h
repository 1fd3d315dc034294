// Waiting in a test for something another thread brings about.
#pragma once

#include <chrono>
#include <thread>

namespace tx::test {

// Waits until cond holds, at most limit; whether it came to hold.
template <class Cond>
bool eventually(Cond cond, std::chrono::milliseconds limit = std::chrono::milliseconds(5000))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace tx::test
