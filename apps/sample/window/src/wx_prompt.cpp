#include "wx_prompt.hpp"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>

void WxPrompt::ShowMessage(const wxString& text, const wxString& caption)
{
    ModalBoxScope box;
    wxMessageBox(text, caption, wxOK | wxCENTRE);
}

bool WxPrompt::AskYesNo(const wxString& text, const wxString& caption)
{
    ModalBoxScope box;
    return wxMessageBox(text, caption, wxYES_NO | wxNO_DEFAULT | wxCENTRE) == wxYES;
}

PromptAnswer WxPrompt::AskYesNoCancel(const wxString& text, const wxString& caption)
{
    ModalBoxScope box;
    switch (wxMessageBox(text, caption, wxYES_NO | wxCANCEL | wxCENTRE)) {
    case wxYES:
        return PromptAnswer::Yes;
    case wxNO:
        return PromptAnswer::No;
    default:
        return PromptAnswer::Cancel;
    }
}

bool WxPrompt::EnterText(wxWindow* parent, const wxString& message, const wxString& caption,
                         const wxString& defaultText, wxString* text)
{
    ModalBoxScope box;
    // A text-entry dialog, so that Cancel differs from an empty name.
    wxTextEntryDialog dialog(parent, message, caption, defaultText, wxOK | wxCANCEL | wxCENTRE);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    *text = dialog.GetValue();
    return true;
}

bool WxPrompt::ChooseFiles(wxWindow* parent, const FileChoice& choice, wxArrayString* paths)
{
    ModalBoxScope box;
    wxFileDialog dialog(parent, choice.message, wxEmptyString, wxEmptyString, choice.wildcard, choice.style,
                        wxDefaultPosition, wxDefaultSize, choice.name);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    paths->Clear();
    if (choice.style & wxFD_MULTIPLE)
        dialog.GetPaths(*paths);
    else
        paths->Add(dialog.GetPath());
    return true;
}

bool WxPrompt::ChooseDirectory(wxWindow* parent, const DirectoryChoice& choice, wxString* path)
{
    ModalBoxScope box;
    wxDirDialog dialog(parent, choice.message, wxEmptyString, choice.style, wxDefaultPosition, wxDefaultSize,
                       choice.name);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    *path = dialog.GetPath();
    return true;
}

void WxResultReporter::ReportResult(const wxString& text)
{
    ModalBoxScope box;
    wxMessageBox(text, "Message", wxOK | wxCENTRE);
}
