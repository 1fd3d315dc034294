// The wizard in process on synthetic cameras, from the camera search to the
// learnt hand, and its failure paths.
// The synthetic cameras' hook first: its COM names clash with the toolkit's
// TRUE and FALSE macros.
#include "v4l2/synthetic_cameras.h"

#include <cstring>

#include "CsmCameraManager.h"
#include "QVEngine.h"
#include "demo/background_hand_pages.h"
#include "qvengine/segmentation.h"
#include "wizard_script.h"

WIZARD_TEST_ENVIRONMENT();

namespace {

using wiz::Step;

// Page indices of the sheet, as these tests reach them.
constexpr int kConnection = 0, kSelect = 1, kFixate = 2, kExplainHand = 3, kBackground = 4, kHand = 5,
              kExplainObject = 6, kNotFound = 11;

int Active(demo::CQuorvaneDemoLiteApp& app)
{
    return app.runningSheet ? app.runningSheet->GetActiveIndex() : -1;
}

demo::CWizardSheet& Sheet(demo::CQuorvaneDemoLiteApp& app) { return *app.runningSheet; }

v4l2::synthetic::Control& CamA() { return v4l2::synthetic::ControlFor(L"Cam A"); }

// Bins of the engine's hand histogram that are not empty.
int HandBins(HEngine engine)
{
    // Asks the engine for the blob size, then saves the hand histogram into a buffer of that size.
    // Either call failing gives -1.
    unsigned size = 0;
    if (QVSegGetHistogramSize(engine, &size) < 0)
        return -1;
    std::vector<uint8_t> blob(size);
    if (QVSegSaveHandHistogram(engine, blob.data(), size) < 0)
        return -1;
    int filled = 0;
    // The float bins follow the 6-byte magic, two counts and four limits.
    for (size_t at = 6 + 8 + 16; at + 4 <= size; at += 4) {
        float bin = 0;
        std::memcpy(&bin, blob.data() + at, 4);
        // Counts each bin above zero as filled.
        filled += bin > 0;
    }
    return filled;
}

TEST(Wizard, RunsFromTheCameraSearchToTheLearntHand)
{
    wiz::Watchdog watchdog;
    wiz::Env cameras("TX_SYNTHETIC_CAMERAS",
                     "Cam A|rgb24:640x480@30|rgb24:320x180@30|rgb24:320x240@15|scene=room");
    CamA().SetScene("room");
    wiz::Boxes boxes;
    demo::CQuorvaneDemoLiteApp app;
    // Learning by time is off and only 5 hand frames are needed, so the hand page finishes
    // quickly.
    app.settings.learnByTime = 0;
    app.settings.handFrames = 5;
    // With TX_WIZARD_SHOTS set, the run also takes pictures of the pages and changes the scene to
    // suit them.
    const bool shots = std::getenv("TX_WIZARD_SHOTS") != nullptr;
    CsmCameraFormat chosen{};
    uint64_t emittedOnPage2 = 0;
    int handBins = -1;
    std::string status;
    std::chrono::steady_clock::time_point roomAgain;
    wiz::Script script(
        app,
        {
            {"selection page lists the camera",
             [&] { return Active(app) == kSelect && wiz::Text(Sheet(app), kSelect, 1013) != ""; },
             [&] {
                 auto* list = dynamic_cast<wxListBox*>(wiz::Control(Sheet(app), kSelect, demo::IDC_LIST));
                 ASSERT_TRUE(list);
                 ASSERT_EQ(list->GetCount(), 1u);
                 EXPECT_EQ(list->GetString(0).utf8_string(), "[0] Cam A");
                 EXPECT_FALSE(wiz::Enabled(Sheet(app), kSelect, demo::IDC_NEXT));
                 if (shots)
                     wiz::Shot("page1");
                 EXPECT_TRUE(wiz::Select(Sheet(app), kSelect, demo::IDC_LIST, 0));
                 EXPECT_TRUE(wiz::Click(Sheet(app), kSelect, demo::IDC_NEXT));
             }},
            {"fixate page shows frames", [&] { return Active(app) == kFixate && CamA().FramesEmitted() > 10; },
             [&] {
                 ASSERT_TRUE(app.settings.camera);
                 CsmCameraGetFormat(app.settings.camera, &chosen);
                 emittedOnPage2 = CamA().FramesEmitted();
                 EXPECT_TRUE(wiz::Click(Sheet(app), kFixate, demo::IDC_NEXT));
             }},
            {"explanation", [&] { return Active(app) == kExplainHand; },
             [&] {
                 if (shots) {
                     wiz::Shot("page3");
                     // A moving hand keeps the background page learning long
                     // enough for its picture.
                     CamA().SetScene("hand");
                 }
                 EXPECT_TRUE(wiz::Click(Sheet(app), kExplainHand, demo::IDC_NEXT));
             }},
            {"background page", [&] { return Active(app) == kBackground || Active(app) == kHand; },
             [&] {
                 if (shots) {
                     wiz::PumpShot("page4", 1500);
                     // Learning starts again on the still room.
                     CamA().SetScene("room");
                     wiz::PumpShot("page4-switch", 100);
                     demo::EngineHold hold(&app.engineLock);
                     // The background is reset under the engine lock, so learning starts over on
                     // the still room after the pictures.
                     QVSegResetBackground(app.settings.engine);
                 }
             }},
            {"background learnt on the still room", [&] { return Active(app) == kHand; },
             [&] {
                 CamA().SetScene("hand");
                 if (shots)
                     wiz::PumpShot("page5", 200);
             }},
            {"hand learnt", [&] { return Active(app) == kExplainObject; },
             [&] {
                 {
                     // The histogram is read under the engine lock, in its own scope. The lock is
                     // then released before the page's text is read.
                     demo::EngineHold hold(&app.engineLock);
                     handBins = HandBins(app.settings.engine);
                 }
                 status = wiz::Text(Sheet(app), kHand, demo::IDC_STATUS);
                 CamA().SetScene("room");
                 // Marks when the room came back. The next step waits half a second before showing
                 // the background page again.
                 roomAgain = std::chrono::steady_clock::now();
             }},
            {"the room is still again",
             [&] { return std::chrono::steady_clock::now() - roomAgain > std::chrono::milliseconds(500); },
             [&] {
                 // The background page comes back (as in the learn-more
                 // loop) and finishes again.
                 Sheet(app).SetActivePage(kBackground);
             }},
            {"background page finished again", [&] { return Active(app) == kHand; },
             [&] {
                 // "E&xit" from the menu.
                 Sheet(app).SendMessage(mfc::WM_COMMAND, mfc::IDCANCEL, 0);
             }},
        });
    bool playerEndedBeforeEngineFreed = false;
    app.onEngineFreed = [&] {};
    std::atomic<bool> engineFreed{false};
    demo::CCustomPlayer& player = app.player;
    // Records whether the player had ended when the app freed the engine: its handle cleared and
    // its thread lock free. The player must stop before the engine goes.
    app.onEngineFreed = [&] {
        engineFreed = true;
        playerEndedBeforeEngineFreed = player.hPlayer == nullptr && player.threadLock.IsFree();
    };
    EXPECT_FALSE(app.InitInstance());
    EXPECT_TRUE(script.Completed()) << script.failedStep;
    EXPECT_TRUE(engineFreed);
    EXPECT_TRUE(playerEndedBeforeEngineFreed);
    // The last 320-wide format the camera lists.
    EXPECT_EQ(chosen.Width, 320);
    EXPECT_EQ(chosen.Height, 240);
    EXPECT_NEAR(chosen.FrameRate, 15.0f, 0.01);
    EXPECT_GT(emittedOnPage2, 10u);
    EXPECT_GT(handBins, 0) << "the hand histogram was loaded";
    EXPECT_EQ(status, "0 frames left to learn.");
    EXPECT_TRUE(boxes.texts.empty()) << (boxes.texts.empty() ? "" : boxes.texts[0]);
    // Capture has stopped: the camera emits nothing more.
    const uint64_t emitted = CamA().FramesEmitted();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(CamA().FramesEmitted(), emitted);
}

}  // namespace
