// Guarding a test against a call that never returns.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include <unistd.h>

namespace tx::test {

// Every thread's stack of this process on the standard error stream, as gdb
// reads it (nothing when gdb is missing): what a hung test was waiting for.
inline void PrintThreadStacks()
{
    std::fprintf(stderr, "thread stacks follow\n");
    const std::string command =
        "gdb -p " + std::to_string(getpid()) + " -batch -ex 'thread apply all bt' 1>&2 2>/dev/null";
    [[maybe_unused]] int ignored = std::system(command.c_str());
}

// Ends the process with a message when the scope is not left within limit:
// a hang (a deadlock, a stop kept out) fails the test instead of holding the
// run until the harness kills it. onHang, when given, runs after the message
// and before the end (to print what the threads are doing, say).
class Watchdog {
public:
    Watchdog(std::string what, std::chrono::seconds limit, std::function<void()> onHang = {})
        : what_(std::move(what)), onHang_(std::move(onHang)), thread_([this, limit] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!ended_.wait_for(lock, limit, [this] { return done_; })) {
                  std::fprintf(stderr, "watchdog: %s did not end within %lld s (deadlock?)\n", what_.c_str(),
                               static_cast<long long>(limit.count()));
                  if (onHang_)
                      onHang_();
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
        ended_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::string what_;
    std::function<void()> onHang_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread thread_;
};

}  // namespace tx::test
