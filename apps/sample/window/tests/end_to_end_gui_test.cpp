// The program as a user drives it: learn the box on box.png, store it as
// "Box", recognise it in box_in_scene.png, and find it again after a restart
// in a second process. Mouse clicks and keys go through the window system
// (wxUIActionSimulator); questions and file choices through the prompt.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/statusbr.h>
#include <wx/uiaction.h>

#include "Globals.h"
#include "QVSampleFrm.hpp"
#include "QVView.hpp"
#include "Selections.h"
#include "Task.h"
#include "frame_ids.hpp"
#include "gui_test_support.hpp"
#include "tx_test/peer_homography.h"

using namespace guitest;

namespace {

// Looks the control up among the frame's children and clicks it through the window system. A
// failed ASSERT here returns only from this helper, and the test goes on.
void ClickButton(QVSampleFrm* frame, int id)
{
    wxWindow* button = frame->FindWindow(id);
    ASSERT_NE(button, nullptr);
    ClickControl(button);
}

// Delivers the menu command straight to the frame's handler, synchronously, without opening the
// menu with the mouse. It then pumps events for 100 ms so that anything the handler queued can
// run.
void SendMenu(QVSampleFrm* frame, int id)
{
    wxCommandEvent event(wxEVT_MENU, id);
    frame->GetEventHandler()->ProcessEvent(event);
    Pump(100);
}

// The title must match the one the program's file chooser asks with, or the scripted prompt will
// not answer it; the single path is the reply.
ScriptedPrompt::Step ChooseFile(const std::string& path)
{
    ScriptedPrompt::Step step(ScriptedPrompt::Step::Files, "Choose image(s) for learning/recognition");
    step.paths.Add(path);
    return step;
}

// Gives an empty vector when the view has no selections, so comparing it with a non-empty list
// fails instead of dereferencing null.
std::vector<SelectionPoint> Outline(QVSampleFrm* frame)
{
    ImageSelections* selections = frame->GetView()->GetImageSelections();
    if (selections == nullptr || selections->GetCount() == 0)
        return {};
    return selections->Get(0)->GetTransformPoints();
}

// OpenCV's own pipeline from the box to the scene.
cv::Matx33d PeerHomography()
{
    return tx::test::PeerHomography(cv::imread(DataPath("box.png"), cv::IMREAD_GRAYSCALE),
                                    cv::imread(DataPath("box_in_scene.png"), cv::IMREAD_GRAYSCALE));
}

// Applies the homography in homogeneous coordinates and divides by the third component. For
// example, the identity matrix and (4, 4) give v = (4, 4, 1), so the result is (4, 4).
cv::Point2d Map(const cv::Matx33d& h, double x, double y)
{
    const cv::Vec3d v = h * cv::Vec3d(x, y, 1.0);
    return {v[0] / v[2], v[1] / v[2]};
}

// The prompt must be expecting the file step before the click, because the chooser opens during
// the click. After a task appears, 200 more ms let the results reach the view and status bar.
void RecogniseBoxInScene(QVSampleFrm* frame)
{
    ScriptedPrompt prompt;
    prompt.Expect(ChooseFile(DataPath("box_in_scene.png")));
    ClickButton(frame, ID_RECOGNIZE_BUTTON);
    ASSERT_TRUE(PumpUntil([&] { return frame->GetTask() != nullptr; }));
    Pump(200);
}

}  // namespace

