// The camera in the program: live recognition and recording on synthetic
// cameras, with the real camera and compressor dialogs answered by script
// and the save choice through the prompt.
#include "program_fixture.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <opencv2/imgcodecs.hpp>

#include <wx/checklst.h>
#include <wx/filedlg.h>
#include <wx/radiobut.h>
#include <wx/spinctrl.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>

#include "CameraConfigurationDialog.hpp"
#include "FrameCapturer.h"
#include "Globals.h"
#include "ImageLoader.h"
#include "capture_choosers.hpp"
#include "dialog_ids.hpp"
#include "draw_colours.hpp"
#include "tx_test/peer_homography.h"

using namespace guitest;

namespace {

const wxString kTitle = "Quorvane 2.0 Algorithm Demo";

struct SyntheticCameras {
    explicit SyntheticCameras(const std::string& value) { setenv("TX_SYNTHETIC_CAMERAS", value.c_str(), 1); }
    ~SyntheticCameras() { unsetenv("TX_SYNTHETIC_CAMERAS"); }
};

bool CameraManagerReleased()
{
    int count = 0;
    return CsmGetCameraCount(&count) < 0;
}

// Answers the camera dialog with its first camera and format, and the
// compressor dialog as told (0 cancels, else the handler's choice).
enum class Compressor { Cancel, FullFrames, MotionJpeg };
std::unique_ptr<DialogScript> AnswerDialogs(Compressor compressor, bool cameraOk = true)
{
    return std::make_unique<DialogScript>([=](wxDialog& d) {
        if (auto* chooser = dynamic_cast<CompressorChooserDialog*>(&d)) {
            if (compressor == Compressor::Cancel) {
                ClickButton(&d, wxID_CANCEL);
                return;
            }
            const bool mjpeg = compressor == Compressor::MotionJpeg;
            chooser->GetMotionJpegButton()->SetValue(mjpeg);
            chooser->GetFullFramesButton()->SetValue(!mjpeg);
            ClickButton(&d, wxID_OK);
            return;
        }
        ASSERT_NE(dynamic_cast<CameraConfigurationDialog*>(&d), nullptr) << d.GetTitle();
        EXPECT_EQ(d.GetTitle(), "Camera Configuration");
        ClickButton(&d, cameraOk ? ID_DIALOG_OK : ID_DIALOG_CANCEL);
    });
}

ScriptedPrompt::Step SaveAs(const std::string& path, bool accept = true)
{
    ScriptedPrompt::Step step(ScriptedPrompt::Step::Files, "Save captured video");
    step.paths.Add(path);
    step.accept = accept;
    return step;
}

// Where OpenCV's own pipeline puts the box's corners in the scene.
std::vector<cv::Point2d> PeerBoxCorners()
{
    const cv::Matx33d h = tx::test::PeerHomography(cv::imread(DataPath("box.png"), cv::IMREAD_GRAYSCALE),
                                                   cv::imread(DataPath("box_in_scene.png"), cv::IMREAD_GRAYSCALE));
    std::vector<cv::Point2d> corners;
    for (const auto& c : {cv::Vec3d(0, 0, 1), cv::Vec3d(323, 0, 1), cv::Vec3d(323, 222, 1), cv::Vec3d(0, 222, 1)}) {
        const cv::Vec3d v = h * c;
        corners.emplace_back(v[0] / v[2], v[1] / v[2]);
    }
    return corners;
}

std::string Ffprobe(const std::string& path, const std::string& entries)
{
    const std::string command = "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=" +
                                entries + " -of csv=p=0 '" + path + "'";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr)
            out += buffer;
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

class CaptureTest : public ProgramTest {
protected:
    void LearnBox()
    {
        Open(ID_LEARN_BUTTON, DataPath("box.png"));
        ASSERT_NE(frame->GetTask(), nullptr);
        DrawPolygon({{2, 2}, {321, 2}, {321, 220}, {2, 220}});
        ScriptedPrompt prompt;
        ScriptedPrompt::Step name(ScriptedPrompt::Step::Text);
        name.reply = "Box";
        prompt.Expect(name);
        Menu(ID_ADD_TO_DATABASE);
        ASSERT_EQ(frame->GetDatabase().GetCount(), 1);
    }
    std::string scene = "scene=image:" + DataPath("box_in_scene.png");
};

TEST_F(CaptureTest, NoCameraTellsAndStaysIdle)
{
    SyntheticCameras cameras("");
    ScriptedPrompt prompt;
    prompt.Expect(ScriptedPrompt::Step(ScriptedPrompt::Step::Message, "No cameras found."));
    Menu(ID_LIVE_RECOGNITION);
    EXPECT_TRUE(prompt.Done());
    EXPECT_EQ(frame->GetCapturer(), nullptr);
    EXPECT_EQ(frame->GetTitle(), kTitle);
    EXPECT_TRUE(frame->GetMenuBar()->IsEnabled(ID_OPTIONS));
    EXPECT_TRUE(CameraManagerReleased());
}

TEST_F(CaptureTest, LiveRecognitionFindsTheBoxAndEscapeFinishes)
{
    if (!HaveData("box_in_scene.png"))
        GTEST_SKIP();
    LearnBox();
    SyntheticCameras cameras("Cam|rgb24:512x384@10|" + scene);
    frame->SetStatusText("kept", 0);
    const int before = frame->GetCapturedFrameCount();
    {
        auto dialogs = AnswerDialogs(Compressor::Cancel);
        Menu(ID_LIVE_RECOGNITION);
    }
    ASSERT_NE(frame->GetCapturer(), nullptr);
    EXPECT_EQ(frame->GetTitle(), kTitle + " - Live Recognition");
    EXPECT_FALSE(frame->GetMenuBar()->IsEnabled(ID_OPTIONS));
    frame->SetStatusText("kept", 0);
    ASSERT_TRUE(PumpUntil([&] {
        ImageSelections* s = view->GetImageSelections();
        return frame->GetCapturedFrameCount() > before + 3 && s != nullptr && s->GetCount() == 1;
    }));
    ImageSelections* selections = view->GetImageSelections();
    EXPECT_TRUE(selections->Get(0)->label.StartsWith("Box ("));
    const auto outline = selections->Get(0)->GetTransformPoints();
    const auto peer = PeerBoxCorners();
    ASSERT_EQ(outline.size(), peer.size());
    double worst = 0;
    for (size_t i = 0; i < peer.size(); ++i)
        worst = std::max(worst, std::hypot(outline[i].x - peer[i].x, outline[i].y - peer[i].y));
    EXPECT_LT(worst, 20.0);
    std::printf("live outline: worst corner %.2f px from the peer\n", worst);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "kept");
    Pump(300);
    SaveScreenshot("qvsample_live_recognition.png");

