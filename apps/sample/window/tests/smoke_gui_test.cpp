// The program starts, shows its controls in the state each activity asks for,
// and refuses to start without SSE2 with one box and no window.
#include <cstdlib>
#include <filesystem>

#include <wx/app.h>
#include <wx/checklst.h>
#include <wx/combobox.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/textdlg.h>
#include <wx/filedlg.h>
#include <wx/dirdlg.h>
#include <wx/toolbar.h>

#include "Globals.h"
#include "ImageLoader.h"
#include "QVSampleApp.hpp"
#include "QVSampleFrm.hpp"
#include "QVView.hpp"
#include "Task.h"
#include "frame_ids.hpp"
#include "gui_test_support.hpp"
#include "wx_prompt.hpp"

using namespace guitest;

namespace {

// Expects a message box with this text and caption and presses OK.
class ExpectMessageBox : public wxExpectModalBase<wxMessageDialog> {
public:
    // The text and caption are taken by value and moved into the members that OnInvoked compares
    // against once the dialog is shown.
    ExpectMessageBox(wxString text, wxString caption) : text(std::move(text)), caption(std::move(caption)) {}

protected:
    // Under wxTEST_DIALOG this runs in place of showing the box modally, and its return value is
    // what ShowModal hands back to the code under test. The two EXPECT_EQ checks record a mismatch
    // without stopping, so the box is still answered with OK.
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        EXPECT_EQ(dialog->GetMessage(), text);
        EXPECT_EQ(dialog->GetCaption(), caption);
        return wxID_OK;
    }

private:
    wxString text, caption;
};

// Expects the text-entry dialog, types text and presses the button id.
class ExpectTextEntry : public wxExpectModalBase<wxTextEntryDialog> {
public:
    ExpectTextEntry(wxString text, int id) : text(std::move(text)), id(id) {}

protected:
    // The value is set before the button id is returned, so a caller reading the dialog after
    // ShowModal sees the typed text even on Cancel. The name-dialog test below shows the caller
    // must leave the name alone in that case.
    int OnInvoked(wxTextEntryDialog* dialog) const override
    {
        EXPECT_EQ(dialog->GetTitle(), "Enter ID");
        dialog->SetValue(text);
        return id;
    }

private:
    wxString text;
    int id;
};

// Every place where id appears (menu bar, navigate and tools toolbars, a
// button or control) agrees with enabled.
void ExpectEnabled(QVSampleFrm* frame, int id, bool enabled, const char* state)
{
    // Counts how many of the three lookups found the id, so that a table row whose id matches
    // nothing fails at the end instead of passing with no check made.
    int places = 0;
    if (wxMenuItem* item = frame->GetMenuBar()->FindItem(id)) {
        EXPECT_EQ(item->IsEnabled(), enabled) << state << ": menu item " << id;
        ++places;
    }
    for (int bar : {ID_NAVIGATE_TOOLBAR, ID_TOOLS_TOOLBAR}) {
        // FindWindow may return null when the frame has no such toolbar; the nullptr test below
        // covers that before FindById is used.
        auto* toolbar = static_cast<wxToolBar*>(frame->FindWindow(bar));
        // A control on a toolbar is checked as the control itself below.
        if (toolbar != nullptr && toolbar->FindById(id) != nullptr && !toolbar->FindById(id)->IsControl()) {
            EXPECT_EQ(toolbar->GetToolEnabled(id), enabled) << state << ": tool " << id;
            ++places;
        }
    }
    // The dynamic_cast keeps a toolbar found under this id from being checked as if it were a
    // command's own control.
    if (wxWindow* control = frame->FindWindow(id); control != nullptr && !dynamic_cast<wxToolBar*>(control)) {
        EXPECT_EQ(control->IsEnabled(), enabled) << state << ": control " << id;
        ++places;
    }
    EXPECT_GT(places, 0) << "id " << id << " is nowhere";
}

// One row per command id, with its expected enabled state while idle, while learning and while
// recognising; the smoke test walks kEnabled once for each state.
struct EnabledRow {
    int id;
    bool idle, learning, recognising;
};

