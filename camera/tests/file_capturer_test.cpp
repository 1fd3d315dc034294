// The file capturer: its slots and texts, adding files, the capturer opening
// list positions, one frame per seek, stepping, and the thrown codes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "camera/components.h"
#include "camera/file_capturer.h"
#include "file_grabber.h"

namespace {

struct ObjectRelease {
    // Frees the objects through their own Release, not through delete.
    void operator()(IBCommonObj* o) const { o->Release(); }
};
using ObjectPtr = std::unique_ptr<IBCommonObj, ObjectRelease>;

const std::wstring kVideo = [] {
    // Widened character by character, which gives the right wide path only when the path is plain
    // ASCII.
    const std::string path = std::string(TX_TEST_DATA_DIR) + "/vtest.avi";
    return std::wstring(path.begin(), path.end());
}();

// A capturer reading files frame by frame.
struct FileReading {
    // Members are initialised in declaration order, so both objects exist before the two pointers
    // below query them.
    ObjectPtr capturerObject{BCreateObject("Capturer2")};
    ObjectPtr filesObject{BCreateFileCapturerObject("FileCapturer")};
    ICapturer2* capturer = static_cast<ICapturer2*>(capturerObject->QueryInterface("ICapturer2"));
    IFileCapturerConfig* files = static_cast<IFileCapturerConfig*>(filesObject->QueryInterface("IFileCapturerConfig"));

    FileReading() { files->AttachCapturer(capturer); }
    // The capturer is stopped and the file object freed first; only then is the capturer object
    // released, by member destruction.
    ~FileReading()
    {
        capturer->Stop();
        filesObject.reset();
    }
    // ASSERT in a void helper returns only from Open, so the calling test goes on after a failure
    // here.
    void Open(const std::wstring& path)
    {
        ASSERT_EQ(files->AddFileW(path.c_str(), 0), 0);
        capturer->OpenDefault(1);
        // Real-time is turned off for file 0, so that seeks and steps play single frames rather
        // than running on.
        files->SetRealTime(0, 0);
        // Start returns zero on success.
        ASSERT_FALSE(capturer->Start());
    }
};

// Runs call and returns the int it throws, or 0 if it throws nothing; a thrown 0 therefore cannot
// be told from no throw, and exceptions of other types pass through.
template <class Call>
int thrown(Call call)
{
    try {
        call();
    } catch (int code) {
        return code;
    }
    return 0;
}

}  // namespace

TEST(FileCapturer, SlotsAndTexts)
{
    ObjectPtr object(BCreateFileCapturerObject("FileCapturer"));
    ASSERT_TRUE(object);
    auto* files = static_cast<IFileCapturerConfig*>(object->QueryInterface("IFileCapturerConfig"));
    ASSERT_TRUE(files);
    EXPECT_NE(object->QueryInterface("Enumerator"), nullptr);
    // IFileGrabber belongs to the file grabber, not to the file capturer object.
    EXPECT_EQ(object->QueryInterface("IFileGrabber"), nullptr);
    EXPECT_STREQ(files->GetName(), "IFileCapturerConfig");
    EXPECT_STREQ(files->GetVersion(), "1.0");
    EXPECT_STREQ(files->GetErrorText(5), "Error retreaving error description");
    EXPECT_STREQ(files->GetLastErrorText(), "Error retreaving error description");
    EXPECT_EQ(files->GetLastError(), 0);
    EXPECT_EQ(files->NotImplemented9(), -1);
    EXPECT_EQ(files->GetFileCount(), 0);
    EXPECT_EQ(files->AttachCapturer(nullptr), 0);
}

TEST(FileCapturer, AddingFiles)
{
    ObjectPtr object(BCreateFileCapturerObject("FileCapturer"));
    auto* files = static_cast<IFileCapturerConfig*>(object->QueryInterface("IFileCapturerConfig"));
    // A failed add returns 1 and does not grow the list.
    EXPECT_EQ(files->AddFileW(L"/nonexistent/video.avi", 0), 1);
    EXPECT_EQ(files->GetFileCount(), 0);
    // The second argument 7 is accepted like 0.
    ASSERT_EQ(files->AddFileW(kVideo.c_str(), 7), 0);
    ASSERT_EQ(files->GetFileCount(), 1);
    wchar_t wide[256];
    // The return is the length in characters, and the buffer is written with a terminator, which
    // std::wstring(wide) relies on.
    EXPECT_EQ(files->GetFileNameW(0, wide), int(kVideo.size()));
    EXPECT_EQ(std::wstring(wide), kVideo);
    char narrow[256];
    EXPECT_EQ(files->GetFileNameA(0, narrow), int(kVideo.size()));
    EXPECT_EQ(std::string(narrow), std::string(kVideo.begin(), kVideo.end()));
    // Positions here count 10^6 units per frame: the duration below is 795e6 for these 795 frames.
    EXPECT_EQ(files->GetFrameCount(0), 795);
    // Positions outside the list throw 1.
    EXPECT_EQ(thrown([&] { files->GetDuration(1); }), 1);
    EXPECT_EQ(thrown([&] { files->Seek(-1, 0, 0, 0); }), 1);
    EXPECT_EQ(thrown([&] { files->GetFileNameW(3, wide); }), 1);
}