    Key(WXK_ESCAPE);
    ASSERT_TRUE(PumpUntil([&] { return frame->GetCapturer() == nullptr; }, 3000));
    EXPECT_EQ(frame->GetTitle(), kTitle);
    EXPECT_TRUE(frame->GetMenuBar()->IsEnabled(ID_OPTIONS));
    EXPECT_TRUE(CameraManagerReleased());
}

TEST_F(CaptureTest, RecordingBecomesTheFramesToLearnFrom)
{
    for (const Compressor compressor : {Compressor::FullFrames, Compressor::MotionJpeg}) {
        const bool mjpeg = compressor == Compressor::MotionJpeg;
        SCOPED_TRACE(mjpeg ? "Motion JPEG" : "full frames");
        SyntheticCameras cameras("Cam|rgb24:320x240@30");
        const std::string path = TempDir() + (mjpeg ? "/recorded_mjpeg.avi" : "/recorded_full.avi");
        std::remove(path.c_str());
        ChooseInCombo(frame->GetSourceCombo(), kSourceCamera);
        const int before = frame->GetCapturedFrameCount();
        {
            ScriptedPrompt prompt;
            prompt.Expect(SaveAs(path));
            auto dialogs = AnswerDialogs(compressor);
            wxCommandEvent click(wxEVT_BUTTON, ID_LEARN_BUTTON);
            frame->GetEventHandler()->ProcessEvent(click);
            EXPECT_TRUE(prompt.Done());
            for (const wxString& m : prompt.messages)
                ADD_FAILURE() << m;
        }
        ASSERT_NE(frame->GetCapturer(), nullptr);
        EXPECT_EQ(frame->GetTask(), nullptr);
        ASSERT_TRUE(PumpUntil([&] { return frame->GetCapturedFrameCount() >= before + 30; }));
        if (!mjpeg)
            SaveScreenshot("qvsample_recording.png");
        Menu(ID_FINISH_CAPTURE);
        ASSERT_TRUE(PumpUntil([&] { return frame->GetTask() != nullptr; }, 3000));
        const int written = frame->GetCapturedFrameCount() - before;
        ASSERT_NE(frame->GetLoader(), nullptr);
        EXPECT_EQ(frame->GetLoader()->GetCount(), written);
        EXPECT_EQ(frame->GetFrameCombo()->GetCount(), static_cast<unsigned>(written));
        EXPECT_EQ(frame->GetCurrentFrame(), 0);
        EXPECT_EQ(frame->GetTitle(), kTitle + " - Learn");
        EXPECT_EQ(Ffprobe(path, "nb_read_frames"), std::to_string(written));
        EXPECT_EQ(Ffprobe(path, "codec_name"), mjpeg ? "mjpeg" : "rawvideo");
        EXPECT_TRUE(CameraManagerReleased());
    }
}

