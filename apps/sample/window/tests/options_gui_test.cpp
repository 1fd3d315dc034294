// The Options dialog through the frame's Options command: what it shows,
// what OK, Cancel, the close box and Reset change, the spin ranges, stored
// values the engine refuses, and settings that come back in a new process.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <unistd.h>

#include <wx/checkbox.h>
#include <wx/log.h>
#include <wx/statusbr.h>
#include <wx/testing.h>

#include "CheckResult.h"
#include "Globals.h"
#include "OptionsDlg.hpp"
#include "Options.h"
#include "QVEngine.h"
#include "dialog_ids.hpp"
#include "engine_parameters.hpp"
#include "program_fixture.hpp"
#include "registry/settings_store.h"

using namespace guitest;

namespace {

// Reads one engine setting through QVEngineGetParameter. A failed call marks the test failed but
// still returns, giving -12345 unless the call wrote a value first.
int Parameter(int id)
{
    int value = -12345;
    EXPECT_EQ(QVEngineGetParameter(g_hEngine, id, &value), TX_OK);
    return value;
}

// ASSERT_EQ in a void helper returns only from this helper, so a refused write fails the test
// while the caller goes on.
void SetParameter(int id, int value)
{
    ASSERT_EQ(QVEngineSetParameter(g_hEngine, id, &value), TX_OK);
}

// The same path serves the fixture's SetUp, StoredSettings and the OptionsStore tests, so they all
// look at the file the program reads at start and writes at stop.
std::string SettingsFile()
{
    return registry::SettingsFilePath("QVSample").ToStdString();
}

// The stored settings as key -> text.
std::map<std::string, std::string> StoredSettings()
{
    // Each line is split at its first '=': "RecSpeed=256" gives key "RecSpeed" and text "256".
    // Lines without '=' are skipped, a repeated key keeps its last value, and a missing file
    // leaves the map empty.
    std::map<std::string, std::string> values;
    std::ifstream in(SettingsFile());
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

// Used with wxTEST_DIALOG. It checks that the message box holds the given text and the title
// "Message", then answers OK so the program goes on.
class ExpectBoxContaining : public wxExpectModalBase<wxMessageDialog> {
public:
    explicit ExpectBoxContaining(wxString part) : part(std::move(part)) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        EXPECT_TRUE(dialog->GetMessage().Contains(part)) << dialog->GetMessage();
        EXPECT_EQ(dialog->GetTitle(), "Message");
        return wxID_OK;
    }

private:
    wxString part;
};

// Each test starts without stored settings, from the program's defaults.
class OptionsTest : public ProgramTest {
protected:
    // The file must go before ProgramTest::SetUp starts the program, because the program reads its
    // settings as it starts. Removing a file that is not there is not an error.
    void SetUp() override
    {
        std::filesystem::remove(SettingsFile());
        ProgramTest::SetUp();
    }
    // Opens Options from the menu and runs script on the dialog.
    void WithOptions(const std::function<void(OptionsDlg&)>& script)
    {
        // ASSERT_NE inside the lambda leaves only the lambda, so a dialog of another type skips
        // the script and the test is marked failed.
        DialogScript hook([&](wxDialog& dialog) {
            auto* options = dynamic_cast<OptionsDlg*>(&dialog);
            ASSERT_NE(options, nullptr);
            EXPECT_EQ(options->GetTitle(), "Options");
            script(*options);
        });
        // ProcessEvent runs the handler at once. The modal dialog, and with it the hook, runs
        // inside this call, so seen can be checked right after.
        Menu(ID_OPTIONS);
        EXPECT_EQ(hook.seen, 1);
    }
};

// Every value set here differs from the defaults, so each control must show it. The combo texts
// map as speed 0 to "Low", transform type 2 to "Affine" and learning mode 2 to "HighProfileEx",
// the item's index in the next test's lists.
TEST_F(OptionsTest, EveryControlShowsTheCurrentValues)
{
    g_activeShapeColor = {10, 20, 30};
    g_inactiveShapeColor = {40, 50, 60};
    g_matchingThreshold = 1234;
    g_generalizationThreshold = 5678;
    g_useGeneralization = true;
    g_autoGenThreshold = false;
    SetParameter(QV_ENHANCE_MASK, 1);
    SetParameter(QV_USE_TRACKING, 1);
    SetParameter(QV_REC_SPEED, 0);
    SetParameter(QV_REC_TRANSFORM_TYPE, 2);
    SetParameter(QV_LRN_MODE, 2);
    WithOptions([](OptionsDlg& d) {
        EXPECT_EQ(d.GetActiveColour()->GetColour(), wxColour(10, 20, 30));
        EXPECT_EQ(d.GetInactiveColour()->GetColour(), wxColour(40, 50, 60));
        EXPECT_EQ(d.GetMatchingThreshold()->GetValue(), 1234);
        EXPECT_EQ(d.GetGeneralizationThreshold()->GetValue(), 5678);
        EXPECT_TRUE(d.GetUseGeneralization()->GetValue());
        EXPECT_FALSE(d.GetAutoThreshold()->GetValue());
        EXPECT_TRUE(d.GetEnhanceMask()->GetValue());
        EXPECT_TRUE(d.GetUseTracking()->GetValue());
        EXPECT_EQ(d.GetRecognitionSpeed()->GetStringSelection(), "Low");
        EXPECT_EQ(d.GetTransformType()->GetStringSelection(), "Affine");
        EXPECT_EQ(d.GetLearningMode()->GetStringSelection(), "HighProfileEx");
        // Cancel leaves the globals and the engine as set, for the next test's fresh start.
        ClickButton(&d, ID_DIALOG_CANCEL);
    });
}

TEST_F(OptionsTest, TheControlsCarryTheirItemsAndDefaults)
{
    WithOptions([](OptionsDlg& d) {
        struct Combo {
            wxComboBox* combo;
            std::vector<std::string> items;
            std::string selected;
        } combos[] = {
            {d.GetRecognitionSpeed(), {"Low", "High"}, "High"},
            {d.GetTransformType(), {"Auto", "Pespective", "Affine", "Similarity"}, "Auto"},
            {d.GetLearningMode(), {"LowProfile", "HighProfile", "HighProfileEx"}, "LowProfile"},
        };
        // Items are compared in order, since a combo's index is the number written to the engine:
        // "Similarity" at index 3 becomes QV_REC_TRANSFORM_TYPE 3.
        for (const Combo& c : combos) {
            std::vector<std::string> items;
            for (unsigned i = 0; i < c.combo->GetCount(); ++i)
                items.push_back(c.combo->GetString(i).ToStdString());
            EXPECT_EQ(items, c.items);
            EXPECT_EQ(c.combo->GetStringSelection(), c.selected);
            // The read-only style keeps the user to the listed items.
            EXPECT_TRUE(c.combo->HasFlag(wxCB_READONLY));
        }
        EXPECT_EQ(d.GetActiveColour()->GetColour(), wxColour(0, 255, 0));
        EXPECT_EQ(d.GetInactiveColour()->GetColour(), wxColour(255, 255, 0));
        EXPECT_EQ(d.GetMatchingThreshold()->GetValue(), 40000);
        EXPECT_FALSE(d.GetUseGeneralization()->GetValue());
        EXPECT_TRUE(d.GetAutoThreshold()->GetValue());
        EXPECT_FALSE(d.GetEnhanceMask()->GetValue());
        EXPECT_FALSE(d.GetUseTracking()->GetValue());
        // Labels are looked up with their colons, as the dialog shows them.
        for (const char* label : {"Matching threshold:", "Enable mask enhancements:", "Recognition speed:",
                                  "Use tracking:", "Transform type:", "Learning mode:", "Use generalization:",
                                  "Auto threshold:", "Generalization threshold:", "Active shape color:",
                                  "Inactive shape color:"})
            EXPECT_NE(wxWindow::FindWindowByLabel(label, &d), nullptr) << label;
        EXPECT_EQ(d.FindWindow(ID_DIALOG_OK)->GetLabel(), "OK");
        EXPECT_EQ(d.FindWindow(ID_DIALOG_CANCEL)->GetLabel(), "Cancel");
        EXPECT_EQ(d.FindWindow(ID_DIALOG_RESET)->GetLabel(), "Reset");
        // Every label and control lies inside the dialog.
        const wxRect inside(wxPoint(0, 0), d.GetClientSize());
        for (wxWindow* child : d.GetChildren())
            EXPECT_TRUE(inside.Contains(child->GetRect())) << child->GetLabel();
        SaveScreenshot("qvsample_options.png");
        ClickButton(&d, ID_DIALOG_CANCEL);
    });
}

// Changes every control away from the defaults.
void ChangeEverything(OptionsDlg& d)
{
    d.GetActiveColour()->SetColour(wxColour(0, 0, 255));
    d.GetInactiveColour()->SetColour(wxColour(1, 2, 3));
    d.GetMatchingThreshold()->SetValue(12345);
    d.GetGeneralizationThreshold()->SetValue(777);
    d.GetUseGeneralization()->SetValue(true);
    d.GetAutoThreshold()->SetValue(false);
    d.GetEnhanceMask()->SetValue(true);
    d.GetUseTracking()->SetValue(true);
    d.GetRecognitionSpeed()->SetStringSelection("Low");
    d.GetTransformType()->SetStringSelection("Similarity");
    d.GetLearningMode()->SetStringSelection("HighProfile");
}

// The expected numbers follow from the item indices: "Low" is 0, "Similarity" 3 and "HighProfile"
// 1. The two check boxes are written as 1.
TEST_F(OptionsTest, OkWritesTheGlobalsAndTheFiveEngineParameters)
{
    WithOptions([](OptionsDlg& d) {
        ChangeEverything(d);
        ClickButton(&d, ID_DIALOG_OK);
        EXPECT_EQ(d.GetReturnCode(), wxID_OK);
    });
    EXPECT_EQ(g_activeShapeColor, (ShapeColor{0, 0, 255}));
    EXPECT_EQ(g_inactiveShapeColor, (ShapeColor{1, 2, 3}));
    EXPECT_EQ(g_matchingThreshold, 12345);
    EXPECT_EQ(g_generalizationThreshold, 777);
    EXPECT_TRUE(g_useGeneralization);
    EXPECT_FALSE(g_autoGenThreshold);
    EXPECT_EQ(Parameter(QV_ENHANCE_MASK), 1);
    EXPECT_EQ(Parameter(QV_USE_TRACKING), 1);
    EXPECT_EQ(Parameter(QV_REC_SPEED), 0);
    EXPECT_EQ(Parameter(QV_REC_TRANSFORM_TYPE), 3);
    EXPECT_EQ(Parameter(QV_LRN_MODE), 1);
}

// QV_REC_SPEED 256 is the value shown as "High". The other engine defaults are 0, the first item
// of each combo.
void ExpectDefaults()
{
    EXPECT_EQ(g_activeShapeColor, g_defaultActiveShapeColor);
    EXPECT_EQ(g_inactiveShapeColor, g_defaultInactiveShapeColor);
    EXPECT_EQ(g_matchingThreshold, 40000);
    EXPECT_EQ(g_generalizationThreshold, 40000);
    EXPECT_FALSE(g_useGeneralization);
    EXPECT_TRUE(g_autoGenThreshold);
    EXPECT_EQ(Parameter(QV_ENHANCE_MASK), 0);
    EXPECT_EQ(Parameter(QV_USE_TRACKING), 0);
    EXPECT_EQ(Parameter(QV_REC_SPEED), 256);
    EXPECT_EQ(Parameter(QV_REC_TRANSFORM_TYPE), 0);
    EXPECT_EQ(Parameter(QV_LRN_MODE), 0);
}

TEST_F(OptionsTest, CancelAndTheCloseBoxWriteNothing)
{
    // Both ways run in one program. The first pass must leave the defaults in place, or the second
    // pass starts from changed values.
    for (bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Cancel");
        WithOptions([closeBox](OptionsDlg& d) {
            ChangeEverything(d);
            // Close sends the same close event the title bar's close box sends, and the dialog
            // ends with wxID_CANCEL.
            if (closeBox)
                d.Close();
            else
                ClickButton(&d, ID_DIALOG_CANCEL);
            EXPECT_EQ(d.GetReturnCode(), wxID_CANCEL);
        });
        ExpectDefaults();
    }
}

// Values are moved off the defaults first, so Reset's effect can be seen. ExpectDefaults inside
// the dialog shows that Reset writes the globals and the engine at once, and Cancel afterwards
// does not bring back the earlier values.
TEST_F(OptionsTest, ResetAppliesAtOnceAndCancelKeepsTheDefaults)
{
    g_matchingThreshold = 99;
    g_activeShapeColor = {1, 1, 1};
    g_useGeneralization = true;
    SetParameter(QV_USE_TRACKING, 1);
    SetParameter(QV_LRN_MODE, 2);
    SetParameter(QV_REC_SPEED, 0);
    WithOptions([](OptionsDlg& d) {
        ClickButton(&d, ID_DIALOG_RESET);
        // Shown and applied before OK.
        EXPECT_EQ(d.GetMatchingThreshold()->GetValue(), 40000);
        EXPECT_EQ(d.GetLearningMode()->GetStringSelection(), "LowProfile");
        EXPECT_EQ(d.GetActiveColour()->GetColour(), wxColour(0, 255, 0));
        ExpectDefaults();
        ClickButton(&d, ID_DIALOG_CANCEL);
    });
    ExpectDefaults();
}

// Each spin is set to the typed value and read back, expecting values outside 0..500000 to come
// back at the nearer end: -1 gives 0, 2000000 gives 500000. 40001 is kept as typed.
TEST_F(OptionsTest, SpinControlsTakeZeroAndFiveHundredThousandAndNothingBeyond)
{
    struct Case {
        int typed;
        int shown;
    } cases[] = {{0, 0}, {500000, 500000}, {-1, 0}, {500001, 500000}, {2000000, 500000}, {40001, 40001}};
    WithOptions([&](OptionsDlg& d) {
        for (wxSpinCtrl* spin : {d.GetMatchingThreshold(), d.GetGeneralizationThreshold()}) {
            EXPECT_EQ(spin->GetMin(), 0);
            EXPECT_EQ(spin->GetMax(), 500000);
            for (const Case& c : cases) {
                spin->SetValue(c.typed);
                EXPECT_EQ(spin->GetValue(), c.shown) << c.typed;
            }
        }
        // Both ends are set last, so OK has to store 500000 and 0 as they are.
        d.GetMatchingThreshold()->SetValue(500000);
        d.GetGeneralizationThreshold()->SetValue(0);
        ClickButton(&d, ID_DIALOG_OK);
    });
    EXPECT_EQ(g_matchingThreshold, 500000);
    EXPECT_EQ(g_generalizationThreshold, 0);
}

// box.png is opened through the scripted prompt, and no object is found with the default settings.
TEST_F(OptionsTest, TheFrameOnShowIsShownAgainAfterTheDialog)
{
    if (!HaveData("box.png"))
        GTEST_SKIP() << "sample image missing";
    Open(ID_RECOGNIZE_BUTTON, DataPath("box.png"));
    ASSERT_EQ(frame->GetStatusBar()->GetStatusText(0), "No objects found");
    // Clearing the text means the later check can only pass if the frame was processed again after
    // OK.
    frame->SetStatusText("", 0);
    WithOptions([](OptionsDlg& d) {
        d.GetMatchingThreshold()->SetValue(1000);
        ClickButton(&d, ID_DIALOG_OK);
    });
    // Shown again, so the new settings take effect at once.
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "No objects found");
    // The same frame, index 0, is on show; the source did not move on.
    EXPECT_EQ(frame->GetCurrentFrame(), 0);
}

