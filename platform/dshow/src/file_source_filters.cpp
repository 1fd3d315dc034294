// The file source, the splitters and the decoder of video-file playback,
// over the FFmpeg decoder of the platform layer.
//
// AddSourceFilter makes a source whose one pin offers the file as a byte
// stream (its format block names the container and the file). Connect then
// tries the converters: the splitter registered under the container's
// friendly name accepts the stream, opens the file and decodes its best
// video stream into RGB24 samples on its output pin's thread. Seeking goes to
// that output pin.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

#include "dshow/base_filters.h"
#include "ffmpeg/video_file.h"
#include "dshow/file_source.h"
#include "dshow/guids.h"
#include "dshow/registry.h"
#include "win32/text.h"

namespace dshow {
namespace {

// Each serial gives a distinct id that shares every field but the first. Serial 1 names the
// format, 2 the source and 3 the splitter.
constexpr GUID fileSourceId(uint32_t serial)
{
    return GUID{0x7a3d0000u + serial, 0x5d21, 0x4e6b, {0x9f, 0x10, 0x2c, 0x7e, 0x61, 0xa4, 0x38, 0xd5}};
}
const GUID FORMAT_MediaFile = fileSourceId(1);
const CLSID CLSID_MediaFileSource = fileSourceId(2);
const CLSID CLSID_MediaFileSplitter = fileSourceId(3);

// The names under which Connect may insert a splitter, in the order it tries them.
const wchar_t* const kSplitterNames[] = {L"AVI Splitter",    L"DV Splitter",        L"Matroska Splitter",
                                         L"MPEG-2 Splitter", L"Ogg Splitter",       L"RealMedia Splitter",
                                         L"ffdshow Video Decoder"};

// At most 63 container bytes are copied, so the field's last byte is never part of the name.
constexpr std::size_t kContainerField = 64;

// The stream type of a file: container name (64 bytes, zero-padded), then
// the UTF-8 file name with its terminator.
CMediaType fileStreamType(const std::string& container, const std::string& path)
{
    CMediaType mt;
    mt.SetType(MEDIATYPE_Stream);
    mt.SetFormatType(FORMAT_MediaFile);
    // The format block is the container field plus the path and its terminator. Example: the path
    // "a.avi" gives 64 + 5 + 1 = 70 bytes.
    BYTE* block = mt.AllocFormatBuffer(ULONG(kContainerField + path.size() + 1));
    // If the format buffer is not allocated, the type carries no block and readFileStreamType
    // rejects it.
    if (block) {
        std::memcpy(block, container.data(), std::min(container.size(), kContainerField - 1));
        std::memcpy(block + kContainerField, path.c_str(), path.size() + 1);
    }
    return mt;
}

bool readFileStreamType(const AM_MEDIA_TYPE& mt, std::string* container, std::string* path)
{
    // The type is rejected when it has the wrong major or format type, no block, a block no longer
    // than the container field, or a last byte other than zero. The last check keeps the path read
    // inside the block.
    if (mt.majortype != MEDIATYPE_Stream || mt.formattype != FORMAT_MediaFile || mt.pbFormat == nullptr ||
        mt.cbFormat <= kContainerField || mt.pbFormat[mt.cbFormat - 1] != 0)
        return false;
    // The container name stops at its first zero or after 63 bytes. The path runs from byte 64 to
    // the terminator checked above.
    const char* block = reinterpret_cast<const char*>(mt.pbFormat);
    *container = std::string(block, strnlen(block, kContainerField - 1));
    *path = std::string(block + kContainerField);
    return true;
}

// ------------------------------------------------------------- the source

class FileStreamPin final : public CBaseOutputPin {
public:
    // The pin offers exactly one type, the one built from the file.
    FileStreamPin(CBaseFilter* filter, const CMediaType& type) : CBaseOutputPin(filter, L"Output"), type_(type) {}

