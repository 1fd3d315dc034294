// The view's pixels, the invalid mark, and the faults around freed outlines
// and playback: each test shows the state that used to read freed memory or
// stack boxes, and checks the sound behaviour.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <utility>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <wx/app.h>
#include <wx/statusbr.h>
#include <wx/timer.h>
#include <wx/toolbar.h>

#include "CheckResult.h"
#include "DrawSelectionTool.hpp"
#include "ImageLoader.h"
#include "QVSampleFrm.hpp"
#include "QVView.hpp"
#include "Selections.h"
#include "Task.h"
#include "TxImages.hpp"
#include "frame_ids.hpp"
#include "gui_test_support.hpp"
#include "program_fixture.hpp"
#include "view_geometry.hpp"

using namespace guitest;

namespace {

std::string WriteRedPicture()
{
    const std::string path = TempDir() + "/red.png";
    cv::imwrite(path, cv::Mat(60, 80, CV_8UC3, cv::Scalar(0, 0, 255)));
    return path;
}

bool PixelIs(const wxImage& image, const wxPoint& p, unsigned char r, unsigned char g, unsigned char b)
{
    return image.GetRed(p.x, p.y) == r && image.GetGreen(p.x, p.y) == g && image.GetBlue(p.x, p.y) == b;
}

// Failed library calls are collected instead of shown.
class CollectingReporter : public ResultReporter {
public:
    CollectingReporter() { previous = SetResultReporter(this); }
    ~CollectingReporter() override { SetResultReporter(previous); }
    void ReportResult(const wxString& text) override { texts.push_back(text); }
    std::vector<wxString> texts;

private:
    ResultReporter* previous = nullptr;
};

// An activity that, like recognition, replaces the outline set on every
// frame, and repaints the view while doing so, as a box shown at that moment
// would.
class ReplacingTask : public Task {
public:
    ReplacingTask(int count, QVView* view) : count(count), view(view) {}
    void SetCurrentImage(int, TxImage*) override {}
    int GetCount() override { return count; }
    ImageSelections* GetImageSelections() override
    {
        current.reset();
        viewSelectionsWhileReplacing.push_back(view->GetImageSelections());
        view->Update();
        current = std::make_unique<ImageSelections>();
        return current.get();
    }
    std::vector<ImageSelections*> viewSelectionsWhileReplacing;

private:
    int count;
    QVView* view;
    std::unique_ptr<ImageSelections> current;
};

// The window pixels a red picture covers: [left, right) x [top, bottom).
struct Covered {
    int left = 0, top = 0, right = 0, bottom = 0;
};

Covered RedArea(const wxImage& image)
{
    Covered c{image.GetWidth(), image.GetHeight(), 0, 0};
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (image.GetRed(x, y) > 200 && image.GetGreen(x, y) < 60 && image.GetBlue(x, y) < 60) {
                c.left = std::min(c.left, x);
                c.top = std::min(c.top, y);
                c.right = std::max(c.right, x + 1);
                c.bottom = std::max(c.bottom, y + 1);
            }
    return c;
}

}  // namespace

TEST_F(ProgramTest, ARedPictureShowsRed)
{
    Open(ID_RECOGNIZE_BUTTON, WriteRedPicture());
    ASSERT_TRUE(view->HasPicture());
    const wxImage shown = RenderView(frame);
    EXPECT_TRUE(PixelIs(shown, view->ImageToClient(40, 30), 255, 0, 0));
    EXPECT_TRUE(PixelIs(shown, view->ImageToClient(0, 0), 255, 0, 0));
    EXPECT_TRUE(PixelIs(shown, view->ImageToClient(79, 59), 255, 0, 0));
    EXPECT_TRUE(PixelIs(shown, wxPoint(1, 1), 0, 0, 0));  // the frame around the picture is black
    // A small picture is enlarged to the largest zoom that fits.
    EXPECT_GT(view->GetZoomIndex(), 2);
}