// For example, ID_MARK_INVALID reads false, true, false: it is enabled only while learning. The
// navigation rows need a running task and are on in both activities, while the database and zoom
// rows stay on throughout.
const EnabledRow kEnabled[] = {
    {ID_LEARN, true, true, true},
    {ID_RECOGNIZE, true, true, true},
    {ID_LEARN_BUTTON, true, true, true},
    {ID_RECOGNIZE_BUTTON, true, true, true},
    {ID_EXIT, true, true, true},
    {ID_OPTIONS, true, true, true},
    {ID_PREVIOUS, false, true, true},
    {ID_NEXT, false, true, true},
    {ID_PLAY, false, true, true},
    {ID_STOP, false, true, true},
    {ID_MARK_INVALID, false, true, false},
    {ID_RELOAD, false, true, false},
    {ID_PAN_TOOL, false, true, false},
    {ID_TRANSFORM_TOOL, false, true, false},
    {ID_SHAPE_TOOL, false, true, false},
    {ID_ADD_TO_DATABASE, false, true, false},
    {ID_REMOVE_FROM_DATABASE, true, true, true},
    {ID_CLEAR_DATABASE, true, true, true},
    {ID_ZOOM_IN, true, true, true},
    {ID_ZOOM_OUT, true, true, true},
    {ID_FRAME_LIST, false, true, true},
};

// Queues one expected file choice carrying the dialog's message and the data image's path, then
// sends the button click through the frame's own handler. The ScriptedPrompt lives only for this
// call, so the click has to use up that step before the function returns.
void StartActivity(QVSampleFrm* frame, int buttonId, const std::string& image)
{
    ScriptedPrompt prompt;
    ScriptedPrompt::Step choose(ScriptedPrompt::Step::Files, "Choose image(s) for learning/recognition");
    choose.paths.Add(DataPath(image));
    prompt.Expect(choose);
    wxCommandEvent click(wxEVT_BUTTON, buttonId);
    frame->GetEventHandler()->ProcessEvent(click);
    Pump(100);
}

}  // namespace

// Runs first: the program has not been started in this process yet.
TEST(Startup, WithoutSse2OnlyTheBoxAppearsAndNothingIsWritten)
{
    setenv("TX_TEST_NO_SSE2", "1", 1);
    // started begins true, so the later EXPECT_FALSE shows that CallOnInit really returned false,
    // not that the assignment was skipped.
    bool started = true;
    wxTEST_DIALOG(started = wxTheApp->CallOnInit(),
                  ExpectMessageBox("Your processor does not support necessary SSE instructions.\n", "Message"));
    // The variable is cleared right after startup so that no later test in this process sees a
    // processor without SSE2.
    unsetenv("TX_TEST_NO_SSE2");
    EXPECT_FALSE(started);
    // A refused start must leave no top-level window, no engine handle and no settings folder
    // behind.
    EXPECT_EQ(wxTheApp->GetTopWindow(), nullptr);
    EXPECT_TRUE(wxTopLevelWindows.empty());
    EXPECT_EQ(g_hEngine, nullptr);
    EXPECT_FALSE(std::filesystem::exists(TempDir() + "/config/QVSample"));
    wxTheApp->OnExit();
}

TEST(Startup, OtherEngineFailuresNameTheResult)
{
    // -4 gets the generic text naming the result, while -6 maps to the same SSE text the startup
    // test expects in its box.
    EXPECT_EQ(QVSampleApp::EngineFailureMessage(-4), "Failed to initialize Quorvane (result = -4).\n");
    EXPECT_EQ(QVSampleApp::EngineFailureMessage(-6), "Your processor does not support necessary SSE instructions.\n");
}

