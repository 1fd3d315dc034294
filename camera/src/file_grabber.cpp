// FileGrabber2: plays one video file in a graph of its own,
// source -> splitter or decoder -> ProxyTransform "RAWPTfilecapt" -> null
// renderer, and hands its frames to the capturer like a camera grabber.
//
// Media records live in one process-wide list, destroyed when the last file
// grabber goes; a grabber's record is the one at its ordinal (the number of
// file grabbers alive when it was made). The list has no lock: file grabbers
// are made, opened and destroyed by one thread at a time.
//
// Outside real-time mode a seek plays exactly one frame: the one-frame gate
// lets the first sample after the seek through and shuts.
#include "file_grabber.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "camera/file_capturer.h"
#include "camera/proxy_transform.h"
#include "camera/simple_enumerator.h"
#include "dshow/dshow.h"
#include "dshow/file_source.h"
#include "first_pin.h"
#include "frame_description.h"
#include "win32/sync.h"
#include "win32/text.h"

using namespace dshow;

namespace {

// The gate is polled every 5 ms for at most 2000 ms, which is 400 polls.
constexpr DWORD kGateWaitMs = 2000;
constexpr DWORD kGatePollMs = 5;
// Stop offset applied with incremental positioning, so the stop time lands 3333 units after the
// seek position. In the default 100 ns time format that is about 0.33 ms, enough for the first
// frame only.
constexpr LONGLONG kOneFrameStop = 3333;

// The friendly names of the filters that seek for the playback graph, in the
// order they are looked for.
const wchar_t* const kSeekingFilterNames[] = {L"AVI Splitter",    L"Avi Splitter",       L"DV Splitter",
                                              L"Matroska Splitter", L"MPEG-2 Splitter", L"Ogg Splitter",
                                              L"RealMedia Splitter", L"ffdshow Video Decoder"};

// Codes thrown as int by the IFileGrabber methods. Callers such as FileCapturer::add catch them.
enum FileError : int { kNotOpened = 1, kNoSeeking = 2, kSeekFailed = 3 };

// Per-file state shared between the grabber and its streaming callback. realTime starts at 1, so a
// new file plays freely until SetRealTime(0).
struct FileGrabberMediaFile {
    bool inUse = false;
    SampleProc proc = nullptr;
    void* context = nullptr;
    double frameRate = 0;
    int32_t width = 0, height = 0;
    double duration = 0;
    uint8_t realTime = 1;
    int64_t frameCount = 0;
    std::wstring fileName;
    ComPtr<IProxyTransform> proxy;
    ComPtr<IGraphBuilder> graph;
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    ComPtr<IMediaSeeking> seeking;
    ComPtr<IVideoWindow> videoWindow;
    ComPtr<IBaseFilter> source;

