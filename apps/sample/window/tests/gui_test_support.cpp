/*
 * Implements the window-test helpers and the test program's main. main points HOME and the XDG
 * folders at a per-process folder, creates the application object and initialises wx without
 * running OnInit, registers a hook that fails any unexpected modal dialog, arms a watchdog and
 * runs the tests; StartProgram later runs OnInit. The helpers drive the GUI through real pointer
 * and key input and pump events with Yield, idle processing and short sleeps. ScriptedPrompt,
 * DialogScript and RealDialogs take over the program's questions or modal dialogs while they live,
 * and RealDialogs switches the unexpected-dialog hook off meanwhile. Screen checks read pixels
 * back with ImageMagick's import into TempDir.
 */
#include "gui_test_support.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include <unistd.h>

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dcmemory.h>
#include <wx/evtloop.h>
#include <wx/imagpng.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "QVSampleApp.hpp"
#include "QVSampleFrm.hpp"
#include "QVView.hpp"
#include "tx_test/watchdog.h"

namespace guitest {

namespace {

// Set once by main before any test runs; TempDir and ScreenPixels depend on it.
std::string g_tempDir;

// Any dialog that reaches the screen in a test is one nobody expected: the
// program's questions go through the scripted prompt, and the tests that
// expect real message boxes answer them with wxTEST_DIALOG first.
class UnexpectedDialogHook : public wxModalDialogHook {
protected:
    // Returning anything but wxID_NONE makes ShowModal return that value without the dialog being
    // shown, so an unexpected box never blocks the run.
    int Enter(wxDialog* dialog) override
    {
        ADD_FAILURE() << "unexpected dialog \"" << dialog->GetTitle() << "\"";
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

// Registered by main around RUN_ALL_TESTS, and unregistered and re-registered by each RealDialogs.
UnexpectedDialogHook g_unexpectedDialogs;

}  // namespace

std::string DataPath(const std::string& name)
{
    return std::string(TX_TEST_DATA_DIR) + "/" + name;
}

// Lets a test skip when a data file is absent.
bool HaveData(const std::string& name)
{
    return std::filesystem::exists(DataPath(name));
}

std::string TempDir()
{
    return g_tempDir;
}

// The do-while gives at least one yield and idle pass even for ms <= 0. ProcessIdle runs idle
// handlers, such as CallAfter work, that a yield alone may leave pending.
void Pump(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        wxTheApp->Yield(true);
        wxTheApp->ProcessIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // done is checked before the deadline, so a condition already true at the deadline still
    // returns true.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        Pump(10);
    }
    return true;
}

// Both timers fire only while the nested loop runs; stop ends it after ms whatever tick says, and
// both are destroyed, and so stopped, on return.
bool RunNestedLoop(int ms, const std::function<bool()>& tick)
{
    wxGUIEventLoop loop;
    wxTimer stop, probe;
    bool done = false;
    stop.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { loop.Exit(); });
    probe.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        // done keeps a probe that fires again before the loop has left from calling tick or Exit a
        // second time.
        if (!done && tick()) {
            done = true;
            loop.Exit();
        }
    });
    stop.StartOnce(ms);
    probe.Start(10);
    loop.Run();
    return done;
}

QVSampleFrm* StartProgram()
{
    // Runs the OnInit of the object given to wxApp::SetInstance in main; a failing OnInit gives
    // null.
    if (!wxTheApp->CallOnInit())
        return nullptr;
    auto* frame = dynamic_cast<QVSampleFrm*>(wxTheApp->GetTopWindow());
    // Lets the new frame show and lay itself out before a test touches it.
    Pump(300);
    return frame;
}

