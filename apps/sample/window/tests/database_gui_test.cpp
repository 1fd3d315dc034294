// The model-database commands of the frame, closing with unsaved work, and
// the help pane's remembered visibility.
#include <filesystem>
#include <fstream>

#include <wx/checklst.h>
#include <wx/config.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>

#include "Globals.h"
#include "Task.h"
#include "program_fixture.hpp"

using namespace guitest;

namespace {

class DatabaseTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        if (!HaveData("box.png") || !HaveData("box_in_scene.png"))
            GTEST_SKIP() << "sample images missing";
    }
    // Outlines the box on box.png and stores it under name.
    void LearnBox(const wxString& name)
    {
        Open(ID_LEARN_BUTTON, DataPath("box.png"));
        DrawPolygon({{4, 4}, {319, 4}, {319, 218}, {4, 218}});
        ScriptedPrompt prompt;
        ScriptedPrompt::Step enter(ScriptedPrompt::Step::Text, "Enter identifier for the model:");
        enter.reply = name;
        prompt.Expect(enter);
        Menu(ID_ADD_TO_DATABASE);
    }
    wxCheckListBox* List() { return frame->GetDatabaseList(); }
    wxString Result() { return frame->GetStatusBar()->GetStatusText(0); }
    void ClearAll()
    {
        if (frame->GetDatabase().GetCount() == 0)
            return;
        ScriptedPrompt prompt;
        ScriptedPrompt::Step yes(ScriptedPrompt::Step::YesNo, "Do you want to remove all models from the database?");
        prompt.Expect(yes);
        Menu(ID_CLEAR_DATABASE);
    }
};

}  // namespace

TEST_F(DatabaseTest, AnEmptyNameIsStoredAsUnnamed)
{
    ClearAll();
    LearnBox("");
    ASSERT_EQ(List()->GetCount(), 1u);
    EXPECT_EQ(List()->GetString(0), "Unnamed");
    ClearAll();
}

TEST_F(DatabaseTest, RemovingWithoutASelectionOnlyTellsSo)
{
    ClearAll();
    LearnBox("Box");
    List()->SetSelection(wxNOT_FOUND);
    ScriptedPrompt prompt;
    prompt.Expect(ScriptedPrompt::Step(ScriptedPrompt::Step::Message, "Please select a model from model database."));
    Menu(ID_REMOVE_FROM_DATABASE);
    EXPECT_EQ(frame->GetDatabase().GetCount(), 1);
}

TEST_F(DatabaseTest, RemovingTheCheckedRecordWhileRecognisingRecognisesAgainWithoutIt)
{
    ClearAll();
    LearnBox("Box");
    LearnBox("Other");
    Open(ID_RECOGNIZE_BUTTON, DataPath("box_in_scene.png"));
    EXPECT_EQ(Result(), "Found 2 object(s)");

    // "No" keeps it.
    List()->SetSelection(0);
    {
        ScriptedPrompt prompt;
        ScriptedPrompt::Step no(ScriptedPrompt::Step::YesNo, "Do you want to remove selected model from the database?");
        no.accept = false;
        prompt.Expect(no);
        Menu(ID_REMOVE_FROM_DATABASE);
    }
    EXPECT_EQ(frame->GetDatabase().GetCount(), 2);

    {
        ScriptedPrompt prompt;
        prompt.Expect(
            ScriptedPrompt::Step(ScriptedPrompt::Step::YesNo, "Do you want to remove selected model from the database?"));
        Menu(ID_REMOVE_FROM_DATABASE);
    }
    ASSERT_EQ(frame->GetDatabase().GetCount(), 1);
    ASSERT_EQ(List()->GetCount(), 1u);
    EXPECT_EQ(List()->GetString(0), "Other");
    // The frame was recognised again at once, with the remaining model only.
    EXPECT_EQ(Result(), "Found 1 object(s)");
    ASSERT_EQ(view->GetImageSelections()->GetCount(), 1);
    EXPECT_TRUE(view->GetImageSelections()->Get(0)->label.StartsWith("Other ("));
    // The check box of the remaining record still reaches its own model.
    List()->Check(0, false);
    wxCommandEvent toggled(wxEVT_CHECKLISTBOX, ID_DATABASE_LIST);
    frame->GetEventHandler()->ProcessEvent(toggled);
    EXPECT_EQ(Result(), "No objects found");
    ClearAll();
    EXPECT_EQ(List()->GetCount(), 0u);
    EXPECT_EQ(Result(), "No objects found");
}

