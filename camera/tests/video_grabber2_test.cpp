// The camera grabber over synthetic cameras: the device list and its
// records, the format choice and its read-back check, one grabber per
// device, properties before and after Start, and the frames it hands on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "camera/components.h"
#include "capture_env.h"
#include "tx_test/eventually.h"

namespace {

struct Grabber {
    ObjectPtr object{BCreateObject("VideoGrabber2")};
    IVideoGrabber2* grabber = static_cast<IVideoGrabber2*>(object->QueryInterface("IVideoGrabber2"));
    IVideoGrabber2Capabilities* caps =
        static_cast<IVideoGrabber2Capabilities*>(object->QueryInterface("IVideoGrabber2Capabilities"));
    IVideoGrabber2Properties* properties =
        static_cast<IVideoGrabber2Properties*>(object->QueryInterface("IVideoGrabber2Properties"));
};

// Counts frames and keeps the first one's plane and size.
struct CountingCallback final : IVideoCallback {
    void OnFrame(IFrameImageData* frame) override
    {
        if (count++ == 0) {
            plane = *frame->GetPlane(0);
            dataSize = frame->GetDataSize();
        }
    }
    std::atomic<int> count{0};
    FramePlane plane{};
    int32_t dataSize = 0;
};

bool waitFor(const std::atomic<int>& n, int atLeast)
{
    return tx::test::eventually([&] { return n >= atLeast; }, std::chrono::seconds(60));
}

TEST(VideoGrabber2, AnswersItsInterfacesAndTexts)
{
    SyntheticCameras env("");
    Grabber g;
    ASSERT_NE(g.grabber, nullptr);
    EXPECT_TRUE(BIsUsableGrabber(g.object.get()));
    EXPECT_NE(g.object->QueryInterface("IVideoGrabber2Utilities"), nullptr);
    EXPECT_EQ(g.object->QueryInterface("ivideograbber2"), nullptr);
    EXPECT_STREQ(g.grabber->GetName(), "IVideoGrabber2");
    EXPECT_STREQ(g.grabber->GetErrorText(1000), "Err on retreiving err description");
    EXPECT_EQ(g.caps->GetDeviceCount(), 0);
    EXPECT_EQ(g.caps->GetDeviceCapabilities(0), nullptr);
}

TEST(VideoGrabber2, CapabilityRecordListsFormatsAndMarksTheOpenOne)
{
    SyntheticCameras env("Cam A|yuyv:640x480@30|rgb24:640x480@30|mjpeg:320x240@15");
    Grabber g;
    ASSERT_EQ(g.caps->GetDeviceCount(), 1);
    IMultipletCapabilities* c = g.caps->GetDeviceCapabilities(0);
    ASSERT_NE(c, nullptr);
    wchar_t name[64];
    c->GetNameW(name);
    EXPECT_STREQ(name, L"Camera Multiplet");
    c->GetChannelNameW(0, name);
    EXPECT_STREQ(name, L"Cam A");
    ASSERT_EQ(c->GetFormatCount(0), 3);
    int bits = 0, planes = 0, compression = 0;
    c->GetFormatDetails(0, 0, &bits, &planes, &compression);
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(compression, 0x32595559);  // YUY2
    c->GetFormatDetails(0, 2, &bits, &planes, &compression);
    EXPECT_EQ(compression, 0x47504a4d);  // MJPG
    EXPECT_FALSE(c->IsChannelInUse(0));
    c->Release();

    // YUY2 (16 bits) then RGB24 (24 bits) at 640 x 480: RGB24 is set.
    CountingCallback callback;
    ASSERT_GE(g.grabber->Open(0, 0, 30.0f, 640, 480, &callback), 0);
    c = g.caps->GetDeviceCapabilities(0);
    EXPECT_TRUE(c->IsChannelInUse(0));
    EXPECT_TRUE(c->IsCurrentFormat(0, 1));
    c->Release();
}

TEST(VideoGrabber2, RgbListedFirstStaysChosen)
{
    SyntheticCameras env("Cam|rgb24:640x480@30|yuyv:640x480@30");
    Grabber g;
    CountingCallback callback;
    ASSERT_GE(g.grabber->Open(0, 0, 30.0f, 640, 480, &callback), 0);
    IMultipletCapabilities* c = g.caps->GetDeviceCapabilities(0);
    EXPECT_TRUE(c->IsCurrentFormat(0, 0));
    c->Release();
}

TEST(VideoGrabber2, OpenChecksDeviceSizeAndRate)
{
    SyntheticCameras env("Cam|rgb24:640x480@29.97;Busy|busy");
    Grabber g;
    CountingCallback callback;
    struct Case {
        int device;
        float rate;
        int width, height;
        int expected;
    } cases[] = {
        {5, 29.97f, 640, 480, -1},   // no such device
        {-1, 29.97f, 640, 480, -1},
        {0, 30.0f, 640, 480, -1},    // confirmed rate 29.97 is 0.03 away
        {0, 29.97f, 320, 240, -1},   // size not offered
        {1, 30.0f, 640, 480, -2},    // the device cannot be bound
    };
    for (const Case& c : cases)
        EXPECT_EQ(g.grabber->Open(c.device, 0, c.rate, c.width, c.height, &callback), c.expected) << c.device;
    EXPECT_GE(g.grabber->Open(0, 0, 29.97f, 640, 480, &callback), 0);
}

TEST(VideoGrabber2, ASecondGrabberOnOneDeviceFailsUntilTheFirstCloses)
{
    SyntheticCameras env("Cam|rgb24:160x120@30");
    CountingCallback callback;
    auto first = std::make_unique<Grabber>();
    Grabber second;
    ASSERT_GE(first->grabber->Open(0, 0, 30.0f, 160, 120, &callback), 0);
    EXPECT_EQ(second.grabber->Open(0, 0, 30.0f, 160, 120, &callback), -1);
    first.reset();
    EXPECT_GE(second.grabber->Open(0, 0, 30.0f, 160, 120, &callback), 0);
}

TEST(VideoGrabber2, RateDecidesAmongFormatsOfOneSize)
{
    // YUYV offers 1280 x 720 at up to 10, Motion-JPEG at up to 30: a request
    // for 30 opens the Motion-JPEG format.
    SyntheticCameras env("Cam|yuyv:1280x720@10|mjpeg:1280x720@30");
    Grabber g;
    CountingCallback callback;
    ASSERT_GE(g.grabber->Open(0, 0, 30.0f, 1280, 720, &callback), 0);
    IMultipletCapabilities* c = g.caps->GetDeviceCapabilities(0);
    EXPECT_TRUE(c->IsCurrentFormat(0, 1));
    c->Release();
    ASSERT_EQ(g.grabber->Start(), 0);
    EXPECT_TRUE(waitFor(callback.count, 2));
    g.grabber->Stop();
    EXPECT_EQ(callback.plane.Width, 1280);
    EXPECT_EQ(callback.plane.Stride, 3840);
    EXPECT_EQ(callback.dataSize, 3840 * 720);
}

// One size listed at two rates: opening by size and rate confirms the listed
// format of that rate (read back as the current one) and delivers its frames.
// One size offered at two rates (either order, in every pixel layout): a
// camera lists the size once, at its fastest rate, and opens at each rate.
TEST(VideoGrabber2, EachRateOfOneSizeOpens)
{
    for (const char* cameras : {"Cam|rgb24:320x240@15|rgb24:320x240@30", "Cam|rgb24:320x240@30|rgb24:320x240@15",
                                "Cam|yuyv:320x240@15|yuyv:320x240@30", "Cam|yuyv:320x240@30|yuyv:320x240@15",
                                "Cam|mjpeg:320x240@15|mjpeg:320x240@30", "Cam|mjpeg:320x240@30|mjpeg:320x240@15"}) {
        for (const float wanted : {15.0f, 30.0f}) {
            SCOPED_TRACE(std::string(cameras) + " @" + std::to_string(wanted));
            SyntheticCameras env(cameras);
            Grabber g;
            CountingCallback callback;
            ASSERT_GE(g.grabber->Open(0, 0, wanted, 320, 240, &callback), 0);  // the rate confirmed
            IMultipletCapabilities* c = g.caps->GetDeviceCapabilities(0);
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->IsCurrentFormat(0, 0), wanted == 30.0f);  // the listed format is the one at 30
            float rate = 0;
            EXPECT_EQ(c->GetFormatRate(0, 0, &rate), 0);
            EXPECT_NEAR(rate, 30.0f, 0.01);
            c->Release();
            ASSERT_EQ(g.grabber->Start(), 0);
            EXPECT_TRUE(waitFor(callback.count, 1));
            g.grabber->Stop();
            EXPECT_EQ(callback.plane.Width, 320);
            EXPECT_EQ(callback.plane.Height, 240);
            EXPECT_EQ(callback.dataSize, 960 * 240);
        }
    }
}