// Engine parameters as a test sets them, with every write recorded.
class StubParameters : public EngineParameters {
public:
    std::map<int, int32_t> values;
    std::vector<std::pair<int, int32_t>> writes;
    TxResultCode Get(int id, int32_t* value) override
    {
        *value = values[id];
        return TX_OK;
    }
    TxResultCode Set(int id, int32_t value) override
    {
        writes.emplace_back(id, value);
        values[id] = value;
        return TX_OK;
    }
};

// 100 and 9 match no item index, so those combos select nothing. Tracking 5 checks the box, and OK
// writes it back as 1. Only the two flags and the learning mode are written, in that order.
TEST_F(OptionsTest, AValueOutsideTheItemsSelectsNothingAndOkLeavesItAlone)
{
    StubParameters engine;
    engine.values = {{QV_ENHANCE_MASK, 0}, {QV_USE_TRACKING, 5}, {QV_REC_SPEED, 100},
                     {QV_REC_TRANSFORM_TYPE, 9}, {QV_LRN_MODE, 1}};
    // The dialog is built directly on the stub, not run modally, so it is destroyed by hand at the
    // end.
    auto* dialog = new OptionsDlg(frame, "Options", &engine);
    EXPECT_EQ(dialog->GetRecognitionSpeed()->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(dialog->GetTransformType()->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(dialog->GetLearningMode()->GetStringSelection(), "HighProfile");
    EXPECT_TRUE(dialog->GetUseTracking()->GetValue());  // any non-zero value checks it
    ClickButton(dialog, ID_DIALOG_OK);
    const std::vector<std::pair<int, int32_t>> expected = {
        {QV_ENHANCE_MASK, 0}, {QV_USE_TRACKING, 1}, {QV_LRN_MODE, 1}};
    EXPECT_EQ(engine.writes, expected);
    dialog->Destroy();
}

// Get is inherited, so every setting reads 0. That selects "Low", "Auto" and "LowProfile", and OK
// tries all five writes, each refused and each reported.
TEST_F(OptionsTest, AFailedEngineWriteOnOkGoesToTheResultCheck)
{
    class Refusing : public StubParameters {
    public:
        TxResultCode Set(int, int32_t) override { return TX_ERROR_INVALID_ARGUMENT; }
    } engine;
    auto* dialog = new OptionsDlg(frame, "Options", &engine);
    CollectingReporter reporter;
    ClickButton(dialog, ID_DIALOG_OK);
    // The reporter collects every report made while it lives. Each report names the function that
    // checked the result.
    ASSERT_EQ(reporter.texts.size(), 5u);  // two flags and three combos with a selection
    for (const wxString& text : reporter.texts)
        EXPECT_TRUE(text.Contains("Function: OptionsDlg::Save\n")) << text;
    dialog->Destroy();
}

// 100 is neither speed the dialog lists. At start, ReadConfig's check reports it once in a box,
// the engine keeps 256 and the dialog shows "High".
TEST(OptionsStore, AStoredSpeedTheEngineRefusesIsReportedOnceAndReplacedAtExit)
{
    std::filesystem::create_directories(std::filesystem::path(SettingsFile()).parent_path());
    {
        std::ofstream out(SettingsFile());
        out << "RecSpeed=100\n";
    }
    // Declared outside the macro, so the expression wrapped by wxTEST_DIALOG can hand the started
    // frame back.
    QVSampleFrm* frame = nullptr;
    wxTEST_DIALOG(frame = StartProgram(), ExpectBoxContaining("Function: OptionsDlg::ReadConfig\n"));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(Parameter(QV_REC_SPEED), 256);
    DialogScript hook([](wxDialog& dialog) {
        EXPECT_EQ(static_cast<OptionsDlg&>(dialog).GetRecognitionSpeed()->GetStringSelection(), "High");
        ClickButton(&dialog, ID_DIALOG_CANCEL);
    });
    // A plain TEST has no fixture Menu helper, so the menu event goes to the frame's handler
    // directly.
    wxCommandEvent options(wxEVT_MENU, ID_OPTIONS);
    frame->GetEventHandler()->ProcessEvent(options);
    EXPECT_EQ(hook.seen, 1);
    StopProgram();
    // The stored text is read only after StopProgram, which is where the check expects the
    // replaced value to have been written.
    EXPECT_EQ(StoredSettings()["RecSpeed"], "256");
}

// Stored values outside their settings' ranges and a key written twice, as a
// hand-edited file may hold them: the program starts at the defaults, and at
// the last value of the repeated key, with no box of the toolkit (its own log
// target, which shows warnings in a box, is the one in use, as outside the
// tests), and Options, opened from the menu with the keyboard, shows the
// values in use.
TEST(OptionsStore, ValuesOutOfRangeAndRepeatedKeysStartQuietlyAndOptionsShowsThem)
{
    // RecSpeed appears twice, and the later 0 is expected to win. The other values are out of
    // range, and their settings are expected to keep their defaults.
    std::filesystem::create_directories(std::filesystem::path(SettingsFile()).parent_path());
    {
        std::ofstream out(SettingsFile());
        out << "RecSpeed=256\nMatchingThreshold=-5\nGeneralizationThreshold=500001\nUseGeneralization=5\n"
               "AutoGenThreshold=-1\nEnhanceMask=2\nUseTracking=-7\nShowHowToHelp=5\nRecSpeed=0\n";
    }
    std::vector<wxString> boxes;
    int optionsSeen = 0;
    // Any dialog other than Options is recorded with its title and message, then answered with
    // Enter so start-up can go on. The final check fails if any was recorded.
    RealDialogs dialogs([&](wxDialog& d) {
        auto* options = dynamic_cast<OptionsDlg*>(&d);
        if (options == nullptr) {
            boxes.push_back(d.GetTitle() + ": " + MessageOf(d));
            AnswerBoxWithEnter();
            return;
        }
        ++optionsSeen;
        SaveScreenshot("qvsample_options_out_of_range.png");
        // What the dialog shows, the value in use and the default are one.
        EXPECT_EQ(options->GetMatchingThreshold()->GetTextValue().ToStdString(), "40000");
        EXPECT_EQ(options->GetGeneralizationThreshold()->GetTextValue().ToStdString(), "40000");
        EXPECT_EQ(g_matchingThreshold, 40000);
        EXPECT_EQ(g_generalizationThreshold, 40000);
        // Each flag's box must show the value in use, and that value must be the default. So
        // stored numbers such as 5 or -7 were not taken as set.
        const struct {
            wxCheckBox* box;
            bool inUse;
            bool byDefault;
        } flags[] = {
            {options->GetUseGeneralization(), g_useGeneralization, false},
            {options->GetAutoThreshold(), g_autoGenThreshold, true},
            {options->GetEnhanceMask(), Parameter(QV_ENHANCE_MASK) != 0, false},
            {options->GetUseTracking(), Parameter(QV_USE_TRACKING) != 0, false},
        };
        for (const auto& flag : flags) {
            EXPECT_EQ(flag.box->GetValue(), flag.inUse) << flag.box->GetLabel();
            EXPECT_EQ(flag.inUse, flag.byDefault) << flag.box->GetLabel();
        }
        // 0 comes from the file's second RecSpeed line.
        EXPECT_EQ(Parameter(QV_REC_SPEED), 0);
        EXPECT_EQ(options->GetRecognitionSpeed()->GetValue(), "Low");
        ClickControl(d.FindWindow(ID_DIALOG_CANCEL));
    });
    // SetActiveTarget returns the target it replaces. The tests' own target is kept here, put back
    // at the end, and the wxLogGui handed back then is deleted.
    wxLog* testsLog = wxLog::SetActiveTarget(new wxLogGui);
    QVSampleFrm* frame = StartProgram();
    ASSERT_NE(frame, nullptr);
    // wxLogGui shows pending messages when the program is first idle, so the pump gives any box a
    // chance to appear before the checks.
    Pump(500);  // the toolkit shows its log when the program is first idle
    EXPECT_TRUE(frame->GetAuiManager().GetPane("embedded_help").IsShown());
    // The view is clicked so it has focus. Alt+T opens a menu by its mnemonic, the pause lets it
    // open, and O then picks Options, which the wait below confirms.
    ClickControl(frame->GetView());
    PressKey('t', wxMOD_ALT);
    Pump(300);
    PressKey('o');
    // closed counts every dialog shut: each recorded box plus the one Options dialog.
    EXPECT_TRUE(PumpUntil([&] { return optionsSeen == 1 && dialogs.closed == int(boxes.size()) + 1; }));
    StopProgram();
    delete wxLog::SetActiveTarget(testsLog);
    // The message is built only when the check fails, so boxes[0] is read only when a box was
    // recorded.
    EXPECT_TRUE(boxes.empty()) << boxes[0];
}

// First process: settings changed through the dialog and the help pane
// closed; the second process (the test below) sees them.
TEST(OptionsStore, SettingsComeBackInANewProcess)
{
    // The child process started below sets QVSAMPLE_SECOND_RUN, so this half runs only in the
    // parent.
    if (std::getenv("QVSAMPLE_SECOND_RUN") != nullptr)
        GTEST_SKIP() << "the first half runs in the first process";
    std::filesystem::remove(SettingsFile());
    QVSampleFrm* frame = StartProgram();
    ASSERT_NE(frame, nullptr);
    DialogScript hook([](wxDialog& dialog) {
        auto& d = static_cast<OptionsDlg&>(dialog);
        d.GetMatchingThreshold()->SetValue(23456);
        d.GetActiveColour()->SetColour(wxColour(0, 0, 255));
        d.GetInactiveColour()->SetColour(wxColour(12, 34, 56));
        d.GetLearningMode()->SetStringSelection("HighProfileEx");
        ClickButton(&d, ID_DIALOG_OK);
    });
    wxCommandEvent options(wxEVT_MENU, ID_OPTIONS);
    frame->GetEventHandler()->ProcessEvent(options);
    // Update applies the hidden pane to the layout before stopping, and the stop stores it as
    // ShowHowToHelp 0.
    frame->GetAuiManager().GetPane("embedded_help").Hide();
    frame->GetAuiManager().Update();
    StopProgram();

    std::map<std::string, std::string> stored = StoredSettings();
    // Colours are stored as text, here "blue" for (0, 0, 255) and "rgb(12, 34, 56)" for the other.
    // The learning mode is stored as its index, 2. Settings left unchanged are still written once
    // each.
    EXPECT_EQ(stored["MatchingThreshold"], "23456");
    EXPECT_EQ(stored["ActiveShapeColor"], "blue");
    EXPECT_EQ(stored["InactiveShapeColor"], "rgb(12, 34, 56)");
    EXPECT_EQ(stored["LrnMode"], "2");
    EXPECT_EQ(stored["ShowHowToHelp"], "0");
    for (const char* key : {"UseGeneralization", "AutoGenThreshold", "GeneralizationThreshold", "EnhanceMask",
                            "UseTracking", "RecSpeed", "TransformType"})
        EXPECT_EQ(stored.count(key), 1u) << key;

    // The child is this same test binary, run through /proc/<pid>/exe with the filter set to
    // SecondProcess and its home set from this process's TempDir(). std::system returns 0 only
    // when the child exits with status 0, which gtest does when its tests pass.
    const std::string command = "QVSAMPLE_SECOND_RUN=1 QVSAMPLE_TEST_HOME='" + TempDir() + "/..' /proc/" +
                                std::to_string(getpid()) + "/exe --gtest_filter=OptionsStore.SecondProcess";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST(OptionsStore, SecondProcess)
{
    // Skipped unless started by SettingsComeBackInANewProcess, which sets the variable.
    if (std::getenv("QVSAMPLE_SECOND_RUN") == nullptr)
        GTEST_SKIP() << "runs as the second process of SettingsComeBackInANewProcess";
    QVSampleFrm* frame = StartProgram();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(g_matchingThreshold, 23456);
    EXPECT_EQ(g_activeShapeColor, (ShapeColor{0, 0, 255}));
    EXPECT_EQ(g_inactiveShapeColor, (ShapeColor{12, 34, 56}));
    EXPECT_EQ(Parameter(QV_LRN_MODE), 2);
    // The help pane starts hidden because of the stored ShowHowToHelp. The How-to command shows it
    // again.
    EXPECT_FALSE(frame->GetAuiManager().GetPane("embedded_help").IsShown());
    wxCommandEvent howTo(wxEVT_MENU, ID_HOW_TO);
    frame->GetEventHandler()->ProcessEvent(howTo);
    EXPECT_TRUE(frame->GetAuiManager().GetPane("embedded_help").IsShown());
    StopProgram();
}

}  // namespace
