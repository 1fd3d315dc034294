// Synthetic cameras whose scene cannot be made (an unknown name, a picture
// that is missing or that the image library cannot decode): the camera is
// reported on the standard error when the cameras are read, is still listed,
// and its capture fails to start as a camera's that gives no frames; a scene
// that can be made starts. Each row is a value of the variable of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "CsmCameraManager.h"
#include "tx_test/files.h"
#include "tx_test/samples.h"

namespace {

struct Row {
    std::string scene;    // the item after "scene="
    std::string because;  // in the reported reason; empty: the scene can be made
};

// Reads the cameras of value, then tries to capture from the first one.
// Returns what the start gave; stderr receives what the reading printed.
int StartFirstCamera(const std::string& value, std::string* stderrText, int* count)
{
    setenv("TX_SYNTHETIC_CAMERAS", value.c_str(), 1);
    testing::internal::CaptureStderr();
    CsmCamera camera = nullptr;
    int started = 1;
    if (CsmInitialize() == 0 && CsmGetCameraCount(count) == 0 && *count > 0 && CsmGetCamera(0, &camera) == 0) {
        started = CsmCameraStartCapturing(camera);
        if (started == 0) {
            TxImage* frame = nullptr;
            if (CsmCameraGetFrame(camera, &frame) == 0)
                TxImageFree(frame);
        }
        CsmCameraStopCapturing(camera);
    }
    CsmUninitialize();
    *stderrText = testing::internal::GetCapturedStderr();
    unsetenv("TX_SYNTHETIC_CAMERAS");
    return started;
}

TEST(SyntheticSceneErrors, ACameraWhoseSceneCannotBeMadeIsReportedAndDoesNotStart)
{
    tx::test::TempDir dir;
    const std::string text = dir.file("notes.png");
    std::ofstream(text) << "not a picture\n";
    const std::string empty = dir.file("empty.png");
    std::ofstream{empty};
    std::string cut;
    if (tx::test::haveSample("box.png")) {
        // The sample's first 300 bytes: its header without the pixels.
        const tx::test::Bytes bytes = tx::test::readBytes(tx::test::samplePath("box.png"));
        cut = dir.file("box_cut.png");
        tx::test::writeBytes(cut, tx::test::Bytes(bytes.begin(), bytes.begin() + 300));
    }
    const std::vector<Row> rows = {
        {"tour:/no/such.png", "cannot open /no/such.png: No such file or directory"},
        {"image:/no/such.png", "cannot open /no/such.png: No such file or directory"},
        {"held:/no/such.png", "cannot open /no/such.png"},
        {"pose:" + dir.path().string(), "decode"},  // a folder
        {"image:" + text, text + " is not a picture the image library can decode"},
        {"image:" + empty, "decode"},
        {"tour:" + text, "decode"},
        {"image:", "no picture file named"},
        {"tour:", "no picture file named"},
        {"toor", "no such scene"},
        {"Tour", "no such scene"},
        {"bars:extra", "no such scene"},
        {"", "no such scene"},
        {"tour", ""},
        {"bars", ""},
        {"room", ""},
    };
    std::vector<Row> all = rows;
    if (!cut.empty())
        all.push_back({"image:" + cut, cut + " is not a picture the image library can decode"});
    if (tx::test::haveSample("box.png"))
        all.push_back({"image:" + tx::test::samplePath("box.png"), ""});
    int n = 0;
    for (const Row& row : all) {
        SCOPED_TRACE("scene=" + row.scene);
        // A name of its own per row: every value is read afresh.
        const std::string name = "Cam " + std::to_string(n++);
        std::string printed;
        int count = 0;
        const int started = StartFirstCamera(name + "|rgb24:160x120@30|scene=" + row.scene, &printed, &count);
        EXPECT_EQ(count, 1) << "the camera is listed";
        if (row.because.empty()) {
            EXPECT_EQ(started, 0);
            EXPECT_EQ(printed, "");
            continue;
        }
        EXPECT_LT(started, 0);
        EXPECT_NE(printed.find("Synthetic camera \"" + name + "\": scene=" + row.scene + " cannot be made: "),
                  std::string::npos)
            << printed;
        EXPECT_NE(printed.find(row.because), std::string::npos) << printed;
        // Once per value: reading the same cameras again says nothing more.
        std::string again;
        StartFirstCamera(name + "|rgb24:160x120@30|scene=" + row.scene, &again, &count);
        EXPECT_EQ(again, "");
    }
}

}  // namespace