TEST(VideoGrabber2, PropertiesNeedAStartedGraph)
{
    SyntheticCameras env("Cam|rgb24:160x120@30");
    Grabber g;
    CountingCallback callback;
    int value = 7, flags = 7;
    EXPECT_EQ(g.properties->GetCameraProperty(0, 10, &value, &flags), -1);
    ASSERT_GE(g.grabber->Open(0, 0, 30.0f, 160, 120, &callback), 0);
    EXPECT_EQ(g.properties->GetCameraProperty(0, 10, &value, &flags), -1);  // open but not started
    ASSERT_EQ(g.grabber->Start(), 0);
    EXPECT_EQ(g.properties->GetCameraProperty(0, 11, &value, &flags), 0);   // outside the table
    EXPECT_EQ(value, 7);
    EXPECT_EQ(g.properties->GetCameraProperty(0, 10, &value, &flags), 0);
    EXPECT_EQ(flags, 1);  // gain starts automatic
    // A control the camera lacks (hue) reads as 0 with no flags.
    EXPECT_EQ(g.properties->GetCameraProperty(0, 3, &value, &flags), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(g.properties->SetCameraProperty(0, 4100, -4, 2), 0);
    EXPECT_EQ(g.properties->GetCameraProperty(0, 4100, &value, &flags), 0);
    EXPECT_EQ(value, -4);
    EXPECT_EQ(flags, 2);
    g.grabber->Stop();
    EXPECT_EQ(g.properties->GetCameraProperty(0, 10, &value, &flags), -1);
}

TEST(VideoGrabber2, HdvCannotBeOpenedWithoutADemultiplexer)
{
    SyntheticCameras env("Cam|rgb24:1440x1080@25");
    Grabber g;
    CountingCallback callback;
    EXPECT_LT(g.grabber->Open(0, 0, 25.0f, 1440, 1080, &callback), 0);
}

}  // namespace