// Recording onto a file that exists, answered with the user's own keys: the
// save dialog is a real save dialog, it asks before replacing the file, and
// answering no leaves every byte of the file as it was.
TEST_F(CaptureTest, RecordingOntoAnExistingFileAsksFirstAndNoKeepsIt)
{
    SyntheticCameras cameras("Cam|rgb24:320x240@30");
    const std::string path = TempDir() + "/earlier_recording.avi";
    std::vector<unsigned char> earlier(64 * 1024);
    for (size_t i = 0; i < earlier.size(); ++i)
        earlier[i] = static_cast<unsigned char>(i * 7 + 3);
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(earlier.data()), static_cast<std::streamsize>(earlier.size()));
    }
    ChooseInCombo(frame->GetSourceCombo(), kSourceCamera);
    bool askedBeforeReplacing = false;
    bool chooserWentAway = false;
    wxString chooserMessage;
    RealDialogs dialogs([&](wxDialog& d) {
        if (dynamic_cast<CameraConfigurationDialog*>(&d) != nullptr) {
            ClickControl(d.FindWindow(ID_DIALOG_OK));
            return;
        }
        if (auto* chooser = dynamic_cast<wxFileDialog*>(&d)) {
            chooserMessage = chooser->GetMessage();
            SaveScreenshot("qvsample_save_dialog.png");
            TypePathIntoFileChooser(path, [&] {
                // A chooser still open after Enter on an existing file is
                // asking (only the camera dialog has closed).
                askedBeforeReplacing = dialogs.closed == 1;
                SaveScreenshot("qvsample_save_dialog_replace_question.png");
                PressKey(WXK_ESCAPE);  // the question: no
            });
            Pump(500);
            PressKey(WXK_ESCAPE);  // the chooser: cancel
            chooserWentAway = PumpUntil([&] { return !d.IsShown(); }, 3000);
            return;
        }
        // The recording would start over the file: refuse the compressor.
        ADD_FAILURE() << "\"" << d.GetTitle() << "\" opened: the file was taken without a question";
        ClickControl(d.FindWindow(wxID_CANCEL));
    });
    ClickControl(frame->FindWindow(ID_LEARN_BUTTON));
    ASSERT_TRUE(PumpUntil([&] { return dialogs.closed >= 2; }, 20000));
    Pump(200);
    ASSERT_GE(dialogs.seen.size(), 2u);
    EXPECT_EQ(dialogs.seen[1].className, "wxFileDialog");
    EXPECT_EQ(chooserMessage, "Save captured video");
    EXPECT_EQ(dialogs.seen[1].style, wxFD_SAVE | wxFD_OVERWRITE_PROMPT | wxFD_CHANGE_DIR);
    EXPECT_TRUE(askedBeforeReplacing);
    EXPECT_TRUE(chooserWentAway);
    EXPECT_EQ(frame->GetCapturer(), nullptr);
    EXPECT_TRUE(CameraManagerReleased());
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(now == earlier) << "the file now holds " << now.size() << " bytes";
}

