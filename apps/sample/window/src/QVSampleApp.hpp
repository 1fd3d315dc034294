// QVSampleApp.hpp - the application object: creates the one engine and the
// main frame, and frees the engine after the frame is gone.
#pragma once

#include <wx/app.h>

#include "wx_prompt.hpp"

class QVSampleApp : public wxApp {
public:
    bool OnInit() override;
    int OnExit() override;
    // Every event handler runs inside this: an exception escaping one (a
    // failed allocation, a library's error) is shown in a message box with
    // its text, and the program goes on.
    void HandleEvent(wxEvtHandler* handler, wxEventFunction func, wxEvent& event) const override;
    // Exceptions from outside the handlers, e.g. thrown by a toolkit callback.
    bool OnExceptionInMainLoop() override;

    // The message for a failed engine creation.
    static wxString EngineFailureMessage(int result);
    // The message box text for the exception being handled.
    static wxString EscapedExceptionMessage();

private:
    WxPrompt prompt;
    WxResultReporter reporter;
};
