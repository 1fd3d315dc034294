// Real cameras: a capture source filter over each V4L2 capture node.
//
// The capture pin lists the device's formats (one per pixel format and size,
// at its highest rate, with its interval range in the stream caps), sets one
// with SetFormat (size and the device's own interval fraction) and reads it
// back with GetFormat. While the filter runs, the device's streaming thread
// delivers each frame: YUV and Motion-JPEG frames in the driver's buffer, to
// the converters Connect inserts before the 24-bit consumers; raw RGB rows
// reordered into a sample here. Properties go to the device's controls.
#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>

#include "camera_control_part.h"
#include "dshow/base_filters.h"
#include "dshow/guids.h"
#include "dshow/media_type.h"
#include "dshow/registry.h"
#include "v4l2/frame_convert.h"
#include "v4l2/v4l2_device.h"
#include "win32/text.h"

namespace dshow {
namespace {

const CLSID CLSID_V4l2Camera = {0x7a3c1101u, 0x5d21, 0x4e6b, {0x9f, 0x10, 0x2c, 0x7e, 0x61, 0xa4, 0x38, 0xd6}};

class V4l2Filter;

bool isRawRgb(uint32_t pixelFormat)
{
    return pixelFormat == v4l2::kPixelRgb24 || pixelFormat == v4l2::kPixelBgr24;
}

CMediaType typeOf(const v4l2::CaptureFormat& f, v4l2::Fraction interval)
{
    CMediaType mt = MakeVideoType(f.width, f.height, f.bitCount, f.compression, 0.0);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat);
    vih->AvgTimePerFrame = interval.hundredNs();
    vih->dwBitRate = uint32_t(double(vih->bmiHeader.biSizeImage) * 8.0 * interval.rate());
    // Uncompressed bitmaps may leave their image size 0, and drivers of raw
    // RGB cameras do: consumers size frames from the sample.
    if (f.compression == 0)
        vih->bmiHeader.biSizeImage = 0;
    return mt;
}

class V4l2Pin final : public CBaseOutputPin, public IAMStreamConfig {
public:
    V4l2Pin(V4l2Filter* filter, v4l2::Device* device);

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv && riid == IID_IAMStreamConfig)
            return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
        return CBaseOutputPin::QueryInterface(riid, ppv);
    }
    ULONG AddRef() override { return CBaseOutputPin::AddRef(); }
    ULONG Release() override { return CBaseOutputPin::Release(); }

    HRESULT QueryCategory(GUID* pCategory) override
    {
        if (!pCategory)
            return E_POINTER;
        *pCategory = PIN_CATEGORY_CAPTURE;
        return S_OK;
    }

    HRESULT CheckMediaType(const CMediaType* pmt) override
    {
        std::lock_guard lock(formatLock_);
        const VIDEOINFOHEADER* vih = pmt->VideoInfo();
        const VIDEOINFOHEADER* cur = current_.VideoInfo();
        if (pmt->majortype != MEDIATYPE_Video || !vih || !cur)
            return VFW_E_TYPE_NOT_ACCEPTED;
        const auto& a = vih->bmiHeader;
        const auto& b = cur->bmiHeader;
        return a.biWidth == b.biWidth && a.biHeight == b.biHeight && a.biBitCount == b.biBitCount &&
                       a.biCompression == b.biCompression
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    }

    HRESULT GetMediaType(int position, CMediaType* pmt) override
    {
        std::lock_guard lock(formatLock_);
        if (position < 0)
            return E_INVALIDARG;
        if (position > 0 || !current_.IsValid())
            return VFW_S_NO_MORE_ITEMS;
        *pmt = current_;
        return S_OK;
    }

    HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pRequest) override
    {
        std::lock_guard lock(formatLock_);
        const VIDEOINFOHEADER* vih = current_.VideoInfo();
        if (!vih)
            return E_UNEXPECTED;
        ALLOCATOR_PROPERTIES want = *pRequest;
        want.cBuffers = std::max<LONG>(want.cBuffers, 4);
        // Only raw RGB fills the allocator's samples, with padded bitmap rows;
        // other frames are delivered in the driver's buffers.
        const size_t rows = v4l2::bitmapStride(vih->bmiHeader.biWidth) * size_t(std::abs(vih->bmiHeader.biHeight));
        want.cbBuffer = std::max<LONG>(want.cbBuffer, LONG(rows));
        ALLOCATOR_PROPERTIES actual{};
        HRESULT hr = pAllocator->SetProperties(&want, &actual);
        return FAILED(hr) ? hr : (actual.cbBuffer < want.cbBuffer ? E_FAIL : S_OK);
    }

    // IAMStreamConfig
    HRESULT SetFormat(AM_MEDIA_TYPE* pmt) override
    {
        if (!pmt)
            return E_POINTER;
        const CMediaType mt(*pmt);
        const VIDEOINFOHEADER* vih = mt.VideoInfo();
        if (mt.majortype != MEDIATYPE_Video || !vih)
            return VFW_E_INVALIDMEDIATYPE;
        if (IsConnected())
            return VFW_E_ALREADY_CONNECTED;
        const v4l2::CaptureFormat* f = find(vih->bmiHeader);
        // A rate faster than the format's fastest cannot be kept: refused,
        // where the device would quietly run slower.
        if (!f || (vih->AvgTimePerFrame > 0 && vih->AvgTimePerFrame + 1 < f->minInterval.hundredNs()))
            return VFW_E_INVALIDMEDIATYPE;
        const v4l2::Fraction interval =
            vih->AvgTimePerFrame > 0 ? f->closestInterval(vih->AvgTimePerFrame) : f->minInterval;
        if (!device_->setFormat(f->pixelFormat, f->width, f->height, interval))
            return VFW_E_INVALIDMEDIATYPE;
        return readBack();
    }

    HRESULT GetFormat(AM_MEDIA_TYPE** ppmt) override
    {
        if (!ppmt)
            return E_POINTER;
        if (FAILED(readBack()))
            return E_FAIL;
        std::lock_guard lock(formatLock_);
        *ppmt = CreateMediaType(&current_);
        return *ppmt ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT GetNumberOfCapabilities(int* pCount, int* pSize) override
    {
        if (!pCount || !pSize)
            return E_POINTER;
        *pCount = int(device_->formats().size());
        *pSize = int(sizeof(VIDEO_STREAM_CONFIG_CAPS));
        return S_OK;
    }

    HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** ppmt, BYTE* pCaps) override
    {
        if (!ppmt || !pCaps)
            return E_POINTER;
        const auto& formats = device_->formats();
        if (index < 0 || index >= int(formats.size()))
            return S_FALSE;
        const v4l2::CaptureFormat& f = formats[size_t(index)];
        const CMediaType mt = typeOf(f, f.minInterval);
        VIDEO_STREAM_CONFIG_CAPS caps{};
        caps.guid = FORMAT_VideoInfo;
        caps.InputSize = caps.MinOutputSize = caps.MaxOutputSize = {f.width, f.height};
        caps.MinFrameInterval = f.minInterval.hundredNs();
        caps.MaxFrameInterval = f.maxInterval.hundredNs();
        caps.MinBitsPerSecond = caps.MaxBitsPerSecond = LONG(mt.VideoInfo()->dwBitRate);
        std::memcpy(pCaps, &caps, sizeof caps);
        *ppmt = CreateMediaType(&mt);
        return *ppmt ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT Active() override
    {
        std::lock_guard lock(formatLock_);
        if (!IsConnected())
            return S_OK;
        const VIDEOINFOHEADER* vih = current_.VideoInfo();
        width_ = vih->bmiHeader.biWidth;
        height_ = vih->bmiHeader.biHeight;
        // A camera that goes away says so to the graph, as a capture driver does.
        return device_->startStreaming([this](const uint8_t* data, size_t size) { deliver(data, size); },
                                       [this] { filter_->NotifyEvent(EC_DEVICE_LOST, 0, 0); })
                   ? S_OK
                   : E_FAIL;
    }

    HRESULT Inactive() override
    {
        device_->stopStreaming();  // joins: no delivery runs after this
        return S_OK;
    }

private:
    const v4l2::CaptureFormat* find(const ::BITMAPINFOHEADER& h)
    {
        for (const v4l2::CaptureFormat& f : device_->formats())
            if (f.width == h.biWidth && f.height == h.biHeight && f.bitCount == h.biBitCount &&
                f.compression == h.biCompression)
                return &f;
        return nullptr;
    }

    HRESULT readBack()
    {
        v4l2::CaptureFormat f;
        v4l2::Fraction interval;
        if (!device_->getFormat(&f, &interval))
            return E_FAIL;
        std::lock_guard lock(formatLock_);
        current_ = typeOf(f, interval);
        pixelFormat_ = f.pixelFormat;
        return S_OK;
    }

    // On the device's streaming thread. Raw RGB rows are reordered into a
    // sample of the allocator; other frames go downstream in the driver's own
    // buffer, which the converter decodes before this call returns and the
    // buffer goes back to the driver.
    void deliver(const uint8_t* data, size_t size)
    {
        if (!isRawRgb(pixelFormat_)) {
            if (size > size_t(std::numeric_limits<LONG>::max()))
                return;
            // The mapping is writable and the driver's again only after this call.
            CMediaSample frame(const_cast<BYTE*>(data), LONG(size));
            Deliver(&frame);
            return;
        }
        ComPtr<IMediaSample> sample;
        if (FAILED(GetDeliveryBuffer(sample.put())))
            return;
        BYTE* out = nullptr;
        sample->GetPointer(&out);
        if (!converter_.convert(pixelFormat_, data, size, width_, height_, out, size_t(sample->GetSize())))
            return;  // short frame: dropped
        sample->SetActualDataLength(LONG(v4l2::bitmapStride(width_) * size_t(height_)));
        Deliver(sample.get());
    }

    v4l2::Device* device_;
    std::mutex formatLock_;
    CMediaType current_;
    uint32_t pixelFormat_ = 0;
    int width_ = 0, height_ = 0;
    v4l2::FrameConverter converter_;
};

