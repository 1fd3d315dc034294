// Video-file playback in the graph: the source, the splitter found by its
// friendly name, frame-accurate seeks that play exactly one frame, real-time
// play, and files that cannot be played.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dshow/dshow.h"
#include "dshow/file_source.h"
#include "peer_tools.h"

using namespace dshow;
using namespace videotest;

namespace {

// Keeps the number of each frame passing through (read from its barcode).
class RecordingFilter final : public CTransInPlaceFilter {
public:
    // Passes each sample through unchanged; the only thing it keeps is the frame number read from
    // the picture.
    RecordingFilter() : CTransInPlaceFilter(GUID_NULL) {}
    // Accepts only uncompressed 24-bit RGB (biCompression 0), so for a compressed file the graph
    // must place a decoder in front of it.
    HRESULT CheckInputType(const CMediaType* mt) override
    {
        const VIDEOINFOHEADER* vih = mt->VideoInfo();
        return vih && vih->bmiHeader.biBitCount == 24 && vih->bmiHeader.biCompression == 0 ? S_OK : E_INVALIDARG;
    }
    HRESULT Transform(IMediaSample* sample) override
    {
        // Rows are stored bottom-up, so top-down row y lives at memory row height - 1 - y, as the
        // read below assumes.
        const VIDEOINFOHEADER* vih = input_->CurrentMediaType().VideoInfo();
        const int width = vih->bmiHeader.biWidth, height = vih->bmiHeader.biHeight;
        // Rows are padded to 4 bytes; a 320-pixel row is 960 bytes, already a multiple of 4.
        const uint32_t stride = DibStride(width, 24);
        BYTE* bits = nullptr;
        sample->GetPointer(&bits);
        // -1 is recorded for a sample too short to hold a whole frame, so a broken delivery still
        // counts as an arrival but never equals a frame number.
        int number = -1;
        // For a 320 x 64 frame the sample must hold 960 * 64 = 61440 bytes; the barcode is read
        // from the green byte (offset 1 of B, G, R) of each top-down pixel.
        if (sample->GetActualDataLength() >= LONG(stride * uint32_t(height)))
            number = readBarcode([&](int x, int y) { return bits[std::size_t(height - 1 - y) * stride + 3 * x + 1]; });
        // The push and the notification happen under the lock, so WaitFor cannot miss a frame
        // between its check and its sleep.
        std::lock_guard lock(lock_);
        numbers_.push_back(number);
        changed_.notify_all();
        return S_OK;
    }
    // Waits until count frames have passed; false after the timeout.
    bool WaitFor(std::size_t count, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(lock_);
        // The predicate form rechecks after spurious wakeups and returns the predicate's last
        // value at the timeout, so a count reached right at the deadline still gives true.
        return changed_.wait_for(lock, timeout, [&] { return numbers_.size() >= count; });
    }
    // Returns a copy, so the caller can inspect it while frames keep arriving.
    std::vector<int> Numbers()
    {
        std::lock_guard lock(lock_);
        return numbers_;
    }
    // Called before each play, so Numbers holds only that play's frames.
    void Clear()
    {
        std::lock_guard lock(lock_);
        numbers_.clear();
    }

private:
    // Guards numbers_, which Transform appends to on the streaming thread while the test thread
    // waits on or reads it.
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<int> numbers_;
};

// Returns the first pin of the given direction, or an empty pointer; each enumerated pin is
// attached, so its reference is released when it is skipped.
ComPtr<IPin> firstPin(IBaseFilter* f, PIN_DIRECTION dir)
{
    ComPtr<IEnumPins> e;
    f->EnumPins(e.put());
    IPin* pin = nullptr;
    while (e->Next(1, &pin, nullptr) == S_OK) {
        auto p = ComPtr<IPin>::attach(pin);
        PIN_DIRECTION d;
        p->QueryDirection(&d);
        if (d == dir)
            return p;
    }
    return {};
}

// The playback graph: source -> (splitter) -> recorder -> null renderer.
struct Playback {
    ComPtr<IGraphBuilder> graph;
    ComPtr<IMediaControl> control;
    // Points into the filter that recorderFilter holds a reference to, so it stays usable while
    // this Playback lives.
    RecordingFilter* recorder = nullptr;
    ComPtr<IBaseFilter> recorderFilter;
    // Taken from the output pin of the splitter found in Build; stays null when Build fails before
    // that.
    ComPtr<IMediaSeeking> seeking;
    std::wstring splitterName;

