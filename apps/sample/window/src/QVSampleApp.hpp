// QVSampleApp.hpp - the application object: creates the one engine and the
// main frame, and frees the engine after the frame is gone.
#pragma once

#include <wx/app.h>

#include "wx_prompt.hpp"

class QVSampleApp : public wxApp {
public:
    bool OnInit() override;
    int OnExit() override;

    // The message for a failed engine creation.
    static wxString EngineFailureMessage(int result);

private:
    WxPrompt prompt;
    WxResultReporter reporter;
};