// Quadrants red, green, blue and white: each shows where it lies, whether the
// picture's rows carry padding (81 pixels wide) or not (80).
TEST_F(ProgramTest, APictureShowsEachQuadrantInPlace)
{
    for (const int width : {80, 81}) {
        SCOPED_TRACE(width);
        const int height = 64;
        cv::Mat bgr(height, width, CV_8UC3, cv::Scalar(255, 255, 255));
        bgr(cv::Rect(0, 0, width / 2, height / 2)).setTo(cv::Scalar(0, 0, 255));
        bgr(cv::Rect(width / 2, 0, width - width / 2, height / 2)).setTo(cv::Scalar(0, 255, 0));
        bgr(cv::Rect(0, height / 2, width / 2, height - height / 2)).setTo(cv::Scalar(255, 0, 0));
        const std::string path = TempDir() + "/quadrants" + std::to_string(width) + ".png";
        cv::imwrite(path, bgr);
        OpenByHand(ID_RECOGNIZE_BUTTON, path);  // the button clicked, the path typed
        ASSERT_TRUE(view->HasPicture());
        const wxImage shown = RenderView(frame);
        // Rows 16 and 47: rows read at a wrong pitch would be off by a byte
        // count that is no multiple of 3 there, and so change colour.
        const double left = width / 4.0, right = width * 3 / 4.0, top = 16, bottom = 47;
        EXPECT_TRUE(PixelIs(shown, view->ImageToClient(left, top), 255, 0, 0));
        EXPECT_TRUE(PixelIs(shown, view->ImageToClient(right, top), 0, 255, 0));
        EXPECT_TRUE(PixelIs(shown, view->ImageToClient(left, bottom), 0, 0, 255));
        EXPECT_TRUE(PixelIs(shown, view->ImageToClient(right, bottom), 255, 255, 255));
        EXPECT_TRUE(PixelIs(shown, view->ImageToClient(width - 1, height - 1), 255, 255, 255));
        SaveScreenshot("qvsample_quadrants_" + std::to_string(width) + ".png");
    }
}

TEST_F(ProgramTest, ZoomCommandsAreClampedAndIgnoredWithoutAPicture)
{
    Menu(ID_ZOOM_IN);
    EXPECT_EQ(view->GetZoomIndex(), 2);
    Open(ID_RECOGNIZE_BUTTON, WriteRedPicture());
    for (int i = 0; i < 8; ++i)
        Menu(ID_ZOOM_IN);
    EXPECT_EQ(view->GetZoomIndex(), 5);
    for (int i = 0; i < 8; ++i)
        Menu(ID_ZOOM_OUT);
    EXPECT_EQ(view->GetZoomIndex(), 0);
}

TEST_F(ProgramTest, TheInvalidMarkStaysAtTheWindowCorner)
{
    if (!HaveData("box.png"))
        GTEST_SKIP();
    Open(ID_LEARN_BUTTON, DataPath("box.png"));
    Menu(ID_MARK_INVALID);
    for (int zoom : {2, 5}) {
        view->SetZoom(zoom);
        view->Scroll(120, 90);
        Pump(50);
        const wxImage shown = RenderView(frame);
        // The mark's red ring crosses its middle row at x = 10 + 1.
        int red = 0;
        for (int x = 10; x < 26; ++x)
            red += PixelIs(shown, wxPoint(x, 18), 0xD0, 0x20, 0x20);
        EXPECT_GE(red, 2) << "zoom " << zoom;
    }
    SaveScreenshot("qvsample_invalid.png");
}

TEST_F(ProgramTest, AFrameThatCannotBeConvertedLeavesTheViewEmpty)
{
    // Far too large to convert to RGB: the conversion fails without memory
    // being touched, as it would when a huge frame does not fit.
    TxImage* huge = nullptr;
    ASSERT_EQ(TxImageCreate(txpfMonochrome, 100000, 100000, 0, 0.f, 0.f, &huge), TX_OK);
    tx::ImagePtr owner(huge);
    Open(ID_RECOGNIZE_BUTTON, WriteRedPicture());
    ASSERT_TRUE(view->HasPicture());
    view->SetImage(huge);
    EXPECT_FALSE(view->HasPicture());
    view->Update();
    EXPECT_TRUE(PixelIs(RenderView(frame), wxPoint(view->GetClientSize().x / 2, view->GetClientSize().y / 2), 0, 0, 0));
}

TEST_F(ProgramTest, TheViewLetsGoOfTheOutlinesBeforeTheActivityReplacesThem)
{
    const std::string red = WriteRedPicture();
    wxArrayString files;
    files.Add(red);
    files.Add(red);
    auto task = std::make_unique<ReplacingTask>(2, view);
    ReplacingTask* replacing = task.get();
    frame->StartActivity(std::make_unique<ImageFileLoader>(files), std::move(task));
    Menu(ID_NEXT);
    Menu(ID_PREVIOUS);
    ASSERT_EQ(replacing->viewSelectionsWhileReplacing.size(), 3u);
    for (ImageSelections* held : replacing->viewSelectionsWhileReplacing)
        EXPECT_EQ(held, nullptr);
}