    // Steps run in order: add the source for path, add the recorder, connect source to recorder so
    // the graph inserts whatever splitter and decoder are needed, render the recorder's output,
    // then look for a known splitter by name. Returns the first failing HRESULT, or E_FAIL when no
    // listed name is in the graph.
    HRESULT Build(const std::string& path)
    {
        HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                      graph.putVoid());
        if (FAILED(hr))
            return hr;
        graph->QueryInterface(IID_IMediaControl, control.putVoid());
        ComPtr<IBaseFilter> source;
        if (FAILED(hr = graph->AddSourceFilter(widen(path).c_str(), L"source", source.put())))
            return hr;
        recorder = new RecordingFilter();
        recorder->NonDelegatingQueryInterface(IID_IBaseFilter, recorderFilter.putVoid());
        graph->AddFilter(recorderFilter.get(), L"Script processing");
        // When this connection fails, the recorder's input has no type and the Render below fails,
        // as the graph test shows for an unconnected in-place filter.
        graph->Connect(firstPin(source.get(), PINDIR_OUTPUT).get(), firstPin(recorderFilter.get(), PINDIR_INPUT).get());
        if (FAILED(hr = graph->Render(firstPin(recorderFilter.get(), PINDIR_OUTPUT).get())))
            return hr;
        // Names are tried in order and the first one found wins; the list holds both spellings of
        // the AVI splitter and, for mp4, the decoder, whose output pin is the one asked for
        // seeking.
        for (const wchar_t* name : {L"AVI Splitter", L"Avi Splitter", L"DV Splitter", L"Matroska Splitter",
                                    L"MPEG-2 Splitter", L"Ogg Splitter", L"RealMedia Splitter",
                                    L"ffdshow Video Decoder"}) {
            ComPtr<IBaseFilter> splitter;
            if (SUCCEEDED(graph->FindFilterByName(name, splitter.put())) && splitter) {
                splitterName = name;
                // This QueryInterface result is what Build returns, so a splitter pin without
                // IMediaSeeking fails the build.
                return firstPin(splitter.get(), PINDIR_OUTPUT)->QueryInterface(IID_IMediaSeeking, seeking.putVoid());
            }
        }
        return E_FAIL;
    }

    // One frame: pause, seek with a stop just after, run, wait, stop. A frame
    // that must come is waited for as long as a busy machine needs; where
    // none may come the wait is short.
    std::vector<int> PlayOneAt(LONGLONG position, std::chrono::milliseconds wait = std::chrono::seconds(60))
    {
        // Cleared first, so the returned list holds only this play's frames.
        recorder->Clear();
        control->Pause();
        // With incremental positioning the stop is relative to the start: 3333 units of 100 ns is
        // a third of a millisecond, far inside the 400000-unit (40 ms) interval of a 25 fps frame,
        // so only the frame holding position may play. For position 800000 the stop is 803333.
        LONGLONG stop = 3333;
        seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_IncrementalPositioning);
        control->Run();
        recorder->WaitFor(1, wait);
        // Anything more would arrive at once: give it a moment.
        recorder->WaitFor(2, std::chrono::milliseconds(30));
        control->Stop();
        return recorder->Numbers();
    }
};

// Encodes count barcode frames, frame i carrying number i, at 25 fps with MPEG-4, a keyframe every
// 25 frames and 2 B-frames, so seeks land inside groups and on reordered frames. The count is part
// of the file name, so files of different lengths do not overwrite each other.
std::string barcodeFile(const TempDir& scratch, const std::string& extension, int count)
{
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < count; ++i)
        frames.push_back(barcodeFrame(320, 64, i));
    const std::string path = scratch.file("file_source_gop" + std::to_string(count) + "." + extension);
    // EXPECT rather than ASSERT: the path is returned either way, and a failed encoding then shows
    // up as a failed Build.
    EXPECT_TRUE(encodeWithPeer(frames, 320, 64, "25", "-c:v mpeg4 -q:v 3 -g 25 -bf 2", path));
    return path;
}

}  // namespace

TEST(FileSource, SplitterByContainerName)
{
    SKIP_WITHOUT_PEERS();
    const TempDir scratch;
    const std::pair<const char*, const wchar_t*> cases[] = {
        {"avi", L"AVI Splitter"}, {"mkv", L"Matroska Splitter"}, {"mp4", L"ffdshow Video Decoder"}};
    for (const auto& [extension, name] : cases) {
        SCOPED_TRACE(extension);
        Playback playback;
        ASSERT_EQ(playback.Build(barcodeFile(scratch, extension, 30)), S_OK);
        EXPECT_EQ(playback.splitterName, name);
        // At 25 fps a frame lasts 400000 units, so 30 frames come to 12000000 (1.2 s); one frame
        // either way is allowed.
        LONGLONG duration = 0;
        ASSERT_EQ(playback.seeking->GetDuration(&duration), S_OK);
        EXPECT_NEAR(double(duration), 30 * 400000.0, 400000.0);
    }
}