TEST_F(CaptureTest, CancelledSaveOrCompressorStartsNothing)
{
    SyntheticCameras cameras("Cam|rgb24:320x240@30");
    const std::string path = TempDir() + "/never.avi";
    ChooseInCombo(frame->GetSourceCombo(), kSourceCamera);
    for (const bool cancelSave : {true, false}) {
        SCOPED_TRACE(cancelSave ? "save cancelled" : "compressor cancelled");
        ScriptedPrompt prompt;
        prompt.Expect(SaveAs(path, !cancelSave));
        auto dialogs = AnswerDialogs(Compressor::Cancel);
        wxCommandEvent click(wxEVT_BUTTON, ID_RECOGNIZE_BUTTON);
        frame->GetEventHandler()->ProcessEvent(click);
        EXPECT_EQ(frame->GetCapturer(), nullptr);
        EXPECT_EQ(frame->GetTask(), nullptr);
        EXPECT_TRUE(CameraManagerReleased());
        EXPECT_TRUE(prompt.messages.empty());
    }
    EXPECT_FALSE(wxFileExists(path));
}

TEST_F(CaptureTest, VanishingCameraTellsOnce)
{
    SyntheticCameras cameras("Cam|rgb24:320x240@30|fail-after=5");
    {
        auto dialogs = AnswerDialogs(Compressor::Cancel);
        Menu(ID_LIVE_RECOGNITION);
    }
    ASSERT_NE(frame->GetCapturer(), nullptr);
    ScriptedPrompt prompt;
    prompt.Expect(ScriptedPrompt::Step(ScriptedPrompt::Step::Message));
    ASSERT_TRUE(PumpUntil([&] { return frame->GetCapturer() == nullptr; }, 5000));
    Pump(300);
    ASSERT_EQ(prompt.messages.size(), 1u);
    wchar_t text[256] = {};
    TxErrorGetDefaultMessageW(-1, text);
    EXPECT_EQ(prompt.messages[0], wxString(text));
    // Keys in the view and a check box toggle are harmless now.
    Key(WXK_ESCAPE);
    EXPECT_TRUE(CameraManagerReleased());
}

// Starts live recognition as a user does: the button, then OK in the camera
// dialog. The other dialogs of the capture go to answer.
void StartLiveByHand(QVSampleFrm* frame, RealDialogs& dialogs)
{
    ClickControl(frame->FindWindow(ID_LIVE_RECOGNITION));
    ASSERT_TRUE(PumpUntil([&] { return frame->GetCapturer() != nullptr; }, 10000));
    ASSERT_GE(dialogs.seen.size(), 1u);
}

// Answers the camera dialog with a click on OK; anything else goes to other.
std::function<void(wxDialog&)> CameraOkThen(std::function<void(wxDialog&)> other)
{
    return [other = std::move(other)](wxDialog& d) {
        if (dynamic_cast<CameraConfigurationDialog*>(&d) != nullptr)
            ClickControl(d.FindWindow(ID_DIALOG_OK));
        else
            other(d);
    };
}

// A camera that fails during live recognition: one box, and then the window
// offers what it offers after a finished capture.
TEST_F(CaptureTest, AfterACameraFailureTheCaptureBarGoesAndOptionsComeBack)
{
    SyntheticCameras cameras("Cam|rgb24:320x240@30|fail-after=5");
    std::vector<wxString> boxes;
    RealDialogs dialogs(CameraOkThen([&](wxDialog& d) {
        boxes.push_back(MessageOf(d));
        AnswerBoxWithEnter();
    }));
    StartLiveByHand(frame, dialogs);
    ASSERT_TRUE(PumpUntil([&] { return frame->GetCapturer() == nullptr && dialogs.closed >= 2; }, 10000));
    Pump(500);
    ASSERT_EQ(boxes.size(), 1u);
    wchar_t text[256] = {};
    TxErrorGetDefaultMessageW(-1, text);
    EXPECT_EQ(boxes[0], wxString(text));
    EXPECT_FALSE(frame->GetAuiManager().GetPane("finish_capture").IsShown());
    EXPECT_FALSE(frame->FindWindow(ID_FINISH_CAPTURE)->IsShownOnScreen());
    EXPECT_TRUE(frame->GetMenuBar()->IsEnabled(ID_OPTIONS));
    EXPECT_EQ(frame->GetTitle(), kTitle);
    EXPECT_TRUE(view->HasPicture());  // the last picture stays
    EXPECT_TRUE(CameraManagerReleased());
    SaveScreenshot("qvsample_after_camera_failure.png");
}