TEST_F(ProgramTest, MarkInvalidAndReloadLeaveTheShapeToolNoFreedOutline)
{
    if (!HaveData("box.png"))
        GTEST_SKIP();
    Open(ID_LEARN_BUTTON, DataPath("box.png"));
    for (int command : {ID_MARK_INVALID, ID_RELOAD}) {
        DrawPolygon({{20, 20}, {200, 20}, {200, 150}, {20, 150}});
        ASSERT_EQ(view->GetImageSelections()->GetCount(), 1);
        Click(200, 150);  // picks the third point
        ASSERT_NE(ShapeTool()->GetPickedSelection(), nullptr);
        Menu(command);
        EXPECT_EQ(view->GetImageSelections()->GetCount(), 0) << command;
        EXPECT_EQ(ShapeTool()->GetPickedSelection(), nullptr) << command;
        Mouse(wxEVT_MOTION, 60, 60);
        view->Update();
        RenderView(frame);
    }
}

TEST_F(ProgramTest, DeleteTwiceOnTheLastPointLeavesTheShapeToolNoFreedOutline)
{
    if (!HaveData("box.png"))
        GTEST_SKIP();
    Open(ID_LEARN_BUTTON, DataPath("box.png"));
    DrawPolygon({{20, 20}, {200, 20}, {200, 150}, {20, 150}});
    Click(20, 150);  // the last point of four
    ASSERT_EQ(ShapeTool()->GetPickedIndex(), 3);
    Key(WXK_DELETE);  // the point goes: three are left
    EXPECT_EQ(view->GetImageSelections()->Get(0)->GetTransformPointCount(), 3);
    Key(WXK_DELETE);  // the tool has no point left: the activity deletes the outline
    EXPECT_EQ(view->GetImageSelections()->GetCount(), 0);
    EXPECT_TRUE(PickedSelectionIsLive());
    EXPECT_EQ(ShapeTool()->GetPickedSelection(), nullptr);
    view->Update();
    RenderView(frame);
}

TEST_F(ProgramTest, AnAddToDatabaseThatKeepsLearningHandsTheOutlinesOverAgain)
{
    if (!HaveData("box.png"))
        GTEST_SKIP();
    Open(ID_LEARN_BUTTON, DataPath("box.png"));
    DrawPolygon({{20, 20}, {200, 20}, {200, 150}, {20, 150}});
    Click(200, 20);
    ASSERT_NE(ShapeTool()->GetPickedSelection(), nullptr);
    {
        // The commit runs, then the name is refused: learning goes on.
        ScriptedPrompt prompt;
        ScriptedPrompt::Step name(ScriptedPrompt::Step::Text, "Enter identifier for the model:");
        name.accept = false;
        prompt.Expect(name);
        Menu(ID_ADD_TO_DATABASE);
    }
    ASSERT_NE(frame->GetTask(), nullptr);
    EXPECT_EQ(view->GetImageSelections()->GetCount(), 1);
    EXPECT_EQ(ShapeTool()->GetPickedSelection(), nullptr);
    EXPECT_TRUE(PickedSelectionIsLive());
    view->Update();
    RenderView(frame);
    // Leaving: do not save.
    ScriptedPrompt prompt;
    ScriptedPrompt::Step save(ScriptedPrompt::Step::YesNoCancel, "Do you want to save the model?");
    save.answer = PromptAnswer::No;
    prompt.Expect(save);
    ASSERT_TRUE(frame->CloseTask(true));
}

TEST_F(ProgramTest, PlaybackSkipsTicksWhileABoxIsUpAndGoesOnAfterwards)
{
    const std::string red = WriteRedPicture();
    wxArrayString files;
    files.Add(red);
    files.Add(TempDir() + "/missing.png");
    files.Add(red);
    Open(ID_RECOGNIZE_BUTTON, files);
    ASSERT_NE(frame->GetTask(), nullptr);

    ScriptedPrompt prompt;
    ScriptedPrompt::Step failed(ScriptedPrompt::Step::Message,
                                "Failed to load frame. Most likely the file was not found or format is invalid.");
    int deepest = 0;
    failed.whileShown = [&] {
        RunNestedLoop(1500, [&] {
            deepest = std::max(deepest, frame->GetShowFrameDepth());
            return false;
        });
    };
    prompt.Expect(failed);
    // While playback runs, "&Next" reaches the missing file: its box is up
    // for three periods of the timer, which fires from the box's own loop.
    Menu(ID_PLAY);
    frame->CallAfter([this] { Menu(ID_NEXT); });
    ASSERT_TRUE(RunNestedLoop(60000, [&] { return prompt.Done() && frame->GetCurrentFrame() == 2; }));
    Menu(ID_STOP);
    EXPECT_EQ(deepest, 1);  // no frame was shown from inside the box
    EXPECT_EQ(prompt.messages.size(), 1u);
    EXPECT_FALSE(frame->GetTimer()->IsRunning());
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), "(3 / 3) " + red);
}

