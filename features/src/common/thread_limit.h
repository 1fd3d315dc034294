// The limit a caller may put on the feature library's threads through the
// environment, as OpenCV takes OPENCV_FOR_THREADS_NUM: TX_NUM_THREADS=n makes
// every worker pool use at most n threads, the calling one included (1: no
// worker threads at all). The variable is read once, at the first pool's
// creation; a value below 1 or one that is not a whole number is ignored.
#pragma once

namespace tarvex::Lumidor {

inline constexpr const char* kThreadLimitVariable = "TX_NUM_THREADS";

// The limit that text sets: 0 (none) for a null or empty text, a value below 1,
// anything but decimal digits (surrounding blanks allowed) or a number too large.
int parseThreadLimit(const char* text);

// The limit in force for this process (0: none), read from the environment once.
int threadLimit();

// The threads a pool asked for requested threads uses (0: one per processor),
// under limit (0: none).
int poolThreadCount(int requested, int processors, int limit);

}  // namespace tarvex::Lumidor