// Each seek plays exactly the frame whose interval holds the position, in
// any order, through groups of pictures with B-frames.
TEST(FileSource, EachSeekPlaysOneFrame)
{
    SKIP_WITHOUT_PEERS();
    const TempDir scratch;
    Playback playback;
    ASSERT_EQ(playback.Build(barcodeFile(scratch, "avi", 60)), S_OK);
    // Positions are visited out of order, across the group boundary at 29/30, at the last frame 59
    // and back to 0, so each seek must stand on its own.
    for (int n : {0, 1, 2, 30, 29, 59, 10, 11, 12, 58, 0}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(playback.PlayOneAt(LONGLONG(n) * 400000), std::vector<int>{n});
    }
    // Past the end nothing plays.
    EXPECT_TRUE(playback.PlayOneAt(LONGLONG(61) * 400000, std::chrono::milliseconds(2000)).empty());
}

// Without a stop position the file plays in real time to its end.
TEST(FileSource, RealTimePlay)
{
    SKIP_WITHOUT_PEERS();
    const TempDir scratch;
    Playback playback;
    ASSERT_EQ(playback.Build(barcodeFile(scratch, "avi", 12)), S_OK);
    // Timing starts before Run, so startup counts too and the measured time can only exceed the
    // stream's.
    const auto start = std::chrono::steady_clock::now();
    playback.control->Run();
    ASSERT_TRUE(playback.recorder->WaitFor(12, std::chrono::seconds(60)));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    playback.control->Stop();
    std::vector<int> expected(12);
    for (int i = 0; i < 12; ++i)
        expected[std::size_t(i)] = i;
    EXPECT_EQ(playback.recorder->Numbers(), expected);
    EXPECT_GE(elapsed, std::chrono::milliseconds(400));  // 11 intervals of 40 ms
}

// Stop is synchronous: once it returns no frame arrives, however often the
// graph is started and stopped.
TEST(FileSource, NoFrameAfterStop)
{
    SKIP_WITHOUT_PEERS();
    const TempDir scratch;
    Playback playback;
    ASSERT_EQ(playback.Build(barcodeFile(scratch, "avi", 40)), S_OK);
    for (int cycle = 0; cycle < 20; ++cycle) {
        playback.recorder->Clear();
        // Starts walk through frames 0 to 9 twice; no stop position is given, so each play would
        // go on and is cut short by Stop after its first frame.
        LONGLONG start = LONGLONG(cycle % 10) * 400000;
        playback.seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
        playback.control->Run();
        ASSERT_TRUE(playback.recorder->WaitFor(1, std::chrono::seconds(60)));
        playback.control->Stop();
        // The count is taken right after Stop returns; any change in the next 50 ms would be a
        // frame delivered after Stop.
        const std::size_t seen = playback.recorder->Numbers().size();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(playback.recorder->Numbers().size(), seen) << cycle;
        // The first frame must be the one seeked to.
        EXPECT_EQ(playback.recorder->Numbers().front(), cycle % 10) << cycle;
    }
}

TEST(FileSource, FilesThatCannotPlay)
{
    SKIP_WITHOUT_PEERS();
    const TempDir scratch;
    const std::string audio = scratch.file("file_source_audio.wav");
    // A half-second sine tone written as WAV gives a file with no video stream.
    ASSERT_TRUE(run("ffmpeg -v error -y -f lavfi -i sine=duration=0.5 '" + audio + "'"));
    for (const std::string& path : {scratch.file("file_source_missing.avi"), audio}) {
        Playback playback;
        // Only S_OK is ruled out; which step of Build fails is left open.
        EXPECT_NE(playback.Build(path), S_OK) << path;
    }
}

TEST(MediaDetector, DescribesTheVideoStream)
{
    MediaDetector detector;
    ASSERT_EQ(detector.put_Filename(widen(sample("vtest.avi")).c_str()), S_OK);
    AM_MEDIA_TYPE type{};
    ASSERT_EQ(detector.get_StreamMediaType(&type), S_OK);
    EXPECT_EQ(type.formattype, FORMAT_VideoInfo);
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
    EXPECT_EQ(vih->bmiHeader.biWidth, 768);
    EXPECT_EQ(vih->bmiHeader.biHeight, 576);
    FreeMediaType(type);
    // 795 frames at 10 fps give the 79.5 s length, so the detector's three figures agree with each
    // other.
    double length = 0, rate = 0;
    LONGLONG count = 0;
    EXPECT_EQ(detector.get_StreamLength(&length), S_OK);
    EXPECT_NEAR(length, 79.5, 1e-6);
    EXPECT_EQ(detector.get_FrameRate(&rate), S_OK);
    EXPECT_DOUBLE_EQ(rate, 10.0);
    EXPECT_EQ(detector.get_FrameCount(&count), S_OK);
    EXPECT_EQ(count, 795);
    // After a failed open no stream is described, so the length query returns E_UNEXPECTED instead
    // of the earlier file's values.
    EXPECT_NE(detector.put_Filename(L"/nonexistent.avi"), S_OK);
    EXPECT_EQ(detector.get_StreamLength(&length), E_UNEXPECTED);
}