    // Drops every interface, with the graph last, after everything obtained from it. The record
    // stays in the list, so the indices of other records do not move.
    void ReleaseInterfaces()
    {
        proxy.reset();
        seeking.reset();
        videoWindow.reset();
        events.reset();
        control.reset();
        source.reset();
        graph.reset();
    }
    // A graph that is still present is stopped before its interfaces are released.
    ~FileGrabberMediaFile()
    {
        if (control)
            control->Stop();
        ReleaseInterfaces();
    }
};

// Count of live file grabbers. The first one initializes COM and the last one clears g_mediaFiles
// and uninitializes it.
int g_liveGrabbers = 0;
std::vector<std::unique_ptr<FileGrabberMediaFile>> g_mediaFiles;

class FileGrabber2 final : public IVideoGrabber2,
                           public IBCommonObj,
                           public IVideoGrabber2Utilities,
                           public IVideoGrabber2Properties,
                           public IVideoGrabber2Capabilities,
                           public IFileGrabber {
public:
    // ordinal_ is the number of grabbers alive before this one, for example 2 when two already
    // exist. AddFileW uses it to refuse a slot that is already filled.
    FileGrabber2()
        : enumerator_("IVideoGrabber", "1.0",
                      {"IVideoGrabber", "IVideoGrabber2Properties", "IVideoGrabber2Capabilities",
                       "IVideoGrabber2Utilities", "IFileGrabber"}),
          ordinal_(g_liveGrabbers)
    {
        if (g_liveGrabbers++ == 0)
            win32::CoInitialize(nullptr);
        // The gate is set by sampleProc after a frame is delivered and reset by Seek before each
        // one-frame play.
        gate_ = win32::CreateEventW(true, false);
        block_.grabber = this;
    }

    // Releases its own record's interfaces but keeps the record, so other grabbers' indices stay
    // valid. The last grabber clears the whole list and uninitializes COM.
    ~FileGrabber2() override
    {
        --g_liveGrabbers;
        if (record_ >= 0 && record_ < int(g_mediaFiles.size())) {
            FileGrabberMediaFile& media = *g_mediaFiles[std::size_t(record_)];
            if (media.control)
                media.control->Stop();
            media.inUse = false;
            media.ReleaseInterfaces();
        }
        win32::CloseHandle(gate_);
        if (g_liveGrabbers == 0) {
            g_mediaFiles.clear();
            win32::CoUninitialize();
        }
    }

    // IBCommon (shared by every interface of the object)
    const char* GetName() override { return "IVideoGrabber"; }
    const char* GetVersion() override { return "1.0"; }
    const char* GetErrorText(int) override { return kGrabberErrorText; }
    const char* GetLastErrorText() override { return kGrabberErrorText; }
    int GetLastError() override { return 0; }

    // IBCommonObj
    void* QueryInterface(const char* name) override
    {
        return BFindInterface(name, {{"IVideoGrabber2", static_cast<IVideoGrabber2*>(this)},
                                     {"IVideoGrabber2Utilities", static_cast<IVideoGrabber2Utilities*>(this)},
                                     {"IVideoGrabber2Properties", static_cast<IVideoGrabber2Properties*>(this)},
                                     {"IVideoGrabber2Capabilities", static_cast<IVideoGrabber2Capabilities*>(this)},
                                     {"IFileGrabber", static_cast<IFileGrabber*>(this)},
                                     {"Enumerator", static_cast<IBEnumerator*>(&enumerator_)}});
    }
    void Release() override { delete this; }

    // IVideoGrabber2: size and rate come from the file.
    int OpenWithFormatIndex(int device, int channel, int formatIndex, float rate, int width, int height,
                            IVideoCallback* callback) override
    {
        // A file offers a single format, so only format index 0 opens.
        return formatIndex == 0 ? Open(device, channel, rate, width, height, callback) : -1;
    }

    // The device number indexes g_mediaFiles directly. It can therefore open any record, and
    // record_ follows it. A record already in use, or one without a proxy, is refused.
    int Open(int device, int, float, int, int, IVideoCallback* callback) override
    {
        if (device < 0 || device >= int(g_mediaFiles.size()))
            return -1;
        FileGrabberMediaFile& media = *g_mediaFiles[std::size_t(device)];
        if (media.inUse || !media.proxy)
            return -1;
        block_.callback = callback;
        block_.device = device;
        record_ = device;
        media.proc = &FileGrabber2::sampleProc;
        media.context = &block_;
        // From here on, each sample reaching the proxy calls sampleProc with block_, which carries
        // the capturer's callback and the record index.
        media.proxy->SetSampleCallback(media.proc, nullptr, media.context);
        media.inUse = true;
        return 0;
    }

    int Start() override { return run(); }
    int Resume() override { return run(); }

    // Acts only in real-time mode: it stops the graph and rewinds to 0. In frame-by-frame mode
    // Seek already stops the graph after each frame.
    int Stop() override
    {
        FileGrabberMediaFile* media = openedMedia();
        if (!media)
            return -2;
        if (media->realTime) {
            media->control->StopWhenReady();
            LONGLONG zero = 0;
            if (media->seeking)
                media->seeking->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr,
                                             AM_SEEKING_NoPositioning);
        }
        return 0;
    }

    // In real-time mode the graph is stopped and 1 is returned. Outside it nothing happens and 0
    // is returned.
    int Pause() override
    {
        FileGrabberMediaFile* media = openedMedia();
        if (!media)
            return -2;
        if (media->realTime) {
            media->control->StopWhenReady();
            return 1;
        }
        return 0;
    }