void StopProgram()
{
    // Whatever a test left open closes without saving and without boxes.
    class Declining : public Prompt {
    public:
        void ShowMessage(const wxString&, const wxString&) override {}
        bool AskYesNo(const wxString&, const wxString&) override { return false; }
        PromptAnswer AskYesNoCancel(const wxString&, const wxString&) override { return PromptAnswer::No; }
        bool EnterText(wxWindow*, const wxString&, const wxString&, const wxString&, wxString*) override
        {
            return false;
        }
        bool ChooseFiles(wxWindow*, const FileChoice&, wxArrayString*) override { return false; }
        bool ChooseDirectory(wxWindow*, const DirectoryChoice&, wxString*) override { return false; }
    } declining;
    // Close may ask to save; every question is declined until after the pump, so deferred
    // questions are declined too before the previous prompt returns.
    Prompt* previous = SetPrompt(&declining);
    if (wxWindow* top = wxTheApp->GetTopWindow())
        top->Close(false);
    Pump(200);
    SetPrompt(previous);
    // Called directly because no main loop was run through wxEntry to call it.
    wxTheApp->OnExit();
}

ScriptedPrompt::ScriptedPrompt()
{
    // Installed until destruction, so scripted prompts must be destroyed in reverse order of
    // creation.
    previous = SetPrompt(this);
}

ScriptedPrompt::~ScriptedPrompt()
{
    SetPrompt(previous);
    EXPECT_TRUE(steps.empty()) << steps.size() << " expected question(s) were not asked";
}

// A question of the wrong kind, or with nothing queued, fails the test and is refused (accept
// false, answer Cancel) without consuming a step.
ScriptedPrompt::Step ScriptedPrompt::Next(Step::Kind kind, const wxString& text)
{
    if (steps.empty() || steps.front().kind != kind) {
        ADD_FAILURE() << "unexpected question (kind " << kind << "): " << text;
        Step none(kind);
        none.accept = false;
        none.answer = PromptAnswer::Cancel;
        return none;
    }
    Step step = steps.front();
    steps.pop_front();
    if (!step.expectText.empty()) {
        EXPECT_EQ(text.ToStdString(), step.expectText);
    }
    // whileShown runs inside a ModalBoxScope, before the answer returns to the program.
    if (step.whileShown) {
        ModalBoxScope box;
        step.whileShown();
    }
    return step;
}

void ScriptedPrompt::ShowMessage(const wxString& text, const wxString& caption)
{
    // The text is recorded before Next, so messages also holds ones that were not expected.
    EXPECT_EQ(caption, "Message");
    messages.push_back(text);
    Next(Step::Message, text);
}

bool ScriptedPrompt::AskYesNo(const wxString& text, const wxString&)
{
    return Next(Step::YesNo, text).accept;
}

PromptAnswer ScriptedPrompt::AskYesNoCancel(const wxString& text, const wxString&)
{
    return Next(Step::YesNoCancel, text).answer;
}

bool ScriptedPrompt::EnterText(wxWindow*, const wxString& message, const wxString&, const wxString&, wxString* text)
{
    const Step step = Next(Step::Text, message);
    // The caller's text is left as it was when the step refuses.
    if (step.accept)
        *text = step.reply;
    return step.accept;
}

bool ScriptedPrompt::ChooseFiles(wxWindow*, const FileChoice& choice, wxArrayString* paths)
{
    const Step step = Next(Step::Files, choice.message);
    if (step.accept)
        *paths = step.paths;
    return step.accept;
}

bool ScriptedPrompt::ChooseDirectory(wxWindow*, const DirectoryChoice& choice, wxString* path)
{
    const Step step = Next(Step::Directory, choice.message);
    // Only the first path is used; an accepting step with no paths returns true and leaves path as
    // it was.
    if (step.accept && !step.paths.empty())
        *path = step.paths[0];
    return step.accept;
}

DialogScript::DialogScript(std::function<void(wxDialog&)> script) : script(std::move(script))
{
    // The hook sees every dialog shown modally while this object lives, and seen counts them all.
    Register();
}

DialogScript::~DialogScript()
{
    Unregister();
}

int DialogScript::Enter(wxDialog* dialog)
{
    ++seen;
    // wxID_NONE marks a dialog the script closed without setting a return code.
    dialog->SetReturnCode(wxID_NONE);
    // Shown modelessly, with 150 ms to paint, so the script can work on it while Enter still holds
    // ShowModal.
    dialog->Show();
    Pump(150);
    script(*dialog);
    // A script that leaves the dialog up fails the test; hiding it keeps it from staying on
    // screen.
    if (dialog->IsShown()) {
        ADD_FAILURE() << "dialog \"" << dialog->GetTitle() << "\" was left open";
        dialog->Hide();
    }
    const int code = dialog->GetReturnCode();
    // wxID_NONE would let the dialog run modally after all.
    return code == wxID_NONE ? wxID_CANCEL : code;
}

