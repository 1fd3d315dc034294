#include "wx_prompt.hpp"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>
#include <wx/utils.h>

namespace {

struct StyleBit {
    long prompt;
    long wx;
};

constexpr StyleBit kFileDialogBits[] = {
    {0x0001, wxFD_OPEN},
    {0x0002, wxFD_SAVE},
    {0x0004, wxFD_OVERWRITE_PROMPT},
    {0x0010, wxFD_FILE_MUST_EXIST},
    {0x0020, wxFD_MULTIPLE},
    {0x0080, wxFD_CHANGE_DIR},
};
constexpr StyleBit kDirDialogBits[] = {{0x0100, wxDD_CHANGE_DIR}};

// The folder a chooser opens in: the current folder (the one chosen last, as
// the sources' choosers change to it), else the home folder. Given no
// folder, GTK's chooser opens on its list of recent files, where a typed path
// is not taken and Open stays grey.
wxString StartFolder()
{
    wxString current;
    {
        wxLogNull quiet;  // a current folder that was removed is no error here
        current = wxGetCwd();
    }
    return !current.empty() && wxDirExists(current) ? current : wxGetHomeDir();
}

template <size_t N>
long Translate(long style, const StyleBit (&bits)[N])
{
    long result = 0;
    for (const StyleBit& bit : bits)
        if (style & bit.prompt)
            result |= bit.wx;
    return result;
}

}  // namespace

long FileDialogStyle(long promptStyle)
{
    return Translate(promptStyle, kFileDialogBits);
}

long DirDialogStyle(long promptStyle)
{
    return Translate(promptStyle, kDirDialogBits);
}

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
    const long style = FileDialogStyle(choice.style);
    wxFileDialog dialog(parent, choice.message, StartFolder(), wxEmptyString, choice.wildcard, style,
                        wxDefaultPosition, wxDefaultSize, choice.name);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    paths->Clear();
    if (style & wxFD_MULTIPLE)
        dialog.GetPaths(*paths);
    else
        paths->Add(dialog.GetPath());
    return true;
}

bool WxPrompt::ChooseDirectory(wxWindow* parent, const DirectoryChoice& choice, wxString* path)
{
    ModalBoxScope box;
    wxDirDialog dialog(parent, choice.message, StartFolder(), DirDialogStyle(choice.style), wxDefaultPosition,
                       wxDefaultSize, choice.name);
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