    // IVideoGrabber2Utilities
    int64_t GetPerformanceCounter() override
    {
        int64_t v = 0;
        win32::QueryPerformanceCounter(&v);
        return v;
    }
    int64_t GetPerformanceFrequency() override
    {
        int64_t v = 0;
        win32::QueryPerformanceFrequency(&v);
        return v;
    }
    IFrameImageData* NewFrame() override { return new FrameImageData(); }
    // Returns 1 only when the low byte of flag is zero and CoInitialize returns a failing HRESULT.
    // A nonzero low byte skips COM entirely.
    int InitializeCom(int flag) override { return (flag & 0xff) == 0 && win32::CoInitialize(nullptr) < 0 ? 1 : 0; }
    int UninitializeCom(int flag) override
    {
        if ((flag & 0xff) == 0)
            win32::CoUninitialize();
        return 0;
    }

    // IVideoGrabber2Properties: a file has none.
    int SetCameraProperty(int, int, int, int) override { return -1; }
    int GetCameraProperty(int, int, int*, int*) override { return -1; }
    int GetCameraPropertyRange(int, int, int*, int*, int*, int*, int*) override { return -1; }
    int Reserved9(int) override { return 0; }
    int Reserved10(int, int) override { return 0; }

    // IVideoGrabber2Capabilities
    int GetDeviceCount() override { return int(g_mediaFiles.size()); }
    // Describes the file as one channel named after the file, with one format carrying its frame
    // rate and size.
    IMultipletCapabilities* GetDeviceCapabilities(int device) override
    {
        if (device < 0 || device >= int(g_mediaFiles.size()))
            return nullptr;
        const FileGrabberMediaFile& media = *g_mediaFiles[std::size_t(device)];
        auto* caps = new MultipletCapabilities(1, L"Media File Multiplet");
        caps->SetChannelName(0, media.fileName.c_str());
        caps->SetFormatCount(0, 1);
        caps->SetFormat(0, 0, float(media.frameRate), media.width, media.height, 0, 0, 0);
        return caps;
    }

    // IFileGrabber
    int AddFileA(const char* path) override
    {
        if (!path)
            throw int(kNotOpened);
        return AddFileW(win32::MultiByteToWide(win32::kCodePageAnsi, path).c_str());
    }

    // Returns the wide name's length in characters, or -1 without a record. With a buffer but no
    // record, media() throws instead. The narrow copy is cut to size-1 bytes and always
    // terminated.
    int GetFileNameA(char* buffer, int size) override
    {
        const int length = GetFileNameW(nullptr, 1);
        if (buffer && size > 0) {
            const std::string narrow = win32::WideToMultiByte(win32::kCodePageAnsi, media().fileName);
            const std::size_t n = std::min(narrow.size(), std::size_t(size - 1));
            std::memcpy(buffer, narrow.data(), n);
            buffer[n] = 0;
        }
        return length;
    }

    int AddFileW(const wchar_t* path) override;

    // For a 300-character name and a count of 256, it copies 255 characters, terminates the buffer
    // and returns 300. A result of count or more therefore means the name was cut.
    int GetFileNameW(wchar_t* buffer, int count) override
    {
        if (record_ < 0 || record_ >= int(g_mediaFiles.size()) || count < 1)
            return -1;
        const std::wstring& name = media().fileName;
        if (buffer) {
            const std::size_t n = std::min(name.size(), std::size_t(count - 1));
            std::wmemcpy(buffer, name.data(), n);
            buffer[n] = 0;
        }
        return int(name.size());
    }

    int Seek(int64_t position, int mode) override;

