// The shape and transform tools on a learning frame, driven by mouse and key
// events in image pixels through the view's own mapping.
#include <wx/app.h>

#include "TransformTool.hpp"
#include "program_fixture.hpp"

using namespace guitest;

namespace {

// Each test opens box.png for learning, so the shape tool is current and selections exist.
// GTEST_SKIP in SetUp also skips the test body.
class ToolTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        if (!HaveData("box.png"))
            GTEST_SKIP() << "box.png missing";
        Open(ID_LEARN_BUTTON, DataPath("box.png"));
        ASSERT_NE(view->GetImageSelections(), nullptr);
    }
    // Both helpers assume SetUp found selections; PointsOf(i) copies outline i's transform points.
    ImageSelections& Selections() { return *view->GetImageSelections(); }
    std::vector<SelectionPoint> PointsOf(int i) { return Selections().Get(i)->GetTransformPoints(); }
};

}  // namespace

TEST_F(ToolTest, AClickNearTheFirstPointClosesThePolygon)
{
    Click(20, 20);
    Click(120, 20);
    Click(120, 120);
    // The closing click adds no point of its own: the outline keeps exactly the three drawn points
    // and becomes the active one.
    Click(24, 16);  // 4 pixels off on both axes: near the first point
    ASSERT_EQ(Selections().GetCount(), 1);
    EXPECT_EQ(PointsOf(0), (std::vector<SelectionPoint>{{20, 20}, {120, 20}, {120, 120}}));
    EXPECT_FALSE(ShapeTool()->IsDrawing());
    EXPECT_EQ(Selections().active, Selections().Get(0));
}

TEST_F(ToolTest, AClickNearAnotherDrawnPointAddsNothing)
{
    Click(20, 20);
    Click(120, 20);
    // (116, 24) is 4 pixels off (120, 20) on each axis, inside the tolerance, so it is ignored.
    // Return then finishes with three points.
    Click(116, 24);  // near the second point
    Click(120, 120);
    Key(WXK_RETURN);
    ASSERT_EQ(Selections().GetCount(), 1);
    EXPECT_EQ(PointsOf(0).size(), 3u);
}

TEST_F(ToolTest, KeysWhileDrawing)
{
    Click(20, 20);
    Click(120, 20);
    Click(120, 120);
    // Only (120, 120) is removed, and (60, 140) takes its place as the third point.
    Key(WXK_DELETE);  // only the last point goes
    Click(60, 140);
    Key(WXK_RETURN);
    ASSERT_EQ(Selections().GetCount(), 1);
    EXPECT_EQ(PointsOf(0), (std::vector<SelectionPoint>{{20, 20}, {120, 20}, {60, 140}}));
    Click(200, 20);
    Click(300, 20);
    // The count staying at 1 shows that the two unfinished points never became an outline.
    Key(WXK_ESCAPE);  // the drawn points are dropped
    EXPECT_FALSE(ShapeTool()->IsDrawing());
    EXPECT_EQ(Selections().GetCount(), 1);
}

TEST_F(ToolTest, FewerThanThreePointsAreDroppedSilently)
{
    Click(20, 20);
    Click(120, 20);
    Key(WXK_RETURN);
    EXPECT_EQ(Selections().GetCount(), 0);
    EXPECT_FALSE(ShapeTool()->IsDrawing());
}

TEST_F(ToolTest, DeleteOnAPickedPointOfATriangleRemovesNothingButIsHandled)
{
    // Three points is the fewest an outline keeps. Delete on a picked corner is reported as
    // handled (true) yet removes nothing.
    DrawPolygon({{20, 20}, {120, 20}, {120, 120}});
    Click(120, 20);
    ASSERT_EQ(ShapeTool()->GetPickedIndex(), 1);
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = WXK_DELETE;
    EXPECT_TRUE(ShapeTool()->OnKeyDown(key));
    EXPECT_EQ(PointsOf(0).size(), 3u);
    EXPECT_EQ(Selections().GetCount(), 1);
}

