// Frame queues: push, search, trim, each under the queue's lock.
#include "frame_queue.h"

namespace {

// Holds the queue's semaphore for one scope, so every return path releases it; copying is deleted
// so one acquisition is released exactly once.
class QueueLock {
public:
    explicit QueueLock(FrameQueue* q) : q_(q) { win32::WaitForSingleObject(q_->Lock, win32::INFINITE); }
    ~QueueLock() { win32::ReleaseSemaphore(q_->Lock, 1, nullptr); }
    QueueLock(const QueueLock&) = delete;
    QueueLock& operator=(const QueueLock&) = delete;

private:
    FrameQueue* q_;
};

// Detaches n by patching the neighbour or the queue end on each side. Selected and BestNewer are
// cleared when they point at n, so no pointer to the node outlives its deletion. The frame is left
// to the caller.
void unlink(FrameQueue* q, FrameQueueNode* n)
{
    (n->Older ? n->Older->Newer : q->Oldest) = n->Newer;
    (n->Newer ? n->Newer->Older : q->Newest) = n->Older;
    --q->Count;
    if (q->Selected == n)
        q->Selected = nullptr;
    if (q->BestNewer == n)
        q->BestNewer = nullptr;
}

// A frame stamped -1 for both time and frequency is taken by the next search at distance 0,
// whatever the reference.
bool takeAtOnce(IFrameImageData* f)
{
    return f->GetTimeStamp() == -1 && f->GetFrequency() == -1;
}

}  // namespace

uint64_t FrameTimeMicroseconds(int64_t stamp, int64_t frequency)
{
    if (stamp <= 0 || frequency <= 0)
        return 0;
    // Example: a stamp of 3,000,000,000 at a frequency of 10,000,000 gives 300,000,000
    // microseconds. The product stamp x 10^6 would pass 2^63 for stamps above about 9.2 x 10^12.
    return uint64_t((unsigned __int128)uint64_t(stamp) * 1000000u / uint64_t(frequency));
}

uint64_t NowMicroseconds()
{
    int64_t count = 0, frequency = 0;
    win32::QueryPerformanceCounter(&count);
    win32::QueryPerformanceFrequency(&frequency);
    return FrameTimeMicroseconds(count, frequency);
}

void DiscardFrame(IFrameImageData* frame)
{
    delete frame;
}

FrameQueue* CreateFrameQueue()
{
    auto* q = new FrameQueue{};
    q->Capacity = kFrameQueueCapacity;
    q->SearchDoneEvent = win32::CreateEventW(true, false);
    q->Lock = win32::CreateSemaphoreW(1, 65536);
    // Starting at no distance makes QueueMatches and QueueTrim refuse until a search has found
    // something.
    q->BestDistance = kNoDistance;
    return q;
}

void FreeFrameQueue(FrameQueue* q)
{
    if (!q)
        return;
    // The older link is read before the node is deleted.
    for (FrameQueueNode* n = q->Newest; n;) {
        FrameQueueNode* older = n->Older;
        DiscardFrame(n->Frame);
        delete n;
        n = older;
    }
    win32::CloseHandle(q->Lock);
    win32::CloseHandle(q->SearchDoneEvent);
    delete q;
}

void QueuePush(FrameQueue* q, IFrameImageData* frame)
{
    QueueLock lock(q);
    // A marked oldest frame is kept, so the queue can exceed Capacity until the mark is cleared or
    // the frame is trimmed.
    if (q->Count + 1 > q->Capacity && q->Oldest && !q->Oldest->IsSelected) {
        FrameQueueNode* oldest = q->Oldest;
        unlink(q, oldest);
        DiscardFrame(oldest->Frame);
        delete oldest;
    }
    auto* n = new FrameQueueNode{frame, q->Newest, nullptr, 0};
    (q->Newest ? q->Newest->Newer : q->Oldest) = n;
    q->Newest = n;
    ++q->Count;
}

void QueueSearch(FrameQueue* q, uint64_t reference, uint64_t window)
{
    {
        QueueLock lock(q);
        q->Reference = reference;
        q->Selected = nullptr;
        q->Window = window;
        q->BestDistance = kNoDistance;
        q->BestNewer = nullptr;
        win32::ResetEvent(q->SearchDoneEvent);

        FrameQueueNode* best = nullptr;
        // Scans newest to oldest; a frame to take at once ends the scan.
        for (FrameQueueNode* n = q->Newest; n; n = n->Older) {
            if (takeAtOnce(n->Frame)) {
                best = n;
                q->BestDistance = 0;
                break;
            }
            const int64_t frequency = n->Frame->GetFrequency();
            // A frame without a usable clock is never close to anything.
            const uint64_t distance = frequency > 0
                ? Distance(reference, FrameTimeMicroseconds(n->Frame->GetTimeStamp(), frequency))
                : kNoDistance;
            if (distance < q->BestDistance) {  // strictly: on a tie the newer frame stays
                q->BestDistance = distance;
                best = n;
            }
            n->IsSelected = 0;
        }
        // A best frame exactly at the window edge is marked and pins the queue, yet QueueMatches
        // and QueueTrim compare strictly and refuse it; QueueClearMark releases it. Example: with
        // reference 1,000,000 and window 20,000, frames at 990,000 and 1,015,000 have distances
        // 10,000 and 15,000, so the first is selected.
        if (best && q->BestDistance <= q->Window) {
            best->IsSelected = 1;
            q->Selected = best;
            q->BestNewer = best->Newer;
        }
    }
    // Signalled after the lock is released, so a thread woken by it can take the lock at once.
    win32::SetEvent(q->SearchDoneEvent);
}

bool QueueMatches(FrameQueue* q)
{
    QueueLock lock(q);
    return q->Selected && q->BestDistance < q->Window;
}

IFrameImageData* QueueTrim(FrameQueue* q)
{
    QueueLock lock(q);
    FrameQueueNode* selected = q->Selected;
    if (!selected || !(q->BestDistance < q->Window))
        return nullptr;
    // Frees everything older than the selected node; newer frames stay queued for the next search.
    while (q->Oldest && q->Oldest != selected) {
        FrameQueueNode* oldest = q->Oldest;
        unlink(q, oldest);
        DiscardFrame(oldest->Frame);
        delete oldest;
    }
    // The frame is read before unlink, which also clears Selected. Only the node is deleted, so
    // the frame now belongs to the caller.
    IFrameImageData* frame = selected->Frame;
    unlink(q, selected);
    delete selected;
    return frame;
}

void QueueClearMark(FrameQueue* q)
{
    QueueLock lock(q);
    if (q->Selected)
        q->Selected->IsSelected = 0;
    q->Selected = nullptr;
}

int32_t QueueCount(FrameQueue* q)
{
    QueueLock lock(q);
    return q->Count;
}
