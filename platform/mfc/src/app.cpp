// The host of the application object over wxApp.
#include "mfc/app.h"

#include <wx/app.h>
#include <wx/image.h>

namespace mfc {
namespace {

// Set by the CWinApp constructor and cleared by its destructor only while still current; the
// host's hooks do nothing when it is null.
CWinApp* g_app = nullptr;

class HostApp : public wxApp {
public:
    bool OnInit() override
    {
        wxInitAllImageHandlers();
        return true;
    }
    int OnRun() override
    {
        // InitInstance's result is ignored, and no wx main loop follows it.
        if (g_app)
            g_app->InitInstance();
        return 0;
    }
    int OnExit() override { return g_app ? g_app->ExitInstance() : 0; }
};

}  // namespace

CWinApp::CWinApp() { g_app = this; }

CWinApp::~CWinApp()
{
    if (g_app == this)
        g_app = nullptr;
}

int RunWinApp(int argc, char** argv)
{
    wxApp::SetInstance(new HostApp());
    return wxEntry(argc, argv);
}

}  // namespace mfc
