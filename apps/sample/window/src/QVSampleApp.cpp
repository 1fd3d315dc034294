#include "QVSampleApp.hpp"

#include "capture_choosers.hpp"

#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/image.h>

#include <exception>
#include <new>

#include "Globals.h"
#include "QVSampleFrm.hpp"

wxString QVSampleApp::EngineFailureMessage(int result)
{
    if (result == TX_ERROR_NOT_SUPPORTED)
        return "Your processor does not support necessary SSE instructions.\n";
    return wxString::Format("Failed to initialize Quorvane (result = %d).\n", result);
}

wxString QVSampleApp::EscapedExceptionMessage()
{
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return "Not enough memory for this operation.";
    } catch (const std::exception& e) {
        return wxString::FromUTF8(e.what());
    } catch (...) {
        return "An unexpected error occurred.";
    }
}

void QVSampleApp::HandleEvent(wxEvtHandler* handler, wxEventFunction func, wxEvent& event) const
{
    try {
        wxApp::HandleEvent(handler, func, event);
    } catch (...) {
        GetPrompt().ShowMessage(EscapedExceptionMessage(), "Message");
    }
}

bool QVSampleApp::OnExceptionInMainLoop()
{
    GetPrompt().ShowMessage(EscapedExceptionMessage(), "Message");
    return true;
}

bool QVSampleApp::OnInit()
{
    SetPrompt(&prompt);
    SetResultReporter(&reporter);
    // The help book is a zip archive.
    wxFileSystem::AddHandler(new wxArchiveFSHandler);
    if (wxImage::FindHandler(wxBITMAP_TYPE_JPEG) == nullptr)
        wxImage::AddHandler(new wxJPEGHandler);

    const TxResultCode result = QVEngineCreate(&g_hEngine);
    if (result < 0) {
        GetPrompt().ShowMessage(EngineFailureMessage(result), "Message");
        return false;
    }
    // The settings store opens only once the program really starts, so a
    // refused start writes nothing.
    OpenConfig();
    InstallCaptureChoosers();
    auto* frame = new QVSampleFrm(wxEmptyString);
    SetTopWindow(frame);
    frame->Show(true);
    return true;
}

int QVSampleApp::OnExit()
{
    // A frame whose destruction is still pending goes first: its activity
    // uses the engine, and its help controller writes its own settings into
    // g_config as it is destroyed, before the store is flushed and freed.
    DeletePendingObjects();
    QVEngineFree(g_hEngine);
    g_hEngine = nullptr;
    CloseConfig();
    SetResultReporter(nullptr);
    SetPrompt(nullptr);
    return 0;
}
