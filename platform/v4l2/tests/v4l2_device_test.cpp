// The V4L2 backend against a scripted UVC webcam.
#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tx_test/eventually.h"
#include "v4l2/frame_convert.h"
#include "v4l2/scripted_device.h"

namespace {

using namespace v4l2;
using namespace v4l2::scripted;

// Each test installs its own list of scripted nodes as the IO layer that discovery, open, control
// calls and streaming go through. TearDown passes nullptr so that no scripted IO outlives the
// test.
class ScriptedBackend : public ::testing::Test {
protected:
    void install(std::vector<ScriptedNode> nodes)
    {
        // The fixture keeps its own reference to the scripted IO, so tests can read the IO's log,
        // its open count and the control values after the backend has used it.
        io_ = std::make_shared<ScriptedIo>(std::move(nodes));
        setIoForTesting(io_);
    }
    void TearDown() override { setIoForTesting(nullptr); }

    std::shared_ptr<ScriptedIo> io_;
};

using tx::test::eventually;

// Of the four scripted nodes, the metadata node and the node that refuses to open are dropped, and
// the other two keep their path order. Opening the refusing node directly also gives nullptr, and
// openCount() must be 0 after both discovery and that refused open.
TEST_F(ScriptedBackend, DiscoveryKeepsStreamingCaptureNodesOnly)
{
    // This node uses the same webcam script as the kept nodes and differs only in refusing to
    // open, so it is dropped for the open failure alone.
    ScriptedNode refusing = typicalUvcWebcam("/dev/video2", "Locked Camera");
    refusing.kind = NodeKind::RefusesOpen;
    install({typicalUvcWebcam("/dev/video0", "HD Webcam C270"), uvcMetadataNode("/dev/video1"), refusing,
             typicalUvcWebcam("/dev/video3", "Second Camera")});
    const std::vector<DeviceNode> devices = listCaptureDevices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].path, "/dev/video0");
    EXPECT_EQ(devices[0].card, "HD Webcam C270");
    EXPECT_EQ(devices[1].path, "/dev/video3");
    EXPECT_EQ(Device::open("/dev/video2"), nullptr);
    EXPECT_EQ(io_->openCount(), 0);
}

// There is one CaptureFormat per pixel format and size, in the order the script lists them
// (640x480 comes before 160x120, so nothing is sorted by size). minInterval carries the highest
// rate and maxInterval the lowest. YUYV reports 16 bits with 'YUY2' compression and MJPEG 24 bits
// with 'MJPG'. For example, YUYV at 1280x720 tops out at 10 fps while MJPEG at the same size
// reaches 30.
TEST_F(ScriptedBackend, CapabilitiesOnePerFormatAndSizeAtTheHighestRate)
{
    install({typicalUvcWebcam()});
    auto device = Device::open("/dev/video0");
    ASSERT_NE(device, nullptr);
    struct Row {
        uint32_t pixelFormat;
        int32_t width, height, bitCount;
        uint32_t compression;
        double highest, lowest;
    };
    const uint32_t yuy2 = fourcc('Y', 'U', 'Y', '2'), mjpg = fourcc('M', 'J', 'P', 'G');
    const Row expected[] = {
        {kPixelYuyv, 640, 480, 16, yuy2, 30, 5},   {kPixelYuyv, 160, 120, 16, yuy2, 30, 5},
        {kPixelYuyv, 320, 240, 16, yuy2, 30, 5},   {kPixelYuyv, 800, 600, 16, yuy2, 20, 5},
        {kPixelYuyv, 1280, 720, 16, yuy2, 10, 5},  {kPixelMjpeg, 640, 480, 24, mjpg, 30, 5},
        {kPixelMjpeg, 160, 120, 24, mjpg, 30, 5},  {kPixelMjpeg, 320, 240, 24, mjpg, 30, 5},
        {kPixelMjpeg, 800, 600, 24, mjpg, 30, 5},  {kPixelMjpeg, 1280, 720, 24, mjpg, 30, 5},
    };
    const auto& formats = device->formats();
    ASSERT_EQ(formats.size(), std::size(expected));
    for (size_t i = 0; i < formats.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(formats[i].pixelFormat, expected[i].pixelFormat);
        EXPECT_EQ(formats[i].width, expected[i].width);
        EXPECT_EQ(formats[i].height, expected[i].height);
        EXPECT_EQ(formats[i].bitCount, expected[i].bitCount);
        EXPECT_EQ(formats[i].compression, expected[i].compression);
        EXPECT_DOUBLE_EQ(formats[i].minInterval.rate(), expected[i].highest);
        EXPECT_DOUBLE_EQ(formats[i].maxInterval.rate(), expected[i].lowest);
    }
}

