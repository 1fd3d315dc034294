// The state of a running V4L2 stream (internal to the backend).
#pragma once

#include <atomic>
#include <vector>

#include "v4l2/v4l2_device.h"
#include "win32/sync.h"

namespace v4l2 {

struct Mapping {
    void* address = nullptr;
    size_t length = 0;
};

struct Device::Stream {
    Io* io = nullptr;
    int fd = -1;
    int stopFd = -1;
    FrameSink sink;
    std::function<void()> lost;
    std::vector<Mapping> buffers;
    std::atomic<bool> vanished{false};
    win32::HANDLE thread = nullptr;

    static win32::DWORD run(void* context);
    void loop();
    void lose();     // the device went away: marks the stream and says so
    void release();  // unmaps, frees the driver's buffers, closes the stop event
};

}  // namespace v4l2
