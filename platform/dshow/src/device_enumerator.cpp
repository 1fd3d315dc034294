// The system device enumerator: one moniker per device of the video-input
// category, each binding to a new filter and to a bag of the device's names.
#include <cwchar>

#include "dshow/guids.h"
#include "dshow/registry.h"
#include "enumerators.h"
#include "graph_objects.h"

namespace dshow {

namespace {

// The bag reads names from its own copy of the device record.
class DevicePropertyBag final : public CUnknown, public IPropertyBag {
public:
    explicit DevicePropertyBag(CaptureDevice device) : device_(std::move(device)) {}
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv && riid == IID_IPropertyBag)
            return GetInterface(static_cast<IPropertyBag*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    HRESULT Read(LPCWSTR name, VARIANT* pValue, void*) override
    {
        if (!name || !pValue)
            return E_POINTER;
        const std::wstring* text = nullptr;
        // FriendlyName and Description return the same string. Any other name gives E_INVALIDARG
        // and leaves the VARIANT untouched.
        if (std::wcscmp(name, L"FriendlyName") == 0 || std::wcscmp(name, L"Description") == 0)
            text = &device_.friendlyName;
        else if (std::wcscmp(name, L"DevicePath") == 0)
            text = &device_.devicePath;
        if (!text)
            return E_INVALIDARG;
        // vt is set before allocating, so a failed allocation leaves VT_BSTR with a null bstrVal
        // and E_OUTOFMEMORY. On success the string belongs to the caller, who frees it with
        // VariantClear.
        pValue->vt = VT_BSTR;
        pValue->bstrVal = SysAllocString(text->c_str());
        return pValue->bstrVal ? S_OK : E_OUTOFMEMORY;
    }

protected:
    IUnknown* UnknownInterface() override { return static_cast<IPropertyBag*>(this); }

private:
    CaptureDevice device_;
};

// Each moniker keeps its own copy of the device record, so it can still be bound after its
// enumerator is released.
class DeviceMoniker final : public CUnknown, public IMoniker {
public:
    explicit DeviceMoniker(CaptureDevice device) : device_(std::move(device)) {}
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv && riid == IID_IMoniker)
            return GetInterface(static_cast<IMoniker*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    HRESULT BindToObject(void*, IMoniker*, REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        // A device record without a create function cannot be bound.
        if (!device_.create)
            return E_FAIL;
        ComPtr<IBaseFilter> filter;
        HRESULT hr;
        // Any exception from the device's create function becomes E_OUTOFMEMORY instead of leaving
        // this call.
        try {
            hr = device_.create(filter.put());
        } catch (...) {
            hr = E_OUTOFMEMORY;
        }
        if (FAILED(hr))
            return hr;
        // A create function that reports success without producing a filter gives E_FAIL.
        return filter ? filter->QueryInterface(riid, ppv) : E_FAIL;
    }
    HRESULT BindToStorage(void*, IMoniker*, REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        // Storage binding offers only a property bag. Each call makes a new bag from a copy of the
        // device record.
        if (riid != IID_IPropertyBag)
            return E_NOINTERFACE;
        auto* bag = new DevicePropertyBag(device_);
        return bag->NonDelegatingQueryInterface(riid, ppv);
    }

protected:
    IUnknown* UnknownInterface() override { return static_cast<IMoniker*>(this); }

private:
    CaptureDevice device_;
};

class MonikerEnum final : public SnapshotEnum<IEnumMoniker, IMoniker> {
public:
    using SnapshotEnum::SnapshotEnum;
    // Skipping past the end clamps to the end and returns S_FALSE. Example: 3 items, pos 2,
    // Skip(5) gives 7 > 3, so pos becomes 3 and the call returns S_FALSE. Landing exactly on the
    // end returns S_OK.
    HRESULT Skip(ULONG count) override
    {
        pos_ += count;
        if (pos_ > items_.size()) {
            pos_ = items_.size();
            return S_FALSE;
        }
        return S_OK;
    }
};

class SystemDeviceEnum final : public CUnknown, public ICreateDevEnum {
public:
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv && riid == IID_ICreateDevEnum)
            return GetInterface(static_cast<ICreateDevEnum*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** ppEnum, DWORD) override
    {
        if (!ppEnum)
            return E_POINTER;
        *ppEnum = nullptr;
        // Only the video-input category is listed. Any other category returns S_FALSE with a null
        // enumerator, as an empty device list does further down.
        if (category != CLSID_VideoInputDeviceCategory)
            return S_FALSE;
        std::vector<ComPtr<IMoniker>> monikers;
        // Devices are listed again on each call, so every enumerator is a fresh snapshot.
        for (auto& device : ListCaptureDevices()) {
            auto* m = new DeviceMoniker(std::move(device));
            ComPtr<IMoniker> p;
            // p takes the reference handed out by the query, and the moniker vector keeps it.
            m->NonDelegatingQueryInterface(IID_IMoniker, p.putVoid());
            monikers.push_back(p);
        }
        if (monikers.empty())
            return S_FALSE;
        // The enumerator takes the monikers over and hands the caller its own reference on each
        // one Next returns.
        auto* e = new MonikerEnum(IID_IEnumMoniker, std::move(monikers));
        return e->NonDelegatingQueryInterface(IID_IEnumMoniker, reinterpret_cast<void**>(ppEnum));
    }

protected:
    IUnknown* UnknownInterface() override { return static_cast<ICreateDevEnum*>(this); }
};

}  // namespace

HRESULT CreateSystemDeviceEnum(REFIID riid, void** ppv)
{
    return CreateAs<SystemDeviceEnum>(riid, ppv);
}

}  // namespace dshow
