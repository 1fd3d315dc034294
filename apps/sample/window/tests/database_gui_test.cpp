// The model-database commands of the frame, closing with unsaved work, the
// help pane's remembered visibility, and a damaged database file.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>

#include <wx/checklst.h>
#include <wx/config.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/textdlg.h>

#include "Globals.h"
#include "Task.h"
#include "program_fixture.hpp"
#include "set_aside_names.h"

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
// window shows, one message says so, names the kept file and says what became
// of its models, whether none or some could be read; the user answers it with
// Enter. Showing the window again, or the next start over the database
// written meanwhile, brings no message.
TEST(DatabaseSetAside, OneMessageNamesTheKeptFile)
{
    struct Case {
        const char* what;
        std::string damaged;
        const char* ending;  // of the message
        std::vector<wxString> listed;  // the models in the database list
        const char* screenshot;
    };
    const Case cases[] = {
        {"one record, cut in its name", std::string("\x01\x00\x00\x00\x06\x00\x00\x00" "B\x00o", 10),
         "\n\nand no model could be read from it: the new database is empty.", {},
         "qvsample_database_set_aside.png"},
        {"two records, the second cut in its name",
         std::string("\x02\x00\x00\x00\x06\x00\x00\x00" "B\x00o\x00x\x00" "\x01\x00\x00\x00\x07"
                     "\x06\x00\x00\x00" "C\x00u",
                     26),
         "\n\nand the models that could be read from it are in a new database.", {"Box"},
         "qvsample_database_set_aside_models.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path file = TempDir() + "/data/QVSample/Database.db";
        std::filesystem::remove_all(file.parent_path());
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << c.damaged;

        struct Box {
            wxString caption, text;
            long style;
        };
        std::vector<Box> boxes;
        RealDialogs dialogs([&](wxDialog& d) {
            auto* box = dynamic_cast<wxMessageDialog*>(&d);
            boxes.push_back({d.GetTitle(), MessageOf(d), box ? box->GetMessageDialogStyle() : 0});
            SaveScreenshot(c.screenshot);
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
        std::vector<wxString> listed;
        for (unsigned i = 0; i < frame->GetDatabaseList()->GetCount(); ++i)
            listed.push_back(frame->GetDatabaseList()->GetString(i));
        StopProgram();

        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(dialogs.closed, 1);
        EXPECT_EQ(boxes[0].caption, "Message");
        EXPECT_TRUE(boxes[0].text.StartsWith("The model database could not be read.")) << boxes[0].text;
        ASSERT_TRUE(kept.StartsWith(file.string() + ".bad-")) << kept;
        EXPECT_TRUE(boxes[0].text.Contains("\n" + kept + "\n")) << boxes[0].text;
        EXPECT_TRUE(boxes[0].text.EndsWith(c.ending)) << boxes[0].text;
        EXPECT_EQ(listed, c.listed);
        EXPECT_TRUE((boxes[0].style & wxOK) && (boxes[0].style & wxCENTRE) && !(boxes[0].style & wxCANCEL))
            << boxes[0].style;
        // The kept file holds the damaged bytes; a fresh database was written.
        std::ifstream in(kept.ToStdString(), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.damaged);
        EXPECT_TRUE(std::filesystem::exists(file));

        frame = StartProgram();
        ASSERT_NE(frame, nullptr);
        Pump(500);
        EXPECT_EQ(boxes.size(), 1u);
        EXPECT_EQ(frame->GetDatabaseList()->GetCount(), c.listed.size());
        StopProgram();
    }
}

// A folder or a named pipe at the database's path, as a user may leave one
// there: the program starts without waiting for anything, its window shows,
// and one message names where the thing was kept (Enter answers it); the
// database starts empty, and closing saves it to a new file.
TEST(DatabaseNotAFile, TheProgramStartsAndNamesWhereTheThingAtThePathWasKept)
{
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;
        std::filesystem::file_type type;
        const char* screenshot;
    };
    const Case cases[] = {
        {"a folder", [](const std::filesystem::path& at) { std::filesystem::create_directories(at / "inside"); },
         std::filesystem::file_type::directory, "qvsample_database_folder.png"},
        {"a named pipe", [](const std::filesystem::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0644), 0); },
         std::filesystem::file_type::fifo, "qvsample_database_pipe.png"},
    };
    const sampletest::SetAsideTime oneSecond;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path file = TempDir() + "/data/QVSample/Database.db";
        std::filesystem::remove_all(file.parent_path());
        std::filesystem::create_directories(file.parent_path());
        ASSERT_NO_FATAL_FAILURE(c.make(file));

        std::vector<wxString> boxes;
        bool shownWithTheBox = false;
        RealDialogs dialogs([&](wxDialog& d) {
            boxes.push_back(MessageOf(d));
            for (wxWindow* window : wxTopLevelWindows)
                shownWithTheBox |= dynamic_cast<QVSampleFrm*>(window) != nullptr && window->IsShownOnScreen();
            SaveScreenshot(c.screenshot);
            AnswerBoxWithEnter();
        });
        QVSampleFrm* frame = StartProgram();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return dialogs.closed >= 1; }, 10000)) << "no message at start";
        Pump(300);
        EXPECT_TRUE(shownWithTheBox) << "the window was not up behind the message";
        const wxString kept = frame->GetDatabase().GetSetAsidePath();
        EXPECT_EQ(frame->GetDatabaseList()->GetCount(), 0u);
        StopProgram();

        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(kept, sampletest::SetAsideName(file).string());
        EXPECT_TRUE(boxes[0].StartsWith("The model database could not be read.")) << boxes[0];
        EXPECT_TRUE(boxes[0].Contains("\n" + kept + "\n")) << boxes[0];
        EXPECT_TRUE(boxes[0].EndsWith("no model could be read from it: the new database is empty.")) << boxes[0];
        EXPECT_EQ(std::filesystem::symlink_status(kept.ToStdString()).type(), c.type);
        EXPECT_TRUE(std::filesystem::is_regular_file(file));
        std::filesystem::remove_all(file.parent_path());  // no pipe left for the next test to open
    }
}