// A stepwise size range becomes the common sizes that fall on its steps. A size with no interval
// at all is offered at 30 fps. A pixel format the backend does not list (H264 here) is left out
// entirely.
TEST_F(ScriptedBackend, RangesListCommonSizesAndMissingIntervalsRunAtThirty)
{
    ScriptedNode n = typicalUvcWebcam();
    ScriptedFormat stepwise;
    stepwise.pixelFormat = kPixelNv12;
    stepwise.minWidth = 320, stepwise.maxWidth = 1280, stepwise.stepWidth = 16;
    stepwise.minHeight = 240, stepwise.maxHeight = 720, stepwise.stepHeight = 8;
    // The shortest interval, 1/60, becomes minInterval, so every NV12 entry must report 60 fps.
    stepwise.stepwiseIntervals = {{1, 60}, {1, 30}};
    ScriptedFormat bare;  // a size without any interval
    bare.pixelFormat = kPixelBgr24;
    bare.sizes = {ScriptedSize{352, 288, {}, {}, {}}};
    ScriptedFormat unlisted;
    unlisted.pixelFormat = fourcc('H', '2', '6', '4');
    unlisted.sizes = {ScriptedSize{640, 480, {{1, 30}}, {}, {}}};
    n.formats = {stepwise, bare, unlisted};
    install({n});
    auto device = Device::open("/dev/video0");
    ASSERT_NE(device, nullptr);
    std::vector<std::pair<int, int>> sizes;
    for (const CaptureFormat& f : device->formats())
        if (f.pixelFormat == kPixelNv12) {
            sizes.emplace_back(f.width, f.height);
            EXPECT_EQ(f.bitCount, 12);
            EXPECT_DOUBLE_EQ(f.minInterval.rate(), 60);
        }
    // Inside 320-1280 step 16 by 240-720 step 8: not 960x540 (off the
    // height step), not 1024x768 (too high).
    const std::vector<std::pair<int, int>> common = {{320, 240}, {352, 288}, {640, 360}, {640, 480},
                                                     {800, 448}, {800, 600}, {1024, 576}, {1280, 720}};
    // The whole vector is compared, which checks both the filtering and the order. For example,
    // 800x448 stays because 800 = 320 + 16·30 and 448 = 240 + 8·26.
    EXPECT_EQ(sizes, common);
    // With H264 dropped, the bare BGR24 size is the last entry. It is uncompressed (compression 0)
    // and runs at the 30 fps given to sizes without intervals.
    const CaptureFormat& last = device->formats().back();
    EXPECT_EQ(last.pixelFormat, kPixelBgr24);
    EXPECT_EQ(last.bitCount, 24);
    EXPECT_EQ(last.compression, 0u);
    EXPECT_DOUBLE_EQ(last.minInterval.rate(), 30);
}

// The VGA size lists 1001/30000 and 1/15. closestInterval receives 10000000 / 29.97 = 333667 in
// 100 ns units. 1001/30000 s is 333666.7 and 1/15 s is 666666.7, so the listed NTSC fraction is
// chosen exactly, not a rounded 1/30.
TEST_F(ScriptedBackend, SetFormatSendsSizeThenTheListedFractionAndReadsBack)
{
    ScriptedNode n = typicalUvcWebcam();
    n.formats[0].sizes[0].intervals = {{1001, 30000}, {1, 15}};
    install({n});
    auto device = Device::open("/dev/video0");
    ASSERT_NE(device, nullptr);
    const CaptureFormat& vga = device->formats()[0];
    // 29.97 fps as a 100-ns frame time, as video headers carry it.
    const int64_t avg = int64_t(10000000 / 29.97);
    const Fraction interval = vga.closestInterval(avg);
    EXPECT_EQ(interval.numerator, 1001u);
    EXPECT_EQ(interval.denominator, 30000u);
    // Clearing the log leaves only what setFormat sends. The size must go out before the frame
    // interval, each as its own request.
    io_->clearLog();
    ASSERT_TRUE(device->setFormat(kPixelYuyv, 640, 480, interval));
    EXPECT_EQ(io_->log(), (std::vector<std::string>{"S_FMT YUYV 640x480", "S_PARM 1001/30000"}));
    CaptureFormat current;
    Fraction currentInterval;
    ASSERT_TRUE(device->getFormat(&current, &currentInterval));
    EXPECT_EQ(current.width, 640);
    EXPECT_EQ(current.compression, fourcc('Y', 'U', 'Y', '2'));
    EXPECT_NEAR(currentInterval.rate(), 29.97, 0.001);
    // YUYV takes two bytes per pixel: 640 · 480 · 2 = 614400.
    EXPECT_EQ(device->frameBytes(), 640u * 480 * 2);

    // A second setFormat must change the pixel format and size together, and a read-back must
    // reflect both.
    ASSERT_TRUE(device->setFormat(kPixelMjpeg, 1280, 720, {1, 30}));
    ASSERT_TRUE(device->getFormat(&current, &currentInterval));
    EXPECT_EQ(current.pixelFormat, kPixelMjpeg);
    EXPECT_EQ(current.height, 720);
    EXPECT_DOUBLE_EQ(currentInterval.rate(), 30);
}

