// Support of the window tests: the program's application object started in
// this process on a virtual display, a scripted prompt, event pumping,
// rendering the view into a picture, and dialog expectations that fail the
// test when an unexpected box appears.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/modalhook.h>
#include <wx/timer.h>
#include <wx/toolbar.h>

#include "CheckResult.h"
#include "Prompt.h"
#include "Selections.h"

class QVSampleFrm;
class QVView;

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

// While it lives, the result check's texts are collected here instead of
// being shown.
class CollectingReporter : public ResultReporter {
public:
    CollectingReporter() : previous(SetResultReporter(this)) {}
    ~CollectingReporter() override { SetResultReporter(previous); }
    void ReportResult(const wxString& text) override { texts.push_back(text); }
    std::vector<wxString> texts;

private:
    ResultReporter* previous;
};

// Presses the button with id as the user would (its handler runs).
void ClickButton(wxWindow* dialog, int id);

// The user's own hands: pointer and keys go through the window system
// (wxUIActionSimulator, XTest under Xvfb), and the events are pumped until
// the program has answered them.
// Moves the pointer to a client position of window and clicks the left button.
void ClickAt(wxWindow* window, const wxPoint& client);
// Clicks the middle of a control.
void ClickControl(wxWindow* control);
// Clicks a tool of a toolbar where its picture shows on screen.
void ClickTool(wxToolBar* toolbar, int id);
// Picks item index of a drop-down list as a user does: a click opens its
// list, the arrow keys move to the item, Enter takes it.
void ChooseInCombo(wxComboBox* combo, int index);
// Holds the left button down at from and lets it go at to (client positions).
void DragFromTo(wxWindow* window, const wxPoint& from, const wxPoint& to);
// Presses and releases a key, with modifiers (wxMOD_CONTROL, ...), on the
// window that has the keyboard (the one under the pointer on a bare display).
void PressKey(int key, int modifiers = wxMOD_NONE);
void TypeText(const wxString& text);
// Outlines the picture in the view by clicking its corners (picture
// positions, apart in time), closes the outline with Enter, and asks for
// Database > Add to database (Alt+D, A); the picture positions the clicks
// landed on go to clicked when given.
void OutlineAndAddToDatabase(QVView* view, const std::vector<wxPoint>& corners,
                             std::vector<wxPoint>* clicked = nullptr);
// Runs action in ms milliseconds from whatever loop runs then, the loop of a
// native question that blocks the caller included.
void RunLater(int ms, std::function<void()> action);
// Answers a GTK file chooser as a user who knows the path: Ctrl+L, the path,
// Enter. The pointer is put over the chooser's middle first, so that the
// keys reach it and a question it raises there. afterEnter, when given, runs
// a little after Enter from whatever loop runs then: a question the chooser
// raises blocks until it is answered, so it is answered from there.
void TypePathIntoFileChooser(const wxString& path, std::function<void()> afterEnter = {});
// The same without the Enter: the path stands in the chooser's location field.
void TypeIntoFileChooser(const wxString& path);

// The text of a message box; the title in brackets for any other dialog.
wxString MessageOf(wxDialog& dialog);
// Answers a message box with Enter; the pointer is put over the middle of the
// screen first, where the box sits.
void AnswerBoxWithEnter();

// While it lives, the program's modal dialogs run for real (the check for
// unexpected dialogs is off) and script runs with each once it is up, from
// the dialog's own modal loop; script ends it with real input. Each dialog's
// title and style are kept.
class RealDialogs : public wxModalDialogHook {
public:
    explicit RealDialogs(std::function<void(wxDialog&)> script);
    ~RealDialogs() override;
    struct Seen {
        wxString title;
        wxString className;
        long style = 0;
    };
    std::vector<Seen> seen;
    int closed = 0;

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

private:
    std::function<void(wxDialog&)> script;
    struct Open {
        wxDialog* dialog;
        int depth;  // a native dialog's ShowModal enters the hook twice
        std::unique_ptr<wxTimer> timer;
    };
    std::vector<Open> open;
};

// What the view shows, drawn into a picture of its client size.
wxImage RenderView(QVSampleFrm* frame);
// What the screen shows of a window's client area, once it has repainted.
wxImage ScreenPixels(wxWindow* window);
// Share of sample points along every edge of the outline (picture
// coordinates) that have a pixel of colour within 2 pixels (the outline is
// dotted) in picture, a picture of the view's client area: the worst edge.
double WorstEdgeCoverage(const wxImage& picture, QVView* view, const std::vector<SelectionPoint>& outline,
                         const wxColour& colour);

// The root window as a PNG file (ImageMagick's import), for people to look at.
void SaveScreenshot(const std::string& name);

}  // namespace guitest
