// The media detector against ffprobe, and the names the graph's splitters take.
#include <gtest/gtest.h>

#include <fstream>

#include "ffmpeg/video_file.h"
#include "peer_tools.h"

using namespace videotest;
using ffmpeg::DetectVideoFile;
using ffmpeg::SplitterNameForContainer;
using ffmpeg::VideoFileInfo;

TEST(MediaDetector, SampleVideosAsFfprobeSeesThem)
{
    SKIP_WITHOUT_PEERS();
    struct Case {
        const char* file;
        int width, height;
        double rate;
        int64_t frames;
    };
    // Each sample is checked twice: against these fixed numbers and against ffprobe's own fields.
    // 24000/1001 is about 23.976 and 1000000/66667 about 15.0, both within the 1e-3 tolerance used
    // below.
    const Case cases[] = {
        {"vtest.avi", 768, 576, 10.0, 795},
        {"Megamind.avi", 720, 528, 24000.0 / 1001, 270},
        {"tree.avi", 320, 240, 1000000.0 / 66667, 444},
    };
    for (const Case& c : cases) {
        // Failures inside the loop carry the file name, so a mismatch names the sample it came
        // from.
        SCOPED_TRACE(c.file);
        const std::string path = sample(c.file);
        VideoFileInfo info;
        ASSERT_TRUE(DetectVideoFile(path, &info));
        auto fields = probeStream(path);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        // The probed fields come back as strings, so the detector's integers are turned into text
        // and compared exactly.
        EXPECT_EQ(std::to_string(info.width), fields["width"]);
        EXPECT_EQ(std::to_string(info.height), fields["height"]);
        EXPECT_NEAR(info.frameRate, c.rate, 1e-3);
        // The 1e-9 tolerance against avg_frame_rate requires the detector to report the same
        // rational rate ffprobe reads, not a rounded one.
        EXPECT_NEAR(info.frameRate, rational(fields["avg_frame_rate"]), 1e-9);
        EXPECT_EQ(info.frameCount, c.frames);
        // The frame count must equal nb_frames exactly, with no tolerance.
        EXPECT_EQ(std::to_string(info.frameCount), fields["nb_frames"]);
        EXPECT_NEAR(info.lengthSeconds, std::stod(fields["duration"]), 1e-3);
        EXPECT_EQ(info.containerName, "avi");
    }
}

TEST(MediaDetector, FilesWithoutVideoAreRefused)
{
    SKIP_WITHOUT_PEERS();
    const TempDir scratch;
    const std::string text = scratch.file("detector_text.avi");
    // The temporary stream is closed at the end of this statement, so the text file is complete
    // before it is detected.
    std::ofstream(text) << "not a video at all\n";
    const std::string audio = scratch.file("detector_audio.wav");
    // An audio-only WAV made from the lavfi sine source: a real media file that has no video
    // stream. The path is single-quoted for the shell.
    ASSERT_TRUE(run("ffmpeg -v error -y -f lavfi -i sine=duration=0.5 '" + audio + "'"));
    // The refused inputs are a path never written, text under an .avi name, the audio-only file
    // and an empty path.
    const std::string cases[] = {scratch.file("detector_missing.avi"), text, audio, ""};
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        VideoFileInfo info;
        EXPECT_FALSE(DetectVideoFile(path, &info));
        // Opening a decoder must fail on the same inputs, giving nullptr.
        EXPECT_EQ(ffmpeg::VideoFileDecoder::Open(path), nullptr);
    }
    // A null output pointer is refused even for a sample that detects correctly.
    EXPECT_FALSE(DetectVideoFile(sample("vtest.avi"), nullptr));
}

TEST(MediaDetector, SplitterNamesByContainer)
{
    // Keys are ffmpeg's demuxer names, including the comma-separated lists. Any name not listed,
    // even an empty one, maps to "ffdshow Video Decoder".
    const std::pair<const char*, const wchar_t*> cases[] = {
        {"avi", L"AVI Splitter"},
        {"matroska,webm", L"Matroska Splitter"},
        {"dv", L"DV Splitter"},
        {"mpeg", L"MPEG-2 Splitter"},
        {"mpegts", L"MPEG-2 Splitter"},
        {"ogg", L"Ogg Splitter"},
        {"rm", L"RealMedia Splitter"},
        {"mov,mp4,m4a,3gp,3g2,mj2", L"ffdshow Video Decoder"},
        {"flv", L"ffdshow Video Decoder"},
        {"", L"ffdshow Video Decoder"},
    };
    for (const auto& [container, name] : cases)
        EXPECT_STREQ(SplitterNameForContainer(container), name) << container;
}