TEST_F(ToolTest, AClickOnAnEdgeInsertsAPointButNotOnTheClosingEdge)
{
    DrawPolygon({{20, 20}, {120, 20}, {120, 120}, {20, 120}});
    // The point lands on the edge at (70, 20), not at the click, and is inserted at index 1 as the
    // picked point.
    Click(70, 23);  // exactly 3 pixels from the first edge
    EXPECT_EQ(PointsOf(0), (std::vector<SelectionPoint>{{20, 20}, {70, 20}, {120, 20}, {120, 120}, {20, 120}}));
    EXPECT_EQ(ShapeTool()->GetPickedIndex(), 1);
    view->Update();
    SaveScreenshot("qvsample_point_inserted.png");
    // The new point can be dragged at once.
    Mouse(wxEVT_LEFT_DOWN, 70, 20);
    // The drag is built by hand with both SetPosition and m_x/m_y plus the left button held,
    // mapped from image pixels through ImageToClient.
    wxMouseEvent drag(wxEVT_MOTION);
    const wxPoint to = view->ImageToClient(70, 10);
    drag.SetPosition(to);
    drag.m_x = to.x;
    drag.m_y = to.y;
    drag.SetLeftDown(true);
    view->GetEventHandler()->ProcessEvent(drag);
    EXPECT_EQ(PointsOf(0)[1], (SelectionPoint{70, 10}));
    // The closing edge (last point to first) is never split: a click on it
    // starts a new polygon.
    Click(17, 70);
    EXPECT_EQ(PointsOf(0).size(), 5u);
    EXPECT_TRUE(ShapeTool()->IsDrawing());
    Click(60, 190);
    Mouse(wxEVT_MOTION, 160, 200);
    view->Update();
    SaveScreenshot("qvsample_drawing.png");
}

// Centres are (110, 110) and (200, 155). The click (180, 150) is 70,40 off the first and 20,5 off
// the second; (120, 120) is 10,10 off the first and 80,35 off the second.
TEST_F(ToolTest, TheTransformToolActivatesTheOutlineWhoseCentreIsNearer)
{
    DrawPolygon({{20, 20}, {200, 20}, {200, 200}, {20, 200}});
    DrawPolygon({{100, 100}, {300, 100}, {300, 210}, {100, 210}});
    ASSERT_EQ(Selections().GetCount(), 2);
    Menu(ID_TRANSFORM_TOOL);
    ASSERT_EQ(view->GetTool(), frame->GetToolById(ID_TRANSFORM_TOOL));
    // Inside both; nearer the second one's centre (200, 155).
    Selections().active = Selections().Get(0);
    Click(180, 150);
    EXPECT_EQ(Selections().active, Selections().Get(1));
    // Nearer the first one's centre (110, 110).
    Click(120, 120);
    EXPECT_EQ(Selections().active, Selections().Get(0));
}

TEST_F(ToolTest, TheTransformToolMovesTheActiveOutline)
{
    DrawPolygon({{20, 20}, {120, 20}, {120, 120}, {20, 120}});
    Menu(ID_TRANSFORM_TOOL);
    Mouse(wxEVT_LEFT_DOWN, 70, 70);
    // Ten steps of (+1, +2) take the pointer from (70, 70) to (80, 90). The outline moves by (10,
    // 20), so (20, 20) ends at (30, 40) and is marked modified.
    for (int step = 1; step <= 10; ++step) {
        wxMouseEvent drag(wxEVT_MOTION);
        const wxPoint to = view->ImageToClient(70 + step, 70 + 2 * step);
        drag.SetPosition(to);
        drag.m_x = to.x;
        drag.m_y = to.y;
        drag.SetLeftDown(true);
        view->GetEventHandler()->ProcessEvent(drag);
    }
    Mouse(wxEVT_LEFT_UP, 80, 90);
    EXPECT_EQ(PointsOf(0)[0], (SelectionPoint{30, 40}));
    EXPECT_TRUE(Selections().Get(0)->modified);
}

TEST_F(ToolTest, WithoutAnActiveOutlineTheTransformToolDoesNothing)
{
    DrawPolygon({{20, 20}, {120, 20}, {120, 120}, {20, 120}});
    // With no active outline, a click inside the square activates nothing, and Classify of that
    // point returns kNone.
    Selections().active = nullptr;
    Menu(ID_TRANSFORM_TOOL);
    Click(70, 70);
    EXPECT_EQ(Selections().active, nullptr);
    int index = -1;
    EXPECT_EQ(static_cast<TransformTool*>(frame->GetToolById(ID_TRANSFORM_TOOL))->Classify({70, 70}, &index),
              TransformTool::kNone);
}
