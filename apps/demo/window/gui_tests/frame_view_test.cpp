// Frame views in a window: frames handed in from a worker thread at 60 frames
// a second while the GUI thread paints; flat frames never paint two colours,
// gray frames paint gray, a view without area draws nothing.
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include "TxImages.hpp"
#include "demo/custom_draw.h"
#include "gui_support.h"
#include "mfc/dialog.h"
#include "win32/sync.h"

GUI_TEST_ENVIRONMENT();

namespace {

using namespace mfc;

tx::ImagePtr flatImage(TxPixelFormat format, uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b)
{
    TxImage* image = nullptr;
    EXPECT_EQ(TxImageCreate(format, width, height, 0, 0, 0, &image), TX_OK);
    void* pixels = nullptr;
    uint32_t stride = 0;
    TxImageGetPixels(image, &pixels);
    TxImageGetStride(image, &stride);
    auto* rows = static_cast<uint8_t*>(pixels);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            if (format == txpfRgb) {
                uint8_t* p = rows + y * stride + 3 * x;
                p[0] = r;
                p[1] = g;
                p[2] = b;
            } else {
                rows[y * stride + x] = r;
            }
        }
    return tx::ImagePtr(image);
}

// The recognition page's template with a labelled frame view on 1015.
class ViewDialog : public CDialog {
public:
    ViewDialog() : CDialog(demo::IDD_RECOGNIZE) {}
    demo::CCustomDrawWithLabels view;

protected:
    void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, demo::IDC_FRAME_VIEW, view); }
};

struct ShownView {
    ShownView()
    {
        frame = new wxFrame(nullptr, wxID_ANY, "view");
        auto* panel = new wxPanel(frame);
        dialog.CreateOn(panel);
        frame->SetClientSize(DialogUnitsToPixels(0, 0, 470, 370).GetSize());
        frame->Show();
        gui::PumpFor(200);
    }
    ~ShownView() { delete frame; }
    wxFrame* frame;
    ViewDialog dialog;
};

// The colours found at a grid of points of what the view draws.
std::set<uint32_t> coloursDrawn(demo::CCustomDraw& view)
{
    const CRect client = view.GetClientRect();
    wxBitmap bitmap(client.Width(), client.Height(), 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    view.Draw(dc);
    dc.SelectObject(wxNullBitmap);
    const wxImage image = bitmap.ConvertToImage();
    std::set<uint32_t> colours;
    for (int y = 0; y < image.GetHeight(); y += 7)
        for (int x = 0; x < image.GetWidth(); x += 7)
            colours.insert(uint32_t(image.GetRed(x, y)) << 16 | uint32_t(image.GetGreen(x, y)) << 8 |
                           image.GetBlue(x, y));
    return colours;
}

TEST(FrameView, FramesFromAWorkerAt60FpsNeverPaintTwoColours)
{
    ShownView shown;
    demo::CCustomDrawWithLabels& view = shown.dialog.view;
    ASSERT_GT(view.GetClientRect().Width(), 100);
    const tx::ImagePtr frames[] = {flatImage(txpfRgb, 640, 480, 255, 0, 0), flatImage(txpfRgb, 640, 480, 0, 255, 0),
                                   flatImage(txpfRgb, 640, 480, 0, 0, 255)};
    std::atomic<bool> stop{false};
    std::atomic<int> handed{0};
    std::thread player([&] {
        for (int i = 0; !stop; ++i) {
            view.ClearLabels();
            view.AddLabel("object " + std::to_string(i), 320, 240);
            view.SetFrame(frames[i % 3].get());
            ++handed;
            win32::Sleep(16);
        }
    });
    int checks = 0;
    std::set<std::set<uint32_t>> seen;
    // Frames keep coming until 120 were handed and the paints were checked
    // often enough, however slowly a busy machine runs either side; the
    // wall-clock limit only ends a view that never paints.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while ((handed < 120 || checks <= 20 || seen.size() < 2) && std::chrono::steady_clock::now() < giveUp) {
        gui::PumpFor(5);  // real paints run here
        const auto colours = coloursDrawn(view);
        if (handed > 0) {
            ASSERT_EQ(colours.size(), 1u) << "a paint mixed two frames";
            seen.insert(colours);
        }
        ++checks;
    }
    stop = true;
    player.join();
    EXPECT_GT(checks, 20);
    EXPECT_GE(seen.size(), 2u);  // the frames really changed under the paints
}

TEST(FrameView, GrayFramesPaintGray)
{
    ShownView shown;
    tx::ImagePtr gray = flatImage(txpfGrayscale, 320, 240, 128, 0, 0);
    shown.dialog.view.SetFrame(gray.get());
    EXPECT_EQ(coloursDrawn(shown.dialog.view), (std::set<uint32_t>{0x808080}));
}

TEST(FrameView, AViewWithoutAreaDrawsNothing)
{
    ShownView shown;
    demo::CCustomDrawWithLabels& view = shown.dialog.view;
    view.GetWxWindow()->SetSize(0, 0);
    gui::PumpFor(50);
    ASSERT_EQ(view.GetClientRect().Width(), 0);
    tx::ImagePtr frame = flatImage(txpfRgb, 640, 480, 10, 20, 30);
    EXPECT_NO_THROW(view.SetFrame(frame.get()));
    gui::PumpFor(50);
    view.GetWxWindow()->SetSize(200, 100);
    gui::PumpFor(50);
    view.SetFrame(frame.get());
    EXPECT_EQ(coloursDrawn(view), (std::set<uint32_t>{0x0A141E}));
}

}  // namespace