// Containers written by ffmpeg are found under their own names.
TEST(MediaDetector, ContainersWrittenByFfmpeg)
{
    SKIP_WITHOUT_PEERS();
    const TempDir scratch;
    const std::pair<const char*, const char*> cases[] = {
        {"mkv", "matroska,webm"}, {"mp4", "mov,mp4,m4a,3gp,3g2,mj2"}, {"mpg", "mpeg"}, {"avi", "avi"}};
    // The same ten 320x240 frames are encoded into each container, so only the container name
    // differs between cases.
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < 10; ++i)
        frames.push_back(barcodeFrame(320, 240, i));
    for (const auto& [extension, container] : cases) {
        SCOPED_TRACE(extension);
        const std::string path = scratch.file(std::string("detector_container.") + extension);
        // Every container holds MPEG-2 video at 25 frames per second.
        ASSERT_TRUE(encodeWithPeer(frames, 320, 240, "25", "-c:v mpeg2video -q:v 2", path));
        VideoFileInfo info;
        ASSERT_TRUE(DetectVideoFile(path, &info));
        EXPECT_EQ(info.containerName, container);
        EXPECT_EQ(info.width, 320);
        EXPECT_NEAR(info.frameRate, 25.0, 1e-6);
        // The graph's decoder takes the described file; the reader's own is
        // opened after it, with the streams it was described with (an MPEG
        // program stream's are found only while reading).
        for (int opener = 0; opener < 2; ++opener) {
            // Each pass opens a fresh decoder, and both must report all 10 frames written.
            auto decoder = ffmpeg::VideoFileDecoder::Open(path);
            ASSERT_TRUE(decoder) << "opener " << opener;
            EXPECT_EQ(decoder->Info().width, 320);
            EXPECT_EQ(decoder->Info().frameCount, 10);
        }
    }
}

// A file written again at the same path, with other frames, after it was
// described: the description, the open file kept from it and the count of
// its packets are all of the old file, and none of them is used for the new.
TEST(MediaDetector, AFileWrittenAgainIsDescribedAfresh)
{
    SKIP_WITHOUT_PEERS();
    const TempDir scratch;
    struct Clip {
        int width, height, frames;
    };
    // The two clips differ in width, height and length, so a description kept from the first file
    // fails every check on the second.
    const Clip before{320, 240, 10}, after{160, 120, 20};
    const auto write = [](const std::string& path, const Clip& clip) {
        std::vector<std::vector<uint8_t>> frames;
        for (int i = 0; i < clip.frames; ++i)
            frames.push_back(barcodeFrame(clip.width, clip.height, i));
        // MJPEG encoding at 25 frames per second.
        return encodeWithPeer(frames, clip.width, clip.height, "25", "-c:v mjpeg", path);
    };
    const auto expectClip = [](const VideoFileInfo& info, const Clip& clip) {
        EXPECT_EQ(info.width, clip.width);
        EXPECT_EQ(info.height, clip.height);
        // Length is frames / 25, e.g. 10 frames give 0.4 s and 20 give 0.8 s.
        EXPECT_NEAR(info.lengthSeconds, clip.frames / 25.0, 1e-3);
    };
    // AVI counts by its index; Matroska by reading the packets through.
    for (const char* extension : {"avi", "mkv"}) {
        SCOPED_TRACE(extension);
        const std::string path = scratch.file(std::string("detector_written_again.") + extension);
        ASSERT_TRUE(write(path, before));
        VideoFileInfo info;
        ASSERT_TRUE(DetectVideoFile(path, &info));
        expectClip(info, before);

        // The new clip is written over the same path after the old one was described.
        ASSERT_TRUE(write(path, after));
        // The decoder is opened before the file is detected again, so it cannot depend on a new
        // description made by that call.
        auto decoder = ffmpeg::VideoFileDecoder::Open(path);
        ASSERT_TRUE(decoder);
        expectClip(decoder->Info(), after);
        // Detection must also report the new clip, not the earlier result.
        ASSERT_TRUE(DetectVideoFile(path, &info));
        expectClip(info, after);
    }
}
