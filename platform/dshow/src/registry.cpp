// The lists behind the registration points, and the built-in classes.
#include <mutex>

#include "dshow/guids.h"
#include "dshow/registry.h"
#include "graph_objects.h"

namespace dshow {

void RegisterBuiltInSources();  // builtin_sources.cpp

namespace {

struct Provider {
    std::string id;
    CaptureDeviceLister lister;
};

struct FileSource {
    std::string id;
    FileSourceFactory create;
};

// One mutex guards all three lists. Readers copy what they need under it and call the copied
// functions after releasing it.
struct Lists {
    std::mutex lock;
    std::vector<Provider> providers;
    std::vector<Converter> converters;
    std::vector<FileSource> fileSources;
};

Lists& lists()
{
    // A function-local static is built on first use regardless of static initialisation order, and
    // that construction is thread-safe.
    static Lists l;
    return l;
}

}  // namespace

void RegisterCaptureSources(const std::string& id, CaptureDeviceLister lister)
{
    Lists& l = lists();
    std::lock_guard lock(l.lock);
    // Registering an id again replaces its lister in place, so the later registration wins and the
    // list order is kept.
    for (auto& p : l.providers) {
        if (p.id == id) {
            p.lister = std::move(lister);
            return;
        }
    }
    l.providers.push_back({id, std::move(lister)});
}

std::vector<CaptureDevice> ListCaptureDevices()
{
    // Built-ins register through the same lock, so they are ensured before the lock is taken here.
    EnsureBuiltIns();
    std::vector<CaptureDeviceLister> listers;
    {
        Lists& l = lists();
        std::lock_guard lock(l.lock);
        for (auto& p : l.providers)
            listers.push_back(p.lister);
    }
    std::vector<CaptureDevice> devices;
    // Listers run with the lock released, so a slow lister, or one that registers something,
    // neither blocks other callers nor deadlocks.
    for (auto& lister : listers) {
        try {
            for (auto& d : lister())
                devices.push_back(std::move(d));
        } catch (...) {
            // A provider that fails to list contributes no device.
        }
    }
    return devices;
}

void RegisterConverter(const std::wstring& name, FilterFactory create)
{
    Lists& l = lists();
    std::lock_guard lock(l.lock);
    // Names follow the same rule: a repeat replaces the factory in place.
    for (auto& c : l.converters) {
        if (c.name == name) {
            c.create = std::move(create);
            return;
        }
    }
    l.converters.push_back({name, std::move(create)});
}

std::vector<Converter> RegisteredConverters()
{
    EnsureBuiltIns();
    Lists& l = lists();
    std::lock_guard lock(l.lock);
    return l.converters;
}

void RegisterFileSourceFactory(const std::string& id, FileSourceFactory create)
{
    Lists& l = lists();
    std::lock_guard lock(l.lock);
    for (auto& f : l.fileSources) {
        if (f.id == id) {
            f.create = std::move(create);
            return;
        }
    }
    l.fileSources.push_back({id, std::move(create)});
}

HRESULT CreateFileSource(LPCWSTR fileName, IBaseFilter** ppFilter)
{
    if (!fileName || !ppFilter)
        return E_POINTER;
    *ppFilter = nullptr;
    EnsureBuiltIns();
    std::vector<FileSource> sources;
    {
        Lists& l = lists();
        std::lock_guard lock(l.lock);
        sources = l.fileSources;
    }
    HRESULT last = VFW_E_UNSUPPORTED_STREAM;
    // The newest registration is tried first, so a factory registered later takes precedence over
    // the earlier ones.
    for (auto it = sources.rbegin(); it != sources.rend(); ++it) {
        try {
            last = it->create(fileName, ppFilter);
        } catch (...) {
            last = E_OUTOFMEMORY;
        }
        // Success needs a filter. A factory that fails or returns none gives way to the next one,
        // and any filter it left behind is released.
        if (SUCCEEDED(last) && *ppFilter)
            return S_OK;
        if (*ppFilter) {
            (*ppFilter)->Release();
            *ppFilter = nullptr;
        }
    }
    // With no sources, or when the last attempt succeeded but gave no filter, the result is
    // VFW_E_UNSUPPORTED_STREAM.
    return FAILED(last) ? last : VFW_E_UNSUPPORTED_STREAM;
}

void EnsureBuiltIns()
{
    static std::once_flag once;
    // This runs once per process even with concurrent callers; later calls return at once.
    std::call_once(once, [] {
        RegisterClassFactory(CLSID_FilterGraph, CreateFilterGraph);
        RegisterClassFactory(CLSID_CaptureGraphBuilder2, CreateCaptureGraphBuilder);
        RegisterClassFactory(CLSID_SystemDeviceEnum, CreateSystemDeviceEnum);
        RegisterClassFactory(CLSID_NullRenderer, CreateNullRenderer);
        RegisterBuiltInSources();
    });
}

}  // namespace dshow
