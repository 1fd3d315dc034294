// Speed of the image view and of playback, measured on a (virtual) display:
//   SetImage plus one full paint at zoom 1 for 640 x 480, 1920 x 1080,
//   3840 x 2160 and 7680 x 4320 (which the view hands to the window system in
//   parts; the targets of the larger two in proportion to their pixels);
//   scrolling a 32768 x 512 picture by a window's width and repainting,
//   scrolling a 7680 x 4320 picture by a window's width and by 40 pixels
//   (a few clicks of the wheel) and repainting, at zoom 1 (and by a window's
//   width at 0.25 and 8 too), in the window at its first size and at
//   1920 x 1200,
//   a repaint at zoom 8 of a 320 x 240 frame,
//   showing 1080p JPEG frames one after another against the 500 ms playback period.
//   filling the frame list for a video of 20,000 frames (ffmpeg makes it).
// Run it under xvfb-run on a screen that holds 1920 x 1200; it prints the
// medians and worst cases and the targets.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/dcmemory.h>
#include <wx/evtloop.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "ImageLoader.h"
#include "QVSampleApp.hpp"
#include "QVSampleFrm.hpp"
#include "QVView.hpp"
#include "RecognizeTask.h"
#include "TxImages.hpp"
#include "frame_ids.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Figures {
    double median = 0, worst = 0;
};

Figures Measure(int runs, const std::function<void()>& step)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        step();
        times.push_back(Ms(Clock::now() - start));
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}

// A camera-like frame: smooth gradients with noise, so nothing compresses away.
cv::Mat Scene(int width, int height)
{
    cv::Mat bgr(height, width, CV_8UC3);
    cv::randu(bgr, cv::Scalar::all(0), cv::Scalar::all(255));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            cv::Vec3b& p = bgr.at<cv::Vec3b>(y, x);
            p[0] = static_cast<unsigned char>((p[0] / 8 + x * 255 / width) & 0xFF);
            p[1] = static_cast<unsigned char>((p[1] / 8 + y * 255 / height) & 0xFF);
        }
    return bgr;
}

tx::ImagePtr ToTx(const cv::Mat& bgr)
{
    TxImage* image = nullptr;
    TxImageCreateFromData(txpfRgb, static_cast<uint32_t>(bgr.cols), static_cast<uint32_t>(bgr.rows), 0, 0.f, 0.f,
                          static_cast<int32_t>(bgr.step), bgr.data, &image);
    return tx::ImagePtr(image);
}

// One full paint of the view: the window's own painting into a bitmap of its
// client size, and the window system's repaint.
void PaintInto(QVView* view, wxBitmap& target)
{
    wxMemoryDC dc(target);
    const wxPoint start = view->GetViewStart();
    dc.SetDeviceOrigin(-start.x, -start.y);
    view->Render(dc, wxRect(start, view->GetClientSize()));
}

// Lets the window system answer for about ms milliseconds (a new window
// size takes a round trip to the X server before anything paints again).
void Settle(int ms)
{
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    }
}

