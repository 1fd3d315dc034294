// The questions and choices the program puts to the user. The window layer
// implements them with dialogs; tests script the answers. Messages and
// questions have no parent window and are centred; the text entry and the
// file and folder choices take the parent window they are shown over.
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

class wxWindow;

enum class PromptAnswer { Yes, No, Cancel };

// A file dialog: message, wildcard ("Name|pattern|..."), style bits of
// wxFileDialog (wxFD_OPEN 0x1, wxFD_SAVE 0x2, wxFD_OVERWRITE_PROMPT 0x4,
// wxFD_FILE_MUST_EXIST 0x10, wxFD_MULTIPLE 0x20, wxFD_CHANGE_DIR 0x80) and
// window name.
struct FileChoice {
    wxString message;
    wxString wildcard;
    long style = 0;
    wxString name;
};

// A folder dialog: message, style bits of wxDirDialog (wxDD_CHANGE_DIR 0x100)
// and window name.
struct DirectoryChoice {
    wxString message;
    long style = 0;
    wxString name;
};

class Prompt {
public:
    virtual ~Prompt() = default;
    // A message box with an OK button.
    virtual void ShowMessage(const wxString& text, const wxString& caption) = 0;
    // Yes and No, No the default; true only for Yes.
    virtual bool AskYesNo(const wxString& text, const wxString& caption) = 0;
    // Yes, No and Cancel.
    virtual PromptAnswer AskYesNoCancel(const wxString& text, const wxString& caption) = 0;
    // A text-entry dialog centred on parent with OK and Cancel; true and the
    // entered text on OK.
    virtual bool EnterText(wxWindow* parent, const wxString& message, const wxString& caption,
                           const wxString& defaultText, wxString* text) = 0;
    // true and every chosen path (one unless the style allows several) on OK.
    virtual bool ChooseFiles(wxWindow* parent, const FileChoice& choice, wxArrayString* paths) = 0;
    // true and the chosen folder on OK.
    virtual bool ChooseDirectory(wxWindow* parent, const DirectoryChoice& choice, wxString* path) = 0;
};

// The installed prompt; without one, a prompt that writes messages to the
// standard error stream and answers every question with No or Cancel.
Prompt& GetPrompt();
// Installs the prompt (null: back to the default) and returns the previous one.
Prompt* SetPrompt(Prompt* prompt);