class V4l2Filter final : public CSource, public IAMVideoProcAmp {
public:
    explicit V4l2Filter(std::unique_ptr<v4l2::Device> device)
        : CSource(CLSID_V4l2Camera), device_(std::move(device)), cameraControl_(this)
    {
        pins_.push_back(std::make_unique<V4l2Pin>(this, device_.get()));
    }
    ~V4l2Filter() override
    {
        if (CBasePin* pin = GetPin(0))
            pin->Inactive();
        pins_.clear();
    }

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv && riid == IID_IAMVideoProcAmp)
            return GetInterface(static_cast<IAMVideoProcAmp*>(this), ppv);
        if (ppv && riid == IID_IAMCameraControl)
            return GetInterface(static_cast<IAMCameraControl*>(&cameraControl_), ppv);
        return CSource::NonDelegatingQueryInterface(riid, ppv);
    }

    // Property ids: video processing 0-9 as 1-10, camera control 0-6 as 4096-4102.
    HRESULT range(LONG id, LONG* pMin, LONG* pMax, LONG* pStep, LONG* pDefault, LONG* pFlags)
    {
        if (!pMin || !pMax || !pStep || !pDefault || !pFlags)
            return E_POINTER;
        int32_t a, b, c, d, e;
        if (!device_->getPropertyRange(id, &a, &b, &c, &d, &e))
            return HRESULT_ERROR_NOT_FOUND;
        *pMin = a, *pMax = b, *pStep = c, *pDefault = d, *pFlags = e;
        return S_OK;
    }
    HRESULT set(LONG id, LONG value, LONG flags)
    {
        int32_t lo, hi, step, def, caps;
        if (!device_->getPropertyRange(id, &lo, &hi, &step, &def, &caps))
            return HRESULT_ERROR_NOT_FOUND;
        // A manual value outside the range is refused rather than clamped.
        if ((flags & v4l2::kPropertyManual) && !(flags & v4l2::kPropertyAuto) && (value < lo || value > hi))
            return E_INVALIDARG;
        return device_->setProperty(id, value, flags) ? S_OK : E_FAIL;
    }
    HRESULT get(LONG id, LONG* pValue, LONG* pFlags)
    {
        if (!pValue || !pFlags)
            return E_POINTER;
        int32_t v, f;
        if (!device_->getProperty(id, &v, &f))
            return HRESULT_ERROR_NOT_FOUND;
        *pValue = v, *pFlags = f;
        return S_OK;
    }

    HRESULT GetRange(LONG property, LONG* a, LONG* b, LONG* c, LONG* d, LONG* e) override
    {
        return range(property + 1, a, b, c, d, e);
    }
    HRESULT Set(LONG property, LONG value, LONG flags) override { return set(property + 1, value, flags); }
    HRESULT Get(LONG property, LONG* pValue, LONG* pFlags) override { return get(property + 1, pValue, pFlags); }