void ClickButton(wxWindow* dialog, int id)
{
    // The ASSERT returns from this function early when no window has the id.
    wxWindow* button = dialog->FindWindow(id);
    ASSERT_NE(button, nullptr) << "no button " << id;
    // The click is sent straight to the button's handler, without the window system, so it also
    // works on a button not yet painted.
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

void ClickAt(wxWindow* window, const wxPoint& client)
{
    wxUIActionSimulator sim;
    sim.MouseMove(window->ClientToScreen(client));
    // The pause lets the move arrive before the press; the one after lets handlers run.
    Pump(60);
    sim.MouseClick();
    Pump(120);
}

void ClickControl(wxWindow* control)
{
    const wxSize size = control->GetClientSize();
    ClickAt(control, wxPoint(size.x / 2, size.y / 2));
}

void ChooseInCombo(wxComboBox* combo, int index)
{
    const int from = combo->GetSelection();
    ClickControl(combo);
    Pump(300);
    // One arrow key per item of distance: from no selection (-1) to item 2 takes three Down
    // presses.
    for (int step = from; step != index; step += index > from ? 1 : -1)
        PressKey(index > from ? WXK_DOWN : WXK_UP);
    PressKey(WXK_RETURN);
    ASSERT_TRUE(PumpUntil([&] { return combo->GetSelection() == index; }, 5000))
        << "the list shows item " << combo->GetSelection() << ", not " << index;
}

void ClickTool(wxToolBar* toolbar, int id)
{
    // Found as a user finds it: by its picture on screen (the toolkit does
    // not tell where a tool lies).
    const wxToolBarToolBase* tool = toolbar->FindById(id);
    ASSERT_NE(tool, nullptr) << "no tool " << id;
    // Where a tool was found stays right while the toolbar keeps its place
    // and size (the screen is read once per layout, not per click).
    struct Found {
        wxRect toolbar;
        wxPoint at;
    };
    // Keyed on toolbar and tool id; an entry is reused only while the toolbar's screen rectangle
    // is unchanged.
    static std::map<std::pair<const wxToolBar*, int>, Found> found;
    const auto key = std::make_pair(static_cast<const wxToolBar*>(toolbar), id);
    const wxRect place = toolbar->GetScreenRect();
    if (const auto known = found.find(key); known != found.end() && known->second.toolbar == place) {
        ClickAt(toolbar, known->second.at);
        return;
    }
    // A picture without alpha gets a channel (from its mask if it has one), so partly transparent
    // pixels can be skipped below.
    wxImage picture = tool->GetNormalBitmap().ConvertToImage();
    if (!picture.HasAlpha())
        picture.InitAlpha();
    const wxImage screen = ScreenPixels(toolbar);
    const int w = picture.GetWidth(), h = picture.GetHeight();
    // Searches every position from the top left, taking the first where all opaque pixels differ
    // by less than 12 in each channel: a red of 200 matches 189 to 211. An empty screen image ends
    // the search at once and fails.
    for (int y = 0; y + h <= screen.GetHeight(); ++y)
        for (int x = 0; x + w <= screen.GetWidth(); ++x) {
            bool same = true;
            for (int v = 0; v < h && same; ++v)
                for (int u = 0; u < w && same; ++u) {
                    if (picture.GetAlpha(u, v) < 255)
                        continue;
                    same = std::abs(picture.GetRed(u, v) - screen.GetRed(x + u, y + v)) < 12 &&
                           std::abs(picture.GetGreen(u, v) - screen.GetGreen(x + u, y + v)) < 12 &&
                           std::abs(picture.GetBlue(u, v) - screen.GetBlue(x + u, y + v)) < 12;
                }
            if (same) {
                // The click goes to the match's centre: a 16×16 picture found at (40, 4) is
                // clicked at (48, 12).
                found[key] = {place, wxPoint(x + w / 2, y + h / 2)};
                ClickAt(toolbar, wxPoint(x + w / 2, y + h / 2));
                return;
            }
        }
    ADD_FAILURE() << "tool " << id << " is not on screen";
}

void DragFromTo(wxWindow* window, const wxPoint& from, const wxPoint& to)
{
    wxUIActionSimulator sim;
    sim.MouseMove(window->ClientToScreen(from));
    Pump(60);
    sim.MouseDown();
    Pump(60);
    // In steps, as a hand moves.
    for (int step = 1; step <= 8; ++step) {
        // Integer division: from (0, 0) to (100, 0), step 3 moves to (37, 0).
        sim.MouseMove(window->ClientToScreen(from + (to - from) * step / 8));
        Pump(30);
    }
    sim.MouseUp();
    Pump(120);
}

void PressKey(int key, int modifiers)
{
    wxUIActionSimulator sim;
    sim.Char(key, modifiers);
    Pump(150);
}

void TypeText(const wxString& text)
{
    wxUIActionSimulator sim;
    // Sent as UTF-8 so non-ASCII characters survive.
    sim.Text(text.utf8_str());
    Pump(150);
}

void OutlineAndAddToDatabase(QVView* view, const std::vector<wxPoint>& corners, std::vector<wxPoint>* clicked)
{
    for (const wxPoint& corner : corners) {
        // The recorded position maps the client point back to the picture, since rounding can move
        // it off the corner asked for.
        const wxPoint client = view->ImageToClient(corner.x, corner.y);
        if (clicked)
            clicked->push_back(view->ClientToImage(client));
        ClickAt(view, client);
        Pump(400);  // apart in time: no double click
    }
    PressKey(WXK_RETURN);
    // These ASSERTs return early, and then the menu keys are not pressed.
    ASSERT_NE(view->GetImageSelections(), nullptr);
    ASSERT_EQ(view->GetImageSelections()->GetCount(), 1);
    // Alt+D opens the menu and 'a' takes the item.
    PressKey('d', wxMOD_ALT);
    Pump(300);
    PressKey('a');
}

void RunLater(int ms, std::function<void()> action)
{
    // Heap-allocated and deleted through CallAfter, because deleting the timer inside its own
    // handler would destroy the lambda still running.
    auto* timer = new wxTimer;
    timer->Bind(wxEVT_TIMER, [timer, action = std::move(action)](wxTimerEvent&) {
        action();
        wxTheApp->CallAfter([timer] { delete timer; });
    });
    timer->StartOnce(ms);
}

void TypeIntoFileChooser(const wxString& path)
{
    // The native chooser does not tell wx where it is; it and the questions
    // it raises sit over the middle of the screen.
    wxUIActionSimulator sim;
    const wxSize display = wxGetDisplaySize();
    sim.MouseMove(display.x / 2, display.y / 2);
    Pump(300);
    PressKey('L', wxMOD_CONTROL);
    Pump(200);
    // With the field's content selected, the paste or typing replaces it.
    PressKey('A', wxMOD_CONTROL);  // whatever the location field held goes
    // Pasted, as people give a chooser a long path: the chooser completes
    // what is typed in it key by key, which costs a long path seconds.
    bool pasted = false;
    if (wxTheClipboard->Open()) {
        // The clipboard takes ownership of the data object; when it cannot be opened or set, the
        // path is typed instead.
        pasted = wxTheClipboard->SetData(new wxTextDataObject(path));
        wxTheClipboard->Close();
    }
    if (pasted)
        PressKey('V', wxMOD_CONTROL);
    else
        TypeText(path);
    Pump(200);
}

void TypePathIntoFileChooser(const wxString& path, std::function<void()> afterEnter)
{
    TypeIntoFileChooser(path);
    // Scheduled before Enter, because a question raised after Enter may block in its own loop,
    // from which the timer then fires.
    if (afterEnter)
        RunLater(800, std::move(afterEnter));
    PressKey(WXK_RETURN);
    Pump(500);
}

wxString MessageOf(wxDialog& dialog)
{
    auto* box = dynamic_cast<wxMessageDialog*>(&dialog);
    return box != nullptr ? box->GetMessage() : "(" + dialog.GetTitle() + ")";
}

void AnswerBoxWithEnter()
{
    wxUIActionSimulator sim;
    const wxSize display = wxGetDisplaySize();
    sim.MouseMove(display.x / 2, display.y / 2);
    Pump(100);
    PressKey(WXK_RETURN);
}

RealDialogs::RealDialogs(std::function<void(wxDialog&)> script) : script(std::move(script))
{
    // Without this the global hook would cancel the real dialogs before they show.
    g_unexpectedDialogs.Unregister();
    Register();
}

RealDialogs::~RealDialogs()
{
    Unregister();
    g_unexpectedDialogs.Register();
}

int RealDialogs::Enter(wxDialog* dialog)
{
    // The second entry of a dialog already open only deepens it, so it is recorded and scripted
    // once.
    for (Open& o : open)
        if (o.dialog == dialog) {
            ++o.depth;
            return wxID_NONE;
        }
    // Title, class name and style are kept for the test to check.
    seen.push_back({dialog->GetTitle(), dialog->GetClassInfo()->GetClassName(), dialog->GetWindowStyleFlag()});
    // The script runs once the dialog is on screen, from its modal loop.
    auto timer = std::make_unique<wxTimer>();
    timer->Bind(wxEVT_TIMER, [this, dialog](wxTimerEvent&) { script(*dialog); });
    // Fires from the dialog's own modal loop 400 ms later, once it is on screen.
    timer->StartOnce(400);
    open.push_back({dialog, 1, std::move(timer)});
    // wxID_NONE lets the dialog run its real modal loop.
    return wxID_NONE;
}

void RealDialogs::Exit(wxDialog* dialog)
{
    for (auto o = open.begin(); o != open.end(); ++o)
        if (o->dialog == dialog) {
            // Only the last exit of a doubly entered dialog ends it; an unknown dialog is ignored.
            if (--o->depth > 0)
                return;
            // A dialog that closed before its script ran is never scripted.
            o->timer->Stop();
            open.erase(o);
            // closed counts dialogs that have fully left their modal loop.
            ++closed;
            return;
        }
}

wxImage RenderView(QVSampleFrm* frame)
{
    QVView* view = frame->GetView();
    const wxSize size = view->GetClientSize();
    // A 24-bit bitmap, so the picture has no alpha to compare.
    wxBitmap bitmap(size.x, size.y, 24);
    {
        wxMemoryDC dc(bitmap);
        const wxPoint start = view->GetViewStart();
        // The negated view start as device origin, with the rectangle starting there, puts the
        // part at the view start at the bitmap's top left.
        dc.SetDeviceOrigin(-start.x, -start.y);
        view->Render(dc, wxRect(start, size));
    }
    // The DC's scope has ended, so the bitmap is no longer selected into it when converted.
    return bitmap.ConvertToImage();
}

wxImage ScreenPixels(wxWindow* window)
{
    // Read back from the X server itself (ImageMagick's import), as a user's
    // eyes see it; the toolkit's screen DC may hand back older pixels.
    window->Update();
    Pump(100);
    const wxSize size = window->GetClientSize();
    const wxPoint origin = window->ClientToScreen(wxPoint(0, 0));
    const std::string path = TempDir() + "/screen_pixels.png";
    // The crop reads WxH+X+Y, for example 200x30+10+50; +repage drops the offset so the PNG starts
    // at 0, 0.
    const std::string command = "import -window root -crop " + std::to_string(size.x) + "x" + std::to_string(size.y) +
                                "+" + std::to_string(origin.x) + "+" + std::to_string(origin.y) + " +repage '" + path +
                                "' 2>/dev/null";
    // A failing import gives an invalid, empty image.
    if (std::system(command.c_str()) != 0)
        return wxImage();
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxImage::AddHandler(new wxPNGHandler);
    // A PNG that fails to load gives an invalid image without a log box.
    wxLogNull quiet;
    return wxImage(path, wxBITMAP_TYPE_PNG);
}

double WorstEdgeCoverage(const wxImage& picture, QVView* view, const std::vector<SelectionPoint>& outline,
                         const wxColour& colour)
{
    double worst = 1.0;
    for (size_t i = 0; i < outline.size(); ++i) {
        // The modulo adds the closing edge from the last point back to the first.
        const SelectionPoint a = outline[i], b = outline[(i + 1) % outline.size()];
        int hits = 0;
        constexpr int kSamples = 20;
        for (int s = 1; s <= kSamples; ++s) {
            // Points at t = s/21 for s = 1 to 20, so the corners are never sampled.
            const double t = s / (kSamples + 1.0);
            const wxPoint c = view->ImageToClient(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y));
            bool found = false;
            for (int dy = -2; dy <= 2 && !found; ++dy)
                for (int dx = -2; dx <= 2 && !found; ++dx) {
                    const int x = c.x + dx, y = c.y + dy;
                    if (x < 0 || y < 0 || x >= picture.GetWidth() || y >= picture.GetHeight())
                        continue;
                    // Exact colour only, anywhere in a 5×5 neighbourhood of the sample.
                    found = picture.GetRed(x, y) == colour.Red() && picture.GetGreen(x, y) == colour.Green() &&
                            picture.GetBlue(x, y) == colour.Blue();
                }
            hits += found;
        }
        // 15 hits out of 20 give 0.75; an empty outline leaves 1.0.
        worst = std::min(worst, double(hits) / kSamples);
    }
    return worst;
}

