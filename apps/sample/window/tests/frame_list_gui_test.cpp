// The frame list of a video, used by hand: every number of an ordinary
// video, chosen from the drop-down or typed; a video of two million frames
// opens about as fast as the video reader opens it alone, and its list
// still takes the user to any frame; a number typed into the list shows
// that frame of the file in the containers whose frames are hard to place
// (MPEG program and transport streams, two transport streams joined, AVIs
// cut inside their index or before it, an XviD AVI). What a
// frame shows is read from the screen: each test video's frames carry their
// own colours or their own numbers.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <wx/combobox.h>
#include <wx/statusbr.h>
#include <wx/uiaction.h>

#include "TxImages.hpp"
#include "TxVideo.hpp"
#include "frame_list_rows.hpp"
#include "program_fixture.hpp"
#include "tx_test/files.h"

using namespace guitest;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSourceVideoFile = 2;
const wxColour kGrey(90, 90, 90);  // every frame the generator was not told about

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// An AVI of frames frames of one pixel; the frames of colours have theirs.
std::string MakeVideo(const std::string& name, int frames, const std::map<int, wxColour>& colours)
{
    const std::string path = TempDir() + "/" + name;
    std::string command = "python3 '" + std::string(QVSAMPLE_TEST_VIDEOS) + "/make_frames_avi.py' '" + path + "' " +
                          std::to_string(frames);
    for (const auto& [index, colour] : colours)
        command += wxString::Format(" %d=%02x%02x%02x", index, colour.Red(), colour.Green(), colour.Blue()).ToStdString();
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
}

// Seconds the video reader alone takes to open the file as the window does:
// open it, count its frames and read the first one.
double ReaderOpenSeconds(const std::string& path)
{
    const std::wstring name(path.begin(), path.end());
    const Clock::time_point start = Clock::now();
    TxVideoReader* raw = nullptr;
    EXPECT_EQ(TxVideoReaderCreate(name.c_str(), &raw), TX_OK);
    tx::VideoReaderPtr reader(raw);
    int32_t count = 0;
    EXPECT_EQ(TxVideoReaderGetFrameCount(reader.get(), &count), TX_OK);
    TxImage* first = nullptr;
    EXPECT_EQ(TxVideoReaderGetFrame(reader.get(), 0, &first), TX_OK);
    tx::ImagePtr image(first);
    image.reset();
    reader.reset();
    return SecondsSince(start);
}

class FrameListTest : public ProgramTest {
protected:
    wxComboBox* List() { return frame->GetFrameCombo(); }

    // "Video File", the button pressed with the mouse, the path typed into the chooser.
    void OpenVideoByHand(const std::string& path)
    {
        ChooseInCombo(frame->GetSourceCombo(), kSourceVideoFile);
        OpenByHand(ID_RECOGNIZE_BUTTON, path);
        ASSERT_TRUE(PumpUntil([&] { return frame->GetTask() != nullptr; }));
    }
    // Where the drop-down's button sits: the right end of the box.
    wxPoint ListButton() { return wxPoint(List()->GetSize().x - 8, List()->GetSize().y / 2); }
    // Clicks the list's button and waits for the drop-down; false when it did not open.
    bool OpenDropDown()
    {
        bool opened = false;
        auto seen = [&](wxCommandEvent& event) {
            opened = true;
            event.Skip();
        };
        List()->Bind(wxEVT_COMBOBOX_DROPDOWN, seen);
        ClickAt(List(), ListButton());
        const bool shown = PumpUntil([&] { return opened; }, 10000);
        List()->Unbind(wxEVT_COMBOBOX_DROPDOWN, seen);
        Pump(200);
        return shown;
    }
    // Types text into the box and presses Enter.
    void TypeFrameNumber(const wxString& text)
    {
        ClickAt(List(), wxPoint(List()->GetSize().x / 4, List()->GetSize().y / 2));
        PressKey('A', wxMOD_CONTROL);
        TypeText(text);
        PressKey(WXK_RETURN);
        Pump(200);
    }
    // The colour of the picture on screen: the commonest colour of the view
    // that is not its background (the colour of its corner).
    wxColour ShownColour()
    {
        const wxImage screen = ScreenPixels(view);
        if (!screen.IsOk())
            return wxColour();
        const auto at = [&](int x, int y) {
            return std::make_tuple(screen.GetRed(x, y), screen.GetGreen(x, y), screen.GetBlue(x, y));
        };
        const auto background = at(0, 0);
        std::map<std::tuple<int, int, int>, int> counts;
        for (int y = 0; y < screen.GetHeight(); ++y)
            for (int x = 0; x < screen.GetWidth(); ++x)
                if (at(x, y) != background)
                    ++counts[at(x, y)];
        std::tuple<int, int, int> commonest{-1, -1, -1};
        int most = 0;
        for (const auto& [colour, count] : counts)
            if (count > most) {
                most = count;
                commonest = colour;
            }
        if (most == 0)
            return wxColour();
        return wxColour(std::get<0>(commonest), std::get<1>(commonest), std::get<2>(commonest));
    }
};

