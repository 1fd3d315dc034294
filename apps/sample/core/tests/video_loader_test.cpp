#include "sample_fixtures.h"

#include <cstring>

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

// An MPEG-4 video of 64 x 48 frames whose AVI headers say 4 x 4: a header
// that understates its frames, with pictures that do not tell their size
// before they are decoded.
std::string MakeUnderstatedMpeg4(const fs::path& folder)
{
    const std::string path = (folder / "understated.avi").string();
    if (std::system(("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=10 -frames:v 2 -c:v mpeg4 '" + path +
                     "'").c_str()) != 0)
        return {};
    std::vector<uint8_t> bytes = ReadBytes(path);
    for (std::size_t i = 0; i + 20 <= bytes.size(); ++i) {
        // The stream format's BITMAPINFOHEADER: width and height after its size.
        if (std::memcmp(&bytes[i], "strf", 4) == 0)
            for (std::size_t field : {i + 12, i + 16})
                bytes[field] = 4, bytes[field + 1] = bytes[field + 2] = bytes[field + 3] = 0;
    }
    WriteBytes(path, bytes);
    return path;
}

// A video refused for its frame size says why on the standard error, in one
// line that names the file, the frame size against the limit and the
// variable that lifts it; a video within the limit opens, and a file that is
// no video fails, without a word there. A header that understates the frame
// (64 x 64 over a PNG of 11,600 x 11,600) does not hide it: the picture's own
// header tells its size, and where nothing tells it before it is decoded the
// line says that a frame is larger than the header states.
TEST_F(VideoLoaderTest, AVideoOverThePixelLimitSaysWhyOnTheStandardError)
{
    REQUIRE_SAMPLE("tree.avi");  // 320 x 240: 76,800 pixels
    const std::string video = DataPath("tree.avi").string();
    const std::string text = (home / "not-a-video.avi").string();
    WriteBytes(text, {'R', 'I', 'F', 'F'});
    const std::string lying = (home / "lying_header.avi").string();
    ASSERT_EQ(std::system(("python3 '" TX_MAKE_PNG_AVI "' '" + lying + "' 64 64 11600 11600").c_str()), 0);
    const std::string understated = MakeUnderstatedMpeg4(home);
    ASSERT_FALSE(understated.empty());
    const std::string lift = " that TX_MAX_VIDEO_PIXELS allows (set it higher to open the video)\n";
    const struct {
        const char* limit;
        std::string file;
        bool opens;
        std::string line;
    } cases[] = {
        {"76799", video, false,
         "Video \"" + video + "\" not opened: frames of 320 x 240 pixels, more than the 76799" + lift},
        {"76800", video, true, ""},
        {"76799", text, false, ""},
        {"67108864", lying, false,
         "Video \"" + lying + "\" not opened: frames of 11600 x 11600 pixels, more than the 67108864" + lift},
        // 47 pixels: the decoder refuses 64 x 48 before it measures it.
        {"47", understated, false,
         "Video \"" + understated + "\" not opened: a frame larger than the 4 x 4 pixels its header states, more "
         "than the 47" + lift},
        {"3072", understated, true, ""},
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
