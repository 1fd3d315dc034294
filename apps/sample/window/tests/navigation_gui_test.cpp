// Frame sources, the frame list and playback.
#include <filesystem>

#include <opencv2/imgcodecs.hpp>

#include <wx/combobox.h>
#include <wx/statusbr.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include "ImageLoader.h"
#include "RecognizeTask.h"
#include "Task.h"
#include "program_fixture.hpp"

using namespace guitest;

namespace {

// A folder with n small pictures, names sorted as their numbers.
std::string PictureFolder(int n)
{
    // Each count gets its own folder, so folders of different sizes never mix. The files are p0 to
    // p(n-1), each 50 by 40 pixels with blue 10 * i (saturated at 255), so neighbouring pictures
    // differ.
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
        // Source index 1 is the folder source, whose prompt asks for a directory; index 2 is a
        // video file.
        ChooseInCombo(frame->GetSourceCombo(), 1);
        ScriptedPrompt prompt;
        ScriptedPrompt::Step choose(ScriptedPrompt::Step::Directory,
                                    "Choose a directory with image(s) for learning/recognition");
        choose.paths.Add(folder);
        prompt.Expect(choose);
        // The failure message is expected after the directory choice, in that order.
        if (expectFailure)
            prompt.Expect(ScriptedPrompt::Step(ScriptedPrompt::Step::Message,
                                               "Failed to load images from the selected directory."));
        // The click is delivered straight to the frame's event handler rather than through the
        // mouse.
        wxCommandEvent click(wxEVT_BUTTON, ID_RECOGNIZE_BUTTON);
        frame->GetEventHandler()->ProcessEvent(click);
    }
    void GoTo(const wxString& text)
    {
        // Sets the text and then sends Enter, as typing a number and pressing Enter would.
        frame->GetFrameCombo()->SetValue(text);
        wxCommandEvent enter(wxEVT_TEXT_ENTER, ID_FRAME_LIST);
        frame->GetEventHandler()->ProcessEvent(enter);
    }
    // Field 1 of the status bar shows "(current / count) path", with the current frame counted
    // from 1.
    wxString Position() { return frame->GetStatusBar()->GetStatusText(1); }
};

// The program's own frame source and recognition, noting whether the busy
// pointer is up while they work.
class WatchedLoader : public ImageFileLoader {
public:
    using ImageFileLoader::ImageFileLoader;
    // Records whether the busy pointer is up each time a frame is loaded, then loads the frame as
    // usual.
    TxImage* LoadFrame(int index) override
    {
        busy.push_back(wxIsBusy());
        return ImageFileLoader::LoadFrame(index);
    }
    std::vector<bool> busy;
};

class WatchedRecognition : public RecognizeTask {
public:
    using RecognizeTask::RecognizeTask;
    // Records the busy state on each call; both watched methods append to one list, in call order.
    void SetCurrentImage(int index, TxImage* image) override
    {
        busy.push_back(wxIsBusy());
        RecognizeTask::SetCurrentImage(index, image);
    }
    ImageSelections* GetImageSelections() override
    {
        busy.push_back(wxIsBusy());
        return RecognizeTask::GetImageSelections();
    }
    std::vector<bool> busy;
};

}  // namespace

TEST_F(NavigationTest, AFolderWithoutPicturesCannotBeOpened)
{
    const std::string empty = TempDir() + "/empty";
    std::filesystem::create_directories(empty);
    // After the failure neither a task nor a loader is kept.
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

    // Previous on the first frame stays at 0. Three Next commands on three frames stop at the
    // last, index 2, which the list shows as "3".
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
    // Three timer periods at least; the limit only stops a playback that hangs.
    RunNestedLoop(60000, [&] {
        if (frame->GetCurrentFrame() != seen.back())
            seen.push_back(frame->GetCurrentFrame());
        return seen.size() >= 4;
    });
    Menu(ID_STOP);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 0, 1}));
    const int stopped = frame->GetCurrentFrame();
    // 700 ms with a condition that never holds shows the timer no longer moves the frame once
    // stopped.
    RunNestedLoop(700, [] { return false; });
    EXPECT_EQ(frame->GetCurrentFrame(), stopped);
}

TEST_F(NavigationTest, AFrameThatFailsToLoadIsReportedAndStillBecomesCurrent)
{
    const std::string folder = PictureFolder(2);
    OpenFolder(folder, false);
    // Deleted after opening, so the loader still lists p1 and its load fails.
    std::filesystem::remove(folder + "/p1.png");
    ScriptedPrompt prompt;
    prompt.Expect(ScriptedPrompt::Step(ScriptedPrompt::Step::Message,
                                       "Failed to load frame. Most likely the file was not found or format is invalid."));
    Menu(ID_NEXT);
    // The failed frame still becomes current and is named in the position, while the view is left
    // without a picture or a task.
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
    ChooseInCombo(frame->GetSourceCombo(), 2);
    ScriptedPrompt prompt;
    ScriptedPrompt::Step choose(ScriptedPrompt::Step::Files, "Choose video for learning/recognition");
    choose.paths.Add(DataPath("tree.avi"));
    prompt.Expect(choose);
    wxCommandEvent click(wxEVT_BUTTON, ID_LEARN_BUTTON);
    frame->GetEventHandler()->ProcessEvent(click);
    // A build without a video reader opens no task, so the test skips.
    if (frame->GetTask() == nullptr)
        GTEST_SKIP() << "this build reads no video files";
    const int count = frame->GetLoader()->GetCount();
    EXPECT_GT(count, 1);
    EXPECT_EQ(frame->GetFrameCombo()->GetCount(), static_cast<unsigned>(count));
    EXPECT_TRUE(view->HasPicture());
    // Frame 5 counting from 1, shown as "(5 / count)".
    GoTo("5");
    EXPECT_EQ(Position(), wxString::Format("(5 / %d) %s", count, DataPath("tree.avi")));
}

