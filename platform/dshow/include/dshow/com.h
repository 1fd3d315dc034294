// dshow/com.h - the small part of COM that the capture graphs speak: GUIDs,
// HRESULTs, reference-counted interfaces with QueryInterface, object creation
// by class id, task memory, BSTR and VARIANT for property bags.
//
// Objects are plain C++ objects with an atomic reference count. A class id is
// created through a factory registered at run time; an unregistered class
// fails creation with REGDB_E_CLASSNOTREG, as on a system where it is not
// installed.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>

namespace dshow {

typedef int32_t HRESULT;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef uint32_t DWORD;
typedef int32_t BOOL;
typedef uint8_t BYTE;
typedef int64_t LONGLONG;
typedef int64_t REFERENCE_TIME;  // units of 100 ns
typedef wchar_t* LPWSTR;
typedef const wchar_t* LPCWSTR;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16);

inline bool operator==(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFGUID;
typedef const GUID& REFIID;
typedef const GUID& REFCLSID;

constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// Result codes. Negative values are failures.
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001u);
constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002u);
constexpr HRESULT E_POINTER = HRESULT(0x80004003u);
constexpr HRESULT E_ABORT = HRESULT(0x80004004u);
constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
constexpr HRESULT E_UNEXPECTED = HRESULT(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = HRESULT(0x80040110u);
constexpr HRESULT REGDB_E_CLASSNOTREG = HRESULT(0x80040154u);
constexpr HRESULT HRESULT_ERROR_BUSY = HRESULT(0x800700AAu);        // HRESULT_FROM_WIN32(ERROR_BUSY)
constexpr HRESULT HRESULT_ERROR_NOT_FOUND = HRESULT(0x80070490u);   // HRESULT_FROM_WIN32(ERROR_NOT_FOUND)
constexpr HRESULT HRESULT_ERROR_DEVICE_GONE = HRESULT(0x8007048Fu); // device not connected

constexpr HRESULT VFW_S_NO_MORE_ITEMS = HRESULT(0x00040103u);
constexpr HRESULT VFW_S_STATE_INTERMEDIATE = HRESULT(0x00040237u);
constexpr HRESULT VFW_E_INVALIDMEDIATYPE = HRESULT(0x80040200u);
constexpr HRESULT VFW_E_NO_ALLOCATOR = HRESULT(0x8004020Au);
constexpr HRESULT VFW_E_ALREADY_CONNECTED = HRESULT(0x80040204u);
constexpr HRESULT VFW_E_NOT_CONNECTED = HRESULT(0x80040209u);
constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = HRESULT(0x80040207u);
constexpr HRESULT VFW_E_INVALID_DIRECTION = HRESULT(0x80040208u);
constexpr HRESULT VFW_E_NOT_IN_GRAPH = HRESULT(0x8004020Fu);
constexpr HRESULT VFW_E_CANNOT_CONNECT = HRESULT(0x80040217u);
constexpr HRESULT VFW_E_CANNOT_RENDER = HRESULT(0x80040218u);
constexpr HRESULT VFW_E_NOT_STOPPED = HRESULT(0x80040224u);
constexpr HRESULT VFW_E_WRONG_STATE = HRESULT(0x80040227u);
constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = HRESULT(0x8004022Au);
constexpr HRESULT VFW_E_DUPLICATE_NAME = HRESULT(0x80040240u);
constexpr HRESULT VFW_E_NOT_FOUND = HRESULT(0x80040216u);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

constexpr DWORD CLSCTX_INPROC_SERVER = 1;

// The root of every interface. Release destroys the object when the count
// reaches zero.
struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
protected:
    ~IUnknown() = default;
};

extern const IID IID_IUnknown;

// Reference counting shared by the objects of this layer. Derived classes
// answer their own interfaces in NonDelegatingQueryInterface and call the
// base for the rest (which answers IUnknown).
class CUnknown {
public:
    CUnknown() = default;
    CUnknown(const CUnknown&) = delete;
    CUnknown& operator=(const CUnknown&) = delete;
    virtual ~CUnknown() = default;

    virtual HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv);
    ULONG NonDelegatingAddRef() { return ++refCount_; }
    ULONG NonDelegatingRelease()
    {
        const ULONG left = --refCount_;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    // The IUnknown seen through the object's interfaces; every interface of a
    // CUnknown object answers QueryInterface through this one entry.
    virtual IUnknown* UnknownInterface() = 0;
    // For destructors that still hand the object out (a graph stopping its
    // filters): references taken and dropped meanwhile never delete it twice.
    void GuardDestruction() { refCount_ = 0x40000000u; }

private:
    std::atomic<ULONG> refCount_{0};
};

// Implements the three IUnknown slots of an interface in a class derived
// from CUnknown.
#define DECLARE_IUNKNOWN                                                                        \
    ::dshow::HRESULT QueryInterface(const ::dshow::GUID& riid, void** ppv) override            \
    {                                                                                           \
        return NonDelegatingQueryInterface(riid, ppv);                                          \
    }                                                                                           \
    ::dshow::ULONG AddRef() override { return NonDelegatingAddRef(); }                          \
    ::dshow::ULONG Release() override { return NonDelegatingRelease(); }

// Hands out interface I of object p with one more reference.
template <class I>
HRESULT GetInterface(I* p, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = p;
    p->AddRef();
    return S_OK;
}

// Owner of one interface reference (the caller's side of AddRef/Release).
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(T* p) : p_(p) { if (p_) p_->AddRef(); }
    ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
    ComPtr(ComPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    ~ComPtr() { reset(); }
    ComPtr& operator=(const ComPtr& o) { ComPtr(o).swap(*this); return *this; }
    ComPtr& operator=(ComPtr&& o) noexcept { ComPtr(std::move(o)).swap(*this); return *this; }

    // Takes over a reference the caller already holds.
    static ComPtr attach(T* p) { ComPtr c; c.p_ = p; return c; }
    T* detach() { T* p = p_; p_ = nullptr; return p; }
    void reset() { if (p_) { T* p = p_; p_ = nullptr; p->Release(); } }
    void swap(ComPtr& o) noexcept { std::swap(p_, o.p_); }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // Out-argument form: releases what is held and hands out the slot.
    T** put() { reset(); return &p_; }
    void** putVoid() { reset(); return reinterpret_cast<void**>(&p_); }

private:
    T* p_ = nullptr;
};

// Object creation by class id.
typedef std::function<HRESULT(REFIID riid, void** ppv)> ClassFactory;
// Registers (or replaces) the factory of a class id.
void RegisterClassFactory(REFCLSID clsid, ClassFactory factory);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* pUnkOuter, DWORD clsContext, REFIID riid, void** ppv);

// Task memory: blocks handed across interfaces (media types, page lists, ids).
void* CoTaskMemAlloc(size_t size);
void CoTaskMemFree(void* p);

// Wide strings with a length prefix, as property bags hand them out.
typedef wchar_t* BSTR;
BSTR SysAllocString(const wchar_t* text);
void SysFreeString(BSTR text);

typedef uint16_t VARTYPE;
constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_BSTR = 8;

struct VARIANT {
    VARTYPE vt;
    union {
        int32_t lVal;
        BSTR bstrVal;
    };
};
void VariantInit(VARIANT* v);
HRESULT VariantClear(VARIANT* v);

}  // namespace dshow
