// camera/components.h - the component model of the capture classes.
//
// Not COM: every object exposes IBCommonObj (lookup of its interfaces by name
// and Release, which destroys it; there is no reference count), every
// interface starts with the six IBCommon slots, and objects are created by
// class name through BCreateObject and BCreateFileCapturerObject. Slot order
// is part of the contract. Booleans returned by the capture interfaces are
// true on failure; the classes report inner failures by throwing an int.
//
// For the capture area only (camera manager, grabbers, capturer, file
// capturer, video module); the programs use the flat camera interface.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "camera/frame_records.h"

// ------------------------------------------------------------------- common

class IBCommon {
public:
    virtual ~IBCommon() = default;                         // 0
    virtual const char* GetName() = 0;                      // 1 the main interface's name
    virtual const char* GetVersion() = 0;                   // 2
    virtual const char* GetErrorText(int code) = 0;         // 3
    virtual const char* GetLastErrorText() = 0;             // 4
    virtual int GetLastError() = 0;                         // 5
};

class IBCommonObj {
public:
    virtual ~IBCommonObj() = default;                       // 0
    // The named interface (compared byte for byte) or null; the pointer is
    // not released separately.
    virtual void* QueryInterface(const char* name) = 0;     // 1
    // Destroys the object; the creator calls it exactly once.
    virtual void Release() = 0;                             // 2
};

// One interface an object hands out by name, for QueryInterface's table.
struct BInterfaceEntry {
    const char* name;
    void* pointer;
};

// The pointer of the entry whose name equals `name` byte for byte; null for
// any other name and for a null name.
void* BFindInterface(const char* name, std::initializer_list<BInterfaceEntry> entries);

class IBEnumerator : public IBCommon {
public:
    // "*" (any case) moves to the first class name: 0; anything else 1.
    virtual int Reset(const char* pattern) = 0;             // 6
    // 1 when already past the end or when this step reached it, else 0.
    virtual int MoveNext() = 0;                             // 7
    // 1 for a null pLength or past the end; else *pLength = length + 1 and
    // the name is copied into buffer (when not null) within size; 0.
    virtual int GetCurrent(char* buffer, int* pLength, int size) = 0;  // 8
};

// Error codes kept as an object's last error.
enum BErrorCode : int {
    BERR_TOTAL_FAILURE = -3,
    BERR_IGNORABLE = -2,
    BERR_FAILURE = -1,
    BERR_OK = 0,
    BERR_MEMORY = 1,
    BERR_WRONG_PARAMETER = 2,
    BERR_NOT_IMPLEMENTED = 3,
    BERR_WRONG_STATE = 4,
    BERR_ONLY_ONCE = 6,
    BERR_TIMEOUT = 7,
    BERR_BAD_POINTER = 8,
    BERR_NO_FRAMES = 1000,
};

// The text of a code as the capturer gives it ("Unknown error code" for others).
const char* BErrorText(int code);

// What every grabber answers for an error text: grabbers keep no texts of
// their own.
inline constexpr const char* kGrabberErrorText = "Err on retreiving err description";

// ---------------------------------------------------------------- capturing

// Receives every grabbed frame on a grabber's streaming thread.
class IVideoCallback {
public:
    virtual void OnFrame(IFrameImageData* grabbed) = 0;
protected:
    ~IVideoCallback() = default;
};

class ICameraFrameProcessor {
public:
    // Fills newFrame from grabbed; false queues newFrame.
    virtual bool Process(IFrameImageData* newFrame, IFrameImageData* grabbed) = 0;
    virtual bool Start(int width, int height) = 0;
    virtual bool Stop() = 0;
protected:
    ~ICameraFrameProcessor() = default;
};

// Implemented by the user of the capturer's thread.
class ICapturer2Callback {
public:
    virtual void OnFrames(IFrameImageData** frames, int count) = 0;
    virtual void Start(const int* widths, const int* heights, int count) = 0;
    virtual void Stop() = 0;
protected:
    ~ICapturer2Callback() = default;
};

typedef IBCommonObj* (*GrabberFactoryProc)(void* context);
// 0 queues newFrame.
typedef int (*VideoFrameProc)(IFrameImageData* newFrame, IFrameImageData* grabbed, void* context);
typedef void (*FrameSetProc)(IFrameImageData** frames, int count, void* context);

