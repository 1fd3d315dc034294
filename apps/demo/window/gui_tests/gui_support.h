// Support of the window tests: the toolkit started once for the program, and
// pumping its events for a while or until a condition holds.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/timer.h>

#include "demo/resource_ids.h"
#include "mfc/resources.h"

namespace gui {

class ToolkitEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "window_test";
        static char* argv[] = {name, nullptr};
        wxApp::SetInstance(new wxApp());
        ASSERT_TRUE(wxEntryStart(argc, argv));
        ASSERT_TRUE(wxTheApp->CallOnInit());
        mfc::SetResources(demo::DemoResources());
    }
    void TearDown() override
    {
        wxTheApp->OnExit();
        wxEntryCleanup();
    }
};

// Runs the event loop until done() holds or timeoutMs passes; true when done.
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        while (loop.Pending())
            loop.Dispatch();
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();  // deferred deletions, as a real loop does
        loop.DispatchTimeout(5);
    }
    return true;
}

inline void PumpFor(int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    PumpUntil([&] { return std::chrono::steady_clock::now() >= until; }, ms + 1000);
}

}  // namespace gui

// One environment per test program.
#define GUI_TEST_ENVIRONMENT()                                                                 \
    static const ::testing::Environment* const kToolkitEnvironment [[maybe_unused]] =         \
        ::testing::AddGlobalTestEnvironment(new gui::ToolkitEnvironment)