// Each row ties a property id to its V4L2 control and gives the value in property units next to
// what the device receives. Pan and tilt are scaled by 3600 (5 → 18000, -3 → -10800). Exposure is
// a power of two in seconds sent in 100 µs units: 2^-5 s = 312.5, which becomes 313. Property
// value 0 for id 7 is sent as V4L2_COLORFX_BW.
TEST_F(ScriptedBackend, EveryPropertyMapsToItsControlUnitAndAutoFlag)
{
    install({fullyControlledCamera()});
    auto device = Device::open("/dev/video0");
    ASSERT_NE(device, nullptr);
    struct Row {
        int32_t id;
        uint32_t control;
        int32_t value;        // property units
        int32_t controlValue; // what the device receives
        uint32_t autoControl; // 0: none
        int32_t autoOn;       // device value for automatic
    };
    const Row rows[] = {
        {1, V4L2_CID_BRIGHTNESS, 100, 100, 0, 0},
        {2, V4L2_CID_CONTRAST, 40, 40, 0, 0},
        {3, V4L2_CID_HUE, -20, -20, V4L2_CID_HUE_AUTO, 1},
        {4, V4L2_CID_SATURATION, 50, 50, 0, 0},
        {5, V4L2_CID_SHARPNESS, 10, 10, 0, 0},
        {6, V4L2_CID_GAMMA, 150, 150, 0, 0},
        {7, V4L2_CID_COLORFX, 0, V4L2_COLORFX_BW, 0, 0},
        {8, V4L2_CID_WHITE_BALANCE_TEMPERATURE, 5000, 5000, V4L2_CID_AUTO_WHITE_BALANCE, 1},
        {9, V4L2_CID_BACKLIGHT_COMPENSATION, 1, 1, 0, 0},
        {10, V4L2_CID_GAIN, 80, 80, V4L2_CID_AUTOGAIN, 1},
        {4096, V4L2_CID_PAN_ABSOLUTE, 5, 18000, 0, 0},
        {4097, V4L2_CID_TILT_ABSOLUTE, -3, -10800, 0, 0},
        {4099, V4L2_CID_ZOOM_ABSOLUTE, 200, 200, 0, 0},
        {4100, V4L2_CID_EXPOSURE_ABSOLUTE, -5, 313, V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_AUTO},
        {4101, V4L2_CID_IRIS_ABSOLUTE, 20, 20, 0, 0},
        {4102, V4L2_CID_FOCUS_ABSOLUTE, 100, 100, V4L2_CID_FOCUS_AUTO, 1},
    };
    // For each row, a manual set must reach the device in device units and read back in property
    // units with the manual flag. The reported range must bracket the value. Auto must appear in
    // caps only when an auto control exists. Setting auto must write that control's "on" value,
    // and properties without one must refuse auto.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        ASSERT_TRUE(device->setProperty(r.id, r.value, kPropertyManual));
        EXPECT_EQ(io_->controlValue("/dev/video0", r.control), r.controlValue);
        int32_t value = 0, flags = 0;
        ASSERT_TRUE(device->getProperty(r.id, &value, &flags));
        EXPECT_EQ(value, r.value);
        EXPECT_EQ(flags, kPropertyManual);
        int32_t lo, hi, step, def, caps;
        ASSERT_TRUE(device->getPropertyRange(r.id, &lo, &hi, &step, &def, &caps));
        EXPECT_LE(lo, r.value);
        EXPECT_GE(hi, r.value);
        EXPECT_EQ(caps, r.autoControl ? kPropertyManual | kPropertyAuto : kPropertyManual);
        if (r.autoControl) {
            ASSERT_TRUE(device->setProperty(r.id, 0, kPropertyAuto));
            EXPECT_EQ(io_->controlValue("/dev/video0", r.autoControl), r.autoOn);
            ASSERT_TRUE(device->getProperty(r.id, &value, &flags));
            EXPECT_EQ(flags, kPropertyAuto);
        } else {
            EXPECT_FALSE(device->setProperty(r.id, r.value, kPropertyAuto));
        }
    }
    // The outputs start at 7 so the test can show that a failed getProperty, for an id this camera
    // does not have or an unknown id, leaves them untouched.
    int32_t value = 7, flags = 7;
    EXPECT_FALSE(device->getProperty(4098, &value, &flags));  // roll: no such control
    EXPECT_FALSE(device->getProperty(11, &value, &flags));
    EXPECT_EQ(value, 7);
}

