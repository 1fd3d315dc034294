// dshow/media_type.h - media types and the video format block.
//
// The records keep the fixed widths of the platform (LONG is 32 bits), so a
// VIDEOINFOHEADER is 88 bytes and its BITMAPINFOHEADER 40 wherever it is read.
#pragma once

#include <cstddef>

#include "dshow/com.h"
#include "gdi/gdi.h"

namespace dshow {

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct VIDEOINFOHEADER {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    ::BITMAPINFOHEADER bmiHeader;
};
static_assert(sizeof(::BITMAPINFOHEADER) == 40);
static_assert(sizeof(VIDEOINFOHEADER) == 88);
static_assert(offsetof(VIDEOINFOHEADER, bmiHeader) == 48);

struct AM_MEDIA_TYPE {
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize;
    GUID formattype;
    IUnknown* pUnk;
    ULONG cbFormat;
    BYTE* pbFormat;  // task memory
};

// Helpers over AM_MEDIA_TYPE, as the base classes provide them.
// Frees the format block (and pUnk); the record itself stays.
void FreeMediaType(AM_MEDIA_TYPE& mt);
// Frees a record from CreateMediaType or an enumerator; null is accepted.
void DeleteMediaType(AM_MEDIA_TYPE* pmt);
// Deep copy into dst (whose old contents are not freed).
HRESULT CopyMediaType(AM_MEDIA_TYPE* dst, const AM_MEDIA_TYPE* src);
// A task-memory copy of src.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* src);

// A media type that owns its format block.
class CMediaType : public AM_MEDIA_TYPE {
public:
    CMediaType();
    CMediaType(const AM_MEDIA_TYPE& other);
    CMediaType(const CMediaType& other);
    CMediaType& operator=(const AM_MEDIA_TYPE& other);
    CMediaType& operator=(const CMediaType& other);
    ~CMediaType();

    // Allocates (zeroed) or resizes the format block; returns it or null.
    BYTE* AllocFormatBuffer(ULONG length);
    bool SetFormat(const void* format, ULONG length);
    void SetType(const GUID& major) { majortype = major; }
    void SetSubtype(const GUID& sub) { subtype = sub; }
    void SetFormatType(const GUID& type) { formattype = type; }
    void SetSampleSize(ULONG size);
    bool IsValid() const { return majortype != GUID_NULL; }
    // Equal types and equal format blocks.
    bool operator==(const CMediaType& other) const;
    // True when every field that is set in partial (not GUID_NULL) agrees.
    bool MatchesPartial(const AM_MEDIA_TYPE& partial) const;
    // The video header when the format is FORMAT_VideoInfo with a whole block.
    const VIDEOINFOHEADER* VideoInfo() const;
};

// The frame time of a rate, 10^7 / fps in 100-ns units: 0 for a rate that is
// not positive, the largest time for one too small to be represented.
REFERENCE_TIME FrameTimeOf(double fps);
// Bits per second of frames of imageSize bytes at fps, at most 2^32 - 1.
uint32_t BitRateOf(uint32_t imageSize, double fps);

// A complete RGB or packed video type: FORMAT_VideoInfo, bottom-up rows
// padded to 4 bytes (biHeight positive), AvgTimePerFrame = 10^7 / fps.
// compression 0 (BI_RGB) with bitCount 24 or 32, or a FourCC.
CMediaType MakeVideoType(int width, int height, int bitCount, uint32_t compression, double fps);

// Bytes of one row of an uncompressed frame: padded to 4 bytes.
inline uint32_t DibStride(int width, int bitCount) { return ((uint32_t(width) * uint32_t(bitCount) + 31u) / 32u) * 4u; }

}  // namespace dshow