TEST(Smoke, EnabledCommandsFollowTheActivity)
{
    // The test skips rather than fails when the sample image is absent.
    if (!HaveData("box.png"))
        GTEST_SKIP() << "box.png missing";
    QVSampleFrm* frame = StartProgram();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetTitle(), "Quorvane 2.0 Algorithm Demo");
    EXPECT_EQ(frame->GetStatusBar()->GetFieldsCount(), 2);
    EXPECT_EQ(frame->GetSourceCombo()->GetValue(), "Image File");
    // Idle state: the finish_capture pane is hidden, the embedded help is shown and the pan tool
    // is both current and checked.
    EXPECT_FALSE(frame->GetAuiManager().GetPane("finish_capture").IsShown());
    EXPECT_TRUE(frame->GetAuiManager().GetPane("embedded_help").IsShown());
    EXPECT_EQ(frame->GetView()->GetTool(), frame->GetToolById(ID_PAN_TOOL));
    EXPECT_TRUE(frame->GetMenuBar()->IsChecked(ID_PAN_TOOL));

    for (const EnabledRow& row : kEnabled)
        ExpectEnabled(frame, row.id, row.idle, "idle");
    SaveScreenshot("qvsample_idle.png");

    // Starting Learn switches to the shape tool. The second status field shows the image counter
    // "(1 / 1)" for the single chosen file, followed by its path.
    StartActivity(frame, ID_LEARN_BUTTON, "box.png");
    ASSERT_NE(frame->GetTask(), nullptr);
    EXPECT_EQ(frame->GetTitle(), "Quorvane 2.0 Algorithm Demo - Learn");
    for (const EnabledRow& row : kEnabled)
        ExpectEnabled(frame, row.id, row.learning, "learning");
    EXPECT_EQ(frame->GetView()->GetTool(), frame->GetToolById(ID_SHAPE_TOOL));
    EXPECT_TRUE(frame->GetMenuBar()->IsChecked(ID_SHAPE_TOOL));
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "No objects found");
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), "(1 / 1) " + DataPath("box.png"));

    // Starting Recognize while learning replaces the task, and the tool goes back to pan.
    StartActivity(frame, ID_RECOGNIZE_BUTTON, "box.png");
    ASSERT_NE(frame->GetTask(), nullptr);
    EXPECT_EQ(frame->GetTitle(), "Quorvane 2.0 Algorithm Demo - Recognize");
    for (const EnabledRow& row : kEnabled)
        ExpectEnabled(frame, row.id, row.recognising, "recognising");
    EXPECT_EQ(frame->GetView()->GetTool(), frame->GetToolById(ID_PAN_TOOL));

    // Cancelling the file choice leaves the program idle.
    {
        ScriptedPrompt prompt;
        ScriptedPrompt::Step cancel(ScriptedPrompt::Step::Files);
        // accept = false makes the scripted file choice behave like Cancel.
        cancel.accept = false;
        prompt.Expect(cancel);
        wxCommandEvent click(wxEVT_BUTTON, ID_RECOGNIZE_BUTTON);
        frame->GetEventHandler()->ProcessEvent(click);
    }
    // After the cancelled choice the task is null and no images are loaded, so the earlier
    // recognition task was dropped, not kept.
    EXPECT_EQ(frame->GetTask(), nullptr);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), "No images loaded");
    for (const EnabledRow& row : kEnabled)
        ExpectEnabled(frame, row.id, row.idle, "idle again");

    // Space arrives as the menu command of the finish button: both reach it.
    const int before = frame->GetFinishRequestCount();
    // The menu and button events share one id, and the count must rise by exactly 2, once for
    // each.
    wxCommandEvent menu(wxEVT_MENU, ID_FINISH_CAPTURE);
    frame->GetEventHandler()->ProcessEvent(menu);
    wxCommandEvent button(wxEVT_BUTTON, ID_FINISH_CAPTURE);
    frame->GetEventHandler()->ProcessEvent(button);
    EXPECT_EQ(frame->GetFinishRequestCount(), before + 2);

    StopProgram();
    // The settings file exists once the program has stopped, unlike after the refused start above.
    EXPECT_TRUE(std::filesystem::exists(TempDir() + "/config/QVSample/QVSample.conf"));
}

