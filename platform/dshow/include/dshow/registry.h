// dshow/registry.h - where filters join the platform: capture devices behind
// the device enumerator, converters that Connect may insert, file sources for
// AddSourceFilter and RenderFile, and classes for CoCreateInstance.
//
// Registration may happen at any time from any thread; the lists are read
// under a lock. Built-in providers (those builtin_sources.cpp lists: the
// V4L2 cameras, which are the synthetic ones while TX_SYNTHETIC_CAMERAS is
// set) are registered once, before the first creation or enumeration.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dshow/interfaces.h"

namespace dshow {

// One device of the video-input category.
struct CaptureDevice {
    std::wstring friendlyName;  // "FriendlyName" of the property bag
    std::wstring devicePath;    // "DevicePath"
    // A new filter for the device (BindToObject).
    std::function<HRESULT(IBaseFilter** ppFilter)> create;
};

// Lists the devices a provider sees now; called on every enumeration.
typedef std::function<std::vector<CaptureDevice>()> CaptureDeviceLister;

// Registers (or replaces, by id) a provider of capture devices.
void RegisterCaptureSources(const std::string& id, CaptureDeviceLister lister);
// Every device of the video-input category, in provider registration order.
std::vector<CaptureDevice> ListCaptureDevices();

// A filter with one input and one output that turns one media type into
// another (a decoder or colour converter). Connect tries converters in
// registration order when a direct connection fails.
typedef std::function<HRESULT(IBaseFilter** ppFilter)> FilterFactory;
void RegisterConverter(const std::wstring& name, FilterFactory create);
struct Converter {
    std::wstring name;  // the name it is added to the graph under
    FilterFactory create;
};
std::vector<Converter> RegisteredConverters();

// Makes a source filter for a file; fails (any failure code) for a file it
// cannot read. AddSourceFilter tries the factories newest first.
typedef std::function<HRESULT(LPCWSTR fileName, IBaseFilter** ppFilter)> FileSourceFactory;
void RegisterFileSourceFactory(const std::string& id, FileSourceFactory create);
HRESULT CreateFileSource(LPCWSTR fileName, IBaseFilter** ppFilter);

// Registers the built-in classes and providers once; every entry point of the
// layer calls it first.
void EnsureBuiltIns();

}  // namespace dshow