TEST(EndToEnd, LearnStoreRecogniseAndRestart)
{
    // In the child process this test skips itself, so the child runs only the restart test and
    // does not start another child.
    if (std::getenv("QVSAMPLE_SECOND_RUN") != nullptr)
        GTEST_SKIP() << "the second process runs only the restart";
    if (!HaveData("box.png") || !HaveData("box_in_scene.png"))
        GTEST_SKIP() << "sample images missing";
    QVSampleFrm* frame = StartProgram();
    ASSERT_NE(frame, nullptr);
    Pump(300);

    // "Image File", "&LEARN", box.png.
    ASSERT_EQ(frame->GetSourceCombo()->GetValue(), "Image File");
    {
        ScriptedPrompt prompt;
        prompt.Expect(ChooseFile(DataPath("box.png")));
        ClickButton(frame, ID_LEARN_BUTTON);
        ASSERT_TRUE(PumpUntil([&] { return frame->GetTask() != nullptr; }));
    }
    QVView* view = frame->GetView();
    ASSERT_TRUE(view->HasPicture());
    EXPECT_EQ(view->GetPictureSize(), wxSize(324, 223));

    // Five clicks around the box, aimed through the view's own mapping, then Enter.
    const std::vector<wxPoint> corners{{4, 4}, {160, 3}, {319, 4}, {319, 218}, {4, 218}};
    std::vector<SelectionPoint> clicked;
    for (const wxPoint& corner : corners) {
        // Client to image and back again: the expected point is the one the view itself computes
        // from the click, so rounding in the mapping cannot make the outline comparison differ.
        const wxPoint client = view->ImageToClient(corner.x, corner.y);
        const wxPoint image = view->ClientToImage(client);
        clicked.push_back({image.x, image.y});
        ClickAt(view, client);
        Pump(400);  // apart in time too: no double click
    }
    // The clicks gave the view the keyboard.
    EXPECT_EQ(wxWindow::FindFocus(), view);
    // With the five points placed, Enter turns them into one selection.
    PressKey(WXK_RETURN);
    ASSERT_NE(view->GetImageSelections(), nullptr);
    ASSERT_EQ(view->GetImageSelections()->GetCount(), 1);
    EXPECT_EQ(Outline(frame), clicked);
    SaveScreenshot("qvsample_learning.png");

    // "&Add to database", name "Box".
    {
        ScriptedPrompt prompt;
        ScriptedPrompt::Step name(ScriptedPrompt::Step::Text, "Enter identifier for the model:");
        name.reply = "Box";
        prompt.Expect(name);
        SendMenu(frame, ID_ADD_TO_DATABASE);
    }
    EXPECT_EQ(frame->GetTask(), nullptr);
    wxCheckListBox* list = frame->GetDatabaseList();
    ASSERT_EQ(list->GetCount(), 1u);
    EXPECT_EQ(list->GetString(0), "Box");
    EXPECT_TRUE(list->IsChecked(0));

    // The file: count 1, name length 6, "Box" in UTF-16LE, blob size, blob.
    {
        // For one record the fixed part is 18 bytes: 4 for the count, 4 for the name length, 6 for
        // the name and 4 for the blob size.
        std::ifstream file(frame->GetDatabase().GetPath().ToStdString(), std::ios::binary);
        const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        ASSERT_GE(bytes.size(), 18u);
        auto int32At = [&](size_t at) {
            // Bytes are read little-endian. The top byte is widened to uint32_t first, because a
            // byte of 0x80 or more shifted by 24 as an int would overflow.
            return int32_t(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24);
        };
        EXPECT_EQ(int32At(0), 1);
        EXPECT_EQ(int32At(4), 6);
        EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 8, bytes.begin() + 14),
                  (std::vector<unsigned char>{0x42, 0x00, 0x6F, 0x00, 0x78, 0x00}));
        const int32_t blobSize = int32At(14);
        EXPECT_GT(blobSize, 0);
        // Total size equal to 18 plus the blob means there is exactly one record and no trailing
        // bytes.
        EXPECT_EQ(bytes.size(), 18u + static_cast<size_t>(blobSize));
        EXPECT_EQ(frame->GetDatabase().GetRecord(0).size, blobSize);
    }

    // "&RECOGNIZE", box_in_scene.png.
    RecogniseBoxInScene(frame);
    wxStatusBar* status = frame->GetStatusBar();
    EXPECT_EQ(status->GetStatusText(0), "Found 1 object(s)");
    EXPECT_EQ(status->GetStatusText(1), "(1 / 1) " + DataPath("box_in_scene.png"));
    const std::vector<SelectionPoint> found = Outline(frame);
    ASSERT_EQ(found.size(), clicked.size());
    const cv::Matx33d peer = PeerHomography();
    // Each clicked corner mapped through OpenCV's own box-to-scene homography must lie within 15
    // pixels of the corresponding recognised point.
    for (size_t i = 0; i < found.size(); ++i) {
        const cv::Point2d expected = Map(peer, clicked[i].x, clicked[i].y);
        EXPECT_LT(std::hypot(found[i].x - expected.x, found[i].y - expected.y), 15.0)
            << "point " << i << " at (" << found[i].x << ", " << found[i].y << "), peer (" << expected.x << ", "
            << expected.y << ")";
    }
    EXPECT_TRUE(view->GetImageSelections()->Get(0)->label.StartsWith("Box ("));
    // The result outline is drawn in the inactive colour along the box.
    EXPECT_GE(WorstEdgeCoverage(RenderView(frame), frame->GetView(), found, wxColour(255, 255, 0)), 0.5);
    SaveScreenshot("qvsample_recognized.png");

    // Unchecking the record: nothing is found; checking it again finds it.
    list->Check(0, false);
    // Check() on a wxCheckListBox sends no event, so the toggle is delivered by hand. SetInt(0)
    // names the item, and the same event is sent again after re-checking.
    wxCommandEvent toggled(wxEVT_CHECKLISTBOX, ID_DATABASE_LIST);
    toggled.SetInt(0);
    frame->GetEventHandler()->ProcessEvent(toggled);
    EXPECT_TRUE(PumpUntil([&] { return status->GetStatusText(0) == "No objects found"; }))
        << status->GetStatusText(0);
    list->Check(0, true);
    frame->GetEventHandler()->ProcessEvent(toggled);
    EXPECT_TRUE(PumpUntil([&] { return status->GetStatusText(0) == "Found 1 object(s)"; }))
        << status->GetStatusText(0);

    // The program is stopped before the second process starts, so the child opens the files this
    // run left behind.
    StopProgram();

    // A second process over the same files.
    const std::string command = "QVSAMPLE_SECOND_RUN=1 QVSAMPLE_TEST_HOME='" + TempDir() +
                                "/..' /proc/" + std::to_string(getpid()) +
                                "/exe --gtest_filter=EndToEnd.FoundAgainAfterRestart";
    // The variable makes the child run only the restart test. QVSAMPLE_TEST_HOME points it at the
    // parent of this run's temporary folder. /proc/<pid>/exe reruns this same test binary, and
    // system returns 0 only when the child's tests pass.
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST(EndToEnd, FoundAgainAfterRestart)
{
    // Under a normal run this test skips. It runs only when launched as the child.
    if (std::getenv("QVSAMPLE_SECOND_RUN") == nullptr)
        GTEST_SKIP() << "runs as the second process of LearnStoreRecogniseAndRestart";
    QVSampleFrm* frame = StartProgram();
    ASSERT_NE(frame, nullptr);
    wxCheckListBox* list = frame->GetDatabaseList();
    // The record stored by the first process must come back after the restart, still named "Box"
    // and still checked.
    ASSERT_EQ(list->GetCount(), 1u);
    EXPECT_EQ(list->GetString(0), "Box");
    EXPECT_TRUE(list->IsChecked(0));
    RecogniseBoxInScene(frame);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "Found 1 object(s)");
    StopProgram();
}
