// Media type records: copies own their format block in task memory.
#include <cstring>

#include "dshow/guids.h"
#include "dshow/media_type.h"

namespace dshow {

void FreeMediaType(AM_MEDIA_TYPE& mt)
{
    // Every field is cleared afterwards, so a second call on the same record, or the destructor
    // after an explicit free, does nothing.
    if (mt.pbFormat)
        CoTaskMemFree(mt.pbFormat);
    mt.pbFormat = nullptr;
    mt.cbFormat = 0;
    if (mt.pUnk) {
        mt.pUnk->Release();
        mt.pUnk = nullptr;
    }
}

// This is for a record that itself lives in task memory, as CreateMediaType makes them; a null
// pointer is ignored.
void DeleteMediaType(AM_MEDIA_TYPE* pmt)
{
    if (!pmt)
        return;
    FreeMediaType(*pmt);
    CoTaskMemFree(pmt);
}

HRESULT CopyMediaType(AM_MEDIA_TYPE* dst, const AM_MEDIA_TYPE* src)
{
    if (!dst || !src)
        return E_POINTER;
    *dst = *src;
    // The struct copy first shares the source's block and reference. Here the block is replaced by
    // a private copy, and the reference gets its own AddRef below, so freeing either record leaves
    // the other intact. An empty or null source block leaves dst with no block.
    if (src->cbFormat && src->pbFormat) {
        dst->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(src->cbFormat));
        if (!dst->pbFormat) {
            dst->cbFormat = 0;
            return E_OUTOFMEMORY;
        }
        std::memcpy(dst->pbFormat, src->pbFormat, src->cbFormat);
    } else {
        dst->pbFormat = nullptr;
        dst->cbFormat = 0;
    }
    if (dst->pUnk)
        dst->pUnk->AddRef();
    return S_OK;
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* src)
{
    // The record lives in task memory and is released with DeleteMediaType; if the copy fails it
    // is freed again and null is returned.
    auto* pmt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!pmt)
        return nullptr;
    if (FAILED(CopyMediaType(pmt, src))) {
        CoTaskMemFree(pmt);
        return nullptr;
    }
    return pmt;
}

CMediaType::CMediaType()
{
    // The base is zeroed first so that operator= in the delegating constructors frees null fields
    // rather than garbage.
    std::memset(static_cast<AM_MEDIA_TYPE*>(this), 0, sizeof(AM_MEDIA_TYPE));
    bFixedSizeSamples = TRUE;
    // By default samples are fixed at one byte until SetSampleSize says otherwise.
    lSampleSize = 1;
}

CMediaType::CMediaType(const AM_MEDIA_TYPE& other) : CMediaType()
{
    *this = other;
}

CMediaType::CMediaType(const CMediaType& other) : CMediaType(static_cast<const AM_MEDIA_TYPE&>(other)) {}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& other)
{
    // Without the self-check, the free would destroy the block that is about to be copied.
    if (&other != this) {
        FreeMediaType(*this);
        CopyMediaType(this, &other);
    }
    return *this;
}

CMediaType& CMediaType::operator=(const CMediaType& other)
{
    return *this = static_cast<const AM_MEDIA_TYPE&>(other);
}

CMediaType::~CMediaType()
{
    FreeMediaType(*this);
}

// The block is resized by moving to a new one: the common prefix is kept and any growth is zero.
// Growing a 40-byte block to 88 keeps 40 bytes and zeroes 48. If the allocation fails, the old
// block stays untouched.
BYTE* CMediaType::AllocFormatBuffer(ULONG length)
{
    BYTE* block = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (!block)
        return nullptr;
    std::memset(block, 0, length);
    if (pbFormat) {
        std::memcpy(block, pbFormat, cbFormat < length ? cbFormat : length);
        CoTaskMemFree(pbFormat);
    }
    pbFormat = block;
    cbFormat = length;
    return block;
}

bool CMediaType::SetFormat(const void* format, ULONG length)
{
    if (!AllocFormatBuffer(length))
        return false;
    std::memcpy(pbFormat, format, length);
    return true;
}

void CMediaType::SetSampleSize(ULONG size)
{
    lSampleSize = size;
    // A size of zero marks samples of variable size.
    bFixedSizeSamples = size != 0;
}

