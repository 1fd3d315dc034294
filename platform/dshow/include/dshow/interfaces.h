// dshow/interfaces.h - the interfaces of filters, pins, samples, the filter
// graph and its helpers, device enumeration and device properties.
//
// Every interface derives from IUnknown; slots and arguments follow what the
// capture graphs call. Pins add one call of their own, QueryCategory, which
// answers the pin category (capture, preview) that FindPin and FindInterface
// select on.
#pragma once

#include <cstdint>

#include "dshow/com.h"
#include "dshow/media_type.h"

namespace dshow {

struct IBaseFilter;
struct IFilterGraph;
struct IGraphBuilder;
struct IPin;
struct IMediaSample;
struct IMoniker;

typedef intptr_t LONG_PTR;
typedef intptr_t OAHWND;   // a window, for the inert video window
typedef LONG OAFilterState;

enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };
enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };

constexpr int MAX_FILTER_NAME = 128;
constexpr int MAX_PIN_NAME = 128;

struct FILTER_INFO {
    wchar_t achName[MAX_FILTER_NAME];
    IFilterGraph* pGraph;  // with a reference, released by the caller
};

struct PIN_INFO {
    IBaseFilter* pFilter;  // with a reference, released by the caller
    PIN_DIRECTION dir;
    wchar_t achName[MAX_PIN_NAME];
};

struct ALLOCATOR_PROPERTIES {
    LONG cBuffers;
    LONG cbBuffer;
    LONG cbAlign;
    LONG cbPrefix;
};

// Graph events.
constexpr LONG EC_COMPLETE = 0x01;
constexpr LONG EC_USERABORT = 0x02;
constexpr LONG EC_ERRORABORT = 0x03;
constexpr LONG EC_DEVICE_LOST = 0x1F;

// ------------------------------------------------------------------ samples

struct IMediaSample : IUnknown {
    virtual HRESULT GetPointer(BYTE** ppBuffer) = 0;
    virtual LONG GetSize() = 0;
    virtual HRESULT GetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) = 0;
    virtual HRESULT SetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) = 0;
    virtual HRESULT SetSyncPoint(BOOL sync) = 0;
    virtual HRESULT SetDiscontinuity(BOOL discontinuity) = 0;
    virtual LONG GetActualDataLength() = 0;
    virtual HRESULT SetActualDataLength(LONG length) = 0;
};

struct IMemAllocator : IUnknown {
    virtual HRESULT SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) = 0;
    virtual HRESULT GetProperties(ALLOCATOR_PROPERTIES* pProps) = 0;
    virtual HRESULT Commit() = 0;
    virtual HRESULT Decommit() = 0;
    // A free sample with one reference; its Release hands it back.
    virtual HRESULT GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd,
                              DWORD flags) = 0;
};

// ------------------------------------------------------------ pins, filters

struct IEnumMediaTypes : IUnknown {
    // Each type comes from CreateMediaType; the caller frees it with DeleteMediaType.
    virtual HRESULT Next(ULONG count, AM_MEDIA_TYPE** ppTypes, ULONG* pFetched) = 0;
};

struct IPin : IUnknown {
    virtual HRESULT Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) = 0;
    virtual HRESULT ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) = 0;
    virtual HRESULT Disconnect() = 0;
    virtual HRESULT ConnectedTo(IPin** ppPin) = 0;
    virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE* pmt) = 0;
    virtual HRESULT QueryPinInfo(PIN_INFO* pInfo) = 0;
    virtual HRESULT QueryDirection(PIN_DIRECTION* pDir) = 0;
    virtual HRESULT QueryAccept(const AM_MEDIA_TYPE* pmt) = 0;
    virtual HRESULT EnumMediaTypes(IEnumMediaTypes** ppEnum) = 0;
    virtual HRESULT EndOfStream() = 0;
    // The pin category (PIN_CATEGORY_CAPTURE, ...): S_OK, or E_NOTIMPL for a
    // pin without one.
    virtual HRESULT QueryCategory(GUID* pCategory) = 0;
};

struct IMemInputPin : IUnknown {
    virtual HRESULT GetAllocator(IMemAllocator** ppAllocator) = 0;
    virtual HRESULT NotifyAllocator(IMemAllocator* pAllocator, BOOL readOnly) = 0;
    // Called on the upstream streaming thread, one sample at a time.
    virtual HRESULT Receive(IMediaSample* pSample) = 0;
};

struct IEnumPins : IUnknown {
    virtual HRESULT Next(ULONG count, IPin** ppPins, ULONG* pFetched) = 0;
};

