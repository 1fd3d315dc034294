#include "gui_test_support.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <unistd.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/evtloop.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "QVSampleApp.hpp"
#include "QVSampleFrm.hpp"
#include "QVView.hpp"

namespace guitest {

namespace {

std::string g_tempDir;

// Any dialog that reaches the screen in a test is one nobody expected: the
// program's questions go through the scripted prompt, and the tests that
// expect real message boxes answer them with wxTEST_DIALOG first.
class UnexpectedDialogHook : public wxModalDialogHook {
protected:
    int Enter(wxDialog* dialog) override
    {
        ADD_FAILURE() << "unexpected dialog \"" << dialog->GetTitle() << "\"";
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

}  // namespace

std::string DataPath(const std::string& name)
{
    return std::string(TX_TEST_DATA_DIR) + "/" + name;
}

bool HaveData(const std::string& name)
{
    return std::filesystem::exists(DataPath(name));
}

std::string TempDir()
{
    return g_tempDir;
}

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
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        Pump(10);
    }
    return true;
}

bool RunNestedLoop(int ms, const std::function<bool()>& tick)
{
    wxGUIEventLoop loop;
    wxTimer stop, probe;
    bool done = false;
    stop.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { loop.Exit(); });
    probe.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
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
    if (!wxTheApp->CallOnInit())
        return nullptr;
    auto* frame = dynamic_cast<QVSampleFrm*>(wxTheApp->GetTopWindow());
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
    Prompt* previous = SetPrompt(&declining);
    if (wxWindow* top = wxTheApp->GetTopWindow())
        top->Close(false);
    Pump(200);
    SetPrompt(previous);
    wxTheApp->OnExit();
}

ScriptedPrompt::ScriptedPrompt()
{
    previous = SetPrompt(this);
}

ScriptedPrompt::~ScriptedPrompt()
{
    SetPrompt(previous);
    EXPECT_TRUE(steps.empty()) << steps.size() << " expected question(s) were not asked";
}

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
    if (step.whileShown) {
        ModalBoxScope box;
        step.whileShown();
    }
    return step;
}

void ScriptedPrompt::ShowMessage(const wxString& text, const wxString& caption)
{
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
    if (step.accept && !step.paths.empty())
        *path = step.paths[0];
    return step.accept;
}

DialogScript::DialogScript(std::function<void(wxDialog&)> script) : script(std::move(script))
{
    Register();
}

DialogScript::~DialogScript()
{
    Unregister();
}

int DialogScript::Enter(wxDialog* dialog)
{
    ++seen;
    dialog->SetReturnCode(wxID_NONE);
    dialog->Show();
    Pump(150);
    script(*dialog);
    if (dialog->IsShown()) {
        ADD_FAILURE() << "dialog \"" << dialog->GetTitle() << "\" was left open";
        dialog->Hide();
    }
    const int code = dialog->GetReturnCode();
    // wxID_NONE would let the dialog run modally after all.
    return code == wxID_NONE ? wxID_CANCEL : code;
}

void MoveAndClick(wxWindow* window, const wxPoint& client)
{
    wxUIActionSimulator sim;
    sim.MouseMove(window->ClientToScreen(client));
    Pump(60);
    sim.MouseClick();
    Pump(120);
}

void ClickButton(wxWindow* dialog, int id)
{
    wxWindow* button = dialog->FindWindow(id);
    ASSERT_NE(button, nullptr) << "no button " << id;
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

wxImage RenderView(QVSampleFrm* frame)
{
    QVView* view = frame->GetView();
    const wxSize size = view->GetClientSize();
    wxBitmap bitmap(size.x, size.y, 24);
    {
        wxMemoryDC dc(bitmap);
        const wxPoint start = view->GetViewStart();
        dc.SetDeviceOrigin(-start.x, -start.y);
        view->Render(dc, wxRect(start, size));
    }
    return bitmap.ConvertToImage();
}

void SaveScreenshot(const std::string& name)
{
    // Kept after the run, beside the test programs, for people to look at.
    const char* base = std::getenv("TX_TEST_TMPDIR");
    const std::string folder = std::string(base ? base : "/tmp") + "/screenshots";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/" + name;
    const std::string command = "import -window root '" + path + "' 2>/dev/null";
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
    std::string root = std::string(base ? base : "/tmp") + "/gui-" + std::to_string(getpid());
    if (const char* keep = std::getenv("QVSAMPLE_TEST_HOME"))
        root = keep;  // a second run of the same program sees the first one's files
    std::filesystem::create_directories(root + "/home");
    guitest::g_tempDir = root + "/home";
    setenv("HOME", guitest::g_tempDir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (guitest::g_tempDir + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (guitest::g_tempDir + "/data").c_str(), 1);

    wxApp::SetInstance(new QVSampleApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    delete wxLog::SetActiveTarget(new wxLogStderr);
    guitest::UnexpectedDialogHook hook;
    hook.Register();
    const int result = RUN_ALL_TESTS();
    hook.Unregister();
    wxEntryCleanup();
    if (std::getenv("QVSAMPLE_TEST_HOME") == nullptr) {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    return result;
}
