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
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

#include "dshow/base_filters.h"
#include "dshow/ffmpeg_video_file.h"
#include "dshow/file_source.h"
#include "dshow/guids.h"
#include "dshow/registry.h"
#include "win32/text.h"

namespace dshow {
namespace {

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

constexpr std::size_t kContainerField = 64;

// The stream type of a file: container name (64 bytes, zero-padded), then
// the UTF-8 file name with its terminator.
CMediaType fileStreamType(const std::string& container, const std::string& path)
{
    CMediaType mt;
    mt.SetType(MEDIATYPE_Stream);
    mt.SetFormatType(FORMAT_MediaFile);
    BYTE* block = mt.AllocFormatBuffer(ULONG(kContainerField + path.size() + 1));
    if (block) {
        std::memcpy(block, container.data(), std::min(container.size(), kContainerField - 1));
        std::memcpy(block + kContainerField, path.c_str(), path.size() + 1);
    }
    return mt;
}

bool readFileStreamType(const AM_MEDIA_TYPE& mt, std::string* container, std::string* path)
{
    if (mt.majortype != MEDIATYPE_Stream || mt.formattype != FORMAT_MediaFile || mt.pbFormat == nullptr ||
        mt.cbFormat <= kContainerField || mt.pbFormat[mt.cbFormat - 1] != 0)
        return false;
    const char* block = reinterpret_cast<const char*>(mt.pbFormat);
    *container = std::string(block, strnlen(block, kContainerField - 1));
    *path = std::string(block + kContainerField);
    return true;
}

// ------------------------------------------------------------- the source

class FileStreamPin final : public CBaseOutputPin {
public:
    FileStreamPin(CBaseFilter* filter, const CMediaType& type) : CBaseOutputPin(filter, L"Output"), type_(type) {}

    HRESULT CheckMediaType(const CMediaType* pmt) override
    {
        return pmt && *pmt == type_ ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int position, CMediaType* pmt) override
    {
        if (position < 0 || !pmt)
            return E_INVALIDARG;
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

HRESULT CreateMediaFileSource(LPCWSTR fileName, IBaseFilter** ppFilter)
{
    if (!ppFilter)
        return E_POINTER;
    *ppFilter = nullptr;
    if (!fileName)
        return E_POINTER;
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

class SplitterInputPin final : public CBaseInputPin {
public:
    SplitterInputPin(SplitterFilter* filter);
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT BreakConnect() override;

private:
    SplitterFilter* splitter_;
};

// Decodes the file on its thread; frames are paced by their time stamps
// from the moment the graph runs, so a free-running graph plays in real time.
class SplitterOutputPin final : public CSourceStream, public IMediaSeeking {
public:
    explicit SplitterOutputPin(SplitterFilter* filter);

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv && riid == IID_IMediaSeeking) {
            *ppv = static_cast<IMediaSeeking*>(this);
            AddRef();
            return S_OK;
        }
        return CSourceStream::QueryInterface(riid, ppv);
    }
    ULONG AddRef() override { return CSourceStream::AddRef(); }
    ULONG Release() override { return CSourceStream::Release(); }

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int position, CMediaType* pmt) override;
    HRESULT FillBuffer(IMediaSample* pSample) override;
    HRESULT Run(REFERENCE_TIME start) override;

    // IMediaSeeking, in 100-ns units.
    HRESULT GetCapabilities(DWORD* pCapabilities) override;
    HRESULT IsFormatSupported(const GUID* pFormat) override;
    HRESULT GetTimeFormat(GUID* pFormat) override;
    HRESULT SetTimeFormat(const GUID* pFormat) override;
    HRESULT GetDuration(LONGLONG* pDuration) override;
    HRESULT GetStopPosition(LONGLONG* pStop) override;
    HRESULT GetCurrentPosition(LONGLONG* pCurrent) override;
    HRESULT SetPositions(LONGLONG* pCurrent, DWORD currentFlags, LONGLONG* pStop, DWORD stopFlags) override;
    HRESULT GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) override;
    HRESULT SetRate(double rate) override;
    HRESULT GetRate(double* pRate) override;