struct IMediaFilter : IUnknown {
    virtual HRESULT Stop() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Run(REFERENCE_TIME start) = 0;
    virtual HRESULT GetState(DWORD msTimeout, FILTER_STATE* pState) = 0;
};

struct IBaseFilter : IMediaFilter {
    virtual HRESULT EnumPins(IEnumPins** ppEnum) = 0;
    virtual HRESULT FindPin(LPCWSTR id, IPin** ppPin) = 0;
    virtual HRESULT QueryFilterInfo(FILTER_INFO* pInfo) = 0;
    // The graph is not referenced (it owns the filter); null leaves the graph.
    virtual HRESULT JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR name) = 0;
};

// -------------------------------------------------------------------- graph

struct IFilterGraph : IUnknown {
    virtual HRESULT AddFilter(IBaseFilter* pFilter, LPCWSTR name) = 0;
    virtual HRESULT RemoveFilter(IBaseFilter* pFilter) = 0;
    virtual HRESULT FindFilterByName(LPCWSTR name, IBaseFilter** ppFilter) = 0;
    virtual HRESULT ConnectDirect(IPin* pOut, IPin* pIn, const AM_MEDIA_TYPE* pmt) = 0;
    virtual HRESULT Disconnect(IPin* pPin) = 0;
};

struct IGraphBuilder : IFilterGraph {
    // Direct, or through one registered converter.
    virtual HRESULT Connect(IPin* pOut, IPin* pIn) = 0;
    // To a free input of a filter already in the graph, else to a new null renderer.
    virtual HRESULT Render(IPin* pOut) = 0;
    // Through the registered file sources; VFW_E_UNSUPPORTED_STREAM when none reads the file.
    virtual HRESULT AddSourceFilter(LPCWSTR file, LPCWSTR filterName, IBaseFilter** ppFilter) = 0;
};
constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = HRESULT(0x80040265u);

struct IMediaControl : IUnknown {
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    // Synchronous: when it returns, every streaming thread of the graph has
    // ended and no sample is being delivered.
    virtual HRESULT Stop() = 0;
    virtual HRESULT GetState(LONG msTimeout, OAFilterState* pState) = 0;
    virtual HRESULT StopWhenReady() = 0;
};

struct IMediaEvent : IUnknown {
    // E_ABORT when no event arrives within msTimeout.
    virtual HRESULT GetEvent(LONG* pCode, LONG_PTR* pParam1, LONG_PTR* pParam2, LONG msTimeout) = 0;
    // Waits for EC_COMPLETE, EC_ERRORABORT or EC_USERABORT; E_ABORT on timeout.
    virtual HRESULT WaitForCompletion(LONG msTimeout, LONG* pCode) = 0;
    virtual HRESULT CancelDefaultHandling(LONG code) = 0;
};

struct IMediaEventEx : IMediaEvent {
    virtual HRESULT SetNotifyWindow(OAHWND hwnd, LONG message, LONG_PTR instanceData) = 0;
    virtual HRESULT SetNotifyFlags(LONG flags) = 0;
};

// Filters report events to their graph through this interface.
struct IMediaEventSink : IUnknown {
    virtual HRESULT Notify(LONG code, LONG_PTR param1, LONG_PTR param2) = 0;
};

constexpr DWORD AM_SEEKING_NoPositioning = 0x0;
constexpr DWORD AM_SEEKING_AbsolutePositioning = 0x1;

struct IMediaSeeking : IUnknown {
    virtual HRESULT GetDuration(LONGLONG* pDuration) = 0;
    virtual HRESULT GetCurrentPosition(LONGLONG* pCurrent) = 0;
    virtual HRESULT SetPositions(LONGLONG* pCurrent, DWORD currentFlags, LONGLONG* pStop, DWORD stopFlags) = 0;
    virtual HRESULT SetRate(double rate) = 0;
    virtual HRESULT GetRate(double* pRate) = 0;
};

// The graph's video window. Nothing here draws: the style is kept and read
// back, which is all the capture graphs rely on.
struct IVideoWindow : IUnknown {
    virtual HRESULT put_Owner(OAHWND owner) = 0;
    virtual HRESULT put_Visible(LONG visible) = 0;
    virtual HRESULT put_MessageDrain(OAHWND drain) = 0;
    virtual HRESULT put_WindowStyle(LONG style) = 0;
    virtual HRESULT get_WindowStyle(LONG* pStyle) = 0;
    virtual HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) = 0;
};