TEST_F(DatabaseTest, ClearingAnEmptyDatabaseOnlyTellsSo)
{
    ClearAll();
    ScriptedPrompt prompt;
    prompt.Expect(ScriptedPrompt::Step(ScriptedPrompt::Step::Message, "There are no models in the database."));
    Menu(ID_CLEAR_DATABASE);
}

TEST_F(DatabaseTest, ClosingWithUnsavedWorkCanBeRefused)
{
    Open(ID_LEARN_BUTTON, DataPath("box.png"));
    DrawPolygon({{4, 4}, {319, 4}, {319, 218}, {4, 218}});
    const std::string conf = TempDir() + "/config/QVSample/QVSample.conf";
    const auto before = std::filesystem::exists(conf) ? std::filesystem::last_write_time(conf)
                                                      : std::filesystem::file_time_type();
    {
        ScriptedPrompt prompt;
        ScriptedPrompt::Step cancel(ScriptedPrompt::Step::YesNoCancel, "Do you want to save the model?");
        cancel.answer = PromptAnswer::Cancel;
        prompt.Expect(cancel);
        frame->Close(false);
        Pump(100);
    }
    // Still open, still learning, nothing written.
    EXPECT_TRUE(frame->IsShown());
    EXPECT_NE(frame->GetTask(), nullptr);
    EXPECT_EQ(std::filesystem::exists(conf) ? std::filesystem::last_write_time(conf)
                                            : std::filesystem::file_time_type(),
              before);
}

TEST_F(DatabaseTest, TheHelpPaneIsRememberedClosed)
{
    wxAuiPaneInfo& help = frame->GetAuiManager().GetPane("embedded_help");
    ASSERT_TRUE(help.IsShown());
    help.Hide();
    frame->GetAuiManager().Update();
    StopProgram();
    frame = StartProgram();
    ASSERT_NE(frame, nullptr);
    view = frame->GetView();
    EXPECT_FALSE(frame->GetAuiManager().GetPane("embedded_help").IsShown());
    Menu(ID_HOW_TO);
    EXPECT_TRUE(frame->GetAuiManager().GetPane("embedded_help").IsShown());
}

// A database file that cannot be read is kept aside, and the first time the
// window shows, one message says so and names the kept file; the user
// answers it with Enter. Showing the window again, or the next start over
// the database written meanwhile, brings no message.
TEST(DatabaseSetAside, OneMessageNamesTheKeptFile)
{
    const std::filesystem::path file = TempDir() + "/data/QVSample/Database.db";
    std::filesystem::create_directories(file.parent_path());
    const std::string damaged = "\x01\x00\x00\x00\x06\x00\x00\x00B\x00o";  // one record, cut in its name
    std::ofstream(file, std::ios::binary) << damaged;

    struct Box {
        wxString caption, text;
        long style;
    };
    std::vector<Box> boxes;
    RealDialogs dialogs([&](wxDialog& d) {
        auto* box = dynamic_cast<wxMessageDialog*>(&d);
        boxes.push_back({d.GetTitle(), MessageOf(d), box ? box->GetMessageDialogStyle() : 0});
        SaveScreenshot("qvsample_database_set_aside.png");
        AnswerBoxWithEnter();
    });
    QVSampleFrm* frame = StartProgram();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return dialogs.closed >= 1; }, 10000));
    Pump(500);
    frame->Hide();
    Pump(200);
    frame->Show();
    Pump(500);
    const wxString kept = frame->GetDatabase().GetSetAsidePath();
    StopProgram();

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(dialogs.closed, 1);
    EXPECT_EQ(boxes[0].caption, "Message");
    EXPECT_TRUE(boxes[0].text.StartsWith("The model database could not be read.")) << boxes[0].text;
    ASSERT_TRUE(kept.StartsWith(file.string() + ".bad-")) << kept;
    EXPECT_TRUE(boxes[0].text.Contains("\n" + kept + "\n")) << boxes[0].text;
    EXPECT_TRUE((boxes[0].style & wxOK) && (boxes[0].style & wxCENTRE) && !(boxes[0].style & wxCANCEL))
        << boxes[0].style;
    // The kept file holds the damaged bytes; a fresh database was written.
    std::ifstream in(kept.ToStdString(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), damaged);
    EXPECT_TRUE(std::filesystem::exists(file));

    frame = StartProgram();
    ASSERT_NE(frame, nullptr);
    Pump(500);
    EXPECT_EQ(boxes.size(), 1u);
    StopProgram();
}
