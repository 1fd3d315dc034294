// Opening a large source takes seconds. From the moment its chooser closes
// until its first frame is on show, the pointer is the busy one that Next
// and Previous show, over a window drawn again where the chooser was. Each
// source is held while the program opens its file (a named pipe stands in
// the file's place) and the test asks the X server, on a connection of its
// own, what the screen shows; then the real file takes the pipe's place.
// The choosers open in the folder chosen last, else in the home folder.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include <wx/toolbar.h>

#include "Globals.h"
#include "ImageLoader.h"
#include "RecognizeTask.h"
#include "program_fixture.hpp"
#include "tx_test/x_server_view.h"

using namespace guitest;
using tx::test::XServerView;

namespace {

// The busy pointers are compared picture by picture: the cursor theme's
// animated ones would differ from moment to moment. Set before the display
// is opened.
const bool kStillCursors = setenv("XCURSOR_ANIM", "false", 1) == 0;

// Whether the program's thread (this process's first) waits, inside the
// kernel, for a writer of a named pipe it opens.
bool ProgramWaitsForAPipe()
{
    std::ifstream wchan("/proc/self/task/" + std::to_string(getpid()) + "/wchan");
    std::string where;
    wchan >> where;
    return where == "wait_for_partner";
}

// A file whose opening holds the program until the test has looked: a named
// pipe stands at its path. Once the program waits to open it, look runs,
// the real file takes the path (for every later opening) and the pipe hands
// the waiting reader the file's bytes.
class HeldFile {
public:
    HeldFile(const std::string& path, const std::string& real, std::function<void()> look)
    {
        std::ifstream in(real, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
        const std::string pipe = path + ".pipe";
        EXPECT_EQ(mkfifo(pipe.c_str(), 0600), 0) << pipe;
        std::filesystem::create_hard_link(pipe, path);
        thread = std::thread([this, path, pipe, real, look = std::move(look)] {
            while (!stop && !ProgramWaitsForAPipe())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (stop)
                return;
            look();
            looked = true;
            std::filesystem::rename(real, path);
            // A reader that stops early makes a write fail, not the process.
            sigset_t brokenPipe;
            sigemptyset(&brokenPipe);
            sigaddset(&brokenPipe, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &brokenPipe, nullptr);
            const int fd = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
            for (size_t done = 0; fd >= 0 && done < bytes.size();) {
                const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
                if (n <= 0)
                    break;
                done += static_cast<size_t>(n);
            }
            if (fd >= 0)
                ::close(fd);
        });
    }
    ~HeldFile()
    {
        stop = true;
        thread.join();
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    bool Looked() const { return looked; }

private:
    std::vector<char> bytes;
    std::atomic<bool> stop{false};
    std::atomic<bool> looked{false};
    std::thread thread;
};

std::string WritePicture(const std::string& path)
{
    EXPECT_TRUE(cv::imwrite(path, cv::Mat(480, 640, CV_8UC3, cv::Scalar(40, 160, 90))));
    return path;
}

std::string WriteVideo(const std::string& path)
{
    const std::string make = "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=5 -frames:v 3 "
                             "-c:v rawvideo -pix_fmt bgr24 '" +
                             path + "'";
    EXPECT_EQ(std::system(make.c_str()), 0);
    return path;
}

class OpeningTest : public ProgramTest {};

}  // namespace

TEST_F(OpeningTest, ThePointerIsBusyOverARedrawnWindowFromTheChoosersCloseUntilTheFrameShows)
{
    ASSERT_TRUE(kStillCursors);
    XServerView server;
    ASSERT_TRUE(server.Ok()) << "the display tells no cursors";
    const wxSize client = view->GetClientSize();
    const wxPoint middle = view->ClientToScreen(wxPoint(client.x / 2, client.y / 2));
    const wxRect onScreen(view->ClientToScreen(wxPoint(0, 0)), client);
    const XServerView::Cursor idle = server.CursorAt(middle);

    // What Next shows while it loads a frame.
    const std::string folder = TempDir() + "/next";
    std::filesystem::create_directories(folder);
    wxArrayString files;
    files.Add(WritePicture(folder + "/a.png"));
    files.Add(folder + "/b.png");
    XServerView::Cursor busy;
    {
        HeldFile held(folder + "/b.png", WritePicture(folder + "/real_b.png"),
                      [&] { busy = XServerView().CursorAt(middle); });
        frame->StartActivity(std::make_unique<ImageFileLoader>(files),
                             std::make_unique<RecognizeTask>(2, &frame->GetDatabase()));
        auto* navigate = dynamic_cast<wxToolBar*>(frame->FindWindow(ID_NAVIGATE_TOOLBAR));
        ASSERT_NE(navigate, nullptr);
        ClickTool(navigate, ID_NEXT);
        ASSERT_TRUE(PumpUntil([&] { return frame->GetCurrentFrame() == 1; }));
        ASSERT_TRUE(held.Looked());
    }
    ASSERT_NE(busy, idle) << "Next shows the busy pointer";
    ASSERT_TRUE(frame->CloseTask(false));

    const std::string held = TempDir() + "/held";
    std::filesystem::create_directories(held + "/folder");
    struct Case {
        const char* name;
        int source;
        std::string chosen;  // what is typed into the chooser
        std::string path;    // the file held
        std::string real;
    };
    const Case cases[] = {
        {"picture", kSourceImageFile, held + "/picture.png", held + "/picture.png", WritePicture(held + "/real.png")},
        // The ending slash keeps the chooser from completing the name itself.
        {"directory", kSourceDirectory, held + "/folder/", held + "/folder/frame.png",
         WritePicture(held + "/real_frame.png")},
        {"video", kSourceVideoFile, held + "/video.avi", held + "/video.avi", WriteVideo(held + "/real.avi")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChooseInCombo(frame->GetSourceCombo(), c.source);
        XServerView::Cursor during;
        int leftOver = -1;
        HeldFile hold(c.path, c.real, [&] {
            XServerView own;  // this thread's own connection
            during = own.CursorAt(middle);
            leftOver = own.NotBlack(onScreen);
            SaveScreenshot(std::string("qvsample_opening_") + c.name + ".png");
        });
        // The chooser covers the empty view (black until then); Enter is
        // pressed as a hand presses it, and the chooser closes in its own loop.
        int covered = 0;
        RealDialogs chooser([&](wxDialog&) {
            PumpUntil([&] { return (covered = server.NotBlack(onScreen)) > 0; }, 30000);
            TypeIntoFileChooser(c.chosen);
            server.PressKey(XK_Return);
        });
        ClickControl(frame->FindWindow(ID_RECOGNIZE_BUTTON));
        ASSERT_TRUE(PumpUntil([&] { return chooser.closed == 1 && view->HasPicture(); }, 60000));
        ASSERT_TRUE(hold.Looked());
        EXPECT_GT(covered, 0) << "the chooser over the view";
        EXPECT_EQ(during, busy) << "the pointer while the source opens";
        EXPECT_EQ(leftOver, 0) << "pixels of the closed chooser over the view";
        EXPECT_EQ(server.CursorAt(middle), idle) << "the pointer once the frame shows";
        ASSERT_TRUE(frame->CloseTask(false));
    }
}

// Both choosers open in the current folder, which the sources' choosers make
// the one chosen last, else (the current folder removed) in the home folder:
// a name typed as the user sees it there (Ctrl+L, the name, Enter) is what
// opens. Given no folder, GTK's chooser would show its recent files, where a
// typed name is not taken.
TEST_F(OpeningTest, TheChoosersStartInTheFolderChosenLastElseInTheHomeFolder)
{
    struct BackToTheFolderOfBefore {
        const std::filesystem::path folder = std::filesystem::current_path();
        ~BackToTheFolderOfBefore() { std::filesystem::current_path(folder); }
    } back;
    const std::filesystem::path start = TempDir() + "/start";
    // Two folders in a, so that the chooser completes no typed "a/" into one.
    std::filesystem::create_directories(start / "a" / "b");
    std::filesystem::create_directories(start / "a" / "c");
    const std::string a = WritePicture((start / "a" / "a.png").string());
    const std::string b = WritePicture((start / "a" / "b" / "in_b.png").string());
    const std::string home = WritePicture(TempDir() + "/in_home.png");
    std::filesystem::current_path(start);
    struct Case {
        const char* what;
        int source;
        const char* typed;   // relative to the folder the chooser starts in
        std::string status;  // what the status bar then says
        bool currentFolderRemoved = false;
    };
    const Case cases[] = {
        {"a folder in the current folder", kSourceDirectory, "a/", "(1 / 2) " + a},
        {"a folder in the folder chosen last", kSourceDirectory, "b/", "(1 / 1) " + b},
        {"a file in the folder chosen last", kSourceImageFile, "in_b.png", "(1 / 1) " + b},
        {"a file in the home folder", kSourceImageFile, "in_home.png", "(1 / 1) " + home, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.currentFolderRemoved) {
            std::filesystem::create_directory(start / "gone");
            std::filesystem::current_path(start / "gone");
            std::filesystem::remove(start / "gone");
        }
        ChooseInCombo(frame->GetSourceCombo(), c.source);
        RealDialogs chooser([&](wxDialog&) {
            SaveScreenshot("qvsample_chooser_" + std::to_string(&c - cases) + ".png");
            TypePathIntoFileChooser(c.typed);
        });
        ClickControl(frame->FindWindow(ID_RECOGNIZE_BUTTON));
        EXPECT_TRUE(PumpUntil([&] { return chooser.closed == 1 && view->HasPicture(); }, 30000));
        EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1).ToStdString(), c.status);
        ASSERT_TRUE(frame->CloseTask(false));
    }
}
