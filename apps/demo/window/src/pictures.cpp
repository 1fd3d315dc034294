// The program's pictures, drawn as vectors so that they scale as metafiles
// do: the program icon (a lens with a "Q"), the computer and the camera of
// the connection pages, and the search clip played while cameras are looked
// for (a camera sending out widening waves).
#include <cmath>

#include "resource_tables.h"

namespace demo {
namespace {

const wxColour kInk(40, 52, 72);
const wxColour kAccent(32, 120, 200);
const wxColour kLight(225, 236, 248);

void drawIcon(wxGraphicsContext& gc, double w, double h)
{
    const double s = std::min(w, h);
    gc.SetPen(wxPen(kInk, std::max(1.0, s / 16)));
    gc.SetBrush(gc.CreateRadialGradientBrush(s * 0.4, s * 0.35, s * 0.5, s * 0.5, s * 0.5, kLight, kAccent));
    gc.DrawEllipse(s * 0.06, s * 0.06, s * 0.88, s * 0.88);
    gc.SetFont(gc.CreateFont(s * 0.55, "Georgia", wxFONTFLAG_BOLD, *wxWHITE));
    double tw, th;
    gc.GetTextExtent("Q", &tw, &th);
    gc.DrawText("Q", (s - tw) / 2, (s - th) / 2);
}

// The camera: a body with a lens, on a short stand.
void drawCameraAt(wxGraphicsContext& gc, double x, double y, double w, double h)
{
    gc.SetPen(wxPen(kInk, std::max(1.0, w / 60)));
    gc.SetBrush(wxBrush(kLight));
    gc.DrawRoundedRectangle(x + w * 0.15, y + h * 0.25, w * 0.7, h * 0.42, w * 0.06);
    gc.SetBrush(wxBrush(kAccent));
    gc.DrawEllipse(x + w * 0.36, y + h * 0.31, w * 0.28, h * 0.3);
    gc.SetBrush(wxBrush(kInk));
    gc.DrawEllipse(x + w * 0.44, y + h * 0.39, w * 0.12, h * 0.14);
    gc.DrawRectangle(x + w * 0.46, y + h * 0.67, w * 0.08, h * 0.14);
    gc.DrawRoundedRectangle(x + w * 0.3, y + h * 0.8, w * 0.4, h * 0.06, w * 0.02);
}

void drawCamera(wxGraphicsContext& gc, double w, double h) { drawCameraAt(gc, 0, 0, w, h); }

// The computer: a monitor on a foot, with a cable leaving to the side.
void drawComputer(wxGraphicsContext& gc, double w, double h)
{
    gc.SetPen(wxPen(kInk, std::max(1.0, w / 60)));
    gc.SetBrush(wxBrush(kInk));
    gc.DrawRoundedRectangle(w * 0.1, h * 0.15, w * 0.8, h * 0.52, w * 0.03);
    gc.SetBrush(gc.CreateLinearGradientBrush(0, h * 0.2, 0, h * 0.62, kAccent, kLight));
    gc.DrawRectangle(w * 0.15, h * 0.2, w * 0.7, h * 0.42);
    gc.SetBrush(wxBrush(kInk));
    gc.DrawRectangle(w * 0.45, h * 0.67, w * 0.1, h * 0.1);
    gc.DrawRoundedRectangle(w * 0.3, h * 0.77, w * 0.4, h * 0.06, w * 0.02);
    wxGraphicsPath cable = gc.CreatePath();
    cable.MoveToPoint(w * 0.9, h * 0.5);
    cable.AddCurveToPoint(w * 1.0, h * 0.55, w * 0.9, h * 0.9, w * 1.0, h * 0.95);
    gc.SetBrush(*wxTRANSPARENT_BRUSH);
    gc.StrokePath(cable);
}

constexpr int kClipFrames = 8;

void drawSearchFrame(wxGraphicsContext& gc, int frame, double w, double h)
{
    drawCameraAt(gc, 0, h * 0.1, h * 0.8, h * 0.8);
    // Waves leave the lens to the right; the newest is the strongest.
    const double cx = h * 0.4, cy = h * 0.5;
    for (int i = 0; i < 3; ++i) {
        const int age = (frame + i * 3) % kClipFrames;
        const double radius = h * 0.35 + (w - h * 0.5) * age / kClipFrames;
        const int alpha = 255 - age * 28;
        gc.SetPen(wxPen(wxColour(kAccent.Red(), kAccent.Green(), kAccent.Blue(), alpha), std::max(1.0, h / 18)));
        gc.SetBrush(*wxTRANSPARENT_BRUSH);
        wxGraphicsPath arc = gc.CreatePath();
        arc.AddArc(cx, cy, radius, -M_PI / 5, M_PI / 5, true);
        gc.StrokePath(arc);
    }
}

const mfc::PictureResource kIcons[] = {{IDR_MAINFRAME, 32, 32, drawIcon}};
const mfc::PictureResource kMetafiles[] = {
    {IDR_EMF_COMPUTER, 200, 180, drawComputer},
    {IDR_EMF_CAMERA, 200, 180, drawCamera},
};
const mfc::AnimationResource kAnimations[] = {{IDR_SEARCH_CLIP, kClipFrames, 120, 160, 80, drawSearchFrame}};

}  // namespace

std::span<const mfc::PictureResource> Icons() { return kIcons; }
std::span<const mfc::PictureResource> Metafiles() { return kMetafiles; }
std::span<const mfc::AnimationResource> Animations() { return kAnimations; }

}  // namespace demo