// The first text control among a window's descendants.
wxTextCtrl* FindTextCtrl(wxWindow* window)
{
    for (wxWindow* child : window->GetChildren()) {
        if (auto* text = dynamic_cast<wxTextCtrl*>(child))
            return text;
        if (wxTextCtrl* text = FindTextCtrl(child))
            return text;
    }
    return nullptr;
}

// The synthetic camera of the README's live-recognition sequence: the
// quoted value of its TX_SYNTHETIC_CAMERAS line that shows box_in_scene.png.
std::string ReadmeBoxSceneCamera()
{
    std::ifstream readme(std::string(TX_TEST_SOURCE_DIR) + "/../../../README.md");
    const std::string start = "TX_SYNTHETIC_CAMERAS=\"";
    for (std::string line; std::getline(readme, line);) {
        const size_t at = line.find(start);
        if (at == std::string::npos || line.find("box_in_scene.png") == std::string::npos)
            continue;
        const size_t from = at + start.size(), end = line.find('"', from);
        if (end != std::string::npos)
            return line.substr(from, end - from);
    }
    return {};
}

// The README's way to see live recognition without a camera, done with the
// user's own hands (the camera as the README gives it): box.png learnt (the LEARN button and the path typed into
// the chooser, four clicks round the box and Enter, Database > Add to
// database by its keys and the name typed), then LIVE RECOGNITION on a
// synthetic camera showing box_in_scene.png with OK in the camera dialog.
// The screen shows the box's outline on the live picture, where OpenCV's
// own pipeline puts the box.
TEST_F(CaptureTest, TheReadmesSequenceOutlinesTheBoxOnTheLivePicture)
{
    if (!HaveData("box.png") || !HaveData("box_in_scene.png"))
        GTEST_SKIP();
    frame->GetDatabase().Clear();  // earlier tests of this program stored models
    const std::string camera = ReadmeBoxSceneCamera();
    ASSERT_NE(camera, "") << "the README names no synthetic camera showing box_in_scene.png";
    SyntheticCameras cameras(camera);
    wxString named;
    RealDialogs dialogs([&](wxDialog& d) {
        if (dynamic_cast<CameraConfigurationDialog*>(&d) != nullptr) {
            ClickControl(d.FindWindow(ID_DIALOG_OK));
        } else if (dynamic_cast<wxTextEntryDialog*>(&d) != nullptr && FindTextCtrl(&d) != nullptr) {
            ClickControl(FindTextCtrl(&d));
            PressKey('a', wxMOD_CONTROL);
            TypeText("Box");
            named = FindTextCtrl(&d)->GetValue();
            PressKey(WXK_RETURN);
        } else if (dynamic_cast<wxFileDialog*>(&d) != nullptr) {
            TypePathIntoFileChooser(DataPath("box.png"));
        } else {
            ADD_FAILURE() << "unexpected \"" << d.GetTitle() << "\"";
            d.EndModal(wxID_CANCEL);
        }
    });

    ClickControl(frame->FindWindow(ID_LEARN_BUTTON));
    ASSERT_TRUE(PumpUntil([&] { return frame->GetTask() != nullptr && view->HasPicture(); }, 60000));
    Pump(300);
    std::vector<wxPoint> clicked;
    ASSERT_NO_FATAL_FAILURE(OutlineAndAddToDatabase(
        view, {wxPoint(4, 4), wxPoint(319, 4), wxPoint(319, 218), wxPoint(4, 218)}, &clicked));
    ASSERT_TRUE(PumpUntil([&] { return frame->GetDatabaseList()->GetCount() == 1; }, 60000));
    EXPECT_EQ(named, "Box");
    EXPECT_EQ(frame->GetDatabaseList()->GetString(0), "Box");

    ClickControl(frame->FindWindow(ID_LIVE_RECOGNITION));
    ASSERT_TRUE(PumpUntil([&] { return frame->GetCapturer() != nullptr; }, 60000));
    const int before = frame->GetCapturedFrameCount();
    // A generous wait: each frame is recognised before the next is taken,
    // which a sanitizer build on a busy machine makes slow.
    ASSERT_TRUE(PumpUntil(
        [&] {
            ImageSelections* s = view->GetImageSelections();
            return frame->GetCapturedFrameCount() > before + 3 && s != nullptr && s->GetCount() == 1;
        },
        60000))
        << frame->GetCapturedFrameCount() - before << " frames shown";
    Pump(300);
    const std::vector<SelectionPoint> outline = view->GetImageSelections()->Get(0)->GetTransformPoints();
    EXPECT_TRUE(view->GetImageSelections()->Get(0)->label.StartsWith("Box ("));
    const cv::Matx33d peer = tx::test::PeerHomography(cv::imread(DataPath("box.png"), cv::IMREAD_GRAYSCALE),
                                                      cv::imread(DataPath("box_in_scene.png"), cv::IMREAD_GRAYSCALE));
    ASSERT_EQ(outline.size(), clicked.size());
    for (size_t i = 0; i < outline.size(); ++i) {
        const cv::Vec3d v = peer * cv::Vec3d(clicked[i].x, clicked[i].y, 1.0);
        EXPECT_LT(std::hypot(outline[i].x - v[0] / v[2], outline[i].y - v[1] / v[2]), 15.0) << "corner " << i;
    }
    // The live picture on the screen carries the outline, in the colour of a
    // found object's shape.
    EXPECT_GE(WorstEdgeCoverage(ScreenPixels(view), view, outline, ToWxColour(g_inactiveShapeColor)), 0.5);
    SaveScreenshot("qvsample_readme_live_box.png");

    PressKey(WXK_ESCAPE);
    ASSERT_TRUE(PumpUntil([&] { return frame->GetCapturer() == nullptr; }, 30000));
    EXPECT_EQ(dialogs.closed, 3);  // chooser, name, camera
}

