// The wizard's camera search and choice, its start without SSE2, and its
// failure paths on the frame pages: no camera, a camera in use, many cameras,
// a camera that vanishes, a page failing on every frame, a close while a
// Next press is on its way.
#include "v4l2/synthetic_cameras.h"

#include "CsmCameraManager.h"
#include "QVEngine.h"
#include "qvengine/segmentation.h"
#include "demo/wizard_page_with_input.h"
#include "wizard_script.h"

WIZARD_TEST_ENVIRONMENT();

namespace {

using wiz::Step;

// Page indices of the sheet, as these tests reach them.
constexpr int kConnection = 0, kSelect = 1, kFixate = 2, kExplainHand = 3, kBackground = 4, kNotFound = 11;

// Gives -1 while no sheet runs, so a step's condition is simply false before the sheet exists or
// after it closes.
int Active(demo::CQuorvaneDemoLiteApp& app) { return app.runningSheet ? app.runningSheet->GetActiveIndex() : -1; }
// Dereferences the running sheet without a check. Callers must use it only while a sheet runs.
demo::CWizardSheet& Sheet(demo::CQuorvaneDemoLiteApp& app) { return *app.runningSheet; }

Step Close(demo::CQuorvaneDemoLiteApp& app)
{
    // The condition is always true, so Cancel is pressed as soon as the steps before it are done.
    return {"close", [] { return true; }, [&app] { Sheet(app).PressButton(mfc::PSBTN_CANCEL); }};
}

// Select the camera at index and press "&Next" on the selection page.
Step Choose(demo::CQuorvaneDemoLiteApp& app, int index)
{
    // The condition also waits until the list holds more entries than index. For example, index 10
    // needs at least 11 cameras listed before the entry is selected and Next is pressed.
    return {"choose camera " + std::to_string(index),
            [&app, index] {
                auto* list = dynamic_cast<wxListBox*>(wiz::Control(Sheet(app), kSelect, demo::IDC_LIST));
                return Active(app) == kSelect && list && static_cast<int>(list->GetCount()) > index;
            },
            [&app, index] {
                EXPECT_TRUE(wiz::Select(Sheet(app), kSelect, demo::IDC_LIST, index));
                EXPECT_TRUE(wiz::Click(Sheet(app), kSelect, demo::IDC_NEXT));
            }};
}

Step ClickNextOn(demo::CQuorvaneDemoLiteApp& app, int page)
{
    // Waits for the given page to be active, then presses its Next.
    return {"next on page " + std::to_string(page), [&app, page] { return Active(app) == page; },
            [&app, page] { EXPECT_TRUE(wiz::Click(Sheet(app), page, demo::IDC_NEXT)); }};
}

TEST(CameraPages, WithoutCamerasCountDownThenShowNotFoundAndStartAgainWithFullCounts)
{
    wiz::Watchdog watchdog;
    // An empty camera list, so every search finds nothing.
    wiz::Env cameras("TX_SYNTHETIC_CAMERAS", "");
    wiz::Boxes boxes;
    demo::CQuorvaneDemoLiteApp app;
    std::vector<std::string> texts;
    // The countdown text of control 1020 on the connection page.
    auto status = [&] { return wiz::Text(Sheet(app), kConnection, 1020); };
    // Records a text only when it differs from the last one recorded. Each countdown value then
    // appears once, however often the step polls it.
    auto noteStatus = [&] {
        if (texts.empty() || texts.back() != status())
            texts.push_back(status());
    };
    wiz::Script script(
        app, {
                 {"first tick", [&] { return status() != ""; },
                  [&] {
                      noteStatus();
                      wiz::Shot("page0");
                  },
                  4000},
                 {"second tick", [&] { return status() != texts.back(); }, noteStatus, 4000},
                 {"not found after the second search", [&] { return Active(app) == kNotFound; },
                  [&] {
                      wiz::Shot("page11");
                      // Button 1017 on the not-found page starts the search again.
                      EXPECT_TRUE(wiz::Click(Sheet(app), kNotFound, 1017));
                  },
                  4000},
                 {"searching again", [&] { return Active(app) == kConnection && status() == ""; }, nullptr, 2000},
                 {"first tick again", [&] { return status() != ""; }, noteStatus, 4000},
                 Close(app),
             });
    // InitInstance returns false once the wizard has been cancelled.
    EXPECT_FALSE(app.InitInstance());
    EXPECT_TRUE(script.Completed()) << script.failedStep;
    // The two ticks of the first search are followed by a fresh "2 seconds" with the same attempts
    // left. This shows the new search begins with its counts reset.
    const std::vector<std::string> expected = {"Checking in 2 seconds. Attempts left (1).",
                                               "Checking in 1 seconds. Attempts left (1).",
                                               "Checking in 2 seconds. Attempts left (1)."};
    EXPECT_EQ(texts, expected);
    EXPECT_TRUE(boxes.texts.empty());
}

TEST(CameraPages, ACameraInUseKeepsTheSelectionPageWithNextDisabled)
{
    wiz::Watchdog watchdog;
    // A single 640x480 camera.
    wiz::Env cameras("TX_SYNTHETIC_CAMERAS", "Cam A|rgb24:640x480@30");
    wiz::Boxes boxes;
    demo::CQuorvaneDemoLiteApp app;
    CsmCamera taken = nullptr;
    wiz::Script script(
        app, {
                 {"another program captures",
                  [&] { return Active(app) == kSelect; },
                  [&] {
                      // The list's handles: the page re-initialised the
                      // manager when it listed them.
                      ASSERT_EQ(CsmGetCamera(0, &taken), 0);
                      // With the test now capturing from camera 0, the wizard finds it busy when
                      // the user chooses it.
                      ASSERT_EQ(CsmCameraStartCapturing(taken), 0);
                  }},
                 Choose(app, 0),
                 {"stays", [&] { return boxes.Count() == 1; },
                  [&] {
                      EXPECT_EQ(Active(app), kSelect);
                      EXPECT_FALSE(wiz::Enabled(Sheet(app), kSelect, demo::IDC_NEXT));
                      auto* list = dynamic_cast<wxListBox*>(wiz::Control(Sheet(app), kSelect, demo::IDC_LIST));
                      ASSERT_TRUE(list);
                      // After the error the list is built again. It still holds the one camera.
                      EXPECT_EQ(list->GetCount(), 1u);  // a fresh list
                      // The refresh freed the old cameras: nobody keeps one.
                      EXPECT_EQ(app.settings.camera, nullptr);
                      EXPECT_EQ(app.player.camera.load(), nullptr);
                  }},
                 Close(app),
             });
    EXPECT_FALSE(app.InitInstance());
    EXPECT_TRUE(script.Completed()) << script.failedStep;
    // There is exactly one box: the in-use error, with its caption and stop icon.
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "Camera is used by another program!");
    EXPECT_EQ(boxes.captions[0], "Error!");
    EXPECT_EQ(boxes.types[0], mfc::MB_ICONHAND);
}