class ICapturer2 : public IBCommon {
public:
    // The Open family returns false, or throws an int after closing
    // everything when a camera fails to open.
    virtual bool OpenWithFormatIndices(int count, const int* devices, const int* channels, const int* formatIndices,
                                       ICameraFrameProcessor* const* processors) = 0;                       // 6
    virtual bool Open(int count, const int* devices, float rate, const int* widths, const int* heights,
                      ICameraFrameProcessor* const* processors) = 0;                                        // 7
    virtual bool OpenWithSizes(int count, const int* devices, float rate, const int* widths,
                               const int* heights) = 0;                                                     // 8
    virtual bool OpenSameSize(int count, const int* devices, float rate, int width, int height) = 0;        // 9
    virtual bool OpenFirstDevices(int count, float rate, int width, int height) = 0;                         // 10
    virtual bool OpenDefault(int count) = 0;                                                                 // 11
    virtual bool Close() = 0;                                                                                // 12
    virtual bool SetGrabberFactory(GrabberFactoryProc factory, void* context) = 0;                          // 13
    virtual int SetFrameProcs(int count, VideoFrameProc const* procs, void* const* contexts) = 0;           // 14
    virtual int SetFrameProcessors(int count, ICameraFrameProcessor* const* processors) = 0;                // 15
    virtual int SetCameraProperty(int camera, int channel, int id, int value, int flags) = 0;               // 16
    virtual int GetCameraProperty(int camera, int channel, int id, int* pValue, int* pFlags) = 0;           // 17
    virtual int GetCameraPropertyRange(int camera, int channel, int id, int* pMin, int* pMax, int* pStep,
                                       int* pDefault, int* pFlags) = 0;                                     // 18
    virtual int GetCameraCount() = 0;                                                                        // 19
    virtual int GetDeviceCount() = 0;                                                                        // 20
    virtual IMultipletCapabilities* GetDeviceCapabilities(int device) = 0;                                  // 21
    virtual FramePlane* GetPlane(int camera, int plane) = 0;                                                 // 22
    virtual void* GetPlaneData(int camera, int plane) = 0;                                                   // 23
    virtual TxImage* GetImage(int camera, int plane) = 0;                                                    // 24
    virtual bool GrabFrames() = 0;                                                                           // 25
    virtual bool ReleaseFrames() = 0;                                                                        // 26
    virtual bool Start() = 0;                                                                                // 27
    virtual bool Stop() = 0;                                                                                 // 28
    virtual bool NotImplemented29() = 0;                                                                     // 29
    virtual bool NotImplemented30() = 0;                                                                     // 30
    virtual bool StartThreadWithCallback(ICapturer2Callback* callback) = 0;                                 // 31
    virtual bool StartThread(FrameSetProc proc, void* context) = 0;                                         // 32
    // Called by the capture thread's own procedure or callback, StopThread
    // returns at once: the loop ends when that returns and the thread stops
    // the capture; the next StopThread, StartThread, Close or release joins it.
    virtual bool StopThread() = 0;                                                                           // 33
    virtual int GrabberInitialize() = 0;                                                                     // 34
    virtual int GrabberUninitialize() = 0;                                                                   // 35
    virtual bool ReleaseHeldFrames() = 0;                                                                    // 36
};

class ICapturer2Utilities : public IBCommon {
public:
    virtual int64_t GetPerformanceCounter() = 0;    // 6
    virtual int64_t GetPerformanceFrequency() = 0;  // 7
};

// ----------------------------------------------------------------- grabbers

// Results: 0 or positive on success, negative on failure.
class IVideoGrabber2 : public IBCommon {
public:
    virtual int OpenWithFormatIndex(int device, int channel, int formatIndex, float rate, int width, int height,
                                    IVideoCallback* callback) = 0;                                   // 6
    virtual int Open(int device, int channel, float rate, int width, int height, IVideoCallback* callback) = 0;  // 7
    virtual int Start() = 0;   // 8
    virtual int Stop() = 0;    // 9
    virtual int Pause() = 0;   // 10
    virtual int Resume() = 0;  // 11
};

class IVideoGrabber2Capabilities : public IBCommon {
public:
    virtual int GetDeviceCount() = 0;                                   // 6
    // A new record the caller releases, or null.
    virtual IMultipletCapabilities* GetDeviceCapabilities(int device) = 0;  // 7
};

// Property ids: 1-10 video processing (brightness ... gain), 4096-4102
// camera control (pan ... focus). Flags: 1 automatic, 2 manual.
class IVideoGrabber2Properties : public IBCommon {
public:
    virtual int SetCameraProperty(int channel, int id, int value, int flags) = 0;          // 6
    virtual int GetCameraProperty(int channel, int id, int* pValue, int* pFlags) = 0;      // 7
    virtual int GetCameraPropertyRange(int channel, int id, int* pMin, int* pMax, int* pStep, int* pDefault,
                                       int* pFlags) = 0;                                   // 8
    virtual int Reserved9(int a) = 0;                                                      // 9
    virtual int Reserved10(int a, int b) = 0;                                              // 10
};

class IVideoGrabber2Utilities : public IBCommon {
public:
    virtual int64_t GetPerformanceCounter() = 0;    // 6
    virtual int64_t GetPerformanceFrequency() = 0;  // 7
    virtual IFrameImageData* NewFrame() = 0;        // 8
    virtual int InitializeCom(int flag) = 0;        // 9
    virtual int UninitializeCom(int flag) = 0;      // 10
};

// ---------------------------------------------------------------- factories

// "Capturer2", "VideoGrabber2", "Enumerator" (lists "Capturer2",
// "VideoGrabber2"); anything else null. A grabber's construction may throw.
IBCommonObj* BCreateObject(const char* className);
// "FileCapturer", "Enumerator" (lists "FileCapturer"); anything else null.
IBCommonObj* BCreateFileCapturerObject(const char* className);

// Classes built elsewhere in the capture area join the factories here; until
// one is registered its name answers null.
typedef IBCommonObj* (*BClassCreator)();
void BRegisterVideoGrabber2(BClassCreator create);
void BRegisterFileCapturer(BClassCreator create);

// True when the object answers both "Enumerator" and "IVideoGrabber2"; an
// exception counts as no.
bool BIsUsableGrabber(IBCommonObj* object);