bool CMediaType::operator==(const CMediaType& other) const
{
    // Sample size, the fixed-size flag and pUnk play no part in equality.
    return majortype == other.majortype && subtype == other.subtype && formattype == other.formattype &&
           cbFormat == other.cbFormat && (cbFormat == 0 || std::memcmp(pbFormat, other.pbFormat, cbFormat) == 0);
}

bool CMediaType::MatchesPartial(const AM_MEDIA_TYPE& partial) const
{
    // GUID_NULL fields of the partial type match anything. Its format block is compared only when
    // it names a format type and has a nonzero size.
    if (partial.majortype != GUID_NULL && partial.majortype != majortype)
        return false;
    if (partial.subtype != GUID_NULL && partial.subtype != subtype)
        return false;
    if (partial.formattype != GUID_NULL) {
        if (partial.formattype != formattype)
            return false;
        if (partial.cbFormat &&
            (partial.cbFormat != cbFormat || std::memcmp(partial.pbFormat, pbFormat, cbFormat) != 0))
            return false;
    }
    return true;
}

const VIDEOINFOHEADER* CMediaType::VideoInfo() const
{
    if (formattype != FORMAT_VideoInfo || cbFormat < sizeof(VIDEOINFOHEADER) || !pbFormat)
        return nullptr;
    return reinterpret_cast<const VIDEOINFOHEADER*>(pbFormat);
}

REFERENCE_TIME FrameTimeOf(double fps)
{
    // A rate from a file's header can be anything: a rate too small for the
    // time to fit (or not a number) gives the largest time, never a wrap.
    constexpr double kMaxTime = 9.0e18;
    // A rate of zero, a negative rate or NaN gives no frame time.
    if (!(fps > 0))
        return 0;
    // The result is in 100-nanosecond units: 30 fps gives 10000000 / 30 = 333333.
    const double time = 10000000.0 / fps;
    return time < kMaxTime ? REFERENCE_TIME(time) : REFERENCE_TIME(kMaxTime);
}

uint32_t BitRateOf(uint32_t imageSize, double fps)
{
    if (!(fps > 0))
        return 0;
    // For 921600 bytes at 30 fps the rate is 921600 * 8 * 30 = 221184000; results beyond the
    // 32-bit range saturate at 0xFFFFFFFF.
    const double bits = double(imageSize) * 8.0 * fps;
    return bits < 4294967295.0 ? uint32_t(bits) : 0xFFFFFFFFu;
}

CMediaType MakeVideoType(int width, int height, int bitCount, uint32_t compression, double fps)
{
    CMediaType mt;
    mt.SetType(MEDIATYPE_Video);
    mt.SetSubtype(SubtypeFromBitmap(compression, bitCount));
    mt.SetFormatType(FORMAT_VideoInfo);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    // Motion-JPEG is sized at three bytes a pixel, the size of the frame uncompressed at 24 bits.
    // Other formats use the DIB row stride times the height.
    const uint32_t imageSize = compression == FOURCC_MJPG ? uint32_t(width) * uint32_t(height) * 3u
                                                          : DibStride(width, bitCount) * uint32_t(height);
    // If the format block could not be allocated, the type is still returned, only without a
    // format.
    if (vih) {
        vih->AvgTimePerFrame = FrameTimeOf(fps);
        vih->dwBitRate = BitRateOf(imageSize, fps);
        vih->bmiHeader.biSize = sizeof(::BITMAPINFOHEADER);
        vih->bmiHeader.biWidth = width;
        vih->bmiHeader.biHeight = height;
        vih->bmiHeader.biPlanes = 1;
        vih->bmiHeader.biBitCount = uint16_t(bitCount);
        vih->bmiHeader.biCompression = compression;
        vih->bmiHeader.biSizeImage = imageSize;
    }
    mt.bTemporalCompression = compression == FOURCC_MJPG ? TRUE : FALSE;
    // Motion-JPEG frames vary in size, so their samples are marked variable; uncompressed samples
    // are fixed at the image size.
    mt.SetSampleSize(compression == FOURCC_MJPG ? 0 : imageSize);
    return mt;
}

}  // namespace dshow