// The zoom tools clicked as a user clicks them, on a picture larger than the
// view and on one smaller: at every step the view starts inside the scrolled
// area, the screen shows the picture centred where it is narrower than the
// window and filling the window where it is wider, and one step out and back
// in returns to the same place.
TEST_F(ProgramTest, ZoomStepsKeepThePictureInPlaceAndComeBack)
{
    auto* tools = dynamic_cast<wxToolBar*>(frame->FindWindow(ID_TOOLS_TOOLBAR));
    ASSERT_NE(tools, nullptr);
    struct Picture {
        const char* name;
        int width, height;
    } pictures[] = {{"large", 1800, 1400}, {"small", 160, 120}};
    for (const Picture& p : pictures) {
        SCOPED_TRACE(p.name);
        const std::string path = TempDir() + "/" + p.name + ".png";
        cv::imwrite(path, cv::Mat(p.height, p.width, CV_8UC3, cv::Scalar(0, 0, 255)));
        OpenByHand(ID_RECOGNIZE_BUTTON, path);
        ASSERT_TRUE(view->HasPicture());
        const wxSize client = view->GetClientSize();
        const wxPoint middle(client.x / 2, client.y / 2);
        // Somewhere inside the large picture, with the pan tool.
        DragFromTo(view, middle, middle - wxPoint(300, 200));

        auto check = [&](const std::string& step) {
            SCOPED_TRACE(step);
            const double z = view->GetZoom();
            const wxSize now = view->GetClientSize();
            const wxSize area = view->GetVirtualSize();
            const wxPoint start = view->GetViewStart();
            EXPECT_GE(start.x, 0);
            EXPECT_GE(start.y, 0);
            EXPECT_LE(start.x, std::max(0, area.x - now.x));
            EXPECT_LE(start.y, std::max(0, area.y - now.y));
            const Covered red = RedArea(ScreenPixels(view));
            const int frameWidth = static_cast<int>(5 * z) + 1;  // the black frame around the picture
            const struct {
                int scaled, window, low, high;
            } axes[] = {{static_cast<int>(p.width * z), now.x, red.left, red.right},
                        {static_cast<int>(p.height * z), now.y, red.top, red.bottom}};
            for (const auto& a : axes) {
                if (a.scaled + 10 < a.window) {
                    // Where the view puts a narrower picture: its margin
                    // shares the room left over, and the 5-pixel frame
                    // inside it is drawn at the zoom.
                    const int margin = (a.window - (a.scaled + 10)) / 2;
                    const int left = static_cast<int>((static_cast<int>((margin - 5) / z) + 5) * z);
                    EXPECT_NEAR(a.high - a.low, a.scaled, 1);
                    EXPECT_NEAR(a.low, left, 1);
                } else {
                    EXPECT_LE(a.low, frameWidth);
                    EXPECT_GE(a.high, a.window - frameWidth);
                }
            }
        };
        auto zoomTo = [&](int index) {
            while (view->GetZoomIndex() != index) {
                ClickTool(tools, view->GetZoomIndex() < index ? ID_ZOOM_IN : ID_ZOOM_OUT);
                check("zoom " + std::to_string(view->GetZoom()));
                const int z = static_cast<int>(view->GetZoom() * 100);
                if (z == 25 || z == 100 || z == 400)
                    SaveScreenshot(std::string("qvsample_zoom_") + p.name + "_" + std::to_string(z) + ".png");
            }
        };
        zoomTo(0);
        zoomTo(5);
        zoomTo(4);
        // Out and back in, where neither step had to move the window's middle.
        const wxPoint before = view->GetViewStart();
        const wxPoint centre = view->ClientToImage(middle);
        ClickTool(tools, ID_ZOOM_OUT);
        const bool keptOut = std::abs(view->ClientToImage(middle).x - centre.x) <= 1 &&
                             std::abs(view->ClientToImage(middle).y - centre.y) <= 1;
        ClickTool(tools, ID_ZOOM_IN);
        const bool keptIn = std::abs(view->ClientToImage(middle).x - centre.x) <= 1 &&
                            std::abs(view->ClientToImage(middle).y - centre.y) <= 1;
        if (keptOut && keptIn) {
            EXPECT_LE(std::abs(view->GetViewStart().x - before.x), 1);
            EXPECT_LE(std::abs(view->GetViewStart().y - before.y), 1);
        }
        zoomTo(2);
    }
}

