// Capturer2: opens one grabber per camera, turns every grabbed frame into an
// owned top-down RGB frame on the grabber's streaming thread, queues it per
// camera, and hands out synchronised sets (one frame per camera with close
// time stamps), pulled by GrabFrames or pushed by its own thread.
#pragma once

#include <atomic>
#include <vector>

#include "camera/components.h"
#include "camera/simple_enumerator.h"
#include "frame_queue.h"
#include "win32/sync.h"

// The capturer is its own default frame processor. That processor's Start
// and Stop do nothing, while the capturer's own Start and Stop (same names,
// same arguments for Stop) drive the cameras: the processor is therefore a
// part of the capturer rather than a second base with clashing slots.
class Capturer2 final : public ICapturer2,
                        public IVideoCallback,
                        public IBCommonObj,
                        public ICapturer2Utilities {
public:
    Capturer2();
    ~Capturer2() override;

    // IBCommon (through ICapturer2 and ICapturer2Utilities alike)
    const char* GetName() override { return "ICapturer2"; }
    const char* GetVersion() override { return "2.0"; }
    const char* GetErrorText(int code) override { return BErrorText(code); }
    const char* GetLastErrorText() override { return BErrorText(lastError_); }
    int GetLastError() override { return lastError_; }

    // ICapturer2
    bool OpenWithFormatIndices(int count, const int* devices, const int* channels, const int* formatIndices,
                               ICameraFrameProcessor* const* processors) override;
    bool Open(int count, const int* devices, float rate, const int* widths, const int* heights,
              ICameraFrameProcessor* const* processors) override;
    bool OpenWithSizes(int count, const int* devices, float rate, const int* widths, const int* heights) override;
    bool OpenSameSize(int count, const int* devices, float rate, int width, int height) override;
    bool OpenFirstDevices(int count, float rate, int width, int height) override;
    bool OpenDefault(int count) override;
    bool Close() override;
    bool SetGrabberFactory(GrabberFactoryProc factory, void* context) override;
    int SetFrameProcs(int count, VideoFrameProc const* procs, void* const* contexts) override;
    int SetFrameProcessors(int count, ICameraFrameProcessor* const* processors) override;
    int SetCameraProperty(int camera, int channel, int id, int value, int flags) override;
    int GetCameraProperty(int camera, int channel, int id, int* pValue, int* pFlags) override;
    int GetCameraPropertyRange(int camera, int channel, int id, int* pMin, int* pMax, int* pStep, int* pDefault,
                               int* pFlags) override;
    int GetCameraCount() override { return cameraCount_; }
    int GetDeviceCount() override;
    IMultipletCapabilities* GetDeviceCapabilities(int device) override;
    FramePlane* GetPlane(int camera, int plane) override;
    void* GetPlaneData(int camera, int plane) override;
    TxImage* GetImage(int camera, int plane) override;
    bool GrabFrames() override;
    bool ReleaseFrames() override;
    bool Start() override;
    bool Stop() override;
    bool NotImplemented29() override { return fail(BERR_NOT_IMPLEMENTED); }
    bool NotImplemented30() override { return fail(BERR_NOT_IMPLEMENTED); }
    bool StartThreadWithCallback(ICapturer2Callback* callback) override;
    bool StartThread(FrameSetProc proc, void* context) override;
    bool StopThread() override;
    int GrabberInitialize() override;
    int GrabberUninitialize() override;
    bool ReleaseHeldFrames() override;

    // IVideoCallback
    void OnFrame(IFrameImageData* grabbed) override;

    // The own processor's conversion: bottom-up BGR to a top-down RGB frame
    // that owns its pixels and carries a TxImage over them.
    bool Process(IFrameImageData* newFrame, IFrameImageData* grabbed);

    // IBCommonObj
    void* QueryInterface(const char* name) override;
    void Release() override { delete this; }

    // ICapturer2Utilities
    int64_t GetPerformanceCounter() override;
    int64_t GetPerformanceFrequency() override;

    // For tests: frames queued for a camera now (-1 for a bad index).
    int QueuedFrames(int camera);
    // For tests: the held set's frame of a camera, with its time stamp (null
    // without a held set or for a bad index).
    IFrameImageData* HeldFrame(int camera);

    // The pull of GrabFrames in two halves, for a consumer that must not hold
    // its own lock while it waits (the camera manager):
    // TakeFrames is one search over the frames queued now, as a pass of
    // GrabFrames, and never waits for a frame: false with a held set, or true
    // with last error 1000 (no set ready) or GrabFrames' state codes.
    bool TakeFrames();
    // Waits at most timeoutMs for a frame to arrive since the last search;
    // true when one did (or WakeFrameWaiters was called). It touches no queue,
    // so it may run while another thread stops and closes the capturer.
    bool WaitForFrame(uint32_t timeoutMs);
    // Ends every WaitForFrame at once; any thread, at any time.
    void WakeFrameWaiters();

private:
    class SelfProcessor final : public ICameraFrameProcessor {
    public:
        explicit SelfProcessor(Capturer2* owner) : owner_(owner) {}
        bool Process(IFrameImageData* newFrame, IFrameImageData* grabbed) override
        {
            return owner_->Process(newFrame, grabbed);
        }
        bool Start(int, int) override { return false; }
        bool Stop() override { return false; }

    private:
        Capturer2* owner_;
    };

    // Outcome of one synchronised-set search.
    enum class Grab { Taken, NoFrames, SearchTimeout, Stopped };

    bool fail(int code)
    {
        lastError_ = code;
        return true;
    }
    bool openCameras(int count, const int* devices, const int* channels, const int* formatIndices,
                     const float* formatRates, float rate, const int* widths, const int* heights,
                     ICameraFrameProcessor* const* processors);
    Grab grabSet(uint64_t windowMicroseconds, win32::HANDLE stopEvent);
    Grab searchPass(uint64_t now, uint64_t windowMicroseconds);
    bool pullRefused();
    bool report(Grab outcome);
    uint64_t pullWindow() const;
    bool onCaptureThread() const;
    void joinThread();
    void finishThreadStop();
    void releaseHeld();
    bool heldStateOk(int camera);
    IBCommonObj* probe();
    bool startThread(FrameSetProc proc, ICapturer2Callback* callback, void* context);
    static win32::DWORD threadBody(void* self);

    std::atomic<int> cameraCount_{0};
    int openedCount_ = 0;
    std::vector<int32_t> slotMap_;  // 64 entries while open
    std::vector<int> devices_, widths_, heights_;
    float rate_ = 1.0f;
    std::vector<FrameQueue*> queues_;
    std::vector<IBCommonObj*> grabbers_;
    std::vector<ICameraFrameProcessor*> processors_;
    std::vector<VideoFrameProc> procs_;
    std::vector<void*> procContexts_;
    const void* lastProcTable_ = nullptr;
    const void* lastProcessorTable_ = nullptr;
    std::vector<IFrameImageData*> heldFrames_;
    std::atomic<bool> holding_{false};  // read by refused calls while the thread holds sets
    win32::HANDLE newFrameEvent_;
    std::atomic<bool> started_{false};
    std::atomic<int> framesInFlight_{0};

    struct ThreadBlock {
        void* context = nullptr;
        Capturer2* owner = nullptr;
        FrameSetProc proc = nullptr;
        ICapturer2Callback* callback = nullptr;
        win32::HANDLE thread = nullptr;
        win32::HANDLE startEvent = nullptr;
        win32::HANDLE stopEvent = nullptr;
        win32::HANDLE finishedEvent = nullptr;
        std::atomic<bool> running{false};
        // StopThread was called by the thread itself (from its procedure or
        // callback): the thread stops the capture when the procedure returns.
        std::atomic<bool> stoppedBySelf{false};
    } thread_;

    SelfProcessor ownProcessor_{this};
    BSimpleEnumerator enumerator_;
    GrabberFactoryProc factory_;
    void* factoryContext_ = nullptr;
    IBCommonObj* probe_ = nullptr;
    std::atomic<int> lastError_{0};
};

// Valid frame rates: at least 0.002 frames per second (the waits are
// computed from rate x 500 and must not divide by zero).
bool IsUsableFrameRate(float rate);
