// Pictures of 32,768 pixels and more along one side, more than the X
// server's 16-bit sizes hold: each opens for learning as a user opens it,
// is scrolled to its far end with the scroll bar and zoomed with the tools,
// and the screen shows the picture's own pixels there. The pictures are
// rulers: every pixel tells its place along the long side.
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <wx/combobox.h>
#include <wx/toolbar.h>

#include "Options.h"
#include "draw_colours.hpp"
#include "program_fixture.hpp"

using namespace guitest;

namespace {

constexpr int kSourceVideoFile = 2;
constexpr int kRulerBlue = 200;

// Pixel i along the long side is (red, green, blue) = (i & 255, i >> 8, 200).
cv::Mat Ruler(int width, int height)
{
    cv::Mat bgr(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int i = width >= height ? x : y;
            bgr.at<cv::Vec3b>(y, x) = cv::Vec3b(kRulerBlue, static_cast<unsigned char>(i >> 8),
                                                static_cast<unsigned char>(i & 255));
        }
    return bgr;
}

struct Case {
    const char* name;
    int width, height;
    bool video;  // written as an uncompressed AVI and opened as "Video File"
};

class LargePictureTest : public ProgramTest {
protected:
    bool Horizontal() const { return c.width >= c.height; }
    int Length() const { return std::max(c.width, c.height); }
    // A screen position from a place along the long side and across it.
    wxPoint At(int along, int across) const { return Horizontal() ? wxPoint(along, across) : wxPoint(across, along); }

    std::string Write()
    {
        const std::string png = TempDir() + "/" + c.name + ".png";
        EXPECT_TRUE(cv::imwrite(png, Ruler(c.width, c.height)));
        if (!c.video)
            return png;
        const std::string avi = TempDir() + "/" + c.name + ".avi";
        const std::string make = "ffmpeg -v error -y -loop 1 -i '" + png +
                                 "' -frames:v 3 -c:v rawvideo -pix_fmt bgr24 '" + avi + "'";
        EXPECT_EQ(std::system(make.c_str()), 0);
        return avi;
    }

    // Drags the scroll bar along the long side from its start to past its end.
    void ScrollToTheFarEnd()
    {
        const wxSize client = view->GetClientSize();
        const wxSize whole = view->GetSize();
        // The bar lies between the client area and the window's border.
        const int across = Horizontal() ? client.y + (whole.y - client.y) / 2 - 1
                                        : client.x + (whole.x - client.x) / 2 - 1;
        const int length = Horizontal() ? client.x : client.y;
        DragFromTo(view, At(4, across), At(length + 60, across));
        Pump(200);
    }

    // The place along the long side of the picture pixel on screen at p, or
    // none when the screen shows something else there.
    static std::optional<int> Place(const wxImage& screen, wxPoint p)
    {
        if (screen.GetBlue(p.x, p.y) != kRulerBlue)
            return std::nullopt;
        return screen.GetRed(p.x, p.y) + 256 * screen.GetGreen(p.x, p.y);
    }

    // The screen at the far end: the last pixels of the ruler, each drawn
    // z x z, then the black frame of 5 pixels at the zoom up to the window's
    // edge.
    void CheckFarEnd(const std::string& step)
    {
        SCOPED_TRACE(step);
        const wxImage screen = ScreenPixels(view);
        ASSERT_TRUE(screen.IsOk());
        const int z = static_cast<int>(view->GetZoom());
        const int along = Horizontal() ? screen.GetWidth() : screen.GetHeight();
        const int acrossExtent = Horizontal() ? screen.GetHeight() : screen.GetWidth();
        // The line across the picture's band that shows the most of it.
        int line = -1, lastOnLine = -1;
        for (int across = 0; across < acrossExtent; ++across)
            for (int a = along - 1; a >= 0; --a)
                if (Place(screen, At(a, across))) {
                    if (line < 0 || a > lastOnLine) {
                        line = across;
                        lastOnLine = a;
                    }
                    break;
                }
        ASSERT_GE(line, 0) << "no pixel of the picture on screen";
        EXPECT_NEAR(along - 1 - lastOnLine, 5 * z, 1) << "the frame after the picture";
        for (int a = lastOnLine + 1; a < along; ++a)
            ASSERT_EQ(screen.GetRed(At(a, line).x, At(a, line).y) + screen.GetBlue(At(a, line).x, At(a, line).y), 0)
                << "the frame is black";
        // The last pixels in order (up to 300, as many as the window
        // shows), each z screen pixels long.
        for (int k = 0; k < 300 && lastOnLine - k * z >= 0; ++k) {
            const int a = lastOnLine - k * z;
            const std::optional<int> place = Place(screen, At(a, line));
            ASSERT_TRUE(place.has_value()) << "screen pixel " << a;
            ASSERT_EQ(*place, Length() - 1 - k) << "screen pixel " << a;
        }
        // The picture's band is as thick as the picture at the zoom.
        const int thin = Horizontal() ? c.height : c.width;
        int thickness = 0;
        for (int across = 0; across < acrossExtent; ++across)
            thickness += Place(screen, At(lastOnLine, across)).has_value();
        EXPECT_EQ(thickness, thin * z);
    }