// A synthetic camera whose picture file is missing: live recognition on it
// shows the camera's failure in one box, as a camera that cannot capture
// does, and the window goes back to what it offers without a capture.
TEST_F(CaptureTest, ACameraWhosePictureIsMissingFailsWithOneBox)
{
    SyntheticCameras cameras("Cam|rgb24:320x240@30|scene=image:/no/such.png");
    std::vector<wxString> boxes;
    RealDialogs dialogs(CameraOkThen([&](wxDialog& d) {
        boxes.push_back(MessageOf(d));
        SaveScreenshot("qvsample_missing_picture.png");
        AnswerBoxWithEnter();
    }));
    ClickControl(frame->FindWindow(ID_LIVE_RECOGNITION));
    ASSERT_TRUE(PumpUntil([&] { return dialogs.closed >= 2; }, 30000));
    ASSERT_TRUE(PumpUntil([&] { return frame->GetCapturer() == nullptr; }, 10000));
    Pump(300);
    ASSERT_EQ(boxes.size(), 1u);
    wchar_t text[256] = {};
    TxErrorGetDefaultMessageW(-1, text);
    EXPECT_EQ(boxes[0], wxString(text));
    EXPECT_EQ(frame->GetCapturedFrameCount(), 0);
    EXPECT_EQ(frame->GetTitle(), kTitle);
    EXPECT_TRUE(CameraManagerReleased());
}

// Toggling a database check box during live recognition, then the view's
// keys: Enter and Escape still finish the capture.
TEST_F(CaptureTest, EnterAndEscapeFinishACaptureAfterADatabaseToggle)
{
    if (!HaveData("box_in_scene.png"))
        GTEST_SKIP();
    frame->GetDatabase().Clear();  // earlier tests of this program stored models
    LearnBox();
    wxCheckListBox* list = frame->GetDatabaseList();
    ASSERT_EQ(list->GetCount(), 1u);
    SyntheticCameras cameras("Cam|rgb24:320x240@10|" + scene);
    for (const int key : {WXK_ESCAPE, WXK_RETURN}) {
        SCOPED_TRACE(key == WXK_ESCAPE ? "Escape" : "Enter");
        RealDialogs dialogs(CameraOkThen([](wxDialog& d) { ADD_FAILURE() << "box: " << d.GetTitle(); }));
        StartLiveByHand(frame, dialogs);
        ASSERT_TRUE(PumpUntil([&] { return frame->GetCapturedFrameCount() > 0 && view->HasPicture(); }));
        // The check box of the first line: at the line's left end.
        const bool before = list->IsChecked(0);
        int y = 0;
        while (y < list->GetClientSize().y && list->HitTest(wxPoint(20, y)) != 0)
            ++y;
        ClickAt(list, wxPoint(12, y + 8));
        ASSERT_NE(list->IsChecked(0), before) << "the check box was not hit";
        ASSERT_NE(frame->GetCapturer(), nullptr);
        // Back to the view, as the user would, and the key.
        ClickControl(view);
        PressKey(key);
        EXPECT_TRUE(PumpUntil([&] { return frame->GetCapturer() == nullptr; }, 3000));
        if (frame->GetCapturer() != nullptr)
            ClickControl(frame->FindWindow(ID_FINISH_CAPTURE));
        ASSERT_TRUE(PumpUntil([&] { return frame->GetCapturer() == nullptr; }, 3000));
    }
}