    HRESULT CheckMediaType(const CMediaType* pmt) override
    {
        // Only a type equal to the stored one is accepted.
        return pmt && *pmt == type_ ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int position, CMediaType* pmt) override
    {
        if (position < 0 || !pmt)
            return E_INVALIDARG;
        // Position 1 or higher ends the list with VFW_S_NO_MORE_ITEMS.
        if (position > 0)
            return VFW_S_NO_MORE_ITEMS;
        *pmt = type_;
        return S_OK;
    }
    // The splitter reads the file itself: no sample ever travels here.
    HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pRequest) override
    {
        if (!pAllocator || !pRequest)
            return E_POINTER;
        // The request is raised to at least one buffer of one byte, so it is never zero even
        // though the pin delivers nothing.
        pRequest->cBuffers = std::max<LONG>(pRequest->cBuffers, 1);
        pRequest->cbBuffer = std::max<LONG>(pRequest->cbBuffer, 1);
        return S_OK;
    }

private:
    CMediaType type_;
};

class MediaFileSource final : public CSource {
public:
    explicit MediaFileSource(const CMediaType& type) : CSource(CLSID_MediaFileSource)
    {
        pins_.push_back(std::make_unique<FileStreamPin>(this, type));
    }
};

// The file is checked before any filter is made. A file that cannot be detected fails with
// VFW_E_CANNOT_RENDER and leaves *ppFilter null.
HRESULT CreateMediaFileSource(LPCWSTR fileName, IBaseFilter** ppFilter)
{
    if (!ppFilter)
        return E_POINTER;
    *ppFilter = nullptr;
    if (!fileName)
        return E_POINTER;
    // The wide name is converted to UTF-8 for the decoder layer and stored in the stream type as
    // is.
    const std::string path = win32::WideToUtf8(fileName);
    ffmpeg::VideoFileInfo info;
    if (!ffmpeg::DetectVideoFile(path, &info))
        return VFW_E_CANNOT_RENDER;
    auto* source = new (std::nothrow) MediaFileSource(fileStreamType(info.containerName, path));
    if (!source)
        return E_OUTOFMEMORY;
    return source->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(ppFilter));
}

// ----------------------------------------------------------- the splitter

class SplitterFilter;

// The input accepts only a stream whose container maps to this splitter's name. Completing the
// connection opens the file on the output pin.
class SplitterInputPin final : public CBaseInputPin {
public:
    SplitterInputPin(SplitterFilter* filter);
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT BreakConnect() override;

private:
    // This is a back pointer to the filter that owns this pin.
    SplitterFilter* splitter_;
};

// Decodes the file on a thread of its own that lives as long as the pin:
// playing frame by frame pauses, seeks, runs and stops the graph for every
// frame, and a thread made and joined each time would cost more than the
// frame. Frames are paced by their time stamps from the moment the graph
// runs, so a free-running graph plays in real time. Inactive returns once the
// thread is outside the sample path, so a graph's Stop stays synchronous.
class SplitterOutputPin final : public CBaseOutputPin, public IMediaSeeking {
public:
    explicit SplitterOutputPin(SplitterFilter* filter);
    ~SplitterOutputPin() override;

    // IMediaSeeking is answered by the pin itself and shares the base pin's reference count.
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv && riid == IID_IMediaSeeking) {
            *ppv = static_cast<IMediaSeeking*>(this);
            AddRef();
            return S_OK;
        }
        return CBaseOutputPin::QueryInterface(riid, ppv);
    }
    ULONG AddRef() override { return CBaseOutputPin::AddRef(); }
    ULONG Release() override { return CBaseOutputPin::Release(); }

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int position, CMediaType* pmt) override;
    HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pRequest) override;
    HRESULT Active() override;
    HRESULT Run(REFERENCE_TIME start) override;
    HRESULT Inactive() override;

    // IMediaSeeking, in 100-ns units.
    HRESULT GetDuration(LONGLONG* pDuration) override;
    HRESULT GetCurrentPosition(LONGLONG* pCurrent) override;
    HRESULT SetPositions(LONGLONG* pCurrent, DWORD currentFlags, LONGLONG* pStop, DWORD stopFlags) override;
    HRESULT SetRate(double rate) override;
    HRESULT GetRate(double* pRate) override;

    // Opens the file the input is connected to; false when it cannot be decoded.
    bool Open(const std::string& path);
    void Close();