void SaveScreenshot(const std::string& name)
{
    // Kept after the run, beside the test programs, for people to look at.
    const char* base = std::getenv("TX_TEST_TMPDIR");
    const std::string folder = std::string(base ? base : "/tmp") + "/screenshots";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/" + name;
    const std::string command = "import -window root '" + path + "' 2>/dev/null";
    // A failed screenshot is only printed; the test does not fail.
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "screenshot %s not taken\n", path.c_str());
    else
        std::fprintf(stderr, "screenshot: %s\n", path.c_str());
}

}  // namespace guitest

// Each test program starts with a fresh home and fresh XDG folders, so the
// settings and the model database start empty; the program object is made
// once and its OnInit run by the tests.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const char* base = std::getenv("TX_TEST_TMPDIR");
    // The process id keeps test programs run at the same time apart.
    std::string root = std::string(base ? base : "/tmp") + "/gui-" + std::to_string(getpid());
    // This setting also keeps the folder from being removed at the end.
    if (const char* keep = std::getenv("QVSAMPLE_TEST_HOME"))
        root = keep;  // a second run of the same program sees the first one's files
    std::filesystem::create_directories(root + "/home");
    guitest::g_tempDir = root + "/home";
    // Set before the application object exists, so the program's settings and data go under root.
    setenv("HOME", guitest::g_tempDir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (guitest::g_tempDir + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (guitest::g_tempDir + "/data").c_str(), 1);

    wxApp::SetInstance(new QVSampleApp);
    // Initialises wx without OnInit; it fails when the display cannot be opened.
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    // The previous log target is deleted, and log output goes to stderr rather than boxes.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    guitest::g_unexpectedDialogs.Register();
    // A test that hangs (a wait nothing ends, a dialog nobody answers) ends
    // the run with every thread's stack, some time before ctest would end
    // it without a word.
    constexpr std::chrono::seconds kStacksTime(30);
    // Fires 30 s before TX_GUI_TEST_TIMEOUT: with 300 s, at 270 s.
    tx::test::Watchdog watchdog("the window tests", std::chrono::seconds(TX_GUI_TEST_TIMEOUT) - kStacksTime, [] {
        if (const auto* test = ::testing::UnitTest::GetInstance()->current_test_info())
            std::fprintf(stderr, "running %s.%s\n", test->test_suite_name(), test->name());
        tx::test::PrintThreadStacks();
    });
    const int result = RUN_ALL_TESTS();
    // Unregistered before cleanup destroys any dialogs.
    guitest::g_unexpectedDialogs.Unregister();
    wxEntryCleanup();
    if (std::getenv("QVSAMPLE_TEST_HOME") == nullptr) {
        std::error_code ignored;
        // Removal errors are ignored and do not change the result.
        std::filesystem::remove_all(root, ignored);
    }
    return result;
}