std::string Name(const wxColour& colour)
{
    return colour.IsOk() ? colour.GetAsString(wxC2S_CSS_SYNTAX).ToStdString() : "nothing";
}

// Numbered videos: 150 frames of 160 x 120 at 25 per second, ffmpeg's
// moving test picture with a band across its middle that shows the frame's
// own number (from 1) as ten upright bars 16 pixels wide: a white one, the
// number's eight bits from the lowest (white for 1, black for 0), a black
// one. The picture around the band gives the encoder the work of a real
// video; the flat bars keep their number through it.
constexpr int kNumberedFrames = 150;
constexpr int kNumberedWidth = 160;
constexpr int kNumberedHeight = 120;
constexpr int kBandTop = 24;
constexpr int kBandHeight = 72;
constexpr int kBarWidth = 16;
constexpr int kBars = 10;

// ffmpeg's description of the video (a lavfi source).
std::string NumberedSource()
{
    // A filled box over the band's height; enable, when given, says in which
    // frames (n counts them from 0) it is drawn.
    const auto box = [](int x, int width, const char* colour, const std::string& enable = {}) {
        std::string text = wxString::Format(",drawbox=x=%d:y=%d:w=%d:h=%d:color=%s:t=fill", x, kBandTop, width,
                                            kBandHeight, colour)
                               .ToStdString();
        return enable.empty() ? text : text + ":enable='" + enable + "'";
    };
    std::string source = wxString::Format("testsrc2=s=%dx%d:r=25:d=6", kNumberedWidth, kNumberedHeight).ToStdString();
    source += box(0, kNumberedWidth, "black") + box(0, kBarWidth, "white");
    // Commas inside an option are escaped for the filter graph.
    for (int bit = 0; bit < 8; ++bit)
        source += box((bit + 1) * kBarWidth, kBarWidth, "white",
                      "mod(floor((n+1)/pow(2\\," + std::to_string(bit) + "))\\,2)");
    return source;
}

// The number a picture shows, from the brightness (0-255) of its pixels at
// picture positions; -1 when the outer bars are not white and black, as in
// a picture that is not one of these.
int ReadNumber(const std::function<int(int x, int y)>& brightness)
{
    int bits[kBars];
    for (int bar = 0; bar < kBars; ++bar)
        bits[bar] = brightness(bar * kBarWidth + kBarWidth / 2, kBandTop + kBandHeight / 2) >= 128 ? 1 : 0;
    if (bits[0] != 1 || bits[kBars - 1] != 0)
        return -1;
    int number = 0;
    for (int bit = 0; bit < 8; ++bit)
        number |= bits[bit + 1] << bit;
    return number;
}

// What is done to ffmpeg's file before it is opened.
enum class Afterwards {
    kNothing,
    kCutInsideIndex,  // cut after 40 entries of its AVI index
    kCutBeforeIndex,  // cut where its AVI index starts: no index at all
    kJoined,          // made as two halves, each from time 0, joined end to end
};

// One form users have their videos in: how ffmpeg writes it, and what is
// done to the file then.
struct NumberedVideo {
    const char* name;      // the test's name
    const char* file;
    const char* encoding;  // ffmpeg's output options
    Afterwards afterwards;
};

