// Reference counting, the class table behind CoCreateInstance, task memory,
// BSTR and VARIANT.
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
#include <mutex>

#include "dshow/com.h"
#include "dshow/registry.h"

namespace dshow {

// This is the base answer for every object: only IUnknown, through the identity the subclass
// returns from UnknownInterface.
HRESULT CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown)
        return GetInterface(UnknownInterface(), ppv);
    return E_NOINTERFACE;
}

namespace {

struct GuidLess {
    // GUIDs are ordered by their raw bytes. A map lookup needs nothing more than a consistent
    // strict order.
    bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};

// Function-local statics are made on first use, so a registration from another static initializer
// still finds the mutex and table ready.
std::mutex& classLock()
{
    static std::mutex m;
    return m;
}

std::map<GUID, ClassFactory, GuidLess>& classes()
{
    static std::map<GUID, ClassFactory, GuidLess> table;
    return table;
}

}  // namespace

void RegisterClassFactory(REFCLSID clsid, ClassFactory factory)
{
    std::lock_guard lock(classLock());
    // Registering a CLSID again replaces its earlier factory.
    classes()[clsid] = std::move(factory);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* pUnkOuter, DWORD, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (pUnkOuter)
        return CLASS_E_NOAGGREGATION;
    EnsureBuiltIns();
    ClassFactory factory;
    {
        std::lock_guard lock(classLock());
        auto it = classes().find(clsid);
        if (it == classes().end())
            return REGDB_E_CLASSNOTREG;
        // The factory is copied out and called after the lock is released. A factory may therefore
        // call CoCreateInstance or RegisterClassFactory itself without deadlocking on this
        // non-recursive mutex.
        factory = it->second;
    }
    try {
        return factory(riid, ppv);
    } catch (...) {
        // Any exception from a factory, not only a failed allocation, is reported as
        // E_OUTOFMEMORY.
        return E_OUTOFMEMORY;
    }
}

void* CoTaskMemAlloc(size_t size)
{
    // A zero-byte request allocates one byte, so a successful call still returns a distinct
    // pointer.
    return std::malloc(size ? size : 1);
}

void CoTaskMemFree(void* p)
{
    std::free(p);
}

// A BSTR points just past a 4-byte length prefix (in bytes, like the system's).
BSTR SysAllocString(const wchar_t* text)
{
    if (!text)
        return nullptr;
    const size_t length = std::wcslen(text);
    // The block holds the prefix, the characters and the terminator. Example: 3 characters with a
    // 4-byte wchar_t take 4 + 16 = 20 bytes.
    auto* block = static_cast<uint8_t*>(std::malloc(sizeof(uint32_t) + (length + 1) * sizeof(wchar_t)));
    if (!block)
        return nullptr;
    // The prefix counts bytes without the terminator: 3 characters with a 4-byte wchar_t store 12.
    const uint32_t bytes = uint32_t(length * sizeof(wchar_t));
    std::memcpy(block, &bytes, sizeof bytes);
    auto* s = reinterpret_cast<wchar_t*>(block + sizeof(uint32_t));
    std::wmemcpy(s, text, length + 1);
    return s;
}

void SysFreeString(BSTR text)
{
    // The pointer is stepped back over the prefix to free the whole block, so only strings from
    // SysAllocString may be passed.
    if (text)
        std::free(reinterpret_cast<uint8_t*>(text) - sizeof(uint32_t));
}

void VariantInit(VARIANT* v)
{
    if (v) {
        v->vt = VT_EMPTY;
        v->bstrVal = nullptr;
    }
}

HRESULT VariantClear(VARIANT* v)
{
    if (!v)
        return E_POINTER;
    // Only a VT_BSTR owns memory here. Any other type is just reset to empty.
    if (v->vt == VT_BSTR)
        SysFreeString(v->bstrVal);
    VariantInit(v);
    return S_OK;
}

}  // namespace dshow
