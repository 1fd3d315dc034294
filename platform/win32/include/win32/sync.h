// win32/sync.h - the Win32 kernel objects the capture classes and the
// programs wait on: events, semaphores, threads, sleeping, the performance
// counter and the per-thread COM initialisation count.
//
// All handles share one table of states guarded by one mutex, so a wait on
// several objects sees them consistently, as WaitForMultipleObjects does.
// Handles are closed with CloseHandle; closing a thread handle joins the
// thread (threads are never detached).
#pragma once

#include <cstdint>

namespace win32 {

typedef struct KernelObject* HANDLE;
typedef uint32_t DWORD;
typedef int BOOL;

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

// Events: a manual-reset event stays set until reset; an auto-reset event
// lets one waiter through and clears itself.
HANDLE CreateEventW(bool manualReset, bool initialState);
BOOL SetEvent(HANDLE hEvent);
BOOL ResetEvent(HANDLE hEvent);

// Semaphores count from initialCount up to maximumCount.
HANDLE CreateSemaphoreW(int32_t initialCount, int32_t maximumCount);
BOOL ReleaseSemaphore(HANDLE hSemaphore, int32_t releaseCount, int32_t* pPreviousCount);

// Threads: the handle is signalled once proc has returned. CloseHandle of a
// thread handle waits for the thread to end and joins it.
typedef DWORD (*ThreadProc)(void* context);
HANDLE CreateThread(ThreadProc proc, void* context);

// Waits until the object is signalled (taking it for auto-reset events and
// semaphores) or timeoutMs passes: WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED.
DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs);

// waitAll false: WAIT_OBJECT_0 + index of the first signalled object.
// waitAll true: WAIT_OBJECT_0 once all are signalled at the same moment.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, bool waitAll, DWORD timeoutMs);

BOOL CloseHandle(HANDLE handle);

void Sleep(DWORD milliseconds);

// The performance counter is CLOCK_MONOTONIC in nanoseconds.
BOOL QueryPerformanceCounter(int64_t* pCount);
BOOL QueryPerformanceFrequency(int64_t* pFrequency);

// COM initialisation, counted per thread: S_OK (0) for the first call on a
// thread, S_FALSE (1) for further ones; CoUninitialize undoes one call.
int32_t CoInitialize(void* reserved);
void CoUninitialize();
int CoInitializeCount();  // the calling thread's count, for tests

}  // namespace win32