const NumberedVideo kNumberedVideos[] = {
    // A DVD's or a camcorder's: MPEG-2 with B-frames, a key frame every 12.
    {"MpegProgramStream", "numbered.mpg", "-c:v mpeg2video -g 12 -bf 2 -q:v 2 -f vob", Afterwards::kNothing},
    // A TV recording's.
    {"MpegTransportStream", "numbered.ts", "-c:v mpeg2video -g 12 -bf 2 -q:v 2 -f mpegts", Afterwards::kNothing},
    // A download that stopped in the index at the end of the file: every
    // frame is there, the index lists the first 40.
    {"MjpegAviCutInsideItsIndex", "numbered_cut.avi", "-c:v mjpeg -q:v 2", Afterwards::kCutInsideIndex},
    // An XviD AVI: a P and a B picture packed in one chunk, then a chunk
    // that codes nothing; an empty chunk where the first B-frame holds the
    // pictures back.
    {"XvidAvi", "numbered_xvid.avi", "-c:v libxvid -bf 1 -q:v 2", Afterwards::kNothing},
    // A TV recording split in two files and joined again with cat: the
    // second half's times start again from those of the first.
    {"JoinedTransportStreams", "numbered_joined.ts", "-c:v mpeg2video -g 12 -bf 2 -q:v 2 -f mpegts",
     Afterwards::kJoined},
    // A DivX 3 AVI whose recording stopped before its index was written: no
    // index says which chunks are key frames.
    {"DivX3AviWithoutIndex", "numbered_divx3.avi", "-c:v msmpeg4 -g 12 -q:v 2", Afterwards::kCutBeforeIndex},
};

void PrintTo(const NumberedVideo& video, std::ostream* out)
{
    *out << video.file;
}

bool Run(const std::string& command)
{
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << command;
    return status == 0;
}

// Where an AVI's index (idx1) starts: its tag; the end of the file when it
// has none.
size_t IndexStart(const tx::test::Bytes& avi)
{
    const std::string tag = "idx1";
    return static_cast<size_t>(std::search(avi.begin(), avi.end(), tag.begin(), tag.end()) - avi.begin());
}

// Makes the video in folder; its path.
std::string MakeNumberedVideo(const NumberedVideo& video, const tx::test::TempDir& folder)
{
    const std::string path = folder.file(video.file);
    const auto encode = [&](const std::string& filters, const std::string& into) {
        return Run("ffmpeg -v error -y -f lavfi -i \"" + NumberedSource() + "\" " + filters + video.encoding + " '" +
                   into + "'");
    };
    switch (video.afterwards) {
    case Afterwards::kNothing:
        encode("", path);
        break;
    case Afterwards::kJoined: {
        const std::string first = folder.file("first_half"), second = folder.file("second_half");
        const int half = kNumberedFrames / 2;
        if (encode("-frames:v " + std::to_string(half) + " ", first) &&
            encode("-vf trim=start_frame=" + std::to_string(half) + ",setpts=PTS-STARTPTS ", second))
            Run("cat '" + first + "' '" + second + "' > '" + path + "'");
        break;
    }
    case Afterwards::kCutInsideIndex:
    case Afterwards::kCutBeforeIndex: {
        const std::string whole = folder.file("whole.avi");
        if (!encode("", whole))
            return path;
        // The index follows the frames: 8 bytes of its header, then 16
        // bytes for each frame.
        const tx::test::Bytes bytes = tx::test::readBytes(whole);
        const size_t index = IndexStart(bytes);
        EXPECT_LT(index, bytes.size()) << "no index in " << whole;
        if (index >= bytes.size())
            return path;
        const size_t cut = video.afterwards == Afterwards::kCutBeforeIndex ? index : index + 8 + 40 * 16;
        EXPECT_LT(cut, bytes.size());
        Run("head -c " + std::to_string(cut) + " '" + whole + "' > '" + path + "'");
        break;
    }
    }
    return path;
}

// Whether each video chunk of an AVI, in the order of its movi list, holds
// no bytes; nothing for other files.
std::vector<bool> EmptyVideoChunks(const std::string& path)
{
    std::vector<bool> empty;
    if (path.size() < 4 || path.compare(path.size() - 4, 4, ".avi") != 0)
        return empty;
    const tx::test::Bytes bytes = tx::test::readBytes(path);
    const std::string movi = "movi";
    const auto list = std::search(bytes.begin(), bytes.end(), movi.begin(), movi.end());
    const size_t end = std::min(bytes.size(), IndexStart(bytes));
    for (size_t at = static_cast<size_t>(list - bytes.begin()) + 4; at + 8 <= end;) {
        const std::string id(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at) + 4);
        const uint32_t size = uint32_t{bytes[at + 4]} | uint32_t{bytes[at + 5]} << 8 | uint32_t{bytes[at + 6]} << 16 |
                              uint32_t{bytes[at + 7]} << 24;
        if (id == "00dc" || id == "00db")
            empty.push_back(size == 0);
        at += 8 + size + (size & 1);  // chunks start on even bytes
    }
    return empty;
}

