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

bool waitFor(const std::function<bool()>& condition, int ms = 3000)
{
    return tx::test::eventually(condition, std::chrono::milliseconds(ms));
}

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
        EXPECT_TRUE(waitFor([&] { return lost.load(); }));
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
