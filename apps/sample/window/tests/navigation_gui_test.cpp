// Frame sources, the frame list and playback.
#include <filesystem>

#include <opencv2/imgcodecs.hpp>

#include <wx/combobox.h>
#include <wx/statusbr.h>
#include <wx/timer.h>

#include "ImageLoader.h"
#include "Task.h"
#include "program_fixture.hpp"

using namespace guitest;

namespace {

// A folder with n small pictures, names sorted as their numbers.
std::string PictureFolder(int n)
{
    const std::string folder = TempDir() + "/pictures" + std::to_string(n);
    std::filesystem::create_directories(folder);
    for (int i = 0; i < n; ++i)
        cv::imwrite(folder + "/p" + std::to_string(i) + ".png", cv::Mat(40, 50, CV_8UC3, cv::Scalar(10 * i, 0, 0)));
    return folder;
}

class NavigationTest : public ProgramTest {
protected:
    void OpenFolder(const std::string& folder, bool expectFailure)
    {
        frame->GetSourceCombo()->SetSelection(1);
        ScriptedPrompt prompt;
        ScriptedPrompt::Step choose(ScriptedPrompt::Step::Directory,
                                    "Choose a directory with image(s) for learning/recognition");
        choose.paths.Add(folder);
        prompt.Expect(choose);
        if (expectFailure)
            prompt.Expect(ScriptedPrompt::Step(ScriptedPrompt::Step::Message,
                                               "Failed to load images from the selected directory."));
        wxCommandEvent click(wxEVT_BUTTON, ID_RECOGNIZE_BUTTON);
        frame->GetEventHandler()->ProcessEvent(click);
    }
    void GoTo(const wxString& text)
    {
        frame->GetFrameCombo()->SetValue(text);
        wxCommandEvent enter(wxEVT_TEXT_ENTER, ID_FRAME_LIST);
        frame->GetEventHandler()->ProcessEvent(enter);
    }
    wxString Position() { return frame->GetStatusBar()->GetStatusText(1); }
};

}  // namespace

TEST_F(NavigationTest, AFolderWithoutPicturesCannotBeOpened)
{
    const std::string empty = TempDir() + "/empty";
    std::filesystem::create_directories(empty);
    OpenFolder(empty, true);
    EXPECT_EQ(frame->GetTask(), nullptr);
    EXPECT_EQ(frame->GetLoader(), nullptr);
}

TEST_F(NavigationTest, TheFrameListAndTheNavigationCommands)
{
    const std::string folder = PictureFolder(3);
    OpenFolder(folder, false);
    ASSERT_NE(frame->GetTask(), nullptr);
    wxComboBox* list = frame->GetFrameCombo();
    ASSERT_EQ(list->GetCount(), 3u);
    EXPECT_EQ(list->GetString(2), "3");
    EXPECT_EQ(Position(), "(1 / 3) " + folder + "/p0.png");

    Menu(ID_PREVIOUS);  // already the first
    EXPECT_EQ(frame->GetCurrentFrame(), 0);
    Menu(ID_NEXT);
    Menu(ID_NEXT);
    Menu(ID_NEXT);  // already the last
    EXPECT_EQ(frame->GetCurrentFrame(), 2);
    EXPECT_EQ(list->GetValue(), "3");

    struct Case {
        const char* text;
        int frame;
    } cases[] = {{"2", 1}, {"0", 1}, {"-4", 1}, {"abc", 1}, {"9", 2}, {"1", 0}};
    for (const Case& c : cases) {
        GoTo(c.text);
        EXPECT_EQ(frame->GetCurrentFrame(), c.frame) << c.text;
    }
}

TEST_F(NavigationTest, PlaybackWrapsAroundUntilStopped)
{
    OpenFolder(PictureFolder(2), false);
    std::vector<int> seen{frame->GetCurrentFrame()};
    Menu(ID_PLAY);
    RunNestedLoop(1800, [&] {
        if (frame->GetCurrentFrame() != seen.back())
            seen.push_back(frame->GetCurrentFrame());
        return seen.size() >= 4;
    });
    Menu(ID_STOP);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 0, 1}));
    const int stopped = frame->GetCurrentFrame();
    RunNestedLoop(700, [] { return false; });
    EXPECT_EQ(frame->GetCurrentFrame(), stopped);
}

TEST_F(NavigationTest, AFrameThatFailsToLoadIsReportedAndStillBecomesCurrent)
{
    const std::string folder = PictureFolder(2);
    OpenFolder(folder, false);
    std::filesystem::remove(folder + "/p1.png");
    ScriptedPrompt prompt;
    prompt.Expect(ScriptedPrompt::Step(ScriptedPrompt::Step::Message,
                                       "Failed to load frame. Most likely the file was not found or format is invalid."));
    Menu(ID_NEXT);
    EXPECT_EQ(frame->GetCurrentFrame(), 1);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "Error while loading frame.");
    EXPECT_EQ(Position(), "(2 / 2) " + folder + "/p1.png");
    EXPECT_FALSE(view->HasPicture());
    EXPECT_EQ(view->GetTask(), nullptr);
}

TEST_F(NavigationTest, AVideoFileIsASourceOfFrames)
{
    if (!HaveData("tree.avi"))
        GTEST_SKIP() << "tree.avi missing";
    frame->GetSourceCombo()->SetSelection(2);
    ScriptedPrompt prompt;
    ScriptedPrompt::Step choose(ScriptedPrompt::Step::Files, "Choose video for learning/recognition");
    choose.paths.Add(DataPath("tree.avi"));
    prompt.Expect(choose);
    wxCommandEvent click(wxEVT_BUTTON, ID_LEARN_BUTTON);
    frame->GetEventHandler()->ProcessEvent(click);
    if (frame->GetTask() == nullptr)
        GTEST_SKIP() << "this build reads no video files";
    const int count = frame->GetLoader()->GetCount();
    EXPECT_GT(count, 1);
    EXPECT_EQ(frame->GetFrameCombo()->GetCount(), static_cast<unsigned>(count));
    EXPECT_TRUE(view->HasPicture());
    GoTo("5");
    EXPECT_EQ(Position(), wxString::Format("(5 / %d) %s", count, DataPath("tree.avi")));
}