// The numbers of the pictures ffmpeg decodes from the file, in order.
std::vector<int> NumbersDecodedByFfmpeg(const std::string& path, const tx::test::TempDir& folder)
{
    const std::string raw = folder.file("decoded.gray");
    if (!Run("ffmpeg -v error -y -i '" + path + "' -map 0:v:0 -fps_mode passthrough -f rawvideo -pix_fmt gray '" +
             raw + "'"))
        return {};
    const tx::test::Bytes bytes = tx::test::readBytes(raw);
    constexpr size_t kFrameBytes = size_t{kNumberedWidth} * kNumberedHeight;
    std::vector<int> numbers;
    for (size_t start = 0; start + kFrameBytes <= bytes.size(); start += kFrameBytes)
        numbers.push_back(ReadNumber([&](int x, int y) { return bytes[start + size_t(y) * kNumberedWidth + x]; }));
    return numbers;
}

// The number each frame of the file shows: ffmpeg's pictures in the order
// it gives them, except that in an AVI each chunk is a frame, and an empty
// one repeats the frame before it.
std::vector<int> NumbersOfFrames(const std::vector<int>& decoded, const std::vector<bool>& emptyChunks)
{
    std::vector<int> frames;
    size_t picture = 0;
    for (const bool empty : emptyChunks) {
        if (!empty && picture < decoded.size())
            frames.push_back(decoded[picture++]);
        else if (empty)
            frames.push_back(frames.empty() ? -1 : frames.back());
    }
    frames.insert(frames.end(), decoded.begin() + static_cast<long>(picture), decoded.end());
    return frames;
}

class TypedFrameTest : public FrameListTest, public ::testing::WithParamInterface<NumberedVideo> {
protected:
    // The number the view shows, read from the screen; -1 for none.
    int ShownNumber()
    {
        const wxImage screen = ScreenPixels(view);
        if (!screen.IsOk())
            return -1;
        return ReadNumber([&](int x, int y) {
            // A few screen pixels around the picture position.
            const wxPoint at = view->ImageToClient(x + 0.5, y + 0.5);
            int sum = 0, n = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int sx = at.x + dx, sy = at.y + dy;
                    if (sx < 0 || sy < 0 || sx >= screen.GetWidth() || sy >= screen.GetHeight())
                        continue;
                    sum += (screen.GetRed(sx, sy) + screen.GetGreen(sx, sy) + screen.GetBlue(sx, sy)) / 3;
                    ++n;
                }
            return n > 0 ? sum / n : 0;
        });
    }
    // Types the number into the frame box by hand and presses Enter; returns
    // once the window has taken the Enter and the view has painted since.
    void GoToFrameByHand(int number)
    {
        ClickAt(List(), wxPoint(List()->GetSize().x / 4, List()->GetSize().y / 2));
        PressKey('A', wxMOD_CONTROL);
        TypeText(wxString::Format("%d", number));
        bool entered = false;
        int paints = 0, paintsAtEnter = 0;
        // Both run before the window's own handlers of the same event.
        auto enter = [&](wxCommandEvent& event) {
            entered = true;
            paintsAtEnter = paints;
            event.Skip();
        };
        auto paint = [&](wxPaintEvent& event) {
            ++paints;
            event.Skip();
        };
        List()->Bind(wxEVT_TEXT_ENTER, enter);
        view->Bind(wxEVT_PAINT, paint);
        PressKey(WXK_RETURN);
        const bool shown = PumpUntil([&] { return entered && paints > paintsAtEnter; }, 60000);
        view->Unbind(wxEVT_PAINT, paint);
        List()->Unbind(wxEVT_TEXT_ENTER, enter);
        EXPECT_TRUE(shown) << "typed " << number << ": " << (entered ? "the view was not painted" : "Enter not taken");
    }
    wxString Position() { return frame->GetStatusBar()->GetStatusText(1); }

    tx::test::TempDir scratch;  // outlives the program, which holds the video open
};

}  // namespace

