// wx_prompt.hpp - the program's questions, choices and failure reports as
// wx dialogs, and a count of the boxes that are up (playback waits for them).
#pragma once

#include "CheckResult.h"
#include "Prompt.h"

// The prompt's style bits (the values Prompt.h lists) as wx's own flags: the
// numbers differ between wx versions (multi-selection moved from 0x20 to 0x200).
long FileDialogStyle(long promptStyle);
long DirDialogStyle(long promptStyle);

class WxPrompt : public Prompt {
public:
    void ShowMessage(const wxString& text, const wxString& caption) override;
    bool AskYesNo(const wxString& text, const wxString& caption) override;
    PromptAnswer AskYesNoCancel(const wxString& text, const wxString& caption) override;
    bool EnterText(wxWindow* parent, const wxString& message, const wxString& caption, const wxString& defaultText,
                   wxString* text) override;
    bool ChooseFiles(wxWindow* parent, const FileChoice& choice, wxArrayString* paths) override;
    bool ChooseDirectory(wxWindow* parent, const DirectoryChoice& choice, wxString* path) override;
};

// Failed library calls as a message box captioned "Message".
class WxResultReporter : public ResultReporter {
public:
    void ReportResult(const wxString& text) override;
};

// Held while a modal box is up; a nested event loop runs meanwhile.
class ModalBoxScope {
public:
    ModalBoxScope() { ++open; }
    ~ModalBoxScope() { --open; }
    ModalBoxScope(const ModalBoxScope&) = delete;
    ModalBoxScope& operator=(const ModalBoxScope&) = delete;
    static int OpenCount() { return open; }

private:
    static inline int open = 0;
};
