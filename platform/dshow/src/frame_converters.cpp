// Converters that Connect inserts between a camera's YUV or Motion-JPEG pin
// and a consumer of 24-bit RGB: each writes the bitmap rows (bottom-up BGR,
// padded to 4 bytes) straight into the output sample. A frame that cannot be
// converted whole is dropped.
#include "dshow/base_filters.h"
#include "dshow/guids.h"
#include "dshow/media_type.h"
#include "dshow/registry.h"
#include "v4l2/frame_convert.h"

namespace dshow {
namespace {

// Every converter instance reports this one class id, whatever format it converts.
const CLSID CLSID_FrameConverter = {0x7a3c1201u, 0x5d21, 0x4e6b, {0x9f, 0x10, 0x2c, 0x7e, 0x61, 0xa4, 0x38, 0xd7}};

class FrameConverterFilter final : public CTransformFilter {
public:
    explicit FrameConverterFilter(uint32_t compression) : CTransformFilter(CLSID_FrameConverter), compression_(compression) {}

    // Accepts only video whose compression matches this instance's format, with positive width and
    // nonzero height. The height may have either sign.
    HRESULT CheckInputType(const CMediaType* mtIn) override
    {
        const VIDEOINFOHEADER* vih = mtIn->VideoInfo();
        if (mtIn->majortype != MEDIATYPE_Video || !vih || vih->bmiHeader.biCompression != compression_ ||
            vih->bmiHeader.biWidth <= 0 || vih->bmiHeader.biHeight == 0)
            return VFW_E_TYPE_NOT_ACCEPTED;
        return S_OK;
    }

    HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override
    {
        const VIDEOINFOHEADER* in = mtIn->VideoInfo();
        const VIDEOINFOHEADER* out = mtOut->VideoInfo();
        if (FAILED(CheckInputType(mtIn)) || !out || out->bmiHeader.biBitCount != 24 ||
            out->bmiHeader.biCompression != 0 || out->bmiHeader.biWidth != in->bmiHeader.biWidth ||
            out->bmiHeader.biHeight != std::abs(in->bmiHeader.biHeight))
            return VFW_E_TYPE_NOT_ACCEPTED;
        return S_OK;
    }

    HRESULT GetMediaType(int position, CMediaType* pmt) override
    {
        // Only one output type is offered, at position 0, and it is built from the connected input
        // type, so the input must connect first.
        if (!input_->IsConnected())
            return E_UNEXPECTED;
        if (position < 0)
            return E_INVALIDARG;
        if (position > 0)
            return VFW_S_NO_MORE_ITEMS;
        const VIDEOINFOHEADER* in = input_->CurrentMediaType().VideoInfo();
        // AvgTimePerFrame is in 100 ns units: 333333 gives 1e7 / 333333, about 30.0 fps.
        const double fps = in->AvgTimePerFrame > 0 ? 1e7 / double(in->AvgTimePerFrame) : 0.0;
        *pmt = MakeVideoType(in->bmiHeader.biWidth, std::abs(in->bmiHeader.biHeight), 24, 0, fps);
        // The exact input frame time is then copied in, so rounding through fps cannot change it.
        reinterpret_cast<VIDEOINFOHEADER*>(pmt->pbFormat)->AvgTimePerFrame = in->AvgTimePerFrame;
        return S_OK;
    }

    HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pRequest) override
    {
        const VIDEOINFOHEADER* out = output_->CurrentMediaType().VideoInfo();
        if (!out)
            return E_UNEXPECTED;
        ALLOCATOR_PROPERTIES want = *pRequest, actual{};
        // At least two buffers, each big enough for one whole output image. An allocator that
        // grants less space is refused with E_FAIL.
        want.cBuffers = std::max<LONG>(want.cBuffers, 2);
        want.cbBuffer = std::max<LONG>(want.cbBuffer, LONG(out->bmiHeader.biSizeImage));
        HRESULT hr = pAllocator->SetProperties(&want, &actual);
        return FAILED(hr) ? hr : (actual.cbBuffer < want.cbBuffer ? E_FAIL : S_OK);
    }

    // On the upstream streaming thread.
    HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) override
    {
        const VIDEOINFOHEADER* in = input_->CurrentMediaType().VideoInfo();
        BYTE* src = nullptr;
        BYTE* dst = nullptr;
        pIn->GetPointer(&src);
        pOut->GetPointer(&dst);
        const int width = in->bmiHeader.biWidth, height = std::abs(in->bmiHeader.biHeight);
        // A negative data length is clamped to zero before conversion. A frame that fails to
        // convert returns S_FALSE and is not delivered.
        if (!converter_.convert(v4l2::pixelFormatFromCompression(compression_), src,
                                size_t(std::max<LONG>(pIn->GetActualDataLength(), 0)), width, height, dst,
                                size_t(pOut->GetSize())))
            return S_FALSE;
        // The delivered length is the row stride for this width times the absolute height.
        pOut->SetActualDataLength(LONG(v4l2::bitmapStride(width) * size_t(height)));
        REFERENCE_TIME start = 0, end = 0;
        // Timestamps are copied only when the input sample reports both start and end (S_OK).
        if (pIn->GetTime(&start, &end) == S_OK)
            pOut->SetTime(&start, &end);
        return S_OK;
    }

private:
    uint32_t compression_;
    v4l2::FrameConverter converter_;
};

}  // namespace

void RegisterFrameConverters()
{
    struct Entry {
        const wchar_t* name;
        uint32_t compression;
    };
    static constexpr Entry kEntries[] = {
        {L"YUY2 to RGB24", MakeFourCC('Y', 'U', 'Y', '2')}, {L"UYVY to RGB24", MakeFourCC('U', 'Y', 'V', 'Y')},
        {L"NV12 to RGB24", MakeFourCC('N', 'V', '1', '2')}, {L"I420 to RGB24", MakeFourCC('I', '4', '2', '0')},
        {L"MJPEG decoder", MakeFourCC('M', 'J', 'P', 'G')},
    };
    for (const Entry& e : kEntries) {
        const uint32_t compression = e.compression;
        // Each factory captures its own compression value by copy, so every registered name
        // creates a filter for its own format. Connect tries these factories in the order listed
        // above.
        RegisterConverter(e.name, [compression](IBaseFilter** ppFilter) -> HRESULT {
            if (!ppFilter)
                return E_POINTER;
            auto* filter = new FrameConverterFilter(compression);
            return filter->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(ppFilter));
        });
    }
}

}  // namespace dshow