TEST(CameraPages, TheEleventhCameraIsOpenedFromItsEntry)
{
    wiz::Watchdog watchdog;
    std::string spec;
    // Eleven cameras, "Cam 0" to "Cam 10", separated by ';'.
    for (int i = 0; i < 11; ++i)
        spec += "Cam " + std::to_string(i) + "|rgb24:320x240@30;";
    wiz::Env cameras("TX_SYNTHETIC_CAMERAS", spec.c_str());
    wiz::Boxes boxes;
    demo::CQuorvaneDemoLiteApp app;
    std::string entry;
    CsmCamera tenth = nullptr;
    wiz::Script script(app, {
                                Choose(app, 10),
                                {"opened", [&] { return Active(app) == kFixate; },
                                 [&] {
                                     auto* list = dynamic_cast<wxListBox*>(
                                         wiz::Control(Sheet(app), kSelect, demo::IDC_LIST));
                                     // The list text of the eleventh entry. The expected "[10] Cam
                                     // 10" shows each entry is the index in brackets followed by
                                     // the name.
                                     entry = list->GetString(10).utf8_string();
                                     // The manager's handle for camera 10. The wizard's chosen
                                     // camera must be that same handle.
                                     CsmGetCamera(10, &tenth);
                                 }},
                                Close(app),
                            });
    EXPECT_FALSE(app.InitInstance());
    EXPECT_TRUE(script.Completed()) << script.failedStep;
    EXPECT_EQ(entry, "[10] Cam 10");
    EXPECT_NE(tenth, nullptr);
    EXPECT_EQ(app.settings.camera, tenth);
    EXPECT_TRUE(boxes.texts.empty());
}

