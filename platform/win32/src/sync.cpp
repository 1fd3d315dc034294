// Win32 kernel objects over one mutex and one condition variable.
//
// Every state change notifies all waiters, who re-check their own objects.
// The programs hold a few dozen objects and a handful of threads, so one lock
// keeps multi-object waits simple and exact without measurable cost.
#include "win32/sync.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <time.h>

namespace win32 {

// Events, semaphores and threads are heap KernelObjects whose pointers serve as handles. Setting,
// resetting, releasing and thread completion change state under tableLock. A change notifies
// tableChanged, and WaitForMultipleObjects re-checks its handles and consumes what it wins through
// take while still holding the lock, so the check and the consumption are never split. A thread
// object becomes signalled when its procedure returns, and CloseHandle waits for that thread to
// end before deleting the object, unless the thread closes its own handle. Nanosecond counters and
// a per-thread COM nesting count complete the set.
enum class Kind { Event, Semaphore, Thread };

// Which fields matter follows kind: manualReset for events, count and maximum for semaphores,
// thread for threads.
struct KernelObject {
    explicit KernelObject(Kind k) : kind(k) {}
    Kind kind;
    bool manualReset = false;
    bool signalled = false;   // events, threads
    int32_t count = 0;        // semaphores
    int32_t maximum = 0;
    std::thread thread;
};

namespace {

std::mutex& tableLock()
{
    static std::mutex m;
    return m;
}

std::condition_variable& tableChanged()
{
    static std::condition_variable cv;
    return cv;
}

bool isSignalled(const KernelObject* o)
{
    // A semaphore counts as signalled while any count remains; events and threads go by their
    // flag.
    return o->kind == Kind::Semaphore ? o->count > 0 : o->signalled;
}

// Consumes one grant: a semaphore loses one count and an auto-reset event clears, while
// manual-reset events and finished threads stay signalled so every waiter passes.
void take(KernelObject* o)
{
    if (o->kind == Kind::Semaphore)
        --o->count;
    else if (o->kind == Kind::Event && !o->manualReset)
        o->signalled = false;
}

}  // namespace

HANDLE CreateEventW(bool manualReset, bool initialState)
{
    auto* o = new KernelObject(Kind::Event);
    o->manualReset = manualReset;
    o->signalled = initialState;
    return o;
}

BOOL SetEvent(HANDLE hEvent)
{
    if (!hEvent || hEvent->kind != Kind::Event)
        return 0;
    {
        std::lock_guard lock(tableLock());
        hEvent->signalled = true;
    }
    tableChanged().notify_all();
    return 1;
}

BOOL ResetEvent(HANDLE hEvent)
{
    if (!hEvent || hEvent->kind != Kind::Event)
        return 0;
    std::lock_guard lock(tableLock());
    hEvent->signalled = false;
    return 1;
}

HANDLE CreateSemaphoreW(int32_t initialCount, int32_t maximumCount)
{
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount)
        return nullptr;
    auto* o = new KernelObject(Kind::Semaphore);
    o->count = initialCount;
    o->maximum = maximumCount;
    return o;
}

BOOL ReleaseSemaphore(HANDLE hSemaphore, int32_t releaseCount, int32_t* pPreviousCount)
{
    if (!hSemaphore || hSemaphore->kind != Kind::Semaphore || releaseCount <= 0)
        return 0;
    {
        std::lock_guard lock(tableLock());
        // Subtracting first avoids overflowing the sum: with maximum 3, count 2 and releaseCount
        // 2, the test 2 > 1 refuses the release and changes nothing.
        if (releaseCount > hSemaphore->maximum - hSemaphore->count)
            return 0;
        if (pPreviousCount)
            *pPreviousCount = hSemaphore->count;
        hSemaphore->count += releaseCount;
    }
    tableChanged().notify_all();
    return 1;
}

HANDLE CreateThread(ThreadProc proc, void* context)
{
    if (!proc)
        return nullptr;
    auto* o = new KernelObject(Kind::Thread);
    // Constructing std::thread may throw when no thread can start; the object is then freed and
    // null returned.
    try {
        o->thread = std::thread([o, proc, context] {
            proc(context);
            {
                std::lock_guard lock(tableLock());
                o->signalled = true;
            }
            tableChanged().notify_all();
        });
    } catch (...) {
        delete o;
        return nullptr;
    }
    return o;
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, bool waitAll, DWORD timeoutMs)
{
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles)
        return WAIT_FAILED;
    for (DWORD i = 0; i < count; ++i)
        if (!handles[i])
            return WAIT_FAILED;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock lock(tableLock());
    for (;;) {
        // Wait-all takes nothing until every handle is signalled, then takes them all under the
        // same lock.
        if (waitAll) {
            bool all = true;
            for (DWORD i = 0; i < count && all; ++i)
                all = isSignalled(handles[i]);
            if (all) {
                for (DWORD i = 0; i < count; ++i)
                    take(handles[i]);
                return WAIT_OBJECT_0;
            }
        } else {
            // The lowest signalled index wins: with handles 0 and 2 both ready, only handle 0 is
            // taken.
            for (DWORD i = 0; i < count; ++i) {
                if (isSignalled(handles[i])) {
                    take(handles[i]);
                    return WAIT_OBJECT_0 + i;
                }
            }
        }
        if (timeoutMs == 0)
            return WAIT_TIMEOUT;
        if (timeoutMs == INFINITE) {
            // Spurious wakeups and notifications for other objects just loop back to the re-check.
            tableChanged().wait(lock);
        } else if (tableChanged().wait_until(lock, deadline) == std::cv_status::timeout) {
            // One last look: the state may have changed just at the deadline.
            timeoutMs = 0;
        }
    }
}

DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs)
{
    return WaitForMultipleObjects(1, &handle, false, timeoutMs);
}

BOOL CloseHandle(HANDLE handle)
{
    if (!handle)
        return 0;
    if (handle->kind == Kind::Thread && handle->thread.joinable()) {
        if (handle->thread.get_id() == std::this_thread::get_id())
            handle->thread.detach();  // a thread closing its own handle cannot join itself
        else
            handle->thread.join();
    }
    delete handle;
    return 1;
}

void Sleep(DWORD milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

BOOL QueryPerformanceCounter(int64_t* pCount)
{
    if (!pCount)
        return 0;
    timespec ts{};
    // Seconds and nanoseconds combine into one count: tv_sec 2, tv_nsec 5 gives 2000000005,
    // matching a frequency of 1e9 per second.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    *pCount = int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    return 1;
}

BOOL QueryPerformanceFrequency(int64_t* pFrequency)
{
    if (!pFrequency)
        return 0;
    *pFrequency = 1000000000;
    return 1;
}

namespace {
thread_local int comCount = 0;
}

int32_t CoInitialize(void*)
{
    // The first call on a thread returns 0 and each nested call 1; every call raises the count, so
    // each needs its own CoUninitialize.
    return comCount++ == 0 ? 0 : 1;
}

void CoUninitialize()
{
    if (comCount > 0)
        --comCount;
}

int CoInitializeCount()
{
    return comCount;
}

}  // namespace win32