private:
    // S_OK: deliver; S_FALSE: the stream ends; VFW_E_WRONG_STATE: stopped meanwhile.
    HRESULT FillBuffer(IMediaSample* pSample);
    void WorkerBody();
    // Sleeps until due while the graph runs; false once the pin stops.
    bool WaitUntil(std::chrono::steady_clock::time_point due);

    SplitterFilter* splitter_;
    // The worker is started by the first Active and joined only by the destructor.
    std::thread worker_;
    std::mutex workLock_;
    std::condition_variable workChanged_;
    bool quit_ = false;
    bool streaming_ = false;  // between Active and Inactive
    bool ended_ = false;      // the stream ended: nothing until the next seek or start
    bool busy_ = false;       // the thread is in the sample path
    // lock_ guards decoding and positions, while workLock_ guards the worker's flags. SetPositions
    // takes workLock_ while holding lock_, and no shown path takes them in the opposite order.
    std::mutex lock_;  // the decoder and the positions
    std::unique_ptr<ffmpeg::VideoFileDecoder> decoder_;
    CMediaType type_;
    LONGLONG current_ = 0;
    // The maximum value means no stop has been set.
    LONGLONG stop_ = std::numeric_limits<LONGLONG>::max();
    // This starts true, so the first FillBuffer seeks to current_ before reading.
    bool seekPending_ = true;
    LONGLONG lastFrameEnd_ = 0;
    // Stop checks apply only once a frame has been delivered since the seek, so the first frame
    // after a seek is always sent.
    bool deliveredSinceSeek_ = false;
    double rate_ = 1.0;
    std::chrono::steady_clock::time_point runStart_{};
    // runFrom_ is the stream time that corresponds to runStart_. A frame is due at runStart_ +
    // (frame start - runFrom_) / rate.
    LONGLONG runFrom_ = 0;
};

class SplitterFilter final : public CSource {
public:
    // The input must sit at index 0 and the output at index 1, because Output() reads index 1.
    explicit SplitterFilter(const std::wstring& name) : CSource(CLSID_MediaFileSplitter), splitterName_(name)
    {
        pins_.push_back(std::make_unique<SplitterInputPin>(this));
        pins_.push_back(std::make_unique<SplitterOutputPin>(this));
    }
    const std::wstring& SplitterName() const { return splitterName_; }
    SplitterOutputPin* Output() { return static_cast<SplitterOutputPin*>(pins_[1].get()); }

private:
    std::wstring splitterName_;
};

SplitterInputPin::SplitterInputPin(SplitterFilter* filter) : CBaseInputPin(filter, L"Input"), splitter_(filter) {}