    // These seeking queries throw kNotOpened without a record, kNoSeeking without a seeking
    // interface, and kSeekFailed on a failed call.
    int64_t GetCurrentPosition() override
    {
        LONGLONG value = 0;
        if (FAILED(seeking()->GetCurrentPosition(&value)))
            throw int(kSeekFailed);
        return value;
    }
    int64_t GetDuration() override
    {
        LONGLONG value = 0;
        if (FAILED(seeking()->GetDuration(&value)))
            throw int(kSeekFailed);
        return value;
    }
    int SetRate(double rate) override
    {
        if (FAILED(seeking()->SetRate(rate)))
            throw int(kSeekFailed);
        return 0;
    }
    double GetRate() override
    {
        double rate = 0;
        if (FAILED(seeking()->GetRate(&rate)))
            throw int(kSeekFailed);
        return rate;
    }
    int StepForward(int64_t frames) override { return step(frames); }
    int StepBackward(int64_t frames) override { return step(-frames); }
    int SetRealTime(uint8_t flag) override
    {
        media().realTime = flag;
        return 0;
    }
    uint8_t GetRealTime() override { return media().realTime; }
    int64_t GetFrameCount() override { return media().frameCount; }

private:
    // Context handed to the proxy's sample callback. device is the index of the record that
    // sampleProc reads.
    struct CallbackBlock {
        FileGrabber2* grabber = nullptr;
        IVideoCallback* callback = nullptr;
        int64_t device = -1;
    };

    // The grabber's record; throws 1 when there is none.
    FileGrabberMediaFile& media()
    {
        if (record_ < 0 || record_ >= int(g_mediaFiles.size()))
            throw int(kNotOpened);
        return *g_mediaFiles[std::size_t(record_)];
    }
    IMediaSeeking* seeking()
    {
        FileGrabberMediaFile& m = media();
        if (!m.seeking)
            throw int(kNoSeeking);
        return m.seeking.get();
    }
    // Null unless the record exists, is opened and has a graph. Start, Stop and Pause return -2
    // for null.
    FileGrabberMediaFile* openedMedia()
    {
        if (record_ < 0 || record_ >= int(g_mediaFiles.size()))
            return nullptr;
        FileGrabberMediaFile* m = g_mediaFiles[std::size_t(record_)].get();
        return m->inUse && m->control ? m : nullptr;
    }

    // Outside real-time mode, Start and Resume do nothing, because the graph runs only inside each
    // Seek.
    int run()
    {
        FileGrabberMediaFile* media = openedMedia();
        if (!media)
            return -2;
        if (!media->realTime)
            return 0;
        return SUCCEEDED(media->control->Run()) ? 0 : -1;
    }

    // Steps only in frame-by-frame mode. Frames become 100 ns units through the file's rate: 5
    // frames at 25 fps give 5/25*1e7 = 2,000,000 units, added to the current position.
    int step(int64_t frames)
    {
        FileGrabberMediaFile& m = media();
        if (m.realTime)
            throw int(kNoSeeking);
        if (!m.seeking)
            throw int(kNoSeeking);
        const double units = double(frames) / m.frameRate * 1e7;
        return Seek(GetCurrentPosition() + int64_t(units), kSeekAbsolute);
    }

    // Waits for the gate; a stream that ended without a frame ends the wait
    // at once instead of after the full time.
    bool waitForGate(FileGrabberMediaFile& m)
    {
        for (DWORD waited = 0; waited < kGateWaitMs; waited += kGatePollMs) {
            if (win32::WaitForSingleObject(gate_, kGatePollMs) == win32::WAIT_OBJECT_0)
                return true;
            LONG code = 0;
            // A zero-timeout WaitForCompletion that returns S_OK means the stream has ended. The
            // gate is checked once more because the frame may have arrived just before the end.
            if (m.events && m.events->WaitForCompletion(0, &code) == S_OK)
                return win32::WaitForSingleObject(gate_, 0) == win32::WAIT_OBJECT_0;
        }
        return false;
    }

    bool buildPlaybackGraph(FileGrabberMediaFile& m);

    static void sampleProc(ProxySample* sample, void* context);

    BSimpleEnumerator enumerator_;
    int ordinal_;
    int record_ = -1;
    CallbackBlock block_;
    win32::HANDLE gate_ = nullptr;
};

