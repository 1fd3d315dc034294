// Support of the wizard tests: the whole program in process, driven by a
// timer-run script of steps with deadlines; clicks are real button events;
// a watchdog prints every thread's stack and ends the run, so that a deadlock fails
// the test instead of hanging it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/init.h>
#include <wx/listbox.h>
#include <wx/timer.h>

#include "demo/demo_app.h"
#include "demo/resource_ids.h"
#include "demo/settings_lock.h"
#include "demo/wizard_sheet.h"
#include "gui_support.h"
#include "mfc/message_box.h"
#include "mfc/resources.h"
#include "tx_test/watchdog.h"

namespace wiz {

// Ends the process, with every thread's stack, unless disarmed in time.
class Watchdog {
public:
    explicit Watchdog(int seconds = 60)
        : guard("the wizard test", std::chrono::seconds(seconds), tx::test::PrintThreadStacks)
    {
    }

private:
    tx::test::Watchdog guard;
};

// A step waits until its condition holds (checked every 20 ms), then acts.
struct Step {
    std::string name;
    std::function<bool()> ready;
    std::function<void()> action;
    int deadlineMs = 15000;
};

// Runs the steps inside the sheet's modal loop; a missed deadline records a
// failure and closes the wizard.
class Script : public wxTimer {
public:
    Script(demo::CQuorvaneDemoLiteApp& app, std::vector<Step> steps) : app(app), steps(std::move(steps))
    {
        app.onSheetBuilt = [this](demo::CWizardSheet&) {
            stepStart = std::chrono::steady_clock::now();
            Start(20);
        };
    }
    void Notify() override
    {
        demo::CWizardSheet* sheet = app.runningSheet;
        // A step that yields to the toolkit must not see the next one start.
        if (!sheet || finished || inStep)
            return;
        if (next >= steps.size()) {
            finished = true;
            Stop();
            return;
        }
        Step& step = steps[next];
        if (step.ready()) {
            inStep = true;
            if (step.action)
                step.action();
            inStep = false;
            ++next;
            stepStart = std::chrono::steady_clock::now();
            return;
        }
        const auto waited = std::chrono::steady_clock::now() - stepStart;
        if (waited > std::chrono::milliseconds(step.deadlineMs)) {
            ADD_FAILURE() << "step '" << step.name << "' missed its deadline";
            failedStep = step.name;
            finished = true;
            Stop();
            sheet->PressButton(mfc::PSBTN_CANCEL);
        }
    }
    bool Completed() const { return next >= steps.size(); }

    demo::CQuorvaneDemoLiteApp& app;
    std::vector<Step> steps;
    size_t next = 0;
    bool finished = false;
    bool inStep = false;
    std::string failedStep;
    std::chrono::steady_clock::time_point stepStart;
};

inline wxWindow* Control(mfc::CPropertySheet& sheet, int pageIndex, int id)
{
    mfc::CPropertyPage* page = sheet.GetPage(pageIndex);
    if (!page || !page->IsWindow())
        return nullptr;
    mfc::CWnd* item = page->GetDlgItem(id);
    return item ? item->GetWxWindow() : nullptr;
}

// A click as the user makes it: only on an enabled, shown button.
inline bool Click(mfc::CPropertySheet& sheet, int pageIndex, int id)
{
    auto* button = dynamic_cast<wxButton*>(Control(sheet, pageIndex, id));
    if (!button || !button->IsEnabled())
        return false;
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
    return true;
}

inline bool Select(mfc::CPropertySheet& sheet, int pageIndex, int id, int item)
{
    auto* list = dynamic_cast<wxListBox*>(Control(sheet, pageIndex, id));
    if (!list || item >= static_cast<int>(list->GetCount()))
        return false;
    list->SetSelection(item);
    wxCommandEvent event(wxEVT_LISTBOX, list->GetId());
    event.SetEventObject(list);
    event.SetInt(item);
    list->ProcessWindowEvent(event);
    return true;
}

inline std::string Text(mfc::CPropertySheet& sheet, int pageIndex, int id)
{
    mfc::CPropertyPage* page = sheet.GetPage(pageIndex);
    return page && page->IsWindow() ? std::string(page->GetDlgItemText(id)) : std::string();
}

inline bool Enabled(mfc::CPropertySheet& sheet, int pageIndex, int id)
{
    wxWindow* window = Control(sheet, pageIndex, id);
    return window && window->IsEnabled();
}

// Screenshots of the virtual display when TX_WIZARD_SHOTS names a folder.
inline void Shot(const std::string& name)
{
    const char* folder = std::getenv("TX_WIZARD_SHOTS");
    if (!folder)
        return;
    wxTheApp->ProcessPendingEvents();
    wxYield();
    const std::string command = "import -window root " + std::string(folder) + "/" + name + ".png";
    [[maybe_unused]] int ignored = std::system(command.c_str());
}

// The similarity threshold the recognition page reads from the application
// record on every frame.
inline int32_t Threshold(demo::CQuorvaneDemoLiteApp& app)
{
    demo::SettingsLockHold hold(app.settings.settingsLock);
    return app.settings.similarityThreshold;
}

// Lets the pages show live frames for a while, then photographs them.
inline void PumpShot(const std::string& name, int ms)
{
    if (!std::getenv("TX_WIZARD_SHOTS"))
        return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        wxYield();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Shot(name);
}

// Records message boxes instead of showing them.
struct Boxes {
    Boxes()
    {
        mfc::SetMessageBoxHook([this](const char* text, const char* caption, mfc::UINT type) {
            std::lock_guard<std::mutex> lock(mutex);
            texts.push_back(text);
            captions.push_back(caption ? caption : "");
            types.push_back(type);
            if (onBox)
                onBox();
            return mfc::IDOK;
        });
    }
    ~Boxes() { mfc::SetMessageBoxHook(nullptr); }
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return texts.size();
    }
    std::mutex mutex;
    std::vector<std::string> texts, captions;
    std::vector<mfc::UINT> types;
    std::function<void()> onBox;
};

// Sets an environment variable for the lifetime of the object.
struct Env {
    Env(const char* name, const char* value) : name(name) { setenv(name, value, 1); }
    ~Env() { unsetenv(name); }
    const char* name;
};

}  // namespace wiz

#define WIZARD_TEST_ENVIRONMENT()                                                       \
    static const ::testing::Environment* const kWizardEnvironment [[maybe_unused]] =   \
        ::testing::AddGlobalTestEnvironment(new gui::ToolkitEnvironment("wizard_test"))
