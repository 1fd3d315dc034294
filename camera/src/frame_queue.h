// One camera's time-ordered frame queue and the search for the frame closest
// to a reference time.
//
// A queue holds at most Capacity frames, newest first; the oldest is dropped
// on a push unless the last search marked it (then the queue grows until the
// mark is cleared or taken). Every operation takes the queue's Lock, a
// semaphore used as a mutex, because grabber streaming threads push while
// the consumer searches and trims.
#pragma once

#include <cstdint>

#include "camera/frame_records.h"
#include "win32/sync.h"

struct FrameQueueNode {
    IFrameImageData* Frame;
    FrameQueueNode* Older;
    FrameQueueNode* Newer;
    uint8_t IsSelected;
};

struct FrameQueue {
    int32_t Capacity;
    int32_t Count;
    FrameQueueNode* Newest;
    FrameQueueNode* Oldest;
    FrameQueueNode* BestNewer;     // the best node's newer neighbour, kept by the search
    win32::HANDLE SearchDoneEvent; // manual reset
    win32::HANDLE Lock;            // semaphore 1 of 65536
    FrameQueueNode* Selected;
    uint64_t BestDistance;         // microseconds
    uint64_t Window;               // microseconds
    uint64_t Reference;            // microseconds
};

constexpr int32_t kFrameQueueCapacity = 32;
constexpr uint64_t kNoDistance = (uint64_t(1) << 63) - 1;

// A frame's time in microseconds: stamp x 10^6 / frequency in 128 bits, so
// a nanosecond counter does not overflow after hours. 0 for a frequency or
// stamp that is not positive.
uint64_t FrameTimeMicroseconds(int64_t stamp, int64_t frequency);
// The current performance counter in microseconds.
uint64_t NowMicroseconds();
// |a - b| without wrapping.
inline uint64_t Distance(uint64_t a, uint64_t b) { return a > b ? a - b : b - a; }

FrameQueue* CreateFrameQueue();
// Discards every frame, closes the kernel objects and frees the queue; null is accepted.
void FreeFrameQueue(FrameQueue* queue);
// Deletes a queued frame record (with its data and image when it owns them).
void DiscardFrame(IFrameImageData* frame);

void QueuePush(FrameQueue* queue, IFrameImageData* frame);
// Prepares and runs one search: Reference, Window, BestDistance reset,
// Selected cleared; SearchDoneEvent is set at the end whatever the outcome.
void QueueSearch(FrameQueue* queue, uint64_t reference, uint64_t window);
// True when the last search found a frame strictly inside the window.
bool QueueMatches(FrameQueue* queue);
// After an accepted set: frees the nodes older than the selected one and
// unlinks the selected node; its frame is returned (now the caller's).
IFrameImageData* QueueTrim(FrameQueue* queue);
// After a pass that took no set: clears the mark so that it pins nothing.
void QueueClearMark(FrameQueue* queue);
int32_t QueueCount(FrameQueue* queue);