// Recognition of a live frame fails, so a box comes up while the frame is
// handled: the view holds no outline set that the recognition has freed (the
// sanitizer build checks the repaints under the box).
TEST_F(CaptureTest, ABoxDuringLiveRecognitionRepaintsNoFreedOutlines)
{
    SyntheticCameras cameras("Cam|rgb24:320x240@10");
    HEngine engine = g_hEngine;
    std::vector<ImageSelections*> heldUnderTheBox;
    RealDialogs dialogs(CameraOkThen([&](wxDialog& d) {
        heldUnderTheBox.push_back(view->GetImageSelections());
        EXPECT_TRUE(MessageOf(d).Contains("Function: RecognizeTask::GetImageSelections\n")) << MessageOf(d);
        view->Refresh();
        Pump(200);  // the view repaints under the box
        if (heldUnderTheBox.size() == 3)
            g_hEngine = engine;  // recognition works again
        AnswerBoxWithEnter();
    }));
    StartLiveByHand(frame, dialogs);
    // Without its engine every recognition call fails.
    g_hEngine = nullptr;
    const bool three = PumpUntil([&] { return heldUnderTheBox.size() >= 3 && dialogs.closed >= 4; }, 15000);
    g_hEngine = engine;
    ASSERT_TRUE(three);
    ClickControl(frame->FindWindow(ID_FINISH_CAPTURE));
    ASSERT_TRUE(PumpUntil([&] { return frame->GetCapturer() == nullptr; }, 5000));
    for (ImageSelections* held : heldUnderTheBox)
        EXPECT_EQ(held, nullptr);
}

// Events of an earlier capture reach the frame late: they change nothing,
// and a late frame's image goes with its event.
TEST_F(CaptureTest, StaleEventsOfAnEarlierCaptureAreDropped)
{
    SyntheticCameras cameras("Cam|rgb24:320x240@30");
    {
        auto dialogs = AnswerDialogs(Compressor::Cancel);
        Menu(ID_LIVE_RECOGNITION);
    }
    FrameCapturer* capturer = frame->GetCapturer();
    ASSERT_NE(capturer, nullptr);
    const unsigned stale = capturer->GetGeneration() - 1;
    auto* lateFrame = new CaptureEvent(ID_CAPTURE_FRAME, stale);
    TxImage* image = nullptr;
    ASSERT_EQ(TxImageCreate(txpfRgb, 8, 8, 0, 0, 0, &image), TX_OK);
    lateFrame->SetImage(image);
    wxQueueEvent(frame, lateFrame);
    wxQueueEvent(frame, new CaptureEvent(ID_CAPTURE_ERROR, stale));
    wxQueueEvent(frame, new CaptureEvent(ID_CAPTURE_FINISHED, stale));
    Pump(300);
    EXPECT_EQ(frame->GetCapturer(), capturer);
    EXPECT_EQ(capturer->GetStopValue(), kCaptureRun);
    Key(WXK_RETURN);
    EXPECT_TRUE(PumpUntil([&] { return frame->GetCapturer() == nullptr; }, 3000));
}

// Closing the program while a capture runs: no hang, and the queued frame
// events go with the frame (the sanitizer build checks for leaks).
TEST_F(CaptureTest, ClosingDuringCaptureStopsSilently)
{
    SyntheticCameras cameras("Cam|rgb24:320x240@30");
    {
        auto dialogs = AnswerDialogs(Compressor::Cancel);
        Menu(ID_LIVE_RECOGNITION);
    }
    ASSERT_NE(frame->GetCapturer(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return frame->GetCapturedFrameCount() > 3; }));
    // TearDown closes the program now.
}

}  // namespace
