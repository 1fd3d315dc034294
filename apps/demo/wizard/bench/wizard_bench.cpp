// Costs of the background and hand pages at 320x240: the per-frame work of a
// page (segmentation and both views) fed straight from the player's side,
// and the frame rate the wizard's hand page keeps on a 30 fps camera.
// Run under a virtual display:
//   xvfb-run -a -s "-screen 0 1280x1024x24" wizard_bench
#include "v4l2/synthetic_cameras.h"
#include "../tests/scene_frames.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "demo/background_hand_pages.h"
#include "../gui_tests/wizard_script.h"
#include "frame_costs.h"

WIZARD_TEST_ENVIRONMENT();

namespace {

using Clock = std::chrono::steady_clock;

// Builds the frames once, before any timing, as images 0 to count-1 of the named scene, so both
// timed runs get the same 150 images and loading them costs nothing while they are measured.
std::vector<tx::ImagePtr> Frames(const char* scene, int count)
{
    std::vector<tx::ImagePtr> frames;
    for (int k = 0; k < count; ++k)
        frames.push_back(scene_frames::Frame(scene, k));
    return frames;
}

void Report(const char* what, std::vector<double> ms)
{
    // The vector comes in by value: the caller's copy stays as it is and this copy is moved on.
    ReportFrameCosts(what, std::move(ms), 44);
}

// Feeds frames to a page from a worker while the GUI thread paints.
template <class Page>
std::vector<double> Feed(demo::CQuorvaneDemoLiteApp& app, int pageIndex, const std::vector<tx::ImagePtr>& frames)
{
    // Each entry is the time one OnNewFrame call took, in milliseconds. Entries are in the order
    // of the frames.
    std::vector<double> ms;
    auto* page = dynamic_cast<Page*>(app.runningSheet->GetPage(pageIndex));
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (const auto& frame : frames) {
            // Only the page's own work is timed. The sleep after it does not count.
            const auto start = Clock::now();
            page->OnNewFrame(frame.get());
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            // The sleep fills out the rest of a 33 ms slot, so frames arrive at about 30 per
            // second as from the camera. For example, a 12 ms frame waits 21 ms. A frame that took
            // 33 ms or more gives a zero or negative wait, and the next frame follows at once.
            std::this_thread::sleep_for(std::chrono::milliseconds(33) -
                                        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start));
        }
        done = true;
    });
    // The GUI thread keeps yielding every 2 ms while the worker feeds frames. This lets the paints
    // the page queues for its views run alongside, as they would in the wizard.
    while (!done) {
        wxYield();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The join comes before ms is returned, so the worker has stopped writing to it.
    worker.join();
    return ms;
}

TEST(Bench, BackgroundAndHandPagesAt320x240)
{
    wiz::Watchdog watchdog(100);
    // One synthetic camera, "Cam A", gives 320x240 frames at 30 fps and starts on the room scene.
    wiz::Env cameras("TX_SYNTHETIC_CAMERAS", "Cam A|rgb24:320x240@30|scene=room");
    v4l2::synthetic::ControlFor(L"Cam A").SetScene("room");
    const std::vector<tx::ImagePtr> hand = Frames("hand", 150);
    wiz::Boxes boxes;
    demo::CQuorvaneDemoLiteApp app;
    // Learning by time is off and the hand count is 150. The hand page then needs 150 frames, and
    // the frames-per-second figure printed at the end divides by that number.
    app.settings.learnByTime = 0;
    app.settings.handFrames = 150;
    Clock::time_point handStart, handEnd;
    std::vector<double> background, separation;
    wiz::Script script(
        app, {
                 {"choose", [&] { return app.runningSheet->GetActiveIndex() == 1; },
                  [&] {
                      wiz::Select(*app.runningSheet, 1, demo::IDC_LIST, 0);
                      wiz::Click(*app.runningSheet, 1, demo::IDC_NEXT);
                  }},
                 {"fixate", [&] { return app.runningSheet->GetActiveIndex() == 2; },
                  [&] {
                      // Background page fed with a moving hand: it keeps learning.
                      app.runningSheet->SetActivePage(4);
                  }},
                 {"background", [&] { return app.runningSheet->GetActiveIndex() == 4; },
                  [&] {
                      // Only this thread's frames reach the page.
                      app.player.RequestInput(nullptr);
                      // The timings are taken while the page is still learning. The page learns
                      // because the fed frames show a moving hand.
                      background = Feed<demo::CLearnBackground>(app, 4, hand);
                      // Learnt afresh on the still room, the page moves on.
                      app.runningSheet->SetActivePage(3);
                  }},
                 {"explanation", [&] { return app.runningSheet->GetActiveIndex() == 3; },
                  [&] { wiz::Click(*app.runningSheet, 3, demo::IDC_NEXT); }},
                 {"hand page", [&] { return app.runningSheet->GetActiveIndex() == 5; },
                  [&] {
                      // From here the hand page learns from the live 30 fps camera. The clock runs
                      // until page 6 shows that all 150 frames were taken.
                      v4l2::synthetic::ControlFor(L"Cam A").SetScene("hand");
                      handStart = Clock::now();
                  },
                  20000},
                 {"hand learnt", [&] { return app.runningSheet->GetActiveIndex() == 6; },
                  [&] {
                      // Back on the hand page, the separation work is then timed on the same fed
                      // frames as the background page.
                      handEnd = Clock::now();
                      app.runningSheet->SetActivePage(5);
                  },
                  30000},
                 {"hand page again", [&] { return app.runningSheet->GetActiveIndex() == 5; },
                  [&] {
                      app.player.RequestInput(nullptr);
                      std::this_thread::sleep_for(std::chrono::milliseconds(100));
                      separation = Feed<demo::CLearnHand>(app, 5, hand);
                      // Cancel ends the wizard, and InitInstance returns.
                      app.runningSheet->PressButton(mfc::PSBTN_CANCEL);
                  }},
             });
    // Runs the wizard and the script together. The call returns only when the sheet closes.
    app.InitInstance();
    // Prints any message boxes that came up, so an error during a run is seen beside its timings.
    for (const std::string& text : boxes.texts)
        std::printf("box: %s\n", text.c_str());
    ASSERT_TRUE(script.Completed()) << script.failedStep;
    Report("background page (learning, both views)", background);
    Report("hand page (separation, both views)", separation);
    // For example, 150 frames in 5.00 s prints 30.0 frames/s.
    const double seconds = std::chrono::duration<double>(handEnd - handStart).count();
    std::printf("hand page on a 30 fps camera: 150 frames with the hand in %.2f s = %.1f frames/s\n", seconds,
                150 / seconds);
}

}  // namespace