// A picture of more pixels than the window system takes as one bitmap goes
// to it in tiles. With the corner where four tiles meet in the middle of the
// window, at every zoom the tools reach, each screen pixel shows the picture
// pixel the view maps it to (one of those under it when zoomed out): no seam,
// gap or shifted tile where they meet.
TEST_F(ProgramTest, TilesOfALargePictureMeetWithoutASeam)
{
    auto* tools = dynamic_cast<wxToolBar*>(frame->FindWindow(ID_TOOLS_TOOLBAR));
    ASSERT_NE(tools, nullptr);
    const int width = 4096, height = 4352;
    ASSERT_FALSE(qvview::FitsOnePiece({width, height}));
    // Every pixel tells its place: red and green the low bytes of x and y,
    // blue a mix of their high bytes.
    auto pattern = [](int x, int y) {  // blue, green, red
        return cv::Vec3b(static_cast<unsigned char>(((x >> 8) * 13 + (y >> 8) * 7) & 255),
                         static_cast<unsigned char>(y & 255), static_cast<unsigned char>(x & 255));
    };
    cv::Mat bgr(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bgr.at<cv::Vec3b>(y, x) = pattern(x, y);
    const std::string path = TempDir() + "/tiles.png";
    ASSERT_TRUE(cv::imwrite(path, bgr));
    OpenByHand(ID_RECOGNIZE_BUTTON, path);
    ASSERT_TRUE(view->HasPicture());
    ASSERT_EQ(view->GetZoom(), 1.0);

    // The tiles' corner into the middle with the pan tool, a hand's drag at a time.
    const wxSize client = view->GetClientSize();
    const wxPoint middle(client.x / 2, client.y / 2);
    const wxPoint corner(qvview::kTileExtent, qvview::kTileExtent);
    for (int drag = 0; drag < 12 && view->ClientToImage(middle) != corner; ++drag) {
        const wxPoint away = corner - view->ClientToImage(middle);
        const wxPoint move(std::clamp(away.x, -150, 150), std::clamp(away.y, -150, 150));
        DragFromTo(view, middle, middle - move);
    }
    ASSERT_EQ(view->ClientToImage(middle), corner);

    auto check = [&](const std::string& step) {
        SCOPED_TRACE(step);
        const wxImage screen = ScreenPixels(view);
        ASSERT_TRUE(screen.IsOk());
        const double z = view->GetZoom();
        const wxPoint start = view->GetViewStart();
        const qvview::IntPoint origin =
            qvview::DrawOrigin(qvview::Margins({width, height}, z, {client.x, client.y}), z);
        // The picture pixel sampled at a screen pixel's centre. Zoomed out,
        // the centre falls on an edge between two picture pixels, and either
        // may be taken.
        auto sampled = [&](int u, int offset, int logicalOrigin) {
            return static_cast<int>(std::floor((u + offset + 0.5) / z)) - logicalOrigin;
        };
        const int either = z < 1.0 ? 1 : 0;
        // GTK's scroll bars are drawn over the window's right and bottom edges.
        const int bars = 12;
        int checked = 0, wrong = 0;
        wxPoint firstWrong;
        for (int v = 0; v < screen.GetHeight() - bars; ++v)
            for (int u = 0; u < screen.GetWidth() - bars; ++u) {
                const int x = sampled(u, start.x, origin.x), y = sampled(v, start.y, origin.y);
                if (x < 1 || y < 1 || x >= width || y >= height)
                    continue;
                const cv::Vec3b shown(screen.GetBlue(u, v), screen.GetGreen(u, v), screen.GetRed(u, v));
                bool found = false;
                for (int dy = -either; dy <= 0 && !found; ++dy)
                    for (int dx = -either; dx <= 0 && !found; ++dx)
                        found = pattern(x + dx, y + dy) == shown;
                ++checked;
                if (!found && wrong++ == 0)
                    firstWrong = wxPoint(u, v);
            }
        EXPECT_GT(checked, client.x * client.y / 4);
        EXPECT_EQ(wrong, 0) << "first at screen " << firstWrong.x << "," << firstWrong.y;
        SaveScreenshot("qvsample_tiles_zoom_" + std::to_string(static_cast<int>(z * 100)) + ".png");
    };
    check("zoom 1");
    for (const auto& [tool, clicks] : {std::pair{ID_ZOOM_IN, 3}, std::pair{ID_ZOOM_OUT, 5}})
        for (int i = 0; i < clicks; ++i) {
            ClickTool(tools, tool);
            check("zoom " + std::to_string(view->GetZoom()));
        }
    EXPECT_EQ(view->GetZoom(), 0.25);
}