protected:
    IUnknown* UnknownInterface() override { return static_cast<IBaseFilter*>(this); }

private:
    std::unique_ptr<v4l2::Device> device_;
    CameraControlPart<V4l2Filter> cameraControl_;
};

V4l2Pin::V4l2Pin(V4l2Filter* filter, v4l2::Device* device) : CBaseOutputPin(filter, L"Capture"), device_(device)
{
    // The device's current format until one is set.
    if (FAILED(readBack()) && !device_->formats().empty()) {
        const v4l2::CaptureFormat& f = device_->formats().front();
        current_ = typeOf(f, f.minInterval);
        pixelFormat_ = f.pixelFormat;
    }
}

}  // namespace

void RegisterV4l2Cameras()
{
    RegisterCaptureSources("v4l2", [] {
        std::vector<CaptureDevice> devices;
        for (const v4l2::DeviceNode& node : v4l2::listCaptureDevices()) {
            CaptureDevice d;
            d.friendlyName = win32::Utf8ToWide(node.card);
            d.devicePath = win32::Utf8ToWide(node.path);
            const std::string path = node.path;
            d.create = [path](IBaseFilter** ppFilter) -> HRESULT {
                if (!ppFilter)
                    return E_POINTER;
                *ppFilter = nullptr;
                int error = 0;
                std::unique_ptr<v4l2::Device> device = v4l2::Device::open(path, &error);
                if (!device)
                    return error == -EBUSY ? HRESULT_ERROR_BUSY : HRESULT_ERROR_DEVICE_GONE;
                auto* filter = new V4l2Filter(std::move(device));
                return filter->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(ppFilter));
            };
            devices.push_back(std::move(d));
        }
        return devices;
    });
}

}  // namespace dshow