HRESULT SplitterInputPin::CheckMediaType(const CMediaType* pmt)
{
    std::string container, path;
    if (!pmt || !readFileStreamType(*pmt, &container, &path))
        return VFW_E_TYPE_NOT_ACCEPTED;
    // Only the splitter whose name matches the container accepts the stream. When Connect tries
    // the other registered names, they refuse it.
    return splitter_->SplitterName() == ffmpeg::SplitterNameForContainer(container) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT SplitterInputPin::CompleteConnect(IPin* pReceivePin)
{
    // The base connection is completed first. If the file then cannot be decoded, the connection
    // fails with VFW_E_TYPE_NOT_ACCEPTED.
    HRESULT hr = CBaseInputPin::CompleteConnect(pReceivePin);
    if (FAILED(hr))
        return hr;
    std::string container, path;
    if (!readFileStreamType(mt_, &container, &path) || !splitter_->Output()->Open(path))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT SplitterInputPin::BreakConnect()
{
    // The decoder is released on disconnect. After that the output offers no type and its seeking
    // calls return E_UNEXPECTED until a new connection opens a file.
    splitter_->Output()->Close();
    return CBaseInputPin::BreakConnect();
}

SplitterOutputPin::SplitterOutputPin(SplitterFilter* filter) : CBaseOutputPin(filter, L"Output"), splitter_(filter) {}

SplitterOutputPin::~SplitterOutputPin()
{
    {
        // quit_ is set under workLock_, so a worker checking its wait predicate cannot miss it.
        // The worker is joined before the members it uses are destroyed.
        std::lock_guard lock(workLock_);
        quit_ = true;
    }
    workChanged_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

HRESULT SplitterOutputPin::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pRequest)
{
    if (!pAllocator || !pRequest)
        return E_POINTER;
    const VIDEOINFOHEADER* vih = mt_.VideoInfo();
    // The buffer size comes from biSizeImage when the type carries a video header, otherwise from
    // lSampleSize. A size of zero or less becomes 1.
    const LONG size = vih ? LONG(vih->bmiHeader.biSizeImage) : LONG(mt_.lSampleSize);
    pRequest->cBuffers = std::max<LONG>(pRequest->cBuffers, 1);
    pRequest->cbBuffer = std::max<LONG>(pRequest->cbBuffer, size > 0 ? size : 1);
    return S_OK;
}

HRESULT SplitterOutputPin::Active()
{
    std::lock_guard lock(workLock_);
    // The thread is made once and reused. Later activations only set the flags below.
    if (!worker_.joinable()) {
        try {
            worker_ = std::thread(&SplitterOutputPin::WorkerBody, this);
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }
    streaming_ = true;
    // Clearing ended_ lets a stream that reached its end play again after a stop and restart.
    ended_ = false;
    return S_OK;
}

HRESULT SplitterOutputPin::Inactive()
{
    // The wait releases workLock_ while the worker finishes its current sample, and returns once
    // busy_ is false.
    std::unique_lock lock(workLock_);
    streaming_ = false;
    // This wakes the worker's wait and any WaitUntil, so both see that streaming_ is false.
    workChanged_.notify_all();
    // Stopped from the sample path itself (a downstream filter): that sample
    // is the last.
    if (worker_.get_id() != std::this_thread::get_id())
        workChanged_.wait(lock, [this] { return !busy_; });
    return S_OK;
}

void SplitterOutputPin::WorkerBody()
{
    std::unique_lock lock(workLock_);
    for (;;) {
        // The worker sleeps until it must quit, or until it is streaming, not ended and the filter
        // is running. A paused graph gets no samples from here.
        workChanged_.wait(lock, [this] {
            return quit_ || (streaming_ && !ended_ && filter_->State() == State_Running);
        });
        if (quit_)
            break;
        // busy_ is set before the lock is dropped, and Inactive waits for it to clear.
        busy_ = true;
        // workLock_ is released while the worker fetches, fills and delivers, so Inactive, Run and
        // SetPositions can take it meanwhile.
        lock.unlock();
        ComPtr<IMediaSample> sample;
        HRESULT hr = GetDeliveryBuffer(sample.put());
        if (SUCCEEDED(hr))
            hr = FillBuffer(sample.get());
        if (hr == S_OK) {
            Deliver(sample.get());
        } else if (hr == S_FALSE) {
            // The sample is released before end-of-stream is sent, so its buffer goes back to the
            // allocator first.
            sample.reset();
            DeliverEndOfStream();
        } else if (hr != VFW_E_WRONG_STATE) {
            // Other failures abort the graph with EC_ERRORABORT. VFW_E_WRONG_STATE means the pin
            // stopped during the pacing wait, and it is passed over silently.
            filter_->NotifyEvent(EC_ERRORABORT, hr, 0);
        }
        lock.lock();
        busy_ = false;
        // End of stream or an error parks the worker until Active or a seek clears ended_.
        // VFW_E_WRONG_STATE only loops back to wait for the next run.
        if (hr != S_OK && hr != VFW_E_WRONG_STATE)
            ended_ = true;
        workChanged_.notify_all();
    }
}

bool SplitterOutputPin::WaitUntil(std::chrono::steady_clock::time_point due)
{
    std::unique_lock lock(workLock_);
    for (;;) {
        if (quit_ || !streaming_)
            return false;
        if (filter_->State() != State_Running) {  // paused: wait it out
            // While paused, the worker rechecks each time it is notified or every 20 ms, whichever
            // comes first.
            workChanged_.wait_for(lock, std::chrono::milliseconds(20));
            continue;
        }
        // A notification before due (a run, stop or seek) only loops back to recheck. A timeout
        // returns true only if the graph is still running.
        if (workChanged_.wait_until(lock, due) == std::cv_status::timeout)
            return !quit_ && streaming_ && filter_->State() == State_Running;
    }
}

bool SplitterOutputPin::Open(const std::string& path)
{
    // The decoder is opened before lock_ is taken, so a slow open does not block seeking calls on
    // the old state.
    auto decoder = ffmpeg::VideoFileDecoder::Open(path);
    if (!decoder)
        return false;
    std::lock_guard lock(lock_);
    const ffmpeg::VideoFileInfo& info = decoder->Info();
    // The output type is RGB24 at the decoder's size. A frame rate of zero or less is replaced by
    // 1.0.
    type_ = MakeVideoType(info.width, info.height, 24, BI_RGB, info.frameRate > 0 ? info.frameRate : 1.0);
    decoder_ = std::move(decoder);
    current_ = 0;
    stop_ = std::numeric_limits<LONGLONG>::max();
    seekPending_ = true;
    deliveredSinceSeek_ = false;
    return true;
}

void SplitterOutputPin::Close()
{
    std::lock_guard lock(lock_);
    // Positions are kept, but every call that needs the decoder fails until Open runs again.
    decoder_.reset();
}

HRESULT SplitterOutputPin::CheckMediaType(const CMediaType* pmt)
{
    std::lock_guard lock(lock_);
    if (!pmt || !decoder_)
        return VFW_E_TYPE_NOT_ACCEPTED;
    const VIDEOINFOHEADER* want = type_.VideoInfo();
    const VIDEOINFOHEADER* got = pmt->VideoInfo();
    if (pmt->majortype != MEDIATYPE_Video || pmt->subtype != MEDIASUBTYPE_RGB24 || !got || !want)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // Width, height and 24 bits must match. Other header fields of the offered type are not
    // compared.
    return got->bmiHeader.biWidth == want->bmiHeader.biWidth && got->bmiHeader.biHeight == want->bmiHeader.biHeight &&
                   got->bmiHeader.biBitCount == 24
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT SplitterOutputPin::GetMediaType(int position, CMediaType* pmt)
{
    if (position < 0 || !pmt)
        return E_INVALIDARG;
    std::lock_guard lock(lock_);
    // Without an open decoder, no type is offered.
    if (position > 0 || !decoder_)
        return VFW_S_NO_MORE_ITEMS;
    *pmt = type_;
    return S_OK;
}

HRESULT SplitterOutputPin::Run(REFERENCE_TIME)
{
    {
        std::lock_guard lock(lock_);
        // Pacing restarts from now at the current position. Example: stopped after a frame at 5 s,
        // the next frame at 5.04 s is due 0.04 s after Run.
        runStart_ = std::chrono::steady_clock::now();
        runFrom_ = current_;
    }
    // The filter is already Running: wake the thread to see it.
    { std::lock_guard lock(workLock_); }
    // workLock_ is taken and released first, so a worker that has tested its predicate but not yet
    // started waiting cannot miss this notify.
    workChanged_.notify_all();
    return S_OK;
}

HRESULT SplitterOutputPin::FillBuffer(IMediaSample* pSample)
{
    ffmpeg::DecodedFrame frame;
    std::chrono::steady_clock::time_point due;
    {
        std::lock_guard lock(lock_);
        if (!decoder_)
            return E_UNEXPECTED;
        // Once a delivered frame ended beyond stop_, the stream ends before another frame is read.
        if (deliveredSinceSeek_ && lastFrameEnd_ > stop_)
            return S_FALSE;
        if (seekPending_) {
            seekPending_ = false;
            deliveredSinceSeek_ = false;
            const LONGLONG duration = decoder_->Duration();
            // A seek at or beyond a known duration ends the stream without reading. A duration of
            // zero or less counts as unknown, and the seek goes ahead.
            if (duration > 0 && current_ >= duration)
                return S_FALSE;  // nothing lies there
            decoder_->Seek(current_);
        }
        BYTE* buffer = nullptr;
        if (FAILED(pSample->GetPointer(&buffer)) || !buffer)
            return E_UNEXPECTED;
        // The decoder writes into the sample buffer, with a negative sample size clamped to 0. A
        // failed read ends the stream.
        if (!decoder_->ReadFrame(&frame, buffer, uint32_t(std::max<LONG>(0, pSample->GetSize()))))
            return S_FALSE;
        if (deliveredSinceSeek_ && frame.start > stop_)
            return S_FALSE;
        // The length is the smaller of the sample and frame sizes. Bytes are copied only when the
        // decoder returned a frame in its own memory.
        const LONG size = std::min<LONG>(pSample->GetSize(), LONG(frame.size));
        if (frame.bits != buffer)
            std::memcpy(buffer, frame.bits, std::size_t(size));
        pSample->SetActualDataLength(size);
        REFERENCE_TIME start = frame.start, end = frame.stop;
        pSample->SetTime(&start, &end);
        pSample->SetSyncPoint(TRUE);
        // The first frame after a seek or open is marked as a discontinuity.
        if (!deliveredSinceSeek_)
            pSample->SetDiscontinuity(TRUE);
        deliveredSinceSeek_ = true;
        lastFrameEnd_ = frame.stop;
        // Example: runFrom_ 0, frame start 20,000,000 (2 s in 100-ns units), rate 2 gives
        // 20,000,000 × 100 / 2 = 1,000,000,000 ns, so the frame is due 1 s after runStart_. Frames
        // before runFrom_ are due at once.
        const LONGLONG ahead = std::max<LONGLONG>(0, frame.start - runFrom_);
        due = runStart_ + std::chrono::nanoseconds(int64_t(double(ahead) * 100.0 / rate_));
        // current_ follows the start of the last frame read, which GetCurrentPosition reports and
        // the next Run paces from.
        current_ = frame.start;
    }
    // The wait happens after lock_ is released, so seeking and rate calls are not blocked while a
    // frame waits.
    return WaitUntil(due) ? S_OK : VFW_E_WRONG_STATE;
}

HRESULT SplitterOutputPin::GetDuration(LONGLONG* pDuration)
{
    if (!pDuration)
        return E_POINTER;
    std::lock_guard lock(lock_);
    if (!decoder_)
        return E_UNEXPECTED;
    *pDuration = decoder_->Duration();
    return S_OK;
}

HRESULT SplitterOutputPin::GetCurrentPosition(LONGLONG* pCurrent)
{
    if (!pCurrent)
        return E_POINTER;
    std::lock_guard lock(lock_);
    *pCurrent = current_;
    return S_OK;
}

HRESULT SplitterOutputPin::SetPositions(LONGLONG* pCurrent, DWORD currentFlags, LONGLONG* pStop, DWORD stopFlags)
{
    // Only the positioning bits are used. Any other flag bits are ignored.
    const DWORD currentMode = currentFlags & AM_SEEKING_PositioningBitsMask;
    const DWORD stopMode = stopFlags & AM_SEEKING_PositioningBitsMask;
    if ((currentMode != AM_SEEKING_NoPositioning && !pCurrent) || (stopMode != AM_SEEKING_NoPositioning && !pStop))
        return E_POINTER;
    std::lock_guard lock(lock_);
    if (!decoder_)
        return E_UNEXPECTED;
    LONGLONG current = current_;
    // Absolute mode sets the position, and any other mode except none adds to current_. Example:
    // current_ 50,000,000 with a relative -100,000,000 gives -50,000,000, which is clamped to 0
    // below.
    if (currentMode == AM_SEEKING_AbsolutePositioning)
        current = *pCurrent;
    else if (currentMode != AM_SEEKING_NoPositioning)
        current = current_ + *pCurrent;
    current = std::max<LONGLONG>(0, current);
    // A relative stop is added to the old stop, or to the duration when no stop is set. Example:
    // duration 600,000,000 and relative -100,000,000 give 500,000,000. An incremental stop is
    // added to the new position.
    if (stopMode == AM_SEEKING_AbsolutePositioning)
        stop_ = *pStop;
    else if (stopMode == AM_SEEKING_RelativePositioning)
        stop_ = (stop_ == std::numeric_limits<LONGLONG>::max() ? decoder_->Duration() : stop_) + *pStop;
    else if (stopMode == AM_SEEKING_IncrementalPositioning)
        stop_ = current + *pStop;
    // Only a change of the current position triggers a seek. A stop-only change leaves the pacing
    // and ended_ as they are.
    if (currentMode != AM_SEEKING_NoPositioning) {
        current_ = current;
        seekPending_ = true;
        deliveredSinceSeek_ = false;
        // Pacing restarts from the new position, so the first frame after the seek is due at once.
        runStart_ = std::chrono::steady_clock::now();
        runFrom_ = current;
        {
            std::lock_guard work(workLock_);
            // Clearing ended_ and notifying wakes a worker that had parked at the end of the
            // stream.
            ended_ = false;
        }
        workChanged_.notify_all();
    }
    return S_OK;
}

HRESULT SplitterOutputPin::SetRate(double rate)
{
    // The negated test rejects zero, negative rates and NaN.
    if (!(rate > 0))
        return E_INVALIDARG;
    std::lock_guard lock(lock_);
    // The rate only scales pacing, and it applies from the next frame's due time.
    rate_ = rate;
    return S_OK;
}

HRESULT SplitterOutputPin::GetRate(double* pRate)
{
    if (!pRate)
        return E_POINTER;
    std::lock_guard lock(lock_);
    *pRate = rate_;
    return S_OK;
}

}  // namespace

void RegisterFileSourceFilters()
{
    // The file source is registered under "media-file". The splitters follow, one per name.
    RegisterFileSourceFactory("media-file", CreateMediaFileSource);
    for (const wchar_t* name : kSplitterNames) {
        // Each name points to a static literal and is captured by value.
        RegisterConverter(name, [name](IBaseFilter** ppFilter) -> HRESULT {
            if (!ppFilter)
                return E_POINTER;
            // Each call makes a new splitter that carries the name it was registered under, which
            // decides the containers its input accepts.
            auto* splitter = new (std::nothrow) SplitterFilter(name);
            if (!splitter)
                return E_OUTOFMEMORY;
            return splitter->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(ppFilter));
        });
    }
}

// --------------------------------------------------------- media detector

HRESULT MediaDetector::put_Filename(LPCWSTR fileName)
{
    // opened_ is cleared first, so a failed call makes every getter return E_UNEXPECTED until a
    // file is detected.
    opened_ = false;
    if (!fileName)
        return E_POINTER;
    ffmpeg::VideoFileInfo info;
    if (!ffmpeg::DetectVideoFile(win32::WideToUtf8(fileName), &info))
        return VFW_E_INVALIDMEDIATYPE;
    width_ = info.width;
    height_ = info.height;
    length_ = info.lengthSeconds;
    rate_ = info.frameRate;
    frameCount_ = info.frameCount;
    opened_ = true;
    return S_OK;
}

HRESULT MediaDetector::get_StreamMediaType(AM_MEDIA_TYPE* pType)
{
    if (!pType)
        return E_POINTER;
    if (!opened_)
        return E_UNEXPECTED;
    // A frame rate of zero or less becomes 1.0 in the type, while get_FrameRate still reports the
    // stored value.
    CMediaType type = MakeVideoType(width_, height_, 24, BI_RGB, rate_ > 0 ? rate_ : 1.0);
    return CopyMediaType(pType, &type);
}

HRESULT MediaDetector::get_StreamLength(double* pLength)
{
    if (!pLength)
        return E_POINTER;
    if (!opened_)
        return E_UNEXPECTED;
    *pLength = length_;
    return S_OK;
}

HRESULT MediaDetector::get_FrameRate(double* pRate)
{
    if (!pRate)
        return E_POINTER;
    if (!opened_)
        return E_UNEXPECTED;
    *pRate = rate_;
    return S_OK;
}

HRESULT MediaDetector::get_FrameCount(LONGLONG* pCount)
{
    if (!pCount)
        return E_POINTER;
    if (!opened_)
        return E_UNEXPECTED;
    *pCount = frameCount_;
    // The count is always written. A count of zero or less means unknown and returns S_FALSE.
    return frameCount_ > 0 ? S_OK : S_FALSE;
}

}  // namespace dshow
