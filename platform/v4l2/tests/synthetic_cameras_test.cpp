// The synthetic cameras as the V4L2 layer sees them: listed, with their
// formats and controls, streaming, and failing on demand.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "tx_test/eventually.h"
#include "v4l2/frame_convert.h"
#include "v4l2/synthetic_cameras.h"
#include "v4l2/v4l2_device.h"

namespace {

using namespace v4l2;

class SyntheticCameras : public ::testing::Test {
protected:
    void use(const char* cameras) { setenv("TX_SYNTHETIC_CAMERAS", cameras, 1); }
    void TearDown() override { unsetenv("TX_SYNTHETIC_CAMERAS"); }
};

using tx::test::eventually;

TEST_F(SyntheticCameras, ListedWithTheirFormatsAndABusyOneRefusesToOpen)
{
    use("Cam A|rgb24:640x480@30|yuyv:320x240@15|rgb24:320x240@25|rgb24:640x480@60|bgr32:64x64@30;Cam B|busy");
    const std::vector<DeviceNode> nodes = listCaptureDevices();
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].card, "Cam A");
    EXPECT_EQ(nodes[1].card, "Cam B");

    // By pixel format, then size, as first listed; each size at its fastest
    // rate and down to one frame a second; unknown pixel formats left out.
    const std::unique_ptr<Device> a = Device::open(nodes[0].path);
    ASSERT_TRUE(a);
    struct Row {
        uint32_t pixelFormat;
        int32_t width, height;
        double rate;
    } expected[] = {{kPixelBgr24, 640, 480, 60}, {kPixelBgr24, 320, 240, 25}, {kPixelYuyv, 320, 240, 15}};
    ASSERT_EQ(a->formats().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const CaptureFormat& f = a->formats()[i];
        EXPECT_EQ(f.pixelFormat, expected[i].pixelFormat) << i;
        EXPECT_EQ(f.width, expected[i].width) << i;
        EXPECT_EQ(f.height, expected[i].height) << i;
        EXPECT_NEAR(f.minInterval.rate(), expected[i].rate, 1e-9) << i;
        EXPECT_NEAR(f.maxInterval.rate(), 1.0, 1e-9) << i;
    }
    // White balance, gain and exposure start automatic; exposure 1/64 s.
    int32_t value = 0, flags = 0;
    ASSERT_TRUE(a->getProperty(10, &value, &flags));
    EXPECT_EQ(value, 32);
    EXPECT_EQ(flags, kPropertyAuto);
    ASSERT_TRUE(a->getProperty(4100, &value, &flags));
    EXPECT_EQ(value, -6);
    EXPECT_EQ(flags, kPropertyAuto);

    int error = 0;
    EXPECT_FALSE(Device::open(nodes[1].path, &error));
    EXPECT_EQ(error, -EBUSY);
}

// Items the cameras cannot use are left out; a camera left with no item it
// understands offers the default format, one left with formats it cannot send
// offers none and does not stream.
TEST_F(SyntheticCameras, ItemsTheyCannotUseAreLeftOut)
{
    struct Format {
        int32_t width, height;
        double rate;
    };
    const Format standard{640, 480, 30};
    const struct Case {
        const char* cameras;
        size_t count;
        std::vector<Format> formats;  // of the first camera
    } cases[] = {
        {"A|rgb24:0x480@30", 1, {standard}},
        {"A|rgb24:640x480@0", 1, {standard}},
        {"A|rgb24:640x480@-30", 1, {standard}},
        {"A|rgb24:640x480@fast", 1, {standard}},
        {"A|rgb24:70000x2@30", 1, {standard}},         // a side longer than 65536
        {"A|rgb24:8193x8192@30", 1, {standard}},       // more than 8192 x 8192 in all
        {"A|rgb24:16384x2@30", 1, {{16384, 2, 30}}},   // long and thin is a size
        {"A|rgb24:640x480", 1, {standard}},
        {"A|rgb24:64x48@1000000", 1, {{64, 48, 1000}}},  // at most 1000 a second
        {"A|rgb24:64x48@0.5", 1, {{64, 48, 0.5}}},       // slower than one a second
        {"A|yuyv:65x48@30", 1, {}},                      // YUYV needs an even width
        {"A|hevc:64x48@30", 1, {}},
        {" |rgb24:64x48@30;;B", 1, {standard}},          // nameless entries are no cameras
        {"", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cameras);
        use(c.cameras);
        const std::vector<DeviceNode> nodes = listCaptureDevices();
        ASSERT_EQ(nodes.size(), c.count);
        if (nodes.empty())
            continue;
        const std::unique_ptr<Device> device = Device::open(nodes[0].path);
        ASSERT_TRUE(device);
        ASSERT_EQ(device->formats().size(), c.formats.size());
        for (size_t i = 0; i < c.formats.size(); ++i) {
            EXPECT_EQ(device->formats()[i].width, c.formats[i].width);
            EXPECT_EQ(device->formats()[i].height, c.formats[i].height);
            EXPECT_NEAR(device->formats()[i].minInterval.rate(), c.formats[i].rate, 1e-9);
        }
        if (c.formats.empty())
            EXPECT_FALSE(device->startStreaming([](const uint8_t*, size_t) {}));
    }
}

// A size set without a rate runs at a rate it offers, as a driver keeps it.
TEST_F(SyntheticCameras, ANewSizeKeepsTheRateInsideItsRange)
{
    use("Cam|rgb24:640x480@60|rgb24:320x240@15");
    const std::unique_ptr<Device> device = Device::open(listCaptureDevices().at(0).path);
    ASSERT_TRUE(device);
    ASSERT_TRUE(device->setFormat(kPixelBgr24, 640, 480, {1, 60}));
    ASSERT_TRUE(device->setFormat(kPixelBgr24, 320, 240, {}));
    CaptureFormat format;
    Fraction interval;
    ASSERT_TRUE(device->getFormat(&format, &interval));
    EXPECT_EQ(format.width, 320);
    EXPECT_NEAR(interval.rate(), 15.0, 1e-9);
}

TEST_F(SyntheticCameras, EveryStreamIsLostAfterItsFramesAndTheDeviceStreamsAgain)
{
    use("Short|yuyv:64x48@100|fail-after=3");
    const std::vector<DeviceNode> nodes = listCaptureDevices();
    ASSERT_EQ(nodes.size(), 1u);
    const std::unique_ptr<Device> device = Device::open(nodes[0].path);
    ASSERT_TRUE(device);
    synthetic::Control& hook = synthetic::ControlFor(L"Short");
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        hook.ClearEmissions();
        std::atomic<int> frames{0};
        std::atomic<bool> lost{false};
        ASSERT_TRUE(device->startStreaming([&](const uint8_t*, size_t size) { frames += size == 64 * 48 * 2; },
                                           [&] { lost = true; }));
        EXPECT_TRUE(eventually([&] { return lost.load(); }));
        EXPECT_TRUE(device->vanished());
        device->stopStreaming();
        EXPECT_EQ(frames.load(), 3);
        const std::vector<synthetic::Emission> emitted = hook.Emissions();
        ASSERT_EQ(emitted.size(), 3u);
        for (size_t i = 0; i < emitted.size(); ++i) {
            EXPECT_EQ(emitted[i].frame, i);
            EXPECT_GE(emitted[i].stamp, emitted[i].due);
            if (i > 0)
                EXPECT_GE(emitted[i].due - emitted[i - 1].due, 10000000);  // 100 frames a second
        }
    }
}

}  // namespace