// Thirty frames, each its own colour: the list holds "1" to "30"; a row chosen
// from the drop-down, a typed number, and a number above 30 show their frame.
TEST_F(FrameListTest, AnOrdinaryVideoListsEveryFrame)
{
    constexpr int kFrames = 30;
    std::map<int, wxColour> colours;
    for (int i = 0; i < kFrames; ++i)
        colours[i] = wxColour(static_cast<unsigned char>(20 + 7 * i), static_cast<unsigned char>(230 - 7 * i), 160);
    const std::string path = MakeVideo("thirty.avi", kFrames, colours);
    OpenVideoByHand(path);
    ASSERT_EQ(List()->GetCount(), static_cast<unsigned>(kFrames));
    for (int i = 0; i < kFrames; ++i)
        EXPECT_EQ(List()->GetString(static_cast<unsigned>(i)), wxString::Format("%d", i + 1));
    EXPECT_EQ(Name(ShownColour()), Name(colours[0]));

    // The drop-down opens under the pointer, which picks a row of its own:
    // Home goes to the first row, four rows down from it is frame 5.
    ASSERT_TRUE(OpenDropDown());
    SaveScreenshot("qvsample_frame_list_thirty.png");
    PressKey(WXK_HOME);
    for (int i = 0; i < 4; ++i)
        PressKey(WXK_DOWN);
    PressKey(WXK_RETURN);
    Pump(200);
    EXPECT_EQ(Name(ShownColour()), Name(colours[4]));

    const struct {
        const char* typed;
        int frame;
    } cases[] = {{"17", 16}, {"0", 16}, {"-3", 16}, {"abc", 16}, {"99", 29}, {"1", 0}, {"4294967297", 29}};
    for (const auto& c : cases) {
        TypeFrameNumber(c.typed);
        EXPECT_EQ(Name(ShownColour()), Name(colours[c.frame])) << "typed " << c.typed;
    }
}

// Two million frames (a day at 25 frames per second): the window is open,
// its list filled and answering a click within two seconds more than the
// video reader alone takes to open the file, measured beside it. The list
// offers fewer rows; typed numbers reach every frame.
TEST_F(FrameListTest, TwoMillionFramesOpenAboutAsFastAsTheReaderOpensThem)
{
    constexpr int kFrames = 2000000;
    const std::map<int, wxColour> colours{
        {0, wxColour(255, 0, 0)}, {kFrames / 2, wxColour(0, 255, 0)}, {kFrames - 1, wxColour(0, 0, 255)}};
    const std::string path = MakeVideo("two_million.avi", kFrames, colours);
    // Twice: the larger of the two stands for the reader.
    const double reader = std::max(ReaderOpenSeconds(path), ReaderOpenSeconds(path));

    ChooseInCombo(frame->GetSourceCombo(), kSourceVideoFile);
    ScriptedPrompt prompt;
    ScriptedPrompt::Step choose(ScriptedPrompt::Step::Files, "Choose video for learning/recognition");
    choose.paths.Add(path);
    prompt.Expect(choose);
    // Timed from each click to the window's answer; the pointer's way there is not.
    wxUIActionSimulator mouse;
    wxWindow* recognize = frame->FindWindow(ID_RECOGNIZE_BUTTON);
    mouse.MouseMove(recognize->ClientToScreen(wxPoint(recognize->GetSize().x / 2, recognize->GetSize().y / 2)));
    Pump(100);
    Clock::time_point start = Clock::now();
    mouse.MouseClick();
    ASSERT_TRUE(PumpUntil([&] { return frame->GetTask() != nullptr && List()->GetCount() > 0; }, 240000));
    double window = SecondsSince(start);

    bool opened = false;
    auto seen = [&](wxCommandEvent& event) {
        opened = true;
        event.Skip();
    };
    List()->Bind(wxEVT_COMBOBOX_DROPDOWN, seen);
    mouse.MouseMove(List()->ClientToScreen(ListButton()));
    Pump(100);
    start = Clock::now();
    mouse.MouseClick();
    ASSERT_TRUE(PumpUntil([&] { return opened; }, 240000));
    window += SecondsSince(start);
    List()->Unbind(wxEVT_COMBOBOX_DROPDOWN, seen);
    std::printf("reader alone %.2f s, window %.2f s\n", reader, window);
    EXPECT_LE(window, reader + 2.0) << "reader alone " << reader << " s";
    Pump(300);
    SaveScreenshot("qvsample_frame_list_two_million.png");

    // The drop-down's rows: "1", every step-th number, and the last.
    const std::vector<int> rows = FrameListNumbers(kFrames);
    ASSERT_EQ(List()->GetCount(), rows.size());
    EXPECT_EQ(List()->GetString(0), "1");
    EXPECT_EQ(List()->GetString(1), wxString::Format("%d", rows[1]));
    EXPECT_EQ(List()->GetString(List()->GetCount() - 1), "2000000");

    // The last row, chosen from the drop-down: the last frame.
    PressKey(WXK_END);
    PressKey(WXK_RETURN);
    Pump(200);
    EXPECT_EQ(Name(ShownColour()), Name(colours.at(kFrames - 1)));
    const struct {
        const char* typed;
        wxColour shown;
    } cases[] = {{"1000001", colours.at(kFrames / 2)}, {"1000002", kGrey}, {"1", colours.at(0)},
                 {"99999999", colours.at(kFrames - 1)}};
    for (const auto& c : cases) {
        TypeFrameNumber(c.typed);
        EXPECT_EQ(Name(ShownColour()), Name(c.shown)) << "typed " << c.typed;
    }
    SaveScreenshot("qvsample_frame_list_two_million_last.png");
}