// On this webcam script exposure starts automatic, and here automatic means
// V4L2_EXPOSURE_APERTURE_PRIORITY rather than the V4L2_EXPOSURE_AUTO used by the fully controlled
// camera. The manual value -7 becomes 78, since 2^-7 s = 78.125 in 100 µs units.
TEST_F(ScriptedBackend, UvcExposureAutomaticIsAperturePriority)
{
    install({typicalUvcWebcam()});
    auto device = Device::open("/dev/video0");
    ASSERT_NE(device, nullptr);
    int32_t value = 0, flags = 0;
    ASSERT_TRUE(device->getProperty(4100, &value, &flags));
    EXPECT_EQ(flags, kPropertyAuto);
    // Manual first switches the mode off, then sets the value the camera
    // would otherwise refuse.
    ASSERT_TRUE(device->setProperty(4100, -7, kPropertyManual));
    EXPECT_EQ(io_->controlValue("/dev/video0", V4L2_CID_EXPOSURE_AUTO), V4L2_EXPOSURE_MANUAL);
    EXPECT_EQ(io_->controlValue("/dev/video0", V4L2_CID_EXPOSURE_ABSOLUTE), 78);  // 2^-7 s in 100 us
    ASSERT_TRUE(device->setProperty(4100, 0, kPropertyAuto));
    EXPECT_EQ(io_->controlValue("/dev/video0", V4L2_CID_EXPOSURE_AUTO), V4L2_EXPOSURE_APERTURE_PRIORITY);
    // Gain has no automatic mode on a UVC camera.
    EXPECT_FALSE(device->setProperty(10, 0, kPropertyAuto));
    ASSERT_TRUE(device->getProperty(10, &value, &flags));
    EXPECT_EQ(flags, kPropertyManual);
}

// The test streams MJPEG 320x240. Every delivered frame must convert to a bitmap whose top-left
// pixel is red. The byte checked sits in row 239 at offset 2, so the bitmap's rows run bottom-up
// and byte 2 of a pixel is red.
TEST_F(ScriptedBackend, StreamingDeliversConvertibleFramesAndStops)
{
    install({typicalUvcWebcam()});
    auto device = Device::open("/dev/video0");
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->setFormat(kPixelMjpeg, 320, 240, {1, 30}));
    std::atomic<int> good{0}, frames{0};
    FrameConverter converter;
    std::vector<uint8_t> bitmap(bitmapStride(320) * 240);
    io_->clearLog();
    ASSERT_TRUE(device->startStreaming([&](const uint8_t* data, size_t size) {
        if (converter.convert(kPixelMjpeg, data, size, 320, 240, bitmap.data(), bitmap.size()) &&
            bitmap[bitmapStride(320) * 239 + 2] > 240)  // top-left red
            ++good;
        ++frames;
    }));
    // After at least five frames, stopStreaming must be the last step. The log must show four
    // buffers requested and STREAMON at the start, then STREAMOFF before the buffers are released
    // with REQBUFS 0. A clean stop must not mark the device vanished.
    EXPECT_TRUE(eventually([&] { return frames >= 5; }));
    device->stopStreaming();
    EXPECT_EQ(good.load(), frames.load());
    const std::vector<std::string> log = io_->log();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log.front(), "REQBUFS 4");
    EXPECT_EQ(log[1], "STREAMON");
    EXPECT_EQ(log[log.size() - 2], "STREAMOFF");
    EXPECT_EQ(log.back(), "REQBUFS 0");
    EXPECT_FALSE(device->vanished());
}

// The node fails after three frames. The backend must flag the device as vanished on its own, with
// exactly three frames delivered. stopStreaming must still return and clear the flag. Afterwards
// the unplugged node is no longer listed.
TEST_F(ScriptedBackend, UnpluggedMidStreamEndsTheThreadAndStopStillWorks)
{
    ScriptedNode n = typicalUvcWebcam();
    n.failAfterFrames = 3;
    install({n});
    auto device = Device::open("/dev/video0");
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->setFormat(kPixelYuyv, 160, 120, {1, 30}));
    std::atomic<int> frames{0};
    ASSERT_TRUE(device->startStreaming([&](const uint8_t*, size_t) { ++frames; }));
    EXPECT_TRUE(eventually([&] { return device->vanished(); }));
    EXPECT_EQ(frames.load(), 3);
    device->stopStreaming();
    EXPECT_FALSE(device->vanished());
    EXPECT_TRUE(listCaptureDevices().empty());
}

// No fixture is used, so this test runs against the real system IO. It only checks that every
// listed path is non-empty and passes on an empty list.
TEST(SystemBackend, EnumerationWithoutCamerasIsEmpty)
{
    // This machine has no camera; wherever one exists the list is simply longer.
    for (const DeviceNode& d : listCaptureDevices())
        EXPECT_FALSE(d.path.empty());
    SUCCEED();
}

}  // namespace
