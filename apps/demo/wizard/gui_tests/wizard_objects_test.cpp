// The whole wizard in process on a synthetic camera: background, hand, two
// objects held in the hand, naming, and recognition of the first object at a
// new pose; then the Options sheet while frames flow.
// The synthetic cameras' hook first: its COM names clash with the toolkit's
// TRUE and FALSE macros.
#include "v4l2/synthetic_cameras.h"
#include "synthetic/scenes.h"

#include <cstdio>
#include <regex>

#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include "CsmCameraManager.h"
#include "demo/application_settings.h"
#include "demo/settings_lock.h"
#include "demo/object_pages.h"
#include "demo/recognition_page.h"
#include "qvengine/recognition.h"
#include "wizard_script.h"

WIZARD_TEST_ENVIRONMENT();

namespace {

using wiz::Step;

// Page indices of the sheet, and control ids on the naming and recognition pages.
constexpr int kSelect = 1, kFixate = 2, kExplainHand = 3, kHand = 5, kExplainObject = 6, kSecondBackground = 7,
              kObject = 8, kNaming = 9, kRecognize = 10;
constexpr int kSetName = 1006, kName = 1043, kLearnMore = 1014, kResults = 1032;

int Active(demo::CQuorvaneDemoLiteApp& app)
{
    return app.runningSheet ? app.runningSheet->GetActiveIndex() : -1;
}

demo::CWizardSheet& Sheet(demo::CQuorvaneDemoLiteApp& app) { return *app.runningSheet; }

v4l2::synthetic::Control& CamA() { return v4l2::synthetic::ControlFor(L"Cam A"); }

const std::string kData = TX_TEST_DATA_DIR;

// Sets the edit's text with SetValue, which the test then uses as if the user had typed it.
void SetEdit(demo::CQuorvaneDemoLiteApp& app, int page, int id, const std::string& text)
{
    auto* edit = dynamic_cast<wxTextCtrl*>(wiz::Control(Sheet(app), page, id));
    ASSERT_TRUE(edit);
    edit->SetValue(wxString::FromUTF8(text));
}

// The steps from the camera search to the learnt hand, on the still room
// and the moving hand.
std::vector<Step> UpToTheLearntHand(demo::CQuorvaneDemoLiteApp& app)
{
    // In the first step the condition itself selects entry 0. The step therefore waits until the
    // list has an entry to select.
    return {
        {"selection page lists the camera",
         [&] { return Active(app) == kSelect && wiz::Select(Sheet(app), kSelect, demo::IDC_LIST, 0); },
         [&] { EXPECT_TRUE(wiz::Click(Sheet(app), kSelect, demo::IDC_NEXT)); }},
        {"fixate page shows frames", [&] { return Active(app) == kFixate && CamA().FramesEmitted() > 5; },
         [&] { EXPECT_TRUE(wiz::Click(Sheet(app), kFixate, demo::IDC_NEXT)); }},
        {"hand explained", [&] { return Active(app) == kExplainHand; },
         [&] { EXPECT_TRUE(wiz::Click(Sheet(app), kExplainHand, demo::IDC_NEXT)); }},
        {"background learnt", [&] { return Active(app) == kHand; }, [&] { CamA().SetScene("hand"); }},
        {"hand learnt", [&] { return Active(app) == kExplainObject; }, [&] { CamA().SetScene("room"); }},
    };
}

// The lambdas run after this function returns. For that reason picture and shot are captured by
// value and only app by reference.
std::vector<Step> LearnAnObject(demo::CQuorvaneDemoLiteApp& app, const std::string& picture, const char* shot)
{
    return {
        {"background learnt again", [&app] { return Active(app) == kObject; },
         [&app, picture, shot] {
             // The "held:" scene shows the picture at kData held in the hand.
             CamA().SetScene("held:" + kData + "/" + picture);
             if (shot)
                 wiz::PumpShot(shot, 800);
         }},
        {"object learnt", [&app] { return Active(app) == kNaming; }, nullptr, 30000},
    };
}

TEST(Wizard, LearnsTwoHeldObjectsNamesThemAndRecognisesTheFirst)
{
    wiz::Watchdog watchdog(120);
    wiz::Env cameras("TX_SYNTHETIC_CAMERAS", "Cam A|rgb24:320x240@30|scene=room");
    CamA().SetScene("room");
    wiz::Boxes boxes;
    demo::CQuorvaneDemoLiteApp app;
    app.settings.learnByTime = 0;
    app.settings.handFrames = 5;
    app.settings.objectFrames = 8;
    if (std::getenv("TX_WIZARD_SHOTS"))
        app.settings.objectFrames = 60;  // time for a picture of the page
    demo::LearntModelStore* store = nullptr;
    std::string firstName, secondName, objectStatus, results, storedName;
    std::vector<std::string> listed;
    std::vector<Step> steps = UpToTheLearntHand(app);
    steps.push_back({"object explained", [&] { return Active(app) == kExplainObject; },
                     [&] {
                         // The naming page's store is kept, so the engine-freed callback can count
                         // its models.
                         store = static_cast<demo::CLearnMoreOrNot*>(Sheet(app).GetPage(kNaming))->store;
                         wiz::PumpShot("page6", 200);
                         EXPECT_TRUE(wiz::Click(Sheet(app), kExplainObject, demo::IDC_NEXT));
                     }});
    for (const Step& step : LearnAnObject(app, "box.png", "page8"))
        steps.push_back(step);
    steps.push_back({"first object named", [&] { return Active(app) == kNaming; },
                     [&] {
                         objectStatus = wiz::Text(Sheet(app), kObject, demo::IDC_STATUS);
                         firstName = wiz::Text(Sheet(app), kNaming, kName);
                         // The name is typed with spaces around it. The stored "box" shows the
                         // page trims them.
                         SetEdit(app, kNaming, kName, " box ");
                         EXPECT_TRUE(wiz::Click(Sheet(app), kNaming, kSetName));
                         storedName = store->GetLastName();
                         CamA().SetScene("room");
                         // The room is shown again before Learn more, so the second background is
                         // learnt on the still scene.
                         EXPECT_TRUE(wiz::Click(Sheet(app), kNaming, kLearnMore));
                     }});
    for (const Step& step : LearnAnObject(app, "graf1.png", nullptr))
        steps.push_back(step);
    steps.push_back({"second object learnt", [&] { return Active(app) == kNaming; },
                     [&] {
                         secondName = wiz::Text(Sheet(app), kNaming, kName);
                         // The naming list 1044 holds one entry per learnt model, in order.
                         auto* list = dynamic_cast<wxListBox*>(wiz::Control(Sheet(app), kNaming, 1044));
                         ASSERT_TRUE(list);
                         for (unsigned i = 0; i < list->GetCount(); ++i)
                             listed.push_back(list->GetString(i).utf8_string());
                         wiz::PumpShot("page9", 300);
                         // The "pose:" scene shows the first object again at a new pose, for the
                         // recognition page.
                         CamA().SetScene("pose:" + kData + "/box.png");
                         EXPECT_TRUE(wiz::Click(Sheet(app), kNaming, demo::IDC_NEXT));
                     }});
    steps.push_back({"the box recognised",
                     [&] {
                         // The condition reads the results and waits for a box line in either
                         // form, a similarity or a tracked one.
                         if (Active(app) != kRecognize)
                             return false;
                         results = wiz::Text(Sheet(app), kRecognize, kResults);
                         return results.find("box - Similarity:") != std::string::npos ||
                                results.find("box - Tracked") != std::string::npos;
                     },
                     [&] {
                         wiz::PumpShot("page10", 1000);
                         results = wiz::Text(Sheet(app), kRecognize, kResults);
                         EXPECT_TRUE(wiz::Click(Sheet(app), kRecognize, demo::IDC_EXIT));
                     },
                     30000});
    wiz::Script script(app, steps);
    int modelsWhenEngineFreed = -1;
    bool playerEnded = false;
    app.onEngineFreed = [&] {
        // Counts the models held in the store at the moment the engine is freed. The count is -1
        // if no store was taken.
        modelsWhenEngineFreed = store ? store->Count() : -1;
        playerEnded = app.player.hPlayer == nullptr && app.player.threadLock.IsFree();
    };
    EXPECT_FALSE(app.InitInstance());
    EXPECT_TRUE(script.Completed()) << script.failedStep;
    EXPECT_EQ(objectStatus, "0 frames left to learn.");
    EXPECT_EQ(firstName, "[ 1 ]");
    EXPECT_EQ(storedName, "box");
    EXPECT_EQ(secondName, "[ 2 ]");
    EXPECT_EQ(listed, (std::vector<std::string>{"box", "[ 2 ]"}));
    // The models are still held when the engine goes; the store frees them
    // once, afterwards (ASan reports a second free or a leak).
    EXPECT_EQ(modelsWhenEngineFreed, 2);
    EXPECT_TRUE(playerEnded);
    // The newest block is on top; its first line about the box holds X and Y.
    std::smatch match;
    // Groups 2 and 3 capture the X and Y of the label.
    const std::regex line(R"(box - (Similarity: \d+, |Tracked - )X: (-?\d+), Y: (-?\d+))");
    ASSERT_TRUE(std::regex_search(results, match, line)) << results;
    // The true centre and width of the standing box in a 320x240 frame.
    const auto pose = scenes::StandingObjectPose(320, 240);
    std::printf("recognised: %s (true centre %.1f, %.1f)\n%s\n", match.str(0).c_str(), pose.centreX, pose.centreY,
                results.substr(0, results.find("\r\n")).c_str());
    // The label lands on the picture, near its middle: within a quarter of its
    // width (27 px). Where within depends on the region the object was learnt
    // from, which varies with the frames the learning kept up with (the
    // centre came out 13-15 px left of true in loaded sanitizer runs).
    EXPECT_NEAR(std::stoi(match[2]), pose.centreX, pose.width / 4) << results;
    // Y uses the same tolerance as X, a quarter of the picture's width.
    EXPECT_NEAR(std::stoi(match[3]), pose.centreY, pose.width / 4) << results;
    EXPECT_TRUE(boxes.texts.empty()) << (boxes.texts.empty() ? "" : boxes.texts[0]);
    const uint64_t emitted = CamA().FramesEmitted();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(CamA().FramesEmitted(), emitted);
    CamA().SetScene("room");
}

// The camera vanishes while the recognition page runs: one box with the
// page's text; leaving the page then removes the models from the engine.
TEST(Wizard, ACameraVanishingOnTheRecognitionPageThenLeavingIt)
{
    wiz::Watchdog watchdog(120);
    wiz::Env cameras("TX_SYNTHETIC_CAMERAS", "Cam A|rgb24:320x240@30|scene=room");
    CamA().SetScene("room");
    // The camera control is set back to a known state at the start, and again at the end of the
    // test.
    CamA().SetVanished(false);
    wiz::Boxes boxes;
    demo::CQuorvaneDemoLiteApp app;
    app.settings.learnByTime = 0;
    app.settings.handFrames = 5;
    app.settings.objectFrames = 8;
    int modelsAfterLeaving = -1;
    std::vector<Step> steps = UpToTheLearntHand(app);
    steps.push_back({"object explained", [&] { return Active(app) == kExplainObject; },
                     [&] { EXPECT_TRUE(wiz::Click(Sheet(app), kExplainObject, demo::IDC_NEXT)); }});
    for (const Step& step : LearnAnObject(app, "box.png", nullptr))
        steps.push_back(step);
    steps.push_back({"named", [&] { return Active(app) == kNaming; },
                     [&] {
                         CamA().SetScene("pose:" + kData + "/box.png");
                         EXPECT_TRUE(wiz::Click(Sheet(app), kNaming, demo::IDC_NEXT));
                     }});
    uint64_t emittedOnPage10 = 0;
    steps.push_back({"on the recognition page", [&] { return Active(app) == kRecognize; },
                     [&] { emittedOnPage10 = CamA().FramesEmitted(); }});
    // At least 15 frames must reach the recognition page before the camera vanishes.
    steps.push_back({"recognising frames", [&] { return CamA().FramesEmitted() > emittedOnPage10 + 15; },
                     [&] { CamA().SetVanished(true); }});
    steps.push_back({"the loss reported", [&] { return boxes.Count() >= 1; },
                     [&] {
                         wiz::PumpShot("page10-vanished", 300);
                         // Learn more leaves the recognition page for the second background page.
                         EXPECT_TRUE(wiz::Click(Sheet(app), kRecognize, kLearnMore));
                     }});
    steps.push_back({"left", [&] { return Active(app) == kSecondBackground; },
                     [&] {
                         demo::EngineHold hold(&app.engineLock);
                         // The models are counted under the engine lock, after the recognition
                         // page has been left.
                         QVRecGetModelCount(app.settings.engine, &modelsAfterLeaving);
                         Sheet(app).PressButton(mfc::PSBTN_CANCEL);
                     }});
    wiz::Script script(app, steps);
    EXPECT_FALSE(app.InitInstance());
    EXPECT_TRUE(script.Completed()) << script.failedStep;
    EXPECT_EQ(modelsAfterLeaving, 0);
    ASSERT_GE(boxes.Count(), 1u);
    // Only the prefix of the first box is checked. The code after it is not fixed.
    EXPECT_EQ(boxes.texts[0].rfind("Recognition page error A (code ", 0), 0u) << boxes.texts[0];
    CamA().SetVanished(false);
    CamA().SetScene("room");
}

// The Options sheet and its controls, as the user reaches them.
demo::CApplicationSettings* Options() { return demo::CApplicationSettings::Running(); }

wxWindow* OptionsControl(int page, int id)
{
    // Gives null if the sheet, its page window or the control does not exist yet. The conditions
    // therefore wait until the page is built.
    mfc::CPropertyPage* p = Options() ? Options()->GetPage(page) : nullptr;
    mfc::CWnd* item = p && p->IsWindow() ? p->GetDlgItem(id) : nullptr;
    return item ? item->GetWxWindow() : nullptr;
}

template <typename Control, typename Event>
void Change(int page, int id, Event type, std::function<void(Control&)> change)
{
    // Changes the control, then sends the command event a user's change raises, so the page's
    // handler runs as it would for the user.
    auto* control = dynamic_cast<Control*>(OptionsControl(page, id));
    ASSERT_TRUE(control) << id;
    change(*control);
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    control->ProcessWindowEvent(event);
}

void OpenOptions(demo::CQuorvaneDemoLiteApp& app)
{
    // Posted, not sent: the step returns at once and the Options sheet opens from the message
    // loop. The steps that follow wait for Options() to appear.
    Sheet(app).PostMessage(mfc::WM_COMMAND, demo::ID_TOOLS_OPTIONS, 0);
}

// While frames flow: a threshold moved and cancelled stays, counts typed
// with OK are used by the next learning, a pasted "12x" keeps the old count,
// and "Auto settings" off with Apply reaches the camera.
TEST(Wizard, OptionsWhileFramesFlow)
{
    wiz::Watchdog watchdog(120);
    wiz::Env cameras("TX_SYNTHETIC_CAMERAS", "Cam A|rgb24:320x240@30|scene=room");
    CamA().SetScene("room");
    wiz::Boxes boxes;
    demo::CQuorvaneDemoLiteApp app;
    app.settings.handFrames = 5;
    const bool shots = std::getenv("TX_WIZARD_SHOTS") != nullptr;
    uint64_t emittedAtApply = 0;
    int32_t thresholdAfterCancel = 0, changedAfterCancel = 0, learnCount = 0;
    demo::SettingsRecord afterOk;
    // Gain's id in the camera's video-processing properties, and the flag of a manual setting.
    constexpr int32_t kGain = 9, kManual = 2;
    int32_t gainFlags = 0;
    std::vector<Step> steps = {
        {"selection page lists the camera",
         [&] { return Active(app) == kSelect && wiz::Select(Sheet(app), kSelect, demo::IDC_LIST, 0); },
         [&] { EXPECT_TRUE(wiz::Click(Sheet(app), kSelect, demo::IDC_NEXT)); }},
        {"frames flow", [&] { return Active(app) == kFixate && CamA().FramesEmitted() > 5; },
         [&] { OpenOptions(app); }},
        {"threshold moved, then Cancel", [&] { return Options() && OptionsControl(0, 1033); },
         [&] {
             if (shots)
                 wiz::PumpShot("options-camera", 300);
             Options()->SetActivePage(1);
             // The slider moves to 45000 before Cancel. The checks expect both the value and its
             // changed flag to survive the Cancel.
             Change<wxSlider>(1, 1051, wxEVT_SLIDER, [](wxSlider& s) { s.SetValue(45000); });
             if (shots)
                 wiz::PumpShot("options-algorithm", 300);
             Options()->PressButton(mfc::PSBTN_CANCEL);
         }},
        {"cancelled", [&] { return !Options(); },
         [&] {
             thresholdAfterCancel = wiz::Threshold(app);
             changedAfterCancel = app.settings.algorithmChanged;
             OpenOptions(app);
         }},
        {"counts typed, then OK", [&] { return Options() && OptionsControl(0, 1033); },
         [&] {
             Options()->SetActivePage(1);
             // The radio button 1053 is chosen and 25 is typed into edit 1041. OK then saves the
             // object count, and 25 is the count the later object learning uses.
             Change<wxRadioButton>(1, 1053, wxEVT_RADIOBUTTON, [](wxRadioButton& r) { r.SetValue(true); });
             Change<wxTextCtrl>(1, 1041, wxEVT_TEXT, [](wxTextCtrl& t) { t.SetValue("25"); });
             // Pasted text; the edit takes digits only when typed.
             dynamic_cast<wxTextCtrl*>(OptionsControl(1, 1042))->ChangeValue("12x");
             Options()->PressButton(mfc::PSBTN_OK);
         }},
        {"applied", [&] { return !Options(); },
         [&] {
             // A copy of the settings as OK left them, taken before the Apply step changes the
             // camera setting.
             afterOk = app.settings;
             OpenOptions(app);
         }},
        {"auto settings off, then Apply", [&] { return Options() && OptionsControl(0, 1033); },
         [&] {
             Change<wxCheckBox>(0, 1033, wxEVT_CHECKBOX, [](wxCheckBox& c) { c.SetValue(false); });
             emittedAtApply = CamA().FramesEmitted();
             // Frames emitted are counted at Apply, so the next step can wait for at least ten
             // more frames under the new setting.
             Options()->PressButton(mfc::PSBTN_APPLYNOW);
         }},
        {"the camera's gain is manual",
         [&] {
             CamA().Property(kGain, &gainFlags);
             // The condition passes only when the camera reports gain as manual and at least ten
             // more frames have come.
             return gainFlags == kManual && CamA().FramesEmitted() > emittedAtApply + 10;
         },
         [&] {
             // OK closes the sheet. Next on the fixate page then goes on to the learning steps.
             Options()->PressButton(mfc::PSBTN_OK);
             EXPECT_TRUE(wiz::Click(Sheet(app), kFixate, demo::IDC_NEXT));
         }},
    };
    // The selection and fixate steps are left out, since this test already did them, with the
    // Options steps in between.
    for (const Step& step : UpToTheLearntHand(app))
        if (step.name != "selection page lists the camera" && step.name != "fixate page shows frames")
            steps.push_back(step);
    steps.push_back({"object explained", [&] { return Active(app) == kExplainObject; },
                     [&] { EXPECT_TRUE(wiz::Click(Sheet(app), kExplainObject, demo::IDC_NEXT)); }});
    for (const Step& step : LearnAnObject(app, "box.png", nullptr))
        steps.push_back(step);
    steps.push_back({"learnt with the new count", [&] { return Active(app) == kNaming; },
                     [&] {
                         // The object page's counter must show the 25 frames set with OK.
                         learnCount = static_cast<demo::CLearnObject*>(Sheet(app).GetPage(kObject))->counter.Count();
                         EXPECT_EQ(wiz::Text(Sheet(app), kObject, demo::IDC_STATUS), "0 frames left to learn.");
                         Sheet(app).PressButton(mfc::PSBTN_CANCEL);  // the naming page has no Exit
                     }});
    wiz::Script script(app, steps);
    EXPECT_FALSE(app.InitInstance());
    EXPECT_TRUE(script.Completed()) << script.failedStep;
    EXPECT_EQ(thresholdAfterCancel, 45000);
    EXPECT_EQ(changedAfterCancel, 1) << "Cancel keeps the edits with their changed flags";
    EXPECT_EQ(afterOk.learnByTime, 0);
    EXPECT_EQ(afterOk.objectFrames, 25);
    EXPECT_EQ(afterOk.handSeconds, 10) << "a pasted 12x keeps the old count";
    EXPECT_EQ(afterOk.algorithmChanged, 0);
    EXPECT_EQ(afterOk.isCopy, 0);
    // Auto settings were still on when OK was pressed. Only the later Apply turned them off.
    EXPECT_EQ(afterOk.cameraAutoSettings, 1);
    EXPECT_EQ(app.settings.cameraAutoSettings, 0);
    EXPECT_EQ(gainFlags, kManual);
    EXPECT_EQ(learnCount, 25);
    EXPECT_TRUE(boxes.texts.empty()) << (boxes.texts.empty() ? "" : boxes.texts[0]);
    CamA().SetScene("room");
}

}  // namespace