// Adds the one file this grabber plays. The new record always goes at the end of the list, and
// every failure below erases it again before throwing kNotOpened.
int FileGrabber2::AddFileW(const wchar_t* path)
{
    if (!path)
        throw int(kNotOpened);
    // One record per grabber, at its ordinal.
    if (ordinal_ < int(g_mediaFiles.size()))
        throw int(kNotOpened);
    g_mediaFiles.push_back(std::make_unique<FileGrabberMediaFile>());
    const int index = int(g_mediaFiles.size()) - 1;
    // Erases by the index it was pushed at.
    auto removeRecord = [index] {
        if (index < int(g_mediaFiles.size()))
            g_mediaFiles.erase(g_mediaFiles.begin() + index);
    };
    FileGrabberMediaFile& m = *g_mediaFiles.back();

    MediaDetector detector;
    AM_MEDIA_TYPE type{};
    // Only a video stream described by a VIDEOINFOHEADER is accepted.
    if (FAILED(detector.put_Filename(path)) || FAILED(detector.get_StreamMediaType(&type)) ||
        type.formattype != FORMAT_VideoInfo || type.cbFormat < sizeof(VIDEOINFOHEADER)) {
        FreeMediaType(type);
        removeRecord();
        throw int(kNotOpened);
    }
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
    m.width = vih->bmiHeader.biWidth;
    m.height = vih->bmiHeader.biHeight;
    FreeMediaType(type);
    // Frames the capturer could not be told the size of are refused here,
    // not played into it.
    if (!FrameFitsPlane(m.width, m.height, 24)) {
        removeRecord();
        throw int(kNotOpened);
    }
    // The results of these calls are not checked, so a value the detector cannot give stays 0.
    detector.get_StreamLength(&m.duration);
    detector.get_FrameRate(&m.frameRate);
    LONGLONG count = 0;
    detector.get_FrameCount(&count);
    m.frameCount = count;

    // The graph and its media control interface are both required. A missing media event interface
    // only disables the end-of-stream checks.
    bool built = SUCCEEDED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                            m.graph.putVoid())) &&
                 SUCCEEDED(m.graph->QueryInterface(IID_IMediaControl, m.control.putVoid()));
    if (built) {
        m.graph->QueryInterface(IID_IMediaEvent, m.events.putVoid());
        m.fileName = path;
        built = SUCCEEDED(m.graph->AddSourceFilter(path, L"source", m.source.put())) && buildPlaybackGraph(m);
    }
    if (built) {
        built = false;
        // Takes seeking from the first output pin of the first listed filter present in the graph.
        // The search stops at that filter even when its pin offers no seeking, and the file fails
        // if no listed filter is present.
        for (const wchar_t* name : kSeekingFilterNames) {
            ComPtr<IBaseFilter> filter;
            if (SUCCEEDED(m.graph->FindFilterByName(name, filter.put())) && filter) {
                ComPtr<IPin> out = firstPin(filter.get(), PINDIR_OUTPUT);
                built = out && SUCCEEDED(out->QueryInterface(IID_IMediaSeeking, m.seeking.putVoid()));
                break;
            }
        }
    }
    if (!built) {
        removeRecord();
        throw int(kNotOpened);
    }
    // From here on, media(), seeking() and the destructor find this record through record_.
    record_ = index;
    return 0;
}

bool FileGrabber2::buildPlaybackGraph(FileGrabberMediaFile& m)
{
    // The proxy filter passes samples through to the null renderer and calls the sample callback
    // that Open registers.
    auto* proxy = new ProxyTransform();
    ComPtr<IBaseFilter> proxyFilter;
    proxy->NonDelegatingQueryInterface(IID_IBaseFilter, proxyFilter.putVoid());
    proxyFilter->QueryInterface(IID_IProxyTransform, m.proxy.putVoid());
    m.graph->QueryInterface(IID_IVideoWindow, m.videoWindow.putVoid());
    if (FAILED(m.graph->AddFilter(proxyFilter.get(), L"RAWPTfilecapt")))
        return false;
    ComPtr<IPin> sourcePin = firstPin(m.source.get(), PINDIR_OUTPUT);
    if (!sourcePin)
        return false;
    ComPtr<IPin> proxyIn = firstPin(proxyFilter.get(), PINDIR_INPUT);
    ComPtr<IPin> proxyOut = firstPin(proxyFilter.get(), PINDIR_OUTPUT);
    // Connect inserts the splitter and decoder; whether it managed shows when
    // the proxy's output is rendered.
    m.graph->Connect(sourcePin.get(), proxyIn.get());
    ComPtr<IBaseFilter> renderer;
    if (FAILED(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                renderer.putVoid())) ||
        FAILED(m.graph->AddFilter(renderer.get(), L"NULL renderer")))
        return false;
    // Only S_OK counts. A success code for a partial render still fails the file.
    const HRESULT hr = m.graph->Render(proxyOut.get());
    return hr == S_OK;
}