// A damaged database whose every spare name is taken stays where it is.
// With the user's own hands: the program starts and one message names the
// file and says that nothing will be saved over it (Enter answers it); box.png
// is learnt (the LEARN button, the path typed into the chooser, four clicks
// and Enter) and Database > Add to database is chosen by its keys, OK taking
// the offered name: a message says that nothing can be saved until the file
// is moved. File > Exit asks whether to save the model; Yes meets the same
// refusal, and the program stays open until it is closed without saving.
// The file holds its damaged bytes throughout, and no file joins it.
TEST(DatabaseKeptInPlace, NothingIsSavedOverADamagedFileWithNoNameToSpare)
{
    if (!HaveData("box.png"))
        GTEST_SKIP() << "sample images missing";
    const std::filesystem::path file = TempDir() + "/data/QVSample/Database.db";
    std::filesystem::create_directories(file.parent_path());
    const sampletest::SetAsideTime oneSecond;
    sampletest::TakeSetAsideNames(file, 100);
    // Two records promised, the second cut inside its name.
    const std::string damaged("\x02\x00\x00\x00\x06\x00\x00\x00" "B\x00o\x00x\x00" "\x01\x00\x00\x00\x07"
                              "\x06\x00\x00\x00" "C\x00u",
                              26);
    std::ofstream(file, std::ios::binary) << damaged;
    const auto folder = [&] {
        std::vector<std::filesystem::path> names;
        for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto fileBytes = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::vector<std::filesystem::path> before = folder();

    std::vector<wxString> atStart, refusals;  // the messages
    int questions = 0, names = 0;
    RealDialogs dialogs([&](wxDialog& d) {
        if (dynamic_cast<wxFileDialog*>(&d) != nullptr) {
            TypePathIntoFileChooser(DataPath("box.png"));
        } else if (dynamic_cast<wxTextEntryDialog*>(&d) != nullptr) {
            ++names;
            ClickControl(d.FindWindow(wxID_OK));
        } else if (MessageOf(d) == "Do you want to save the model?") {
            ++questions;
            AnswerBoxWithEnter();  // Yes, the box's default
        } else {
            const bool first = MessageOf(d).StartsWith("The model database could not be read");
            (first ? atStart : refusals).push_back(MessageOf(d));
            SaveScreenshot(first ? "qvsample_database_kept_in_place.png" : "qvsample_database_kept_in_place_add.png");
            AnswerBoxWithEnter();
        }
    });
    QVSampleFrm* frame = StartProgram();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return !atStart.empty(); }, 10000)) << "no message at start";
    Pump(300);
    ASSERT_EQ(frame->GetDatabaseList()->GetCount(), 1u);  // the record that could be read
    EXPECT_EQ(frame->GetDatabaseList()->GetString(0), "Box");

    ClickControl(frame->FindWindow(ID_LEARN_BUTTON));
    ASSERT_TRUE(PumpUntil([&] { return frame->GetTask() != nullptr && frame->GetView()->HasPicture(); }, 60000));
    Pump(300);
    ASSERT_NO_FATAL_FAILURE(OutlineAndAddToDatabase(
        frame->GetView(), {wxPoint(4, 4), wxPoint(319, 4), wxPoint(319, 218), wxPoint(4, 218)}));
    ASSERT_TRUE(PumpUntil([&] { return !refusals.empty() || frame->GetTask() == nullptr; }, 60000));
    Pump(300);
    EXPECT_TRUE(fileBytes() == damaged) << "the damaged file changed";
    EXPECT_EQ(names, 1);
    ASSERT_EQ(refusals.size(), 1u) << "no word of the refused add";
    EXPECT_TRUE(refusals[0].Contains("\n" + file.string() + "\n")) << refusals[0];
    EXPECT_TRUE(refusals[0].Contains("Move it elsewhere")) << refusals[0];
    EXPECT_NE(frame->GetTask(), nullptr);  // the model stays for another try
    EXPECT_EQ(frame->GetDatabaseList()->GetCount(), 1u);

    PressKey('f', wxMOD_ALT);
    Pump(300);
    PressKey('x');
    ASSERT_TRUE(PumpUntil([&] { return refusals.size() >= 2; }, 60000)) << "no word of the refused save at exit";
    Pump(300);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(names, 2);
    EXPECT_EQ(refusals[1], refusals[0]);
    EXPECT_TRUE(frame->IsShown());
    EXPECT_TRUE(fileBytes() == damaged) << "the damaged file changed";

    StopProgram();  // without saving
    EXPECT_EQ(refusals.size(), 2u);
    EXPECT_TRUE(fileBytes() == damaged) << "the damaged file changed";
    EXPECT_EQ(folder(), before);
    // The message at start named the file and said that nothing is saved over it.
    ASSERT_EQ(atStart.size(), 1u);
    EXPECT_TRUE(atStart[0].Contains("\n" + file.string() + "\n")) << atStart[0];
    EXPECT_TRUE(atStart[0].Contains("nothing will be saved over it")) << atStart[0];
}