    // Opens the file the input is connected to; false when it cannot be decoded.
    bool Open(const std::string& path);
    void Close();

private:
    SplitterFilter* splitter_;
    std::mutex lock_;  // the decoder and the positions
    std::unique_ptr<ffmpeg::VideoFileDecoder> decoder_;
    CMediaType type_;
    LONGLONG current_ = 0;
    LONGLONG stop_ = std::numeric_limits<LONGLONG>::max();
    bool seekPending_ = true;
    LONGLONG lastFrameEnd_ = 0;
    bool deliveredSinceSeek_ = false;
    double rate_ = 1.0;
    std::chrono::steady_clock::time_point runStart_{};
    LONGLONG runFrom_ = 0;
};

class SplitterFilter final : public CSource {
public:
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
    return splitter_->SplitterName() == ffmpeg::SplitterNameForContainer(container) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT SplitterInputPin::CompleteConnect(IPin* pReceivePin)
{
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
    splitter_->Output()->Close();
    return CBaseInputPin::BreakConnect();
}

SplitterOutputPin::SplitterOutputPin(SplitterFilter* filter) : CSourceStream(filter, L"Output"), splitter_(filter) {}

bool SplitterOutputPin::Open(const std::string& path)
{
    auto decoder = ffmpeg::VideoFileDecoder::Open(path);
    if (!decoder)
        return false;
    std::lock_guard lock(lock_);
    const ffmpeg::VideoFileInfo& info = decoder->Info();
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
    if (position > 0 || !decoder_)
        return VFW_S_NO_MORE_ITEMS;
    *pmt = type_;
    return S_OK;
}

HRESULT SplitterOutputPin::Run(REFERENCE_TIME start)
{
    {
        std::lock_guard lock(lock_);
        runStart_ = std::chrono::steady_clock::now();
        runFrom_ = current_;
    }
    return CSourceStream::Run(start);
}

HRESULT SplitterOutputPin::FillBuffer(IMediaSample* pSample)
{
    ffmpeg::DecodedFrame frame;
    std::chrono::steady_clock::time_point due;
    {
        std::lock_guard lock(lock_);
        if (!decoder_)
            return E_UNEXPECTED;
        if (deliveredSinceSeek_ && lastFrameEnd_ > stop_)
            return S_FALSE;
        if (seekPending_) {
            seekPending_ = false;
            deliveredSinceSeek_ = false;
            const LONGLONG duration = decoder_->Duration();
            if (duration > 0 && current_ >= duration)
                return S_FALSE;  // nothing lies there
            decoder_->Seek(current_);
        }
        if (!decoder_->ReadFrame(&frame))
            return S_FALSE;
        if (deliveredSinceSeek_ && frame.start > stop_)
            return S_FALSE;
        BYTE* buffer = nullptr;
        if (FAILED(pSample->GetPointer(&buffer)) || !buffer)
            return E_UNEXPECTED;
        const LONG size = std::min<LONG>(pSample->GetSize(), LONG(frame.size));
        std::memcpy(buffer, frame.bits, std::size_t(size));
        pSample->SetActualDataLength(size);
        REFERENCE_TIME start = frame.start, end = frame.stop;
        pSample->SetTime(&start, &end);
        pSample->SetSyncPoint(TRUE);
        if (!deliveredSinceSeek_)
            pSample->SetDiscontinuity(TRUE);
        deliveredSinceSeek_ = true;
        lastFrameEnd_ = frame.stop;
        const LONGLONG ahead = std::max<LONGLONG>(0, frame.start - runFrom_);
        due = runStart_ + std::chrono::nanoseconds(int64_t(double(ahead) * 100.0 / rate_));
        current_ = frame.start;
    }
    return WaitUntil(due) ? S_OK : S_FALSE;
}

HRESULT SplitterOutputPin::GetCapabilities(DWORD* pCapabilities)
{
    if (!pCapabilities)
        return E_POINTER;
    *pCapabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards |
                     AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;
    return S_OK;
}

HRESULT SplitterOutputPin::IsFormatSupported(const GUID* pFormat)
{
    if (!pFormat)
        return E_POINTER;
    return *pFormat == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

HRESULT SplitterOutputPin::GetTimeFormat(GUID* pFormat)
{
    if (!pFormat)
        return E_POINTER;
    *pFormat = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

HRESULT SplitterOutputPin::SetTimeFormat(const GUID* pFormat)
{
    if (!pFormat)
        return E_POINTER;
    return *pFormat == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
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

HRESULT SplitterOutputPin::GetStopPosition(LONGLONG* pStop)
{
    if (!pStop)
        return E_POINTER;
    std::lock_guard lock(lock_);
    if (!decoder_)
        return E_UNEXPECTED;
    *pStop = stop_ == std::numeric_limits<LONGLONG>::max() ? decoder_->Duration() : stop_;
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
    const DWORD currentMode = currentFlags & AM_SEEKING_PositioningBitsMask;
    const DWORD stopMode = stopFlags & AM_SEEKING_PositioningBitsMask;
    if ((currentMode != AM_SEEKING_NoPositioning && !pCurrent) || (stopMode != AM_SEEKING_NoPositioning && !pStop))
        return E_POINTER;
    std::lock_guard lock(lock_);
    if (!decoder_)
        return E_UNEXPECTED;
    LONGLONG current = current_;
    if (currentMode == AM_SEEKING_AbsolutePositioning)
        current = *pCurrent;
    else if (currentMode != AM_SEEKING_NoPositioning)
        current = current_ + *pCurrent;
    current = std::max<LONGLONG>(0, current);
    if (stopMode == AM_SEEKING_AbsolutePositioning)
        stop_ = *pStop;
    else if (stopMode == AM_SEEKING_RelativePositioning)
        stop_ = (stop_ == std::numeric_limits<LONGLONG>::max() ? decoder_->Duration() : stop_) + *pStop;
    else if (stopMode == AM_SEEKING_IncrementalPositioning)
        stop_ = current + *pStop;
    if (currentMode != AM_SEEKING_NoPositioning) {
        current_ = current;
        seekPending_ = true;
        deliveredSinceSeek_ = false;
        runStart_ = std::chrono::steady_clock::now();
        runFrom_ = current;
    }
    return S_OK;
}

HRESULT SplitterOutputPin::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop)
{
    HRESULT hr = S_OK;
    if (pCurrent)
        hr = GetCurrentPosition(pCurrent);
    if (SUCCEEDED(hr) && pStop)
        hr = GetStopPosition(pStop);
    return hr;
}

HRESULT SplitterOutputPin::SetRate(double rate)
{
    if (!(rate > 0))
        return E_INVALIDARG;
    std::lock_guard lock(lock_);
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
    RegisterFileSourceFactory("media-file", CreateMediaFileSource);
    for (const wchar_t* name : kSplitterNames) {
        RegisterConverter(name, [name](IBaseFilter** ppFilter) -> HRESULT {
            if (!ppFilter)
                return E_POINTER;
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
    return frameCount_ > 0 ? S_OK : S_FALSE;
}

}  // namespace dshow
