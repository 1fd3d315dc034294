// Creation of the component classes by name, the lookup of interfaces by
// name, and the error texts.
#include <atomic>
#include <cstring>
#include <mutex>

#include "camera/simple_enumerator.h"
#include "class_registry.h"

namespace {

// Labels only: nothing is loaded at run time.
constexpr const char* kCaptureModuleLabel = "txcapture.module";
constexpr const char* kFileCaptureModuleLabel = "txfilecapture.module";

// Both creators start empty. They are filled by the register functions below and read by the
// create functions, possibly from other threads. Being atomic, a create function never reads a
// pointer while it is half written.
std::atomic<BClassCreator> videoGrabberCreator{nullptr};
std::atomic<BClassCreator> fileCapturerCreator{nullptr};

// Runs RegisterBuiltInClasses once, even when several threads create objects at the same time.
// Both create functions call it before reading a creator, so any creator registered there is in
// place first.
void ensureRegistered()
{
    static std::once_flag once;
    std::call_once(once, RegisterBuiltInClasses);
}

// A null class name matches nothing, so each create function returns null for it.
bool is(const char* a, const char* b)
{
    return a && std::strcmp(a, b) == 0;
}

struct ErrorText {
    int code;
    const char* text;
};

constexpr ErrorText kErrorTexts[] = {
    {-3, "Total failure or a very serious error that requires immediate actions"},
    {-2, "Failed, but can be ignored"},
    {-1, "General failure"},
    {0, "OK"},
    {1, "Memory allocation failed"},
    {2, "Wrong parameter passed to the function"},
    {3, "Requested functionality not implemented"},
    {4, "This functionality cannot be used in this state"},
    {6, "This functionality cannot be used more than once"},
    {7, "Timeout occoured before requested functionality could finish"},
    {8, "Tried to access bad(NULL or not valid) pointer"},
    {1000, "No frames available for retreival"},
};

}  // namespace

// Linear search of the table. A code missing from it, such as 5, gets the generic text.
const char* BErrorText(int code)
{
    for (const ErrorText& e : kErrorTexts)
        if (e.code == code)
            return e.text;
    return "Unknown error code";
}

// Returns the pointer of the first entry whose name matches exactly and case-sensitively. A null
// name finds nothing. Entry names must not be null.
void* BFindInterface(const char* name, std::initializer_list<BInterfaceEntry> entries)
{
    if (!name)
        return nullptr;
    for (const BInterfaceEntry& e : entries)
        if (std::strcmp(name, e.name) == 0)
            return e.pointer;
    return nullptr;
}

void BRegisterVideoGrabber2(BClassCreator create)
{
    videoGrabberCreator = create;
}

void BRegisterFileCapturer(BClassCreator create)
{
    fileCapturerCreator = create;
}

IBCommonObj* BCreateObject(const char* className)
{
    ensureRegistered();
    if (is(className, "Capturer2"))
        return CreateCapturer2();
    if (is(className, "VideoGrabber2")) {
        // The creator is read once into a local, so the null check and the call use the same value
        // even if another thread registers a different creator in between.
        BClassCreator create = videoGrabberCreator;
        return create ? create() : nullptr;  // a grabber's exception reaches the caller
    }
    if (is(className, "Enumerator"))
        return new BSimpleEnumeratorObj(kCaptureModuleLabel, "2.0", {"Capturer2", "VideoGrabber2"});
    return nullptr;
}

IBCommonObj* BCreateFileCapturerObject(const char* className)
{
    ensureRegistered();
    if (is(className, "FileCapturer")) {
        BClassCreator create = fileCapturerCreator;
        return create ? create() : nullptr;
    }
    if (is(className, "Enumerator"))
        return new BSimpleEnumeratorObj(kFileCaptureModuleLabel, "1.0", {"FileCapturer"});
    return nullptr;
}

// A usable grabber must answer both the enumerator and IVideoGrabber2 interfaces. An exception
// thrown by its QueryInterface counts as unusable instead of reaching the caller.
bool BIsUsableGrabber(IBCommonObj* object)
{
    if (!object)
        return false;
    try {
        return object->QueryInterface("Enumerator") && object->QueryInterface("IVideoGrabber2");
    } catch (...) {
        return false;
    }
}