struct ICaptureGraphBuilder2 : IUnknown {
    virtual HRESULT SetFiltergraph(IGraphBuilder* pGraph) = 0;
    // Looks on the filter's output pin of the category and major type first,
    // then on the filter itself.
    virtual HRESULT FindInterface(const GUID* pCategory, const GUID* pType, IBaseFilter* pFilter, REFIID riid,
                                  void** ppv) = 0;
    // The num-th pin of the direction, category and major type (each optional).
    virtual HRESULT FindPin(IUnknown* pSource, PIN_DIRECTION dir, const GUID* pCategory, const GUID* pType,
                            BOOL unconnected, int num, IPin** ppPin) = 0;
};

// ---------------------------------------------------------------- devices

struct IPropertyBag : IUnknown {
    // Names: "FriendlyName", "DevicePath", "Description" (VT_BSTR).
    virtual HRESULT Read(LPCWSTR name, VARIANT* pValue, void* pErrorLog) = 0;
};

struct IMoniker : IUnknown {
    // IID_IBaseFilter: a new filter for the device.
    virtual HRESULT BindToObject(void* pBindContext, IMoniker* pLeft, REFIID riid, void** ppv) = 0;
    // IID_IPropertyBag: the device's names.
    virtual HRESULT BindToStorage(void* pBindContext, IMoniker* pLeft, REFIID riid, void** ppv) = 0;
};

struct IEnumMoniker : IUnknown {
    virtual HRESULT Next(ULONG count, IMoniker** ppMonikers, ULONG* pFetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
};

struct ICreateDevEnum : IUnknown {
    // S_FALSE and a null enumerator when the category has no device.
    virtual HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** ppEnum, DWORD flags) = 0;
};

// -------------------------------------------------------- device properties

struct SIZE {
    LONG cx;
    LONG cy;
};

// Per format of IAMStreamConfig::GetStreamCaps.
struct VIDEO_STREAM_CONFIG_CAPS {
    GUID guid;  // format type
    SIZE InputSize;
    SIZE MinOutputSize;
    SIZE MaxOutputSize;
    LONGLONG MinFrameInterval;
    LONGLONG MaxFrameInterval;
    LONG MinBitsPerSecond;
    LONG MaxBitsPerSecond;
};

struct IAMStreamConfig : IUnknown {
    // Fails (VFW_E_INVALIDMEDIATYPE) for a type the device cannot deliver;
    // may be refused while the pin is connected to a running graph.
    virtual HRESULT SetFormat(AM_MEDIA_TYPE* pmt) = 0;
    // The current format, from CreateMediaType.
    virtual HRESULT GetFormat(AM_MEDIA_TYPE** ppmt) = 0;
    virtual HRESULT GetNumberOfCapabilities(int* pCount, int* pSize) = 0;
    // Format i, from CreateMediaType; caps is a VIDEO_STREAM_CONFIG_CAPS.
    virtual HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** ppmt, BYTE* pCaps) = 0;
};

enum VideoProcAmpProperty {
    VideoProcAmp_Brightness = 0,
    VideoProcAmp_Contrast,
    VideoProcAmp_Hue,
    VideoProcAmp_Saturation,
    VideoProcAmp_Sharpness,
    VideoProcAmp_Gamma,
    VideoProcAmp_ColorEnable,
    VideoProcAmp_WhiteBalance,
    VideoProcAmp_BacklightCompensation,
    VideoProcAmp_Gain
};
enum CameraControlProperty {
    CameraControl_Pan = 0,
    CameraControl_Tilt,
    CameraControl_Roll,
    CameraControl_Zoom,
    CameraControl_Exposure,
    CameraControl_Iris,
    CameraControl_Focus
};
constexpr LONG VideoProcAmp_Flags_Auto = 1;
constexpr LONG VideoProcAmp_Flags_Manual = 2;
constexpr LONG CameraControl_Flags_Auto = 1;
constexpr LONG CameraControl_Flags_Manual = 2;

struct IAMVideoProcAmp : IUnknown {
    virtual HRESULT GetRange(LONG property, LONG* pMin, LONG* pMax, LONG* pStep, LONG* pDefault, LONG* pFlags) = 0;
    virtual HRESULT Set(LONG property, LONG value, LONG flags) = 0;
    virtual HRESULT Get(LONG property, LONG* pValue, LONG* pFlags) = 0;
};

struct IAMCameraControl : IUnknown {
    virtual HRESULT GetRange(LONG property, LONG* pMin, LONG* pMax, LONG* pStep, LONG* pDefault, LONG* pFlags) = 0;
    virtual HRESULT Set(LONG property, LONG value, LONG flags) = 0;
    virtual HRESULT Get(LONG property, LONG* pValue, LONG* pFlags) = 0;
};

struct CAUUID {
    ULONG cElems;
    GUID* pElems;  // task memory
};

struct ISpecifyPropertyPages : IUnknown {
    virtual HRESULT GetPages(CAUUID* pPages) = 0;
};

}  // namespace dshow
