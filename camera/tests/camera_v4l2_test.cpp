// The camera manager over V4L2, with a scripted UVC webcam standing in for
// the device: enumeration, formats, the format sequence sent on start,
// frames (also from raw RGB whose headers give no image size), mirrors,
// automatic settings and an unplugged camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "CsmCameraManager.h"
#include "TxImages.hpp"
#include "camera/camera_manager.h"
#include "tx_test/eventually.h"
#include "v4l2/frame_convert.h"
#include "v4l2/scripted_device.h"

namespace {

using v4l2::scripted::ScriptedIo;
using v4l2::scripted::ScriptedNode;

class CameraOverV4l2 : public ::testing::Test {
protected:
    void SetUp() override { unsetenv("TX_SYNTHETIC_CAMERAS"); }
    void TearDown() override
    {
        CsmUninitialize();
        v4l2::setIoForTesting(nullptr);
    }

    CsmCamera start(std::vector<ScriptedNode> nodes)
    {
        io_ = std::make_shared<ScriptedIo>(std::move(nodes));
        v4l2::setIoForTesting(io_);
        CsmCamera camera = nullptr;
        if (CsmInitialize() != 0 || CsmGetCamera(0, &camera) != 0)
            return nullptr;
        return camera;
    }

    std::shared_ptr<ScriptedIo> io_;
};

struct Pixels {
    uint32_t width = 0, height = 0, stride = 0;
    std::vector<uint8_t> bytes;
    const uint8_t* at(uint32_t x, uint32_t y) const { return &bytes[size_t(y) * stride + size_t(x) * 3]; }
};

bool grab(CsmCamera camera, Pixels* out)
{
    TxImage* raw = nullptr;
    if (CsmCameraGetFrame(camera, &raw) != 0)
        return false;
    tx::ImagePtr image(raw);
    void* pixels = nullptr;
    TxImageGetWidth(raw, &out->width);
    TxImageGetHeight(raw, &out->height);
    TxImageGetStride(raw, &out->stride);
    TxImageGetPixels(raw, &pixels);
    const auto* p = static_cast<const uint8_t*>(pixels);
    out->bytes.assign(p, p + size_t(out->stride) * out->height);
    return true;
}

// A frame of a running camera, however long a busy machine takes to deliver
// it (one fetch gives up after about a second).
bool grabArriving(CsmCamera camera, Pixels* out)
{
    return tx::test::eventually([&] { return grab(camera, out); }, std::chrono::seconds(60));
}

// A raw RGB camera of one size whose every frame is the same pattern.
ScriptedNode patternCamera(uint32_t width, uint32_t height)
{
    ScriptedNode n = v4l2::scripted::typicalUvcWebcam();
    v4l2::scripted::ScriptedFormat rgb;
    rgb.pixelFormat = v4l2::kPixelRgb24;
    rgb.sizes = {v4l2::scripted::ScriptedSize{width, height, {{1, 100}}, {}, {}}};
    n.formats = {rgb};
    n.painter = [](uint8_t* p, int w, int h, uint64_t, int32_t, bool) {
        for (int i = 0; i < w * h; ++i) {
            p[3 * i] = uint8_t(20 * i + 10);
            p[3 * i + 1] = uint8_t(200 - 15 * i);
            p[3 * i + 2] = uint8_t(7 * i);
        }
    };
    return n;
}

TEST_F(CameraOverV4l2, EnumeratesTheWebcamWithItsFormats)
{
    ScriptedNode locked = v4l2::scripted::typicalUvcWebcam("/dev/video2", "Locked");
    locked.kind = v4l2::scripted::NodeKind::RefusesOpen;
    CsmCamera camera = start({v4l2::scripted::typicalUvcWebcam(), v4l2::scripted::uvcMetadataNode(), locked});
    ASSERT_NE(camera, nullptr);
    int count = 0;
    CsmGetCameraCount(&count);
    EXPECT_EQ(count, 1);
    wchar_t name[64];
    ASSERT_EQ(CsmCameraGetName(camera, name), 0);
    EXPECT_STREQ(name, L"[0] HD Webcam C270");
    CsmCameraFormat current{};
    CsmCameraGetFormat(camera, &current);
    EXPECT_EQ(current.Width, 640);
    EXPECT_NEAR(current.FrameRate, 30.0f, 0.01);

    CsmCameraFormat* formats = nullptr;
    ASSERT_EQ(CsmCameraGetFormats(camera, &count, &formats), 0);
    // YUYV at five sizes, then Motion-JPEG where it differs in size or rate.
    const CsmCameraFormat expected[] = {{640, 480, 30}, {160, 120, 30}, {320, 240, 30}, {800, 600, 20},
                                        {1280, 720, 10}, {800, 600, 30}, {1280, 720, 30}};
    ASSERT_EQ(count, int(std::size(expected)));
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(formats[i].Width, expected[i].Width) << i;
        EXPECT_EQ(formats[i].Height, expected[i].Height) << i;
        EXPECT_NEAR(formats[i].FrameRate, expected[i].FrameRate, 0.01) << i;
    }
    TxFree(formats);
}

