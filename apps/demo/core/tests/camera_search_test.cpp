// Finding a camera: a new hold of the manager sees the cameras plugged in
// meanwhile, the list's names fit its buffer, and the chosen camera captures
// in a format 320 pixels wide where it has one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "demo/camera_search.h"
#include "test_support.h"

namespace {

TEST(CameraManagerHold, EachSearchSeesTheCamerasOfTheMomentAndTheSettingsForgetTheirs)
{
    int32_t held = 0;
    demo::SettingsRecord settings;
    demo::CameraManagerHold hold{&held, nullptr, &settings};
    const struct {
        const char* cameras;
        int count;
    } searches[] = {
        {"Cam A|rgb24:320x240@30", 1},
        {"Cam A|rgb24:320x240@30;Cam B|rgb24:320x240@30", 2},  // plugged in meanwhile
        {"Cam B|rgb24:320x240@30", 1},                         // and out again
    };
    for (const auto& search : searches) {
        setenv("TX_SYNTHETIC_CAMERAS", search.cameras, 1);
        settings.camera = reinterpret_cast<CsmCamera>(&settings);  // the old hold's camera
        hold.Reinitialize();
        EXPECT_EQ(held, 1);
        EXPECT_EQ(settings.camera, nullptr);
        int count = 0;
        ASSERT_EQ(CsmGetCameraCount(&count), 0);
        EXPECT_EQ(count, search.count) << search.cameras;
    }
    CsmUninitialize();
    unsetenv("TX_SYNTHETIC_CAMERAS");
}

TEST(CutCameraName, FitsTheBufferAtACharacterBoundary)
{
    struct Case {
        std::string name;
        size_t buffer;
        std::string expected;
    };
    const std::string a99(99, 'a');
    const std::vector<Case> cases = {
        {"[0] Cam A", 100, "[0] Cam A"},
        {a99, 100, a99},                                   // fits with its terminator
        {a99 + "b", 100, a99},                             // one byte too long
        {std::string(98, 'a') + "\xC3\xA9", 100, std::string(98, 'a')},  // é cut through: left out whole
        {std::string(97, 'a') + "\xE2\x82\xAC" + "x", 100, std::string(97, 'a')},  // € at bytes 97-99
        {std::string(96, 'a') + "\xE2\x82\xAC" + "x", 100, std::string(96, 'a') + "\xE2\x82\xAC"},
        {"abc", 1, ""},
        {"abc", 0, ""},
    };
    for (const Case& c : cases) {
        const std::string cut = demo::CutCameraName(c.name, c.buffer);
        EXPECT_EQ(cut, c.expected) << c.name.size() << " bytes into " << c.buffer;
        EXPECT_LT(cut.size(), std::max<size_t>(c.buffer, 1));
    }
}

TEST(ChooseFormat, TheLastFormat320PixelsWideWinsAndOthersLeaveTheCameraAsItWas)
{
    const struct {
        const char* cameras;
        CsmCameraFormat expected;
    } cases[] = {
        {"A|rgb24:640x480@30|rgb24:320x180@30|rgb24:320x240@15|rgb24:800x600@30", {320, 240, 15.0f}},
        {"B|rgb24:640x480@30|rgb24:800x600@30", {640, 480, 30.0f}},
    };
    for (const auto& c : cases) {
        SyntheticManager manager(c.cameras);
        ASSERT_TRUE(manager.ok());
        CsmCamera camera = manager.camera();
        demo::ChooseFormat(camera);
        CsmCameraFormat format{};
        ASSERT_EQ(CsmCameraGetFormat(camera, &format), 0);
        EXPECT_EQ(format.Width, c.expected.Width) << c.cameras;
        EXPECT_EQ(format.Height, c.expected.Height) << c.cameras;
        EXPECT_NEAR(format.FrameRate, c.expected.FrameRate, 0.01) << c.cameras;
    }
}

}  // namespace