    // A screenshot of this case's picture, named for what it shows.
    void Shot(const char* what) { SaveScreenshot(std::string("qvsample_") + c.name + "_" + what + ".png"); }

    // Clicks a zoom tool as a user does, the given number of times.
    void Zoom(wxToolBar* tools, int tool, int clicks)
    {
        for (int i = 0; i < clicks; ++i)
            ClickTool(tools, tool);
    }

    Case c{};
};

}  // namespace

TEST_F(LargePictureTest, PicturesBeyondTheWindowSystemsSizesShowTheirFarEnd)
{
    auto* tools = dynamic_cast<wxToolBar*>(frame->FindWindow(ID_TOOLS_TOOLBAR));
    ASSERT_NE(tools, nullptr);
    const Case cases[] = {
        {"wide_32768x2", 32768, 2, false},
        {"wide_65535x2", 65535, 2, false},
        {"tall_1x65535", 1, 65535, false},
        // Wider frames than 21,844 pixels are refused by the video reader.
        {"video_2x65534", 2, 65534, true},
    };
    for (const Case& each : cases) {
        c = each;
        SCOPED_TRACE(c.name);
        const std::string path = Write();
        if (c.video)
            ChooseInCombo(frame->GetSourceCombo(), kSourceVideoFile);
        OpenByHand(ID_LEARN_BUTTON, path);
        ASSERT_TRUE(view->HasPicture());
        ASSERT_EQ(view->GetPictureSize(), wxSize(c.width, c.height));
        // Too long to be enlarged: shown at 1.0 from its start.
        const wxImage start = ScreenPixels(view);
        const std::optional<int> first =
            Place(start, view->ImageToClient(0, 0));  // the first pixel where the view puts it
        EXPECT_EQ(first, 0);

        ScrollToTheFarEnd();
        CheckFarEnd("zoom 1");
        Shot("far_end");

        // Zoom in to 8 with the tool, as a user does, and back to the far end.
        Zoom(tools, ID_ZOOM_IN, 3);
        ASSERT_EQ(view->GetZoom(), 8.0);
        ScrollToTheFarEnd();
        CheckFarEnd("zoom 8");
        Shot("far_end_zoom8");

        // Zoomed out to 0.25, the far end still shows the picture up to the
        // frame (four pixels of the ruler blend into each screen pixel).
        Zoom(tools, ID_ZOOM_OUT, 5);
        ASSERT_EQ(view->GetZoom(), 0.25);
        ScrollToTheFarEnd();
        const wxImage out = ScreenPixels(view);
        const wxSize client = view->GetClientSize();
        int band = 0;
        const int along = Horizontal() ? client.x : client.y;
        for (int across = 0; across < (Horizontal() ? client.y : client.x); ++across)
            band += out.GetBlue(At(along - 4, across).x, At(along - 4, across).y) > 20;
        EXPECT_GE(band, 1) << "the picture reaches the frame at the far end";
        Shot("far_end_zoom025");
        Zoom(tools, ID_ZOOM_IN, 2);
        ASSERT_EQ(view->GetZoom(), 1.0);

        // An outline at the far end, clicked with the shape tool and
        // finished with Enter: its point marks show there.
        ScrollToTheFarEnd();
        const int n = Length();
        const wxPoint corners[] = {At(n - 300, 0), At(n - 150, 1), At(n - 10, 0)};
        for (const wxPoint& corner : corners)
            ClickAt(view, view->ImageToClient(corner.x, corner.y));
        PressKey(WXK_RETURN);
        ASSERT_NE(view->GetImageSelections(), nullptr);
        EXPECT_EQ(view->GetImageSelections()->GetCount(), 1);
        const wxImage outlined = ScreenPixels(view);
        const wxColour active = ToWxColour(g_activeShapeColor);
        for (const wxPoint& corner : corners) {
            const wxPoint p = view->ImageToClient(corner.x, corner.y);
            EXPECT_EQ(wxColour(outlined.GetRed(p.x, p.y), outlined.GetGreen(p.x, p.y), outlined.GetBlue(p.x, p.y)),
                      active)
                << "point mark at " << corner.x << "," << corner.y;
        }
        Shot("outlined");

        // Leaving learning without keeping the model.
        ScriptedPrompt prompt;
        ScriptedPrompt::Step save(ScriptedPrompt::Step::YesNoCancel, "Do you want to save the model?");
        save.answer = PromptAnswer::No;
        prompt.Expect(save);
        ASSERT_TRUE(frame->CloseTask(true));
        EXPECT_TRUE(prompt.Done());
    }
}
