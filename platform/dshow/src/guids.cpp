// The ids of the layer. Interface, class and category ids are this layer's own
// values; video subtypes follow the FourCC pattern.
#include "dshow/guids.h"

namespace dshow {

namespace {
// Ids of this layer: a serial number in the first field, one fixed tail.
constexpr GUID layerId(uint32_t serial)
{
    // Every layer id has this tail and differs only in the first field, which is the base plus the
    // serial, so each serial below must be unique; layerId(1) and layerId(0x100) differ only
    // there.
    return GUID{0x7a3c0000u + serial, 0x5d21, 0x4e6b, {0x9f, 0x10, 0x2c, 0x7e, 0x61, 0xa4, 0x38, 0xd5}};
}
constexpr GUID fourCCId(uint32_t code)
{
    // The FourCC code becomes the whole first field, so a subtype built from a bitmap's
    // compression value equals the one built here from the same code.
    return GUID{code, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
}
}  // namespace

const GUID IID_IUnknown = layerId(1);
const GUID IID_IBaseFilter = layerId(2);
const GUID IID_IMediaFilter = layerId(3);
const GUID IID_IPin = layerId(4);
const GUID IID_IEnumPins = layerId(5);
const GUID IID_IEnumMediaTypes = layerId(6);
const GUID IID_IMemInputPin = layerId(8);
const GUID IID_IMediaSample = layerId(9);
const GUID IID_IMemAllocator = layerId(10);
const GUID IID_IFilterGraph = layerId(11);
const GUID IID_IGraphBuilder = layerId(12);
const GUID IID_IMediaControl = layerId(13);
const GUID IID_IMediaEvent = layerId(14);
const GUID IID_IMediaEventEx = layerId(15);
const GUID IID_IMediaEventSink = layerId(16);
const GUID IID_IMediaSeeking = layerId(17);
const GUID IID_IVideoWindow = layerId(18);
const GUID IID_ICaptureGraphBuilder2 = layerId(19);
const GUID IID_ICreateDevEnum = layerId(20);
const GUID IID_IEnumMoniker = layerId(21);
const GUID IID_IMoniker = layerId(22);
const GUID IID_IPropertyBag = layerId(23);
const GUID IID_IAMStreamConfig = layerId(24);
const GUID IID_IAMVideoProcAmp = layerId(25);
const GUID IID_IAMCameraControl = layerId(26);
const GUID IID_ISpecifyPropertyPages = layerId(27);
const GUID IID_IMPEG2PIDMap = layerId(28);
const GUID CLSID_FilterGraph = layerId(29);
const GUID CLSID_CaptureGraphBuilder2 = layerId(30);
const GUID CLSID_SystemDeviceEnum = layerId(31);
const GUID CLSID_NullRenderer = layerId(32);
const GUID CLSID_MPEG2Demultiplexer = layerId(33);
const GUID CLSID_VideoInputDeviceCategory = layerId(34);
const GUID MEDIATYPE_Video = layerId(35);
const GUID MEDIATYPE_Stream = layerId(36);
const GUID FORMAT_VideoInfo = layerId(37);
const GUID FORMAT_MPEG2Video = layerId(38);
const GUID FORMAT_None = layerId(39);
const GUID PIN_CATEGORY_CAPTURE = layerId(40);
const GUID PIN_CATEGORY_PREVIEW = layerId(41);
const GUID MEDIASUBTYPE_MPEG2_VIDEO = layerId(44);
const GUID MEDIASUBTYPE_MPEG2_TRANSPORT_STRIDE = layerId(45);

// The RGB subtypes are layer ids rather than FourCC ids, because an uncompressed bitmap's
// compression value of zero carries no code; SubtypeFromBitmap reaches them by bit count.
const GUID MEDIASUBTYPE_RGB24 = layerId(0x100);
const GUID MEDIASUBTYPE_RGB32 = layerId(0x101);
const GUID MEDIASUBTYPE_YUY2 = fourCCId(FOURCC_YUY2);
const GUID MEDIASUBTYPE_MJPG = fourCCId(FOURCC_MJPG);

GUID SubtypeFromBitmap(uint32_t compression, int bitCount)
{
    // Compression 0 means an uncompressed bitmap: a depth of 24 gives RGB24, 32 gives RGB32 and
    // any other depth gives GUID_NULL. Any nonzero value, such as FOURCC_YUY2, gives its FourCC
    // subtype whatever the bit count.
    if (compression == 0)
        return bitCount == 24 ? MEDIASUBTYPE_RGB24 : bitCount == 32 ? MEDIASUBTYPE_RGB32 : GUID_NULL;
    return fourCCId(compression);
}

}  // namespace dshow