TEST(Wizard, WithoutSse2ShowsOnlyTheRequirementsPageAndOptionsDoesNothing)
{
    wiz::Watchdog watchdog;
    // With this variable set, the app takes the path it takes without SSE2.
    wiz::Env noSse2("TX_TEST_NO_SSE2", "1");
    demo::CQuorvaneDemoLiteApp app;
    int pages = -1;
    std::string title;
    bool optionsHandled = true;
    wiz::Script script(app, {
                                {"requirements", [&] { return Active(app) == 0; },
                                 [&] {
                                     pages = Sheet(app).GetPageCount();
                                     title = Sheet(app).GetTitle();
                                     // The flag turns false only after SendMessage has returned
                                     // and this action has run to its end. The Options command
                                     // therefore came back, and the next step finds page 0 still
                                     // active.
                                     Sheet(app).SendMessage(mfc::WM_COMMAND, demo::ID_TOOLS_OPTIONS, 0);
                                     optionsHandled = false;
                                 }},
                                {"still open", [&] { return Active(app) == 0; }, nullptr},
                                Close(app),
                            });
    bool engineWasNull = false;
    // Records whether the settings held no engine at the moment the app reported the engine freed.
    // This run never reaches the frame pages.
    app.onEngineFreed = [&] { engineWasNull = app.settings.engine == nullptr; };
    EXPECT_FALSE(app.InitInstance());
    EXPECT_TRUE(script.Completed()) << script.failedStep;
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(title, "Quorvane demo: Application requirements");
    EXPECT_FALSE(optionsHandled);
    EXPECT_TRUE(engineWasNull);
    // A command manager of its own also declines the Options command.
    demo::CWizardCommandManager manager;
    EXPECT_FALSE(manager.HandleCommand(demo::ID_TOOLS_OPTIONS, 0));
}

TEST(FramePages, ACameraVanishingOnTheBackgroundPageGivesOneBoxWithThePagesText)
{
    wiz::Watchdog watchdog;
    // The bars carry a changing frame number: the background never settles.
    wiz::Env cameras("TX_SYNTHETIC_CAMERAS", "Cam V|rgb24:320x240@30|fail-after=45");
    wiz::Boxes boxes;
    demo::CQuorvaneDemoLiteApp app;
    std::chrono::steady_clock::time_point firstBox;
    wiz::Script script(app, {
                                Choose(app, 0),
                                ClickNextOn(app, kFixate),
                                ClickNextOn(app, kExplainHand),
                                {"the box", [&] { return boxes.Count() >= 1; },
                                 [&] { firstBox = std::chrono::steady_clock::now(); }},
                                {"no second box",
                                 [&] { return std::chrono::steady_clock::now() - firstBox > std::chrono::seconds(1); },
                                 [&] { EXPECT_EQ(Active(app), kBackground); }},
                                Close(app),
                            });
    EXPECT_FALSE(app.InitInstance());
    EXPECT_TRUE(script.Completed()) << script.failedStep;
    ASSERT_EQ(boxes.texts.size(), 1u);
    // rfind at position 0 checks only the prefix. The error code after it is not fixed.
    EXPECT_EQ(boxes.texts[0].rfind("Background learning page error (code -", 0), 0u) << boxes.texts[0];
}

