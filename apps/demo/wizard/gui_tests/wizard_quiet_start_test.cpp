// QuorvaneDemoLite started as a user starts it from a terminal, in a fresh
// home with one camera: the wizard comes up, the Options sheet opened from
// the menu with the keyboard shows its pages (Ctrl+Tab) and closes with
// Escape, File > Exit ends the program, and the terminal has been shown
// nothing.
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tx_test/eventually.h"
#include "tx_test/files.h"
#include "tx_test/program_process.h"
#include "tx_test/x_server_view.h"

namespace {

namespace fs = std::filesystem;
using tx::test::eventually;
using tx::test::XServerView;
using namespace std::chrono_literals;

wxPoint Middle(const wxRect& r)
{
    return r.GetPosition() + wxSize(r.width / 2, r.height / 2);
}

TEST(WizardQuietStart, TheOptionsSheetsPagesAndTheStartAndEndWriteNothing)
{
    tx::test::TempDir folder;
    const fs::path home = folder.path() / "home";
    tx::test::ProgramProcess program(TX_DEMO_PROGRAM,
                                     {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
                                      "XDG_DATA_HOME=" + (home / "data").string(),
                                      "TX_SYNTHETIC_CAMERAS=Cam A|rgb24:320x240@30|scene=room"},
                                     folder.path());
    ASSERT_TRUE(program.Started());
    XServerView server;
    wxRect wizard;
    ASSERT_TRUE(eventually([&] { return !(wizard = server.WindowTitled("Quorvane demo: Select camera")).IsEmpty(); },
                           60s))
        << program.StandardError();

    // Tools > Options by its mnemonics, over the wizard.
    server.MovePointer(Middle(wizard));
    server.PressKey(XK_t, {XK_Alt_L});
    server.PressKey(XK_o);
    wxRect options;
    ASSERT_TRUE(eventually([&] { return !(options = server.WindowTitled("Options")).IsEmpty(); }, 30s));
    ASSERT_TRUE(eventually([&] { return server.NotBlack(options) > 0; }, 30s));
    // Each page once on show: the sheet redraws when Ctrl+Tab has turned it.
    server.MovePointer(Middle(options));
    for (int page = 1; page <= 2; ++page) {
        SCOPED_TRACE(page);
        const std::vector<unsigned long> before = server.Pixels(options);
        server.PressKey(XK_Tab, {XK_Control_L});
        EXPECT_TRUE(eventually([&] { return server.Pixels(options) != before; }, 30s));
    }
    server.PressKey(XK_Escape);
    ASSERT_TRUE(eventually([&] { return server.WindowTitled("Options").IsEmpty(); }, 30s));

    server.MovePointer(Middle(wizard));
    server.PressKey(XK_f, {XK_Alt_L});
    server.PressKey(XK_x);
    EXPECT_TRUE(tx::test::EndsQuietly(program, 30s));
}

}  // namespace