// A number typed into the list shows that frame of the file: the picture
// ffmpeg gives in that place (in an AVI, the chunk in that place, an empty
// one repeating the frame before), whatever the container, after jumps
// forwards and back. The status bar tells the same number and every frame
// of the file. The XviD AVI's empty chunk delays its later frames by one:
// typed 50, it shows the picture numbered 49.
TEST_P(TypedFrameTest, ATypedNumberShowsThatFrameOfTheFile)
{
    const NumberedVideo& video = GetParam();
    const std::string path = MakeNumberedVideo(video, scratch);
    ASSERT_FALSE(HasFailure());
    // The file is what it should be: ffmpeg gives the numbered pictures from
    // 1 on in order, and with the AVI's empty chunks they make 150 frames.
    const std::vector<int> decoded = NumbersDecodedByFfmpeg(path, scratch);
    ASSERT_FALSE(decoded.empty());
    for (size_t i = 0; i < decoded.size(); ++i)
        ASSERT_GT(decoded[i], i == 0 ? 0 : decoded[i - 1]) << "ffmpeg's picture " << i;
    ASSERT_EQ(decoded.front(), 1);
    const std::vector<int> numbers = NumbersOfFrames(decoded, EmptyVideoChunks(path));
    ASSERT_EQ(numbers.size(), static_cast<size_t>(kNumberedFrames));

    OpenVideoByHand(path);
    ASSERT_NE(frame->GetTask(), nullptr);
    // Some picture of the file reaches the screen first.
    int shown = -1;
    EXPECT_TRUE(PumpUntil([&] { return (shown = ShownNumber()) > 0; }, 60000)) << "no numbered picture on show";
    EXPECT_EQ(shown, numbers[0]) << "on opening, the view shows the picture numbered " << shown;
    // 76 is the first frame of the joined file's second half.
    for (const int typed : {50, 101, kNumberedFrames, 13, 76, 1}) {
        GoToFrameByHand(typed);
        shown = ShownNumber();
        const int expected = numbers[static_cast<size_t>(typed - 1)];
        EXPECT_EQ(shown, expected) << "typed " << typed << ", the view shows the picture numbered " << shown;
        const wxString position = wxString::Format("(%d / %d) %s", typed, kNumberedFrames, path);
        EXPECT_EQ(Position().ToStdString(), position.ToStdString()) << "typed " << typed;
        if (typed == 101)
            SaveScreenshot(std::string("qvsample_typed_frame_") + video.name + ".png");
    }
}

INSTANTIATE_TEST_SUITE_P(Containers, TypedFrameTest, ::testing::ValuesIn(kNumberedVideos),
                         [](const ::testing::TestParamInfo<NumberedVideo>& info) {
                             return std::string(info.param.name);
                         });
