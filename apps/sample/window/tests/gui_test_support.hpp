// Support of the window tests: the program's application object started in
// this process on a virtual display, a scripted prompt, event pumping,
// rendering the view into a picture, and dialog expectations that fail the
// test when an unexpected box appears.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>

#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/modalhook.h>

#include "Prompt.h"

class QVSampleFrm;

namespace guitest {

std::string DataPath(const std::string& name);
bool HaveData(const std::string& name);
// This process's own temporary folder (HOME and the XDG folders point here).
std::string TempDir();

// Runs the event loop for about ms milliseconds.
void Pump(int ms);
// Pumps until done() or the timeout; returns done().
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 10000);

// Runs a nested event loop for ms milliseconds, as a modal box does, calling
// tick every 10 ms.
// Stops early, and returns true, once tick returns true.
bool RunNestedLoop(int ms, const std::function<bool()>& tick);

// OnInit of the program's application object; its frame or null.
QVSampleFrm* StartProgram();
// Closes the frame as the user would and runs the application's exit.
void StopProgram();

// Takes the answers of the program's questions in order; a question that
// was not expected fails the test.
class ScriptedPrompt : public Prompt {
public:
    struct Step {
        enum Kind { Message, YesNo, YesNoCancel, Text, Files, Directory } kind;
        explicit Step(Kind kind, std::string expectText = {}) : kind(kind), expectText(std::move(expectText)) {}
        std::string expectText;     // message or caption to expect (empty: any)
        bool accept = true;         // OK / Yes
        PromptAnswer answer = PromptAnswer::Yes;
        wxString reply;             // text entered
        wxArrayString paths;        // files or folder chosen
        std::function<void()> whileShown;  // runs as if a modal box were up
    };

    ScriptedPrompt();
    ~ScriptedPrompt() override;
    void Expect(Step step) { steps.push_back(std::move(step)); }
    bool Done() const { return steps.empty(); }
    std::vector<wxString> messages;  // every message shown

    void ShowMessage(const wxString& text, const wxString& caption) override;
    bool AskYesNo(const wxString& text, const wxString& caption) override;
    PromptAnswer AskYesNoCancel(const wxString& text, const wxString& caption) override;
    bool EnterText(wxWindow* parent, const wxString& message, const wxString& caption, const wxString& defaultText,
                   wxString* text) override;
    bool ChooseFiles(wxWindow* parent, const FileChoice& choice, wxArrayString* paths) override;
    bool ChooseDirectory(wxWindow* parent, const DirectoryChoice& choice, wxString* path) override;

private:
    Step Next(Step::Kind kind, const wxString& text);
    std::deque<Step> steps;
    Prompt* previous = nullptr;
};

// Takes the next dialog that the program opens modally and shows it on
// screen without a modal loop while script runs; the script ends it with one
// of its buttons (ClickButton). ShowModal answers with the dialog's return
// code. Each dialog seen is counted.
class DialogScript : public wxModalDialogHook {
public:
    explicit DialogScript(std::function<void(wxDialog&)> script);
    ~DialogScript() override;
    int seen = 0;

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog*) override {}

private:
    std::function<void(wxDialog&)> script;
};

// Moves the pointer to the point (client coordinates of window) and clicks
// the left button, through the window system (wxUIActionSimulator).
void MoveAndClick(wxWindow* window, const wxPoint& client);

// Presses the button with id as the user would (its handler runs).
void ClickButton(wxWindow* dialog, int id);

// What the view shows, drawn into a picture of its client size.
wxImage RenderView(QVSampleFrm* frame);

// The root window as a PNG file (ImageMagick's import), for people to look at.
void SaveScreenshot(const std::string& name);

}  // namespace guitest
