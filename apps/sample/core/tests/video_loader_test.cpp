#include "sample_fixtures.h"

#include "ImageLoader.h"
#include "TxImages.hpp"

namespace {

using namespace sampletest;

class VideoLoaderTest : public SampleTest {
protected:
    void SetUp() override
    {
        SampleTest::SetUp();
    }
};

TEST_F(VideoLoaderTest, CountsTheFramesAndNamesEachByThePath)
{
    REQUIRE_SAMPLE("tree.avi");
    const wxString path = DataPath("tree.avi").string();
    VideoLoader loader(path);
    ASSERT_TRUE(loader.Open());
    ASSERT_EQ(loader.GetCount(), 444);
    for (int index : {0, 221, 443}) {
        tx::ImagePtr frame(loader.LoadFrame(index));
        ASSERT_NE(frame, nullptr) << index;
        TxPixelFormat format = 0;
        EXPECT_EQ(TxImageGetPixelFormat(frame.get(), &format), TX_OK);
        EXPECT_EQ(format, static_cast<TxPixelFormat>(txpfRgb));
        EXPECT_EQ(loader.GetName(index), path);
    }
    EXPECT_EQ(loader.LoadFrame(444), nullptr);
}

TEST_F(VideoLoaderTest, UnreadableFileDoesNotOpen)
{
    WriteBytes(home / "not-a-video.avi", {'R', 'I', 'F', 'F'});
    VideoLoader loader((home / "not-a-video.avi").string());
    EXPECT_FALSE(loader.Open());
    EXPECT_EQ(loader.GetCount(), 0);
    EXPECT_EQ(loader.LoadFrame(0), nullptr);
}

// A video refused for its frame size says why on the standard error, in one
// line that names the file, the frame size against the limit and the
// variable that lifts it; a video within the limit opens, and a file that is
// no video fails, without a word there.
TEST_F(VideoLoaderTest, AVideoOverThePixelLimitSaysWhyOnTheStandardError)
{
    REQUIRE_SAMPLE("tree.avi");  // 320 x 240: 76,800 pixels
    const std::string video = DataPath("tree.avi").string();
    const std::string text = (home / "not-a-video.avi").string();
    WriteBytes(text, {'R', 'I', 'F', 'F'});
    const struct {
        const char* limit;
        std::string file;
        bool opens;
        std::string line;
    } cases[] = {
        {"76799", video, false,
         "Video \"" + video + "\" not opened: frames of 320 x 240 pixels, more than the 76799 that TX_MAX_VIDEO_PIXELS "
         "allows (set it higher to open the video)\n"},
        {"76800", video, true, ""},
        {"76799", text, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + " at " + c.limit);
        const ScopedVariable limit("TX_MAX_VIDEO_PIXELS", c.limit);
        VideoLoader loader(c.file);
        testing::internal::CaptureStderr();
        const bool opened = loader.Open();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
        EXPECT_EQ(opened, c.opens);
    }
}

class VideoChoiceTest : public SampleTest {};

TEST_F(VideoChoiceTest, ChoiceGoesThroughThePrompt)
{
    VideoLoader loader;
    EXPECT_FALSE(loader.Choose(nullptr));
    prompt.files.push_back("/videos/clip.avi");
    ASSERT_TRUE(loader.Choose(nullptr));
    EXPECT_EQ(loader.path, "/videos/clip.avi");
    EXPECT_EQ(prompt.lastFileChoice.wildcard, "All files|*.*");
    EXPECT_EQ(prompt.lastFileChoice.style, 145);
    EXPECT_EQ(loader.GetName(7), "/videos/clip.avi");
}

}  // namespace
