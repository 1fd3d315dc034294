// Support of the window tests: the toolkit started once for the program, and
// pumping its events for a while or until a condition holds.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/timer.h>

#include "demo/resource_ids.h"
#include "mfc/resources.h"

namespace gui {

// Starts the toolkit (and the program's resources) once for a test program;
// programName stands as argv[0].
class ToolkitEnvironment : public ::testing::Environment {
public:
    explicit ToolkitEnvironment(std::string programName = "window_test") : name_(std::move(programName)) {}

    void SetUp() override
    {
        wxApp::SetInstance(new wxApp());
        ASSERT_TRUE(wxEntryStart(argc_, argv_));
        ASSERT_TRUE(wxTheApp->CallOnInit());
        mfc::SetResources(demo::DemoResources());
    }
    void TearDown() override
    {
        wxTheApp->OnExit();
        wxEntryCleanup();
    }

private:
    std::string name_;
    int argc_ = 1;
    char* argv_[2] = {name_.data(), nullptr};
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
