// The component model: creation by class name, the class enumerators, the
// error texts and the last error after interface lookups.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "camera/components.h"
#include "capture_env.h"

namespace {

// Gathers every class name an enumerator lists, in order. Reset("*") selects all classes; if it
// fails, the list is empty. For each entry, a call with a null buffer reports the length including
// the terminator (10 for "Capturer2"). The name is then read into a string of that size. The walk
// ends when GetCurrent fails, which it does once MoveNext has passed the last entry.
std::vector<std::string> walk(IBEnumerator* e)
{
    std::vector<std::string> names;
    if (e->Reset("*") != 0)
        return names;
    for (;;) {
        int length = 0;
        if (e->GetCurrent(nullptr, &length, 0) != 0)
            break;
        std::string name(size_t(length), '\0');
        EXPECT_EQ(e->GetCurrent(name.data(), &length, length), 0);
        // Drops the terminator that the reported length counts and GetCurrent writes, so the
        // compared names hold only their characters.
        name.resize(size_t(length - 1));
        names.push_back(name);
        e->MoveNext();
    }
    return names;
}

IBCommonObj* fakeVideoGrabber()
{
    return BCreateObject("Enumerator");  // any object stands in for the registered class
}

}  // namespace

// Both factories are tried with every name. A name answers only on an exact, case-sensitive match,
// with no trimming, so "capturer2" and "Capturer2 " give nothing. Empty and null names give
// nothing from either factory. Every object created is released.
TEST(Components, ClassNamesAreMatchedExactly)
{
    struct Case {
        const char* name;
        bool capture;  // BCreateObject answers
        bool file;     // BCreateFileCapturerObject answers
    } cases[] = {
        {"Capturer2", true, false},   {"capturer2", false, false}, {"CAPTURER2", false, false},
        {"Capturer2 ", false, false}, {"Enumerator", true, true},  {"enumerator", false, false},
        {"VideoGrabber2", true, false},   // the camera grabber is registered
        {"FileCapturer", false, false},   // likewise
        {"", false, false},           {nullptr, false, false},
    };
    for (const Case& c : cases) {
        IBCommonObj* capture = BCreateObject(c.name);
        IBCommonObj* file = BCreateFileCapturerObject(c.name);
        EXPECT_EQ(capture != nullptr, c.capture) << (c.name ? c.name : "(null)");
        EXPECT_EQ(file != nullptr, c.file) << (c.name ? c.name : "(null)");
        if (capture)
            capture->Release();
        if (file)
            file->Release();
    }
}

TEST(Components, RegisteredGrabberClassIsCreatedByName)
{
    // Registering a creator makes "VideoGrabber2" creatable by name; registering null takes it
    // away again, and that removal stays in place once this test ends.
    BRegisterVideoGrabber2(&fakeVideoGrabber);
    IBCommonObj* grabber = BCreateObject("VideoGrabber2");
    EXPECT_NE(grabber, nullptr);
    if (grabber)
        grabber->Release();
    BRegisterVideoGrabber2(nullptr);
    EXPECT_EQ(BCreateObject("VideoGrabber2"), nullptr);
}

// Each module's enumerator answers QueryInterface("Enumerator") but not "ICapturer2". It reports
// no error text and a last error of 0, and it walks only its own module's classes, in a fixed
// order.
TEST(Components, EnumeratorsWalkTheirClasses)
{
    struct Case {
        IBCommonObj* object;
        const char* module;
        const char* version;
        std::vector<std::string> names;
    } cases[] = {
        {BCreateObject("Enumerator"), "txcapture.module", "2.0", {"Capturer2", "VideoGrabber2"}},
        {BCreateFileCapturerObject("Enumerator"), "txfilecapture.module", "1.0", {"FileCapturer"}},
    };
    for (Case& c : cases) {
        auto* e = static_cast<IBEnumerator*>(c.object->QueryInterface("Enumerator"));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(c.object->QueryInterface("ICapturer2"), nullptr);
        EXPECT_STREQ(e->GetName(), c.module);
        EXPECT_STREQ(e->GetVersion(), c.version);
        EXPECT_EQ(e->GetErrorText(0), nullptr);
        EXPECT_EQ(e->GetLastErrorText(), nullptr);
        EXPECT_EQ(e->GetLastError(), 0);
        EXPECT_EQ(walk(e), c.names);
        c.object->Release();
    }
}

