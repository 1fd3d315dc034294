// QVSample started as a user starts it from a terminal, in a fresh home whose
// settings file was edited by hand (a key written twice): the window comes up
// with no box before or over it, File > Exit by the keyboard ends it, and the
// terminal has been shown nothing.
#include <X11/keysym.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gui_test_support.hpp"
#include "tx_test/eventually.h"
#include "tx_test/files.h"
#include "tx_test/program_process.h"
#include "tx_test/x_server_view.h"

namespace {

namespace fs = std::filesystem;
using tx::test::XServerView;
using namespace std::chrono_literals;

const std::string kWindowTitle = "Quorvane 2.0 Algorithm Demo";

// The titles of the windows on screen, menus and other popups left out.
std::vector<std::string> WindowTitles(XServerView& server)
{
    std::vector<std::string> titles;
    for (const XServerView::ShownWindow& window : server.ShownWindows())
        if (!window.popup)
            titles.push_back(window.title);
    return titles;
}

TEST(QuietStart, TheProgramStartsAndEndsWithoutAWordOrABoxWithAKeyWrittenTwice)
{
    tx::test::TempDir folder;
    const fs::path home = folder.path() / "home";
    fs::create_directories(home / "config" / "QVSample");
    std::ofstream(home / "config" / "QVSample" / "QVSample.conf") << "RecSpeed=256\nMatchingThreshold=7\nRecSpeed=0\n";
    tx::test::ProgramProcess program(std::string(QVSAMPLE_PROGRAM_DIR) + "/QVSample",
                                     {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
                                      "XDG_DATA_HOME=" + (home / "data").string()},
                                     folder.path());
    ASSERT_TRUE(program.Started());
    XServerView server;
    wxRect window;
    ASSERT_TRUE(tx::test::eventually([&] { return !(window = server.WindowTitled(kWindowTitle)).IsEmpty(); }, 60s))
        << program.StandardError();
    // The File menu opened with the keyboard: once it is up, the program has
    // been idle, when the toolkit shows the boxes of its log.
    server.MovePointer(window.GetPosition() + wxSize(window.width / 2, window.height / 2));
    const auto menuShown = [&] {
        for (const XServerView::ShownWindow& shown : server.ShownWindows())
            if (shown.popup && server.NotBlack(shown.rect) > 0)
                return true;
        return false;
    };
    server.PressKey(XK_f, {XK_Alt_L});
    ASSERT_TRUE(tx::test::eventually(menuShown, 30s));
    guitest::SaveScreenshot("qvsample_quiet_start.png");
    EXPECT_EQ(WindowTitles(server), std::vector<std::string>{kWindowTitle});
    server.PressKey(XK_x);
    EXPECT_TRUE(tx::test::EndsQuietly(program, 30s));
}

}  // namespace