void Report(const char* what, const Figures& f, double target)
{
    std::printf("%-48s median %7.2f ms  worst %7.2f ms  target %6.1f ms  %s\n", what, f.median, f.worst, target,
                f.median < target ? "ok" : "MISSED");
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string home = "/tmp/qvsample-bench-" + std::to_string(getpid());
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    wxApp::SetInstance(new QVSampleApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "no display or no engine\n");
        return 1;
    }
    auto* frame = dynamic_cast<QVSampleFrm*>(wxTheApp->GetTopWindow());
    QVView* view = frame->GetView();
    for (int i = 0; i < 20; ++i)
        wxTheApp->Yield(true);
    const wxSize client = view->GetClientSize();
    wxBitmap target(client.x, client.y, 24);
    std::printf("view client area %d x %d\n", client.x, client.y);

    for (const auto& [w, h, limit] :
         {std::tuple{640, 480, 3.0}, std::tuple{1920, 1080, 20.0}, std::tuple{3840, 2160, 80.0},
          std::tuple{7680, 4320, 320.0}}) {
        const tx::ImagePtr image = ToTx(Scene(w, h));
        view->SetZoom(2);
        const Figures f = Measure(40, [&] {
            view->SetImage(image.get());
            PaintInto(view, target);
        });
        const Figures window = Measure(40, [&] {
            view->SetImage(image.get());
            view->Refresh(false);
            view->Update();
        });
        char label[96];
        std::snprintf(label, sizeof label, "SetImage + paint, zoom 1, %dx%d", w, h);
        Report(label, f, limit);
        std::snprintf(label, sizeof label, "SetImage + window repaint, zoom 1, %dx%d", w, h);
        Report(label, window, limit);
    }
    {
        // Beyond the X server's 16-bit sizes: drawn from the part on show.
        const tx::ImagePtr image = ToTx(Scene(32768, 512));
        view->SetZoom(2);
        view->SetImage(image.get());
        int x = 0;
        Report("scroll by a window + window repaint, 32768x512", Measure(40, [&] {
                   x = (x + client.x) % (32768 - client.x);
                   view->Scroll(x, 0);
                   view->Refresh(false);
                   view->Update();
               }),
               20.0);
    }
    {
        // An 8K frame scrolled across by a window's width and by small steps,
        // in the window as it opens and in a larger one. The view starts at
        // the picture's left end each time, so every case scrolls the same way.
        const tx::ImagePtr image = ToTx(Scene(7680, 4320));
        const wxSize firstSize = frame->GetSize();
        for (const wxSize size : {firstSize, wxSize(1920, 1200)}) {
            frame->SetSize(size);
            Settle(500);
            const wxSize shown = view->GetClientSize();
            // At 1.0 by a window and by small steps; zoomed out to 0.25, where
            // most of the picture is on show, and in to 8, by a window.
            for (const auto& [zoom, step] : {std::pair{2, shown.x}, std::pair{2, 40}, std::pair{0, shown.x},
                                             std::pair{5, shown.x}}) {
                view->SetImage(image.get());
                view->SetZoom(zoom);
                view->Scroll(0, 0);
                view->Update();
                const int room = std::max(1, view->GetVirtualSize().x - shown.x);
                int x = 0;
                char label[96];
                std::snprintf(label, sizeof label, "scroll by %d + window repaint, zoom %g, 7680x4320 in %dx%d", step,
                              view->GetZoom(), shown.x, shown.y);
                Report(label, Measure(40, [&] {
                           x = (x + step) % room;
                           view->Scroll(x, 0);
                           view->Refresh(false);
                           view->Update();
                       }),
                       20.0);
            }
        }
        frame->SetSize(firstSize);
        Settle(500);
    }
    {
        const tx::ImagePtr image = ToTx(Scene(320, 240));
        view->SetImage(image.get());
        view->SetZoom(5);
        Report("repaint, zoom 8, 320x240", Measure(40, [&] { PaintInto(view, target); }), 10.0);
        Report("window repaint, zoom 8, 320x240", Measure(40, [&] {
                   view->Refresh(false);
                   view->Update();
               }),
               10.0);
    }

    // Playback over 1080p JPEG files, through the frame as the program runs it.
    const std::string folder = home + "/frames";
    std::filesystem::create_directories(folder);
    wxArrayString files;
    for (int i = 0; i < 12; ++i) {
        const std::string path = folder + "/frame" + std::to_string(i) + ".jpg";
        cv::imwrite(path, Scene(1920, 1080), {cv::IMWRITE_JPEG_QUALITY, 90});
        files.Add(path);
    }
    frame->StartActivity(std::make_unique<ImageFileLoader>(files),
                         std::make_unique<RecognizeTask>(static_cast<int>(files.size()), &frame->GetDatabase()));
    int next = 0;
    const Figures show = Measure(24, [&] {
        frame->ShowFrame(next);
        next = (next + 1) % static_cast<int>(files.size());
        view->Update();
    });
    Report("ShowFrame of a 1080p JPEG (load, show, paint)", show, 500.0);

    // The frame list of a long video (1, every k-th number and the last: see
    // frame_list_rows.hpp), filled as the video opens; the window must answer
    // again within 2 s.
    {
        const std::string video = home + "/long.avi";
        const std::string make = "ffmpeg -v error -y -f lavfi -i testsrc=size=32x24:rate=30 -frames:v 20000 "
                                 "-c:v mjpeg -q:v 20 '" + video + "'";
        if (std::system(make.c_str()) != 0) {
            std::printf("frame list: ffmpeg could not make the video\n");
        } else {
            auto loader = std::make_unique<VideoLoader>(wxString(video));
            if (!loader->Open()) {
                std::printf("frame list: the video did not open\n");
            } else {
                const int count = loader->GetCount();
                const auto start = Clock::now();
                frame->StartActivity(std::move(loader),
                                     std::make_unique<RecognizeTask>(count, &frame->GetDatabase()));
                wxTheApp->Yield(true);
                const double ms = Ms(Clock::now() - start);
                std::printf("%-48s %7.0f ms  (%u entries)  target %6.0f ms  %s\n", "frame list of a 20000-frame video",
                            ms, frame->GetFrameCombo()->GetCount(), 2000.0, ms < 2000.0 ? "ok" : "MISSED");
            }
        }
        // And emptied again as another source replaces the video.
        const auto start = Clock::now();
        frame->StartActivity(std::make_unique<ImageFileLoader>(files),
                             std::make_unique<RecognizeTask>(static_cast<int>(files.size()), &frame->GetDatabase()));
        wxTheApp->Yield(true);
        const double ms = Ms(Clock::now() - start);
        std::printf("%-48s %7.0f ms  target %6.0f ms  %s\n", "frame list replaced by another source", ms, 2000.0,
                    ms < 2000.0 ? "ok" : "MISSED");
    }

    // The timer itself for 6 s: every tick should advance one frame.
    wxCommandEvent play(wxEVT_MENU, ID_PLAY);
    int shown = 0, last = frame->GetCurrentFrame();
    wxGUIEventLoop loop;
    wxTimer stop, probe;
    stop.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { loop.Exit(); });
    probe.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (frame->GetCurrentFrame() != last) {
            ++shown;
            last = frame->GetCurrentFrame();
        }
    });
    frame->GetEventHandler()->ProcessEvent(play);
    const auto start = Clock::now();
    stop.StartOnce(6000);
    probe.Start(20);
    loop.Run();
    const double seconds = Ms(Clock::now() - start) / 1000.0;
    frame->GetTimer()->Stop();
    std::printf("playback: %d frames in %.2f s at a 500 ms period (%d expected)  %s\n", shown, seconds,
                static_cast<int>(seconds * 2), shown >= static_cast<int>(seconds * 2) - 1 ? "ok" : "LAGS");

    frame->Close(true);
    for (int i = 0; i < 20; ++i)
        wxTheApp->Yield(true);
    wxTheApp->OnExit();
    wxEntryCleanup();
    std::filesystem::remove_all(home);
    return 0;
}