// Reset accepts only the exact pattern "*". GetCurrent cuts the name to fit the buffer but still
// reports the full length. With a 4-byte buffer, "Capturer2" comes back as "Cap" plus a
// terminator, with length 10. MoveNext returns 1 both on reaching the end and after it. A later
// Reset rewinds to the first class.
TEST(Components, EnumeratorEdges)
{
    IBCommonObj* object = BCreateObject("Enumerator");
    auto* e = static_cast<IBEnumerator*>(object->QueryInterface("Enumerator"));
    int length = 0;
    EXPECT_EQ(e->Reset("?"), 1);
    EXPECT_EQ(e->Reset("**"), 1);
    EXPECT_EQ(e->Reset(nullptr), 1);
    EXPECT_EQ(e->Reset("*"), 0);
    EXPECT_EQ(e->GetCurrent(nullptr, nullptr, 0), 1);  // null length pointer
    char small[4];
    EXPECT_EQ(e->GetCurrent(small, &length, sizeof small), 0);
    EXPECT_EQ(length, 10);                  // "Capturer2" + terminator
    EXPECT_STREQ(small, "Cap");             // cut to the buffer, terminated
    EXPECT_EQ(e->MoveNext(), 0);            // now at "VideoGrabber2"
    EXPECT_EQ(e->MoveNext(), 1);            // reached the end
    EXPECT_EQ(e->MoveNext(), 1);            // already past it
    EXPECT_EQ(e->GetCurrent(small, &length, sizeof small), 1);
    EXPECT_EQ(e->Reset("*"), 0);
    EXPECT_EQ(e->GetCurrent(nullptr, &length, 0), 0);
    EXPECT_EQ(length, 10);
    object->Release();
}

// Codes 5, 9 and -4 all give "Unknown error code", so any code outside the table falls back to the
// text of 5. The texts are compared exactly as stored, spelling included.
TEST(Components, CapturerTextsAndLastErrorAfterLookups)
{
    TestCapturer c;
    struct Text {
        int code;
        const char* text;
    } texts[] = {
        {-3, "Total failure or a very serious error that requires immediate actions"},
        {-2, "Failed, but can be ignored"},
        {-1, "General failure"},
        {0, "OK"},
        {1, "Memory allocation failed"},
        {2, "Wrong parameter passed to the function"},
        {3, "Requested functionality not implemented"},
        {4, "This functionality cannot be used in this state"},
        {5, "Unknown error code"},
        {6, "This functionality cannot be used more than once"},
        {7, "Timeout occoured before requested functionality could finish"},
        {8, "Tried to access bad(NULL or not valid) pointer"},
        {9, "Unknown error code"},
        {1000, "No frames available for retreival"},
        {-4, "Unknown error code"},
    };
    for (const Text& t : texts)
        EXPECT_STREQ(c->GetErrorText(t.code), t.text) << t.code;
    EXPECT_STREQ(c->GetName(), "ICapturer2");
    EXPECT_STREQ(c->GetVersion(), "2.0");

    struct Lookup {
        const char* name;
        bool answers;
        int lastError;
    } lookups[] = {
        {"ICapturer2", true, 0},       {"icapturer2", false, 3}, {"ICapturer2Utilities", true, 0},
        {"Enumerator", true, 0},       {"IVideoGrabber2", false, 3}, {nullptr, false, 3},
    };
    // A failed interface lookup sets the last error to 3 and a successful one sets it back to 0.
    // GetLastErrorText always follows GetErrorText of that last error.
    for (const Lookup& l : lookups) {
        EXPECT_EQ(c.object->QueryInterface(l.name) != nullptr, l.answers) << (l.name ? l.name : "(null)");
        EXPECT_EQ(c->GetLastError(), l.lastError) << (l.name ? l.name : "(null)");
        EXPECT_STREQ(c->GetLastErrorText(), c->GetErrorText(l.lastError));
    }
    // The utilities answer as the capturer does, with the raw counter.
    auto* utilities = static_cast<ICapturer2Utilities*>(c.object->QueryInterface("ICapturer2Utilities"));
    EXPECT_STREQ(utilities->GetName(), "ICapturer2");
    // At a frequency of 1,000,000,000 per second, each counter tick is one nanosecond.
    EXPECT_EQ(utilities->GetPerformanceFrequency(), 1000000000);
    EXPECT_GT(utilities->GetPerformanceCounter(), 0);
    auto* e = static_cast<IBEnumerator*>(c.object->QueryInterface("Enumerator"));
    // Both the Enumerator view and the utilities view of the capturer report the capturer's name,
    // not a module name.
    EXPECT_STREQ(e->GetName(), "ICapturer2");
}