// Each frame-by-frame seek plays one frame, which the capturer hands out.
TEST(FileCapturer, SeekPlaysOneFrameIntoTheCapturer)
{
    FileReading reading;
    reading.Open(kVideo);
    IMultipletCapabilities* caps = reading.capturer->GetDeviceCapabilities(0);
    ASSERT_TRUE(caps);
    wchar_t name[64];
    caps->GetNameW(name);
    EXPECT_STREQ(name, L"Media File Multiplet");
    int w = 0, h = 0;
    float rate = 0;
    EXPECT_EQ(caps->GetFormatSize(0, 0, &w, &h), 0);
    EXPECT_EQ(caps->GetFormatRate(0, 0, &rate), 0);
    EXPECT_EQ(w, 768);
    EXPECT_EQ(h, 576);
    EXPECT_FLOAT_EQ(rate, 10.0f);
    caps->Release();

    // 5, then 0, then 400 checks a backward seek as well as forward ones; each is an absolute
    // position of n x 10^6.
    for (int n : {5, 0, 400}) {
        reading.files->Seek(0, uint32_t(n * 1000000), 0, kSeekAbsolute);
        // GrabFrames returns zero when a frame was grabbed.
        ASSERT_FALSE(reading.capturer->GrabFrames()) << n;
        TxImage* image = reading.capturer->GetImage(0, 0);
        ASSERT_TRUE(image);
        uint32_t width = 0;
        TxImageGetWidth(image, &width);
        EXPECT_EQ(width, 768u);
        // Released before the next seek, which is when the image from GetImage stops being used.
        reading.capturer->ReleaseFrames();
        EXPECT_NEAR(double(reading.files->GetCurrentPosition(0)), n * 1e6, 1.0);
    }
    // Stepping moves by whole frames from the current one.
    ASSERT_EQ(thrown([&] { reading.files->StepForward(0, 3, 0); }), 0);
    // Three frames on from frame 400: 403 x 10^6.
    EXPECT_NEAR(double(reading.files->GetCurrentPosition(0)), 403e6 / 1, 1.0);
    ASSERT_FALSE(reading.capturer->GrabFrames());
    reading.capturer->ReleaseFrames();
    ASSERT_EQ(thrown([&] { reading.files->StepBackward(0, 2, 0); }), 0);
    // Two frames back from 403: 401 x 10^6.
    EXPECT_NEAR(double(reading.files->GetCurrentPosition(0)), 401e6, 1.0);
    // The grab after stepping back is not checked; it only has to run before the frames are
    // released.
    reading.capturer->GrabFrames();
    reading.capturer->ReleaseFrames();
    EXPECT_NEAR(double(reading.files->GetDuration(0)), 795e6, 1.0);
    EXPECT_EQ(reading.files->GetRate(0), 1.0);
}

TEST(FileCapturer, ThrownCodes)
{
    FileReading reading;
    reading.Open(kVideo);
    // A mode other than -1, 0, 1, and a seek that plays nothing: 3.
    EXPECT_EQ(thrown([&] { reading.files->Seek(0, 0, 0, 2); }), 3);
    // The third argument is the high 32 bits of the position, so 1 means 2^32 units, far past
    // 795e6.
    EXPECT_EQ(thrown([&] { reading.files->Seek(0, 0, 1, kSeekAbsolute); }), 3);  // 2^32 units: past the end
    // Stepping in real-time mode: 2.
    reading.files->SetRealTime(0, 1);
    uint8_t flag = 0;
    reading.files->GetRealTime(0, &flag);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(thrown([&] { reading.files->StepForward(0, 1, 0); }), 2);
    EXPECT_EQ(thrown([&] { reading.files->StepBackward(0, 1, 0); }), 2);
    // Real-time mode is switched off again before the FileReading destructor runs.
    reading.files->SetRealTime(0, 0);
}

TEST(FileCapturer, OnlyOneFileCapturerHasAnOpenFile)
{
    FileReading first;
    first.Open(kVideo);
    FileReading second;
    ASSERT_EQ(second.files->AddFileW(kVideo.c_str(), 0), 0);
    // Adding the same file to the second capturer succeeds; opening it throws a nonzero code while
    // the first capturer still has the file open.
    EXPECT_NE(thrown([&] { second.capturer->OpenDefault(1); }), 0);
}

TEST(FileGrabber, FormatIndexAndOpenChecks)
{
    ObjectPtr grabber(CreateFileGrabber2());
    auto* file = static_cast<IFileGrabber*>(grabber->QueryInterface("IFileGrabber"));
    auto* video = static_cast<IVideoGrabber2*>(grabber->QueryInterface("IVideoGrabber2"));
    ASSERT_TRUE(file && video);
    EXPECT_STREQ(video->GetName(), "IVideoGrabber");
    EXPECT_STREQ(video->GetErrorText(0), "Err on retreiving err description");
    // With no file added, a null buffer gives -1.
    EXPECT_EQ(file->GetFileNameW(nullptr, 10), -1);  // nothing added yet
    // Start before any Open gives -2.
    EXPECT_EQ(video->Start(), -2);
    ASSERT_EQ(file->AddFileW(kVideo.c_str()), 0);
    EXPECT_EQ(file->GetFileNameW(nullptr, 0), -1);
    // Only format index 0 and device 0 open with a single file; index 1 or device 1 gives -1.
    EXPECT_EQ(video->OpenWithFormatIndex(0, 0, 1, 10.f, 0, 0, nullptr), -1);
    EXPECT_EQ(video->Open(1, 0, 10.f, 0, 0, nullptr), -1);
    EXPECT_EQ(video->OpenWithFormatIndex(0, 0, 0, 10.f, 0, 0, nullptr), 0);
    EXPECT_EQ(video->Open(0, 0, 10.f, 0, 0, nullptr), -1);  // in use
    auto* props = static_cast<IVideoGrabber2Properties*>(grabber->QueryInterface("IVideoGrabber2Properties"));
    int value = 0, flags = 0;
    // The file grabber has no camera properties: both get and set refuse with -1.
    EXPECT_EQ(props->GetCameraProperty(0, 1, &value, &flags), -1);
    EXPECT_EQ(props->SetCameraProperty(0, 1, 1, 2), -1);
}