TEST(FramePages, APageFailingOnEveryFrameRaisesOneBoxAtATime)
{
    wiz::Watchdog watchdog;
    wiz::Env cameras("TX_SYNTHETIC_CAMERAS", "Cam F|rgb24:320x240@30");
    wiz::Boxes boxes;
    demo::CQuorvaneDemoLiteApp app;
    // The first box stays open for a second while every frame fails; the
    // wizard closes as it is answered.
    boxes.onBox = [&] {
        // The box stays open for a second, so frames keep failing while it is up. Cancel then
        // closes the wizard, and the script needs no Close step.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        Sheet(app).PressButton(mfc::PSBTN_CANCEL);
    };
    wiz::Script script(app, {
                                Choose(app, 0),
                                ClickNextOn(app, kFixate),
                                ClickNextOn(app, kExplainHand),
                                {"the engine's size no longer fits the frames",
                                 [&] {
                                     auto* page = dynamic_cast<demo::CWizardPageWithInput*>(
                                         Sheet(app).GetPage(kBackground));
                                     if (Active(app) != kBackground)
                                         return false;
                                     // The player thread writes the size under the page's lock.
                                     page->pageLock.Take();
                                     // A nonzero width means the player thread has already handed
                                     // a frame's size to the page.
                                     const bool seen = page->lastWidth != 0;
                                     page->pageLock.Release();
                                     return seen;
                                 },
                                 [&] {
                                     // The engine is changed only under the engine lock. Its
                                     // 100x100 size no longer matches the 320x240 frames, so each
                                     // later frame fails on the background page.
                                     demo::EngineHold hold(&app.engineLock);
                                     const int size[2] = {100, 100};
                                     QVSegSetImageSize(app.settings.engine, size);
                                 }},
                                {"a box", [&] { return boxes.Count() > 0; }, nullptr, 5000},
                            });
    EXPECT_FALSE(app.InitInstance());
    // Even though every frame failed while the first box was open, only one box came up.
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "Background learning page error (code -10).");
}

TEST(FramePages, ClosingWhileAFinishedPagesNextIsOnItsWayDoesNotDeadlock)
{
    wiz::Watchdog watchdog;
    // A still room, so the background page finishes by itself.
    wiz::Env cameras("TX_SYNTHETIC_CAMERAS", "Cam A|rgb24:320x240@30|scene=room");
    v4l2::synthetic::ControlFor(L"Cam A").SetScene("room");
    wiz::Boxes boxes;
    demo::CQuorvaneDemoLiteApp app;
    bool finishedWhileBusy = false;
    wiz::Script script(
        app, {
                 Choose(app, 0),
                 ClickNextOn(app, kFixate),
                 ClickNextOn(app, kExplainHand),
                 {"busy GUI while the background is learnt", [&] { return Active(app) == kBackground; },
                  [&] {
                      // The player thread finishes the page and posts Next
                      // while this thread is away; frames keep coming.
                      auto* page = dynamic_cast<demo::CWizardPageWithInput*>(Sheet(app).GetPage(kBackground));
                      // The GUI thread waits here for up to 60 s. Meanwhile the page finishes and
                      // its Next stays queued behind this step.
                      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                      while (!page->IsFinished() && std::chrono::steady_clock::now() < giveUp)
                          std::this_thread::sleep_for(std::chrono::milliseconds(10));
                      finishedWhileBusy = page->IsFinished();
                      std::this_thread::sleep_for(std::chrono::milliseconds(100));
                      // Cancel is pressed while that Next is still pending.
                      Sheet(app).PressButton(mfc::PSBTN_CANCEL);
                  }},
             });
    EXPECT_FALSE(app.InitInstance());
    // The page finished while the GUI thread was held. The test reaching this check at all shows
    // that the close with the queued Next did not hang.
    EXPECT_TRUE(finishedWhileBusy);
    EXPECT_TRUE(boxes.texts.empty());
}

}  // namespace
