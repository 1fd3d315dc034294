// A started program with helpers that open sources through the prompt and
// send mouse, key and menu events to the view and the frame.
#pragma once

#include <string>
#include <vector>

#include <wx/arrstr.h>
#include <wx/event.h>

#include "DrawSelectionTool.hpp"
#include "QVSampleFrm.hpp"
#include "QVView.hpp"
#include "Selections.h"
#include "frame_ids.hpp"
#include "gui_test_support.hpp"

namespace guitest {

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = StartProgram();
        ASSERT_NE(frame, nullptr);
        view = frame->GetView();
    }
    void TearDown() override { StopProgram(); }

    void Open(int buttonId, const wxArrayString& paths)
    {
        ScriptedPrompt prompt;
        ScriptedPrompt::Step choose(ScriptedPrompt::Step::Files);
        choose.paths = paths;
        prompt.Expect(choose);
        wxCommandEvent click(wxEVT_BUTTON, buttonId);
        frame->GetEventHandler()->ProcessEvent(click);
        Pump(50);
    }
    void Open(int buttonId, const std::string& path)
    {
        wxArrayString paths;
        paths.Add(path);
        Open(buttonId, paths);
    }

    // The user's way: the button clicked, the path typed into the file chooser.
    void OpenByHand(int buttonId, const std::string& path)
    {
        RealDialogs chooser([&](wxDialog&) { TypePathIntoFileChooser(path); });
        ClickControl(frame->FindWindow(buttonId));
        ASSERT_TRUE(PumpUntil([&] { return chooser.closed == 1; }));
        Pump(100);
    }

    void Mouse(wxEventType type, int imageX, int imageY)
    {
        wxMouseEvent event(type);
        const wxPoint p = view->ImageToClient(imageX, imageY);
        event.SetPosition(p);
        event.m_x = p.x;
        event.m_y = p.y;
        event.SetEventObject(view);
        view->GetEventHandler()->ProcessEvent(event);
    }
    void Click(int imageX, int imageY)
    {
        Mouse(wxEVT_LEFT_DOWN, imageX, imageY);
        Mouse(wxEVT_LEFT_UP, imageX, imageY);
    }
    void Key(int code)
    {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = code;
        event.SetEventObject(view);
        view->GetEventHandler()->ProcessEvent(event);
    }
    void Menu(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        frame->GetEventHandler()->ProcessEvent(event);
    }
    // Draws a polygon with the shape tool and finishes it with Enter.
    void DrawPolygon(const std::vector<wxPoint>& points)
    {
        for (const wxPoint& p : points)
            Click(p.x, p.y);
        Key(WXK_RETURN);
    }
    DrawSelectionTool* ShapeTool() { return static_cast<DrawSelectionTool*>(frame->GetToolById(ID_SHAPE_TOOL)); }
    // The picked selection, when any, is one of the outlines on show.
    bool PickedSelectionIsLive()
    {
        const ObjectSelection* picked = ShapeTool()->GetPickedSelection();
        if (picked == nullptr)
            return true;
        ImageSelections* selections = view->GetImageSelections();
        if (selections == nullptr)
            return false;
        for (const auto& s : selections->selections)
            if (s.get() == picked)
                return true;
        return false;
    }

    QVSampleFrm* frame = nullptr;
    QVView* view = nullptr;
};


}  // namespace guitest
