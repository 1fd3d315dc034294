// Videos that lie and handlers that throw: a file claiming 2^31 - 1 frames
// opens with the frames it holds, a recording cut off by a kill plays, and an
// exception escaping an event handler is shown in a message box while the
// program goes on. Buttons are pressed through the window system.
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/statusbr.h>

#include "ImageLoader.h"
#include "TxImages.hpp"
#include "TxVideo.hpp"
#include "program_fixture.hpp"

using namespace guitest;

namespace {

constexpr int kSourceVideoFile = 2;

class HostileVideoTest : public ProgramTest {
protected:
    // "Video File", the button pressed with the mouse, path chosen.
    void OpenVideo(int buttonId, const std::string& path)
    {
        ChooseInCombo(frame->GetSourceCombo(), kSourceVideoFile);
        ScriptedPrompt prompt;
        ScriptedPrompt::Step choose(ScriptedPrompt::Step::Files, "Choose video for learning/recognition");
        choose.paths.Add(path);
        prompt.Expect(choose);
        ClickWithMouse(buttonId);
        ASSERT_TRUE(PumpUntil([&] { return prompt.Done() && frame->GetTask() != nullptr; }));
    }
    void ClickWithMouse(int id)
    {
        wxWindow* button = frame->FindWindow(id);
        ASSERT_NE(button, nullptr);
        ClickControl(button);
    }
    wxString Position() { return frame->GetStatusBar()->GetStatusText(1); }
};

std::string FixturePath(const std::string& name)
{
    return std::string(QVSAMPLE_TEST_VIDEOS) + "/" + name;
}

}  // namespace

// The headers claim 2^31 - 1 frames; the file holds 10. Learning and
// recognition open it with its 10 frames: nothing is kept per claimed frame
// and the frame list shows what can be shown.
TEST_F(HostileVideoTest, AClaimOfTwoBillionFramesOpensWithTheFramesTheFileHolds)
{
    const std::string path = FixturePath("claims_2g_frames.avi");
    // Recognition first: opening the video for learning then ends it.
    for (int button : {ID_RECOGNIZE_BUTTON, ID_LEARN_BUTTON}) {
        SCOPED_TRACE(button);
        OpenVideo(button, path);
        EXPECT_EQ(frame->GetLoader()->GetCount(), 10);
        EXPECT_EQ(frame->GetFrameCombo()->GetCount(), 10u);
        EXPECT_EQ(frame->GetFrameCombo()->GetString(9), "10");
        EXPECT_TRUE(view->HasPicture());
        EXPECT_EQ(Position(), wxString::Format("(1 / 10) %s", path));
        SaveScreenshot("qvsample_claimed_frames.png");
    }
}

// A recording cut off by a kill: its header says no frames and its index is
// missing. It opens with the 30 frames written and plays.
TEST_F(HostileVideoTest, ARecordingCutOffByAKillPlays)
{
    const std::string whole = TempDir() + "/recording.avi";
    const std::string cut = TempDir() + "/recording_cut.avi";
    {
        TxAviWriter* raw = nullptr;
        const std::wstring name(whole.begin(), whole.end());
        ASSERT_EQ(TxAviWriterCreate(name.c_str(), 64, 48, 10.0, nullptr, &raw), TX_OK);
        tx::AviWriterPtr writer(raw);
        for (int i = 0; i < 30; ++i) {
            TxImage* image = nullptr;
            ASSERT_EQ(TxImageCreate(txpfRgb, 64, 48, 0, 0, 0, &image), TX_OK);
            tx::ImagePtr owned(image);
            void* pixels = nullptr;
            TxImageGetPixels(image, &pixels);
            static_cast<uint8_t*>(pixels)[0] = static_cast<uint8_t>(8 * i);
            ASSERT_EQ(TxAviWriterAddFrame(writer.get(), image), TX_OK);
        }
        // What the kill leaves on disk: the frames, no finished header.
        std::ifstream in(whole, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(cut, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    OpenVideo(ID_RECOGNIZE_BUTTON, cut);
    ASSERT_EQ(frame->GetLoader()->GetCount(), 30);
    EXPECT_EQ(frame->GetFrameCombo()->GetCount(), 30u);
    EXPECT_TRUE(view->HasPicture());
    wxCommandEvent play(wxEVT_MENU, ID_PLAY);
    frame->GetEventHandler()->ProcessEvent(play);
    EXPECT_TRUE(PumpUntil([&] { return frame->GetCurrentFrame() >= 2; }, 5000));
    EXPECT_TRUE(view->HasPicture());
    EXPECT_EQ(Position(), wxString::Format("(%d / 30) %s", frame->GetCurrentFrame() + 1, cut));
    frame->GetTimer()->Stop();
}

// Whatever a handler throws reaches the application, which shows the text in
// a message box; the program goes on and the button works again.
TEST_F(HostileVideoTest, AnExceptionEscapingAHandlerIsShownAndTheProgramGoesOn)
{
    wxWindow* button = frame->FindWindow(ID_LEARN_BUTTON);
    ASSERT_NE(button, nullptr);
    int thrown = 0;
    // Runs before the frame's own handler, as a failing one would.
    button->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
        ++thrown;
        throw std::runtime_error("The operation failed halfway.");
    });
    for (int round = 1; round <= 2; ++round) {
        ScriptedPrompt prompt;
        prompt.Expect(ScriptedPrompt::Step(ScriptedPrompt::Step::Message, "The operation failed halfway."));
        ClickWithMouse(ID_LEARN_BUTTON);
        EXPECT_TRUE(PumpUntil([&] { return prompt.Done(); }, 3000));
        EXPECT_EQ(thrown, round);
    }
    EXPECT_TRUE(frame->IsShown());
}