// A frame takes its time to load and recognise: the pointer shows that the
// program works, and is back to normal once the frame is on show.
TEST_F(NavigationTest, ThePointerIsBusyWhileAFrameIsLoadedAndRecognised)
{
    const std::string folder = PictureFolder(3);
    wxArrayString files;
    for (int i = 0; i < 3; ++i)
        files.Add(folder + "/p" + std::to_string(i) + ".png");
    auto loader = std::make_unique<WatchedLoader>(files);
    auto task = std::make_unique<WatchedRecognition>(3, &frame->GetDatabase());
    WatchedLoader* watchedLoader = loader.get();
    WatchedRecognition* watchedTask = task.get();
    // StartActivity takes ownership of both objects; the raw pointers are kept only to read their
    // records afterwards.
    frame->StartActivity(std::move(loader), std::move(task));
    auto* navigate = dynamic_cast<wxToolBar*>(frame->FindWindow(ID_NAVIGATE_TOOLBAR));
    ASSERT_NE(navigate, nullptr);
    ClickTool(navigate, ID_NEXT);
    ClickTool(navigate, ID_NEXT);
    EXPECT_EQ(frame->GetCurrentFrame(), 2);
    // Three frames are shown (the first and two Next), so there are at least three loads and at
    // least six calls across the two watched task methods.
    ASSERT_GE(watchedLoader->busy.size(), 3u);
    ASSERT_GE(watchedTask->busy.size(), 6u);
    for (const bool busy : watchedLoader->busy)
        EXPECT_TRUE(busy) << "loading";
    for (const bool busy : watchedTask->busy)
        EXPECT_TRUE(busy) << "recognising";
    // Once the frame is on show, the busy pointer is off again.
    EXPECT_FALSE(wxIsBusy());
}

// The frame-number box shows a two-digit number whole, typed into it by hand.
TEST_F(NavigationTest, TheFrameBoxShowsTheWholeFrameNumber)
{
    OpenFolder(PictureFolder(40), false);
    ASSERT_EQ(frame->GetLoader()->GetCount(), 40);
    wxComboBox* box = frame->GetFrameCombo();
    // The click focuses the box and Ctrl+A selects its text, so typing replaces it rather than
    // adding to it.
    ClickAt(box, wxPoint(box->GetSize().x / 4, box->GetSize().y / 2));
    PressKey('A', wxMOD_CONTROL);
    TypeText("39");
    PressKey(WXK_RETURN);
    EXPECT_TRUE(Position().StartsWith("(39 / 40) ")) << Position();
    EXPECT_EQ(box->GetValue(), "39");
    // The text area holds the widest number of the source.
    EXPECT_GE(box->GetSize().x, 60);
    // The box must be at least as wide as the text "40", the widest number of a 40-frame source,
    // needs.
    EXPECT_GE(box->GetSize().x, box->GetSizeFromTextSize(box->GetTextExtent("40").x).x);
    SaveScreenshot("qvsample_frame_39.png");
}

// Tooltips show the tools' labels as text: no mnemonic marker.
TEST_F(NavigationTest, ToolTipsShowLabelsWithoutMnemonics)
{
    auto* navigate = dynamic_cast<wxToolBar*>(frame->FindWindow(ID_NAVIGATE_TOOLBAR));
    auto* tools = dynamic_cast<wxToolBar*>(frame->FindWindow(ID_TOOLS_TOOLBAR));
    ASSERT_NE(navigate, nullptr);
    ASSERT_NE(tools, nullptr);
    const struct {
        wxToolBar* bar;
        int id;
        const char* tip;
    } cases[] = {
        {navigate, ID_PREVIOUS, "Previous"},   {navigate, ID_NEXT, "Next"},
        {navigate, ID_PLAY, "Play"},           {navigate, ID_STOP, "Stop"},
        {navigate, ID_MARK_INVALID, "Mark as Invalid"}, {navigate, ID_RELOAD, "Reload"},
        {tools, ID_ZOOM_IN, "Zoom In"},        {tools, ID_ZOOM_OUT, "Zoom Out"},
    };
    for (const auto& c : cases) {
        const wxToolBarToolBase* tool = c.bar->FindById(c.id);
        ASSERT_NE(tool, nullptr) << c.tip;
        EXPECT_EQ(tool->GetShortHelp().ToStdString(), c.tip);
    }
    // These tools are not in the table above, so only the absence of the "&" marker is checked.
    for (const int id : {ID_PAN_TOOL, ID_TRANSFORM_TOOL, ID_SHAPE_TOOL})
        EXPECT_FALSE(tools->FindById(id)->GetShortHelp().Contains("&")) << tools->FindById(id)->GetShortHelp();
}
