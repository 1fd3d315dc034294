// dshow/guids.h - the class, interface, media and category ids of the capture
// graphs. Video subtypes follow the FourCC pattern so that a compression code
// maps to its subtype and back.
#pragma once

#include "dshow/com.h"

namespace dshow {

// Classes created with CoCreateInstance.
extern const CLSID CLSID_FilterGraph;
extern const CLSID CLSID_CaptureGraphBuilder2;
extern const CLSID CLSID_SystemDeviceEnum;
extern const CLSID CLSID_NullRenderer;
extern const CLSID CLSID_MPEG2Demultiplexer;  // never registered here
// Device categories.
extern const CLSID CLSID_VideoInputDeviceCategory;

// Interfaces.
extern const IID IID_IBaseFilter;
extern const IID IID_IMediaFilter;
extern const IID IID_IPin;
extern const IID IID_IEnumPins;
extern const IID IID_IEnumMediaTypes;
extern const IID IID_IMemInputPin;
extern const IID IID_IMediaSample;
extern const IID IID_IMemAllocator;
extern const IID IID_IFilterGraph;
extern const IID IID_IGraphBuilder;
extern const IID IID_IMediaControl;
extern const IID IID_IMediaEvent;
extern const IID IID_IMediaEventEx;
extern const IID IID_IMediaEventSink;
extern const IID IID_IMediaSeeking;
extern const IID IID_IVideoWindow;
extern const IID IID_ICaptureGraphBuilder2;
extern const IID IID_ICreateDevEnum;
extern const IID IID_IEnumMoniker;
extern const IID IID_IMoniker;
extern const IID IID_IPropertyBag;
extern const IID IID_IAMStreamConfig;
extern const IID IID_IAMVideoProcAmp;
extern const IID IID_IAMCameraControl;
extern const IID IID_ISpecifyPropertyPages;
extern const IID IID_IMPEG2PIDMap;

// Media major types, format types and pin categories.
extern const GUID MEDIATYPE_Video;
extern const GUID MEDIATYPE_Stream;
extern const GUID FORMAT_VideoInfo;
extern const GUID FORMAT_MPEG2Video;
extern const GUID FORMAT_None;
extern const GUID PIN_CATEGORY_CAPTURE;
extern const GUID PIN_CATEGORY_PREVIEW;

// Video subtypes.
extern const GUID MEDIASUBTYPE_RGB24;
extern const GUID MEDIASUBTYPE_RGB32;
extern const GUID MEDIASUBTYPE_YUY2;
extern const GUID MEDIASUBTYPE_MJPG;
extern const GUID MEDIASUBTYPE_MPEG2_VIDEO;
extern const GUID MEDIASUBTYPE_MPEG2_TRANSPORT_STRIDE;

constexpr uint32_t MakeFourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}
constexpr uint32_t FOURCC_YUY2 = MakeFourCC('Y', 'U', 'Y', '2');
constexpr uint32_t FOURCC_MJPG = MakeFourCC('M', 'J', 'P', 'G');

// The subtype of an uncompressed bit count (24 -> RGB24, 32 -> RGB32) or of a
// FourCC; GUID_NULL for anything else.
GUID SubtypeFromBitmap(uint32_t compression, int bitCount);

}  // namespace dshow