TEST(Prompts, TheNameDialogTellsCancelFromAnEmptyName)
{
    WxPrompt prompt;
    // The first case shows that an empty name accepted with OK counts as accepted. The last shows
    // that Cancel reports false and leaves the name's prior "unchanged" value in place.
    struct Case {
        wxString typed;
        int button;
        bool accepted;
        wxString name;
    } cases[] = {
        {"", wxID_OK, true, ""},
        {"Box", wxID_OK, true, "Box"},
        {"Box", wxID_CANCEL, false, "unchanged"},
    };
    for (const Case& c : cases) {
        wxString name = "unchanged";
        bool accepted = false;
        wxTEST_DIALOG(accepted = prompt.EnterText(nullptr, "Enter identifier for the model:", "Enter ID", "New ID", &name),
                      ExpectTextEntry(c.typed, c.button));
        EXPECT_EQ(accepted, c.accepted) << c.typed;
        EXPECT_EQ(name, c.name) << c.typed;
    }
}

TEST(Prompts, QuestionsAnswerYesOnlyForYes)
{
    WxPrompt prompt;
    // yes starts true, so a false result comes from the No answer itself. wxExpectModal returns
    // the given id as the box's result.
    bool yes = true;
    wxTEST_DIALOG(yes = prompt.AskYesNo("Do you want to remove all models from the database?", "Clear database"),
                  wxExpectModal<wxMessageDialog>(wxID_NO));
    EXPECT_FALSE(yes);
    wxTEST_DIALOG(yes = prompt.AskYesNo("Do you want to remove all models from the database?", "Clear database"),
                  wxExpectModal<wxMessageDialog>(wxID_YES));
    EXPECT_TRUE(yes);
    PromptAnswer answer = PromptAnswer::Yes;
    wxTEST_DIALOG(answer = prompt.AskYesNoCancel("Do you want to save the model?", "Model close"),
                  wxExpectModal<wxMessageDialog>(wxID_CANCEL));
    EXPECT_EQ(answer, PromptAnswer::Cancel);
}

// Records the file choice a source asks for.
class RecordingPrompt : public ScriptedPrompt {
public:
    // Both overrides record the request and return false, as if the user cancelled, so each loader
    // asks once and then gives up.
    bool ChooseFiles(wxWindow*, const FileChoice& choice, wxArrayString*) override
    {
        files.push_back(choice);
        return false;
    }
    bool ChooseDirectory(wxWindow*, const DirectoryChoice& choice, wxString*) override
    {
        directories.push_back(choice);
        return false;
    }
    std::vector<FileChoice> files;
    std::vector<DirectoryChoice> directories;
};

TEST(Prompts, TheSourcesDialogsGetWxOwnStyleFlags)
{
    // The test expects the loaders to reach this prompt just because it was constructed.
    RecordingPrompt prompt;
    ImageFileLoader().Choose(nullptr);
    ImageDirectoryLoader().Choose(nullptr);
    VideoLoader().Choose(nullptr);
    // The image-file and video loaders each ask for files and the directory loader asks for a
    // folder, in that order. So files[0] is the image choice and files[1] the video one.
    ASSERT_EQ(prompt.files.size(), 2u);
    ASSERT_EQ(prompt.directories.size(), 1u);
    // Only the image choice allows several files; both file choices require the files to exist and
    // change the working directory.
    EXPECT_EQ(FileDialogStyle(prompt.files[0].style), wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE | wxFD_CHANGE_DIR);
    EXPECT_EQ(FileDialogStyle(prompt.files[1].style), wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_CHANGE_DIR);
    EXPECT_EQ(DirDialogStyle(prompt.directories[0].style), wxDD_CHANGE_DIR);
    EXPECT_EQ(prompt.files[0].message, "Choose image(s) for learning/recognition");
    EXPECT_EQ(prompt.files[1].message, "Choose video for learning/recognition");
    EXPECT_EQ(prompt.files[1].wildcard, "All files|*.*");
    EXPECT_EQ(prompt.files[0].wildcard, ImageFileLoader::GetFilterString());
}
