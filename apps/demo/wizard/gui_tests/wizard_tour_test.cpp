// The whole wizard as a user without a camera meets it: the synthetic tour
// scene, every setting at its default (hand and object learnt for ten
// seconds each), Next pressed with the pointer and the name typed on the
// keyboard; the object is then recognised with its label where it is held.
#include "v4l2/synthetic_cameras.h"
#include "synthetic/scenes.h"
#include "synthetic/tour_scene.h"

#include <cmath>
#include <cstdio>
#include <regex>

#include <wx/textctrl.h>

#include "user_input.h"
#include "wizard_script.h"

WIZARD_TEST_ENVIRONMENT();

namespace {

using wiz::Step;

constexpr int kSelect = 1, kFixate = 2, kExplainHand = 3, kExplainObject = 6, kObject = 8, kNaming = 9,
              kRecognize = 10;
constexpr int kSetName = 1006, kName = 1043, kResults = 1032;

int Active(demo::CQuorvaneDemoLiteApp& app) { return app.runningSheet ? app.runningSheet->GetActiveIndex() : -1; }
demo::CWizardSheet& Sheet(demo::CQuorvaneDemoLiteApp& app) { return *app.runningSheet; }
v4l2::synthetic::Control& Tour() { return v4l2::synthetic::ControlFor(L"Tour"); }

uint64_t NewestFrame()
{
    const auto emissions = Tour().Emissions();
    return emissions.empty() ? 0 : emissions.back().frame;
}

// A press of the page's own Next button, as the user makes it.
Step NextOn(demo::CQuorvaneDemoLiteApp& app, const std::string& name, int page, int deadlineMs = 15000)
{
    return {name,
            [&app, page] {
                wxWindow* next = wiz::Control(Sheet(app), page, demo::IDC_NEXT);
                return Active(app) == page && next && next->IsShownOnScreen() && next->IsEnabled();
            },
            [&app, page] {
                input::Settle(200);
                EXPECT_TRUE(input::ClickOn(wiz::Control(Sheet(app), page, demo::IDC_NEXT)));
            },
            deadlineMs};
}

TEST(WizardTour, AtTheDefaultsFromTheCameraToTheRecognisedObject)
{
    wiz::Watchdog watchdog(240);
    wiz::Env cameras("TX_SYNTHETIC_CAMERAS", "Tour|rgb24:320x240@30|scene=tour");
    wiz::Boxes boxes;
    demo::CQuorvaneDemoLiteApp app;
    // The defaults: learning by time, ten seconds of hand and of object.
    EXPECT_EQ(app.settings.learnByTime, 1);
    EXPECT_EQ(app.settings.handSeconds, 10);
    EXPECT_EQ(app.settings.objectSeconds, 10);
    std::string results, storedName;
    uint64_t namedAt = 0, recognisedAround = 0;
    const auto started = std::chrono::steady_clock::now();
    auto list = [&] { return dynamic_cast<wxListBox*>(wiz::Control(Sheet(app), kSelect, demo::IDC_LIST)); };
    std::vector<Step> steps = {
        {"the camera listed",
         [&] { return Active(app) == kSelect && list() && list()->GetCount() == 1 && list()->IsShownOnScreen(); },
         [&] {
             input::Settle(300);
             const wxRect row = list()->GetScreenRect();
             input::ClickAt(row.GetPosition() + wxSize(row.width / 2, 8));
         }},
        NextOn(app, "the camera chosen", kSelect),
        {"frames shown", [&] { return Active(app) == kFixate && Tour().FramesEmitted() > 5; }, nullptr},
        NextOn(app, "the camera fixed", kFixate),
        NextOn(app, "the hand explained", kExplainHand),
        // The background on the still room, then ten seconds of the hand.
        NextOn(app, "background and hand learnt", kExplainObject, 60000),
        {"the object separated",
         [&] {
             return Active(app) == kObject &&
                    scenes::TourPhaseAt(NewestFrame()) == scenes::TourPhase::HeldPicture &&
                    wiz::Text(Sheet(app), kObject, demo::IDC_STATUS).find("left") != std::string::npos;
         },
         [&] { wiz::PumpShot("tour-object", 1500); }, 60000},
        {"the name typed",
         [&] {
             wxWindow* name = wiz::Control(Sheet(app), kNaming, kName);
             return Active(app) == kNaming && name && name->IsShownOnScreen();
         },
         [&] {
             input::Settle(200);
             EXPECT_TRUE(input::ClickOn(wiz::Control(Sheet(app), kNaming, kName)));
             input::Key('a', wxMOD_CONTROL);
             input::Type("card");
             EXPECT_TRUE(input::ClickOn(wiz::Control(Sheet(app), kNaming, kSetName)));
             storedName = wiz::Text(Sheet(app), kNaming, kName);
             namedAt = NewestFrame();
         },
         30000},
        NextOn(app, "named", kNaming),
        {"the card recognised",
         [&] {
             if (Active(app) != kRecognize)
                 return false;
             results = wiz::Text(Sheet(app), kRecognize, kResults);
             recognisedAround = NewestFrame();
             return results.find("card - ") != std::string::npos;
         },
         [&] {
             wiz::PumpShot("tour-recognised", 300);
             EXPECT_TRUE(input::ClickOn(wiz::Control(Sheet(app), kRecognize, demo::IDC_EXIT)));
         },
         40000},
    };
    wiz::Script script(app, steps);
    EXPECT_FALSE(app.InitInstance());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("the wizard went through in %.1f s\n", seconds);
    EXPECT_TRUE(script.Completed()) << script.failedStep;
    EXPECT_EQ(storedName, "card");
    // The newest block is on top; the label is drawn at its X and Y.
    std::smatch match;
    const std::regex line(R"(card - (Similarity: \d+, |Tracked - )X: (-?\d+), Y: (-?\d+))");
    ASSERT_TRUE(std::regex_search(results, match, line)) << results;
    const double x = std::stod(match[2]), y = std::stod(match[3]);
    // The picture moves with the hand: the frame recognised came after the
    // name was given and by the time the results showed (however long a busy
    // machine took between the two), and the label lies well inside the
    // picture there.
    double nearest = 1e9;
    bool inside = false;
    for (uint64_t k = namedAt; k <= recognisedAround; ++k) {
        const auto pose = scenes::HeldObjectPose(320, 240, k);
        const double dx = x - pose.centreX, dy = y - pose.centreY;
        const double u = dx * std::cos(pose.angle) + dy * std::sin(pose.angle);
        const double v = -dx * std::sin(pose.angle) + dy * std::cos(pose.angle);
        const double halfWidth = pose.width / 2;
        const double halfHeight =
            halfWidth * scenes::kTourPictureHeight / scenes::kTourPictureWidth;
        inside = inside || (std::abs(u) < 0.6 * halfWidth && std::abs(v) < 0.6 * halfHeight);
        nearest = std::min(nearest, std::hypot(dx, dy));
    }
    std::printf("recognised: %s, %.1f px from the held picture's centre\n", match.str(0).c_str(), nearest);
    EXPECT_TRUE(inside) << results;
    EXPECT_TRUE(boxes.texts.empty()) << (boxes.texts.empty() ? "" : boxes.texts[0]);
}

}  // namespace