TEST_F(CameraOverV4l2, StartSetsSizeAndIntervalAndDeliversFrames)
{
    CsmCamera camera = start({v4l2::scripted::typicalUvcWebcam()});
    ASSERT_NE(camera, nullptr);
    const CsmCameraFormat hd{1280, 720, 30.0f};
    ASSERT_EQ(CsmCameraSetFormat(camera, &hd), 0);
    io_->clearLog();
    ASSERT_EQ(CsmCameraStartCapturing(camera), 0);
    const std::vector<std::string> log = io_->log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "S_FMT MJPG 1280x720");  // YUYV offers this size at 10 only
    EXPECT_EQ(log[1], "S_PARM 1/30");
    Pixels frame;
    ASSERT_TRUE(grabArriving(camera, &frame));
    EXPECT_EQ(frame.width, 1280u);
    EXPECT_GT(frame.at(0, 0)[0], 230);  // the marker, red, top-left
    EXPECT_LT(frame.at(0, 0)[2], 30);
    EXPECT_EQ(CsmCameraStopCapturing(camera), 0);
}

TEST_F(CameraOverV4l2, BothMirrorsTurnAFrameHalfWayRound)
{
    CsmCamera camera = start({patternCamera(3, 3)});
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(CsmCameraStartCapturing(camera), 0);
    Pixels plain, turned;
    // Raw RGB headers carry an image size of 0: frames still arrive.
    ASSERT_TRUE(grabArriving(camera, &plain));
    const int32_t on = 1;
    ASSERT_EQ(TxParameterSet(CSM_PARAMETER_MIRROR_HORIZONTAL, &on, &csmCameraParameters, camera), 0);
    ASSERT_EQ(TxParameterSet(CSM_PARAMETER_MIRROR_VERTICAL, &on, &csmCameraParameters, camera), 0);
    ASSERT_TRUE(grabArriving(camera, &turned));
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 3; ++x)
            EXPECT_TRUE(std::equal(plain.at(x, y), plain.at(x, y) + 3, turned.at(2 - x, 2 - y))) << x << "," << y;
    EXPECT_EQ(plain.at(0, 0)[0], 10);  // R of the first pixel painted
}

TEST_F(CameraOverV4l2, OnePixelHighFrameSurvivesTheVerticalMirror)
{
    CsmCamera camera = start({patternCamera(4, 1)});
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(CsmCameraStartCapturing(camera), 0);
    Pixels plain, mirrored;
    ASSERT_TRUE(grabArriving(camera, &plain));
    const int32_t on = 1;
    ASSERT_EQ(TxParameterSet(CSM_PARAMETER_MIRROR_VERTICAL, &on, &csmCameraParameters, camera), 0);
    ASSERT_TRUE(grabArriving(camera, &mirrored));
    EXPECT_EQ(plain.bytes, mirrored.bytes);
}

