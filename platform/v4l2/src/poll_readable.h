// Waiting on a device node and a stop event (internal to the backend).
#pragma once

namespace v4l2 {

// Polls fd and stopFd (an eventfd): 1 fd readable, 0 stop signalled, -ENODEV
// for an error condition on fd (an unplugged camera), -errno when poll fails.
int pollReadable(int fd, int stopFd);

}  // namespace v4l2
