// The frame list of a video, used by hand: every number of an ordinary
// video, chosen from the drop-down or typed; a video of two million frames
// opens about as fast as the video reader opens it alone, and its list
// still takes the user to any frame. What a frame shows is read from the
// screen: each test video's frames carry their own colours.
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <wx/combobox.h>
#include <wx/uiaction.h>

#include "TxImages.hpp"
#include "TxVideo.hpp"
#include "frame_list_rows.hpp"
#include "program_fixture.hpp"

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