TEST_F(CameraOverV4l2, AutomaticSettingsReachTheControls)
{
    CsmCamera camera = start({v4l2::scripted::fullyControlledCamera()});
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(CsmCameraStartCapturing(camera), 0);
    int32_t value = -1;
    const int32_t off = 0, on = 1;
    ASSERT_EQ(TxParameterGet(CSM_PARAMETER_AUTOMATIC_SETTINGS, &value, &csmCameraParameters, camera), 0);
    EXPECT_EQ(value, 1);
    ASSERT_EQ(TxParameterSet(CSM_PARAMETER_AUTOMATIC_SETTINGS, &off, &csmCameraParameters, camera), 0);
    ASSERT_EQ(TxParameterGet(CSM_PARAMETER_AUTOMATIC_SETTINGS, &value, &csmCameraParameters, camera), 0);
    EXPECT_EQ(value, 0);
    ASSERT_EQ(TxParameterSet(CSM_PARAMETER_AUTOMATIC_SETTINGS, &on, &csmCameraParameters, camera), 0);
    ASSERT_EQ(TxParameterGet(CSM_PARAMETER_AUTOMATIC_SETTINGS, &value, &csmCameraParameters, camera), 0);
    EXPECT_EQ(value, 1);
}

TEST_F(CameraOverV4l2, UnpluggedCameraEndsFramesAndStillStops)
{
    ScriptedNode n = v4l2::scripted::typicalUvcWebcam();
    n.failAfterFrames = 3;
    n.formats[0].sizes = {v4l2::scripted::ScriptedSize{160, 120, {{1, 60}}, {}, {}}};
    CsmCamera camera = start({n});
    ASSERT_NE(camera, nullptr);
    const CsmCameraFormat small{160, 120, 60.0f};
    ASSERT_EQ(CsmCameraSetFormat(camera, &small), 0);
    ASSERT_EQ(CsmCameraStartCapturing(camera), 0);
    int frames = 0;
    Pixels frame;
    while (frames < 10 && grab(camera, &frame))
        ++frames;
    // The device sent its three frames and was unplugged (its own log); a
    // fetch that a busy machine kept waiting finds fewer of them, never more.
    ASSERT_TRUE(tx::test::eventually(
        [&] {
            const std::vector<std::string> log = io_->log();
            return std::find(log.begin(), log.end(), "UNPLUGGED") != log.end();
        },
        std::chrono::seconds(60)));
    while (frames < 10 && grab(camera, &frame))
        ++frames;
    EXPECT_LE(frames, 3);
    TxImage* image = nullptr;
    EXPECT_EQ(CsmCameraGetFrame(camera, &image), -1);
    EXPECT_EQ(CsmCameraStopCapturing(camera), 0);
    CsmUninitialize();
    EXPECT_EQ(io_->openCount(), 0);
}

TEST_F(CameraOverV4l2, AFailedStartClosesSoTheNextStartWorks)
{
    CsmCamera camera = start({v4l2::scripted::typicalUvcWebcam()});
    ASSERT_NE(camera, nullptr);
    // Another program streams: the graph opens but cannot run.
    io_->setBusy("/dev/video0", true);
    EXPECT_EQ(CsmCameraStartCapturing(camera), -1);
    int capturing = 1;
    CsmCameraIsCapturing(camera, &capturing);
    EXPECT_EQ(capturing, 0);
    {
        // The device is free again: another grabber can open it.
        IBCommonObj* other = BCreateObject("VideoGrabber2");
        ASSERT_NE(other, nullptr);
        auto* grabber = static_cast<IVideoGrabber2*>(other->QueryInterface("IVideoGrabber2"));
        EXPECT_GE(grabber->Open(0, 0, 30.0f, 640, 480, nullptr), 0);
        other->Release();
    }
    io_->setBusy("/dev/video0", false);
    ASSERT_EQ(CsmCameraStartCapturing(camera), 0);  // the device was released
    Pixels frame;
    EXPECT_TRUE(grabArriving(camera, &frame));
    EXPECT_EQ(CsmCameraStopCapturing(camera), 0);
}

TEST_F(CameraOverV4l2, RawRgbWithoutAnImageSizeStillDeliversFrames)
{
    // The header's image size is 0 for raw RGB; the frame size comes from
    // the sample.
    CsmCamera camera = start({patternCamera(8, 6)});
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(CsmCameraStartCapturing(camera), 0);
    Pixels frame;
    ASSERT_TRUE(grabArriving(camera, &frame));
    EXPECT_EQ(frame.width, 8u);
    EXPECT_EQ(frame.at(0, 0)[0], 10);
    EXPECT_EQ(frame.at(1, 0)[1], 185);
}

}  // namespace