// Backward seeks negate the position and use relative positioning, as forward seeks do. For
// example, backward by 10,000,000 moves the position by -10,000,000 units.
int FileGrabber2::Seek(int64_t position, int mode)
{
    FileGrabberMediaFile& m = media();
    IMediaSeeking* seek = seeking();
    if (mode != kSeekAbsolute && mode != kSeekForward && mode != kSeekBackward)
        throw int(kSeekFailed);
    LONGLONG current = mode == kSeekBackward ? -position : position;
    const DWORD currentFlags = mode == kSeekAbsolute ? AM_SEEKING_AbsolutePositioning
                                                     : AM_SEEKING_RelativePositioning;
    // In real-time mode only the position changes, while the graph keeps its current state.
    if (m.realTime) {
        if (FAILED(seek->SetPositions(&current, currentFlags, nullptr, AM_SEEKING_NoPositioning)))
            throw int(kSeekFailed);
        return 0;
    }
    // In frame-by-frame mode the graph is paused, repositioned with a stop just past the target,
    // run until the gate reports one delivered frame, and then stopped.
    m.control->Pause();
    LONGLONG stop = kOneFrameStop;
    if (FAILED(seek->SetPositions(&current, currentFlags, &stop, AM_SEEKING_IncrementalPositioning))) {
        m.control->Stop();
        throw int(kSeekFailed);
    }
    LONG code = 0;
    while (m.events && m.events->WaitForCompletion(0, &code) == S_OK) {
    }
    // The gate is reset before Run, so only a sample from this play can open it.
    win32::ResetEvent(gate_);
    m.control->Run();
    const bool played = waitForGate(m);
    const HRESULT stopped = m.control->Stop();
    // A seek that played no frame would leave the capturer waiting in vain.
    if (!played)
        throw int(kSeekFailed);
    // Returns the HRESULT of Stop as the result.
    return stopped;
}

// Runs on the graph's streaming thread for every sample reaching the proxy. The frame lives on
// this stack, so the callback must use or copy it before returning.
void FileGrabber2::sampleProc(ProxySample* sample, void* context)
{
    auto* block = static_cast<CallbackBlock*>(context);
    FileGrabber2* self = block->grabber;
    // Once the gate is open in frame-by-frame mode, later samples from the same play are dropped.
    FileGrabberMediaFile& m = *g_mediaFiles[std::size_t(block->device)];
    // Real-time play lets every frame through; frame by frame, one per seek.
    if (!m.realTime && win32::WaitForSingleObject(self->gate_, 0) == win32::WAIT_OBJECT_0)
        return;
    // Samples without a header, or not 24 bits per pixel, are skipped and do not open the gate.
    if (!sample->Header || sample->Header->bmiHeader.biBitCount != 24)
        return;
    FrameImageData frame;
    DescribeSample(&frame, *sample, block->device);
    if (m.realTime) {
        frame.SetTimeStamp(self->GetPerformanceCounter());
        frame.SetFrequency(self->GetPerformanceFrequency());
    } else {
        // Take at once: the capturer hands this frame out whatever its age.
        frame.SetTimeStamp(-1);
        frame.SetFrequency(-1);
    }
    if (block->callback)
        block->callback->OnFrame(&frame);
    // The gate is set only after the callback returns, so Seek's wait ends after the frame has
    // been delivered.
    win32::SetEvent(self->gate_);
}

}  // namespace

IBCommonObj* CreateFileGrabber2() { return new FileGrabber2(); }
