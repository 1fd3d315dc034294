/*
 * Keeps one process-wide Prompt that other code reaches through GetPrompt. SetPrompt installs an
 * implementation and returns the one it replaced, so a caller can put that back later. Until one
 * is installed, or after null is set, a fallback declines every question and writes messages to
 * the standard error.
 */
#include "Prompt.h"

#include <cstdio>

namespace {

// Used until the window layer installs its dialogs: nobody can answer, so
// every question is declined and every choice cancelled.
class DecliningPrompt final : public Prompt {
public:
    void ShowMessage(const wxString& text, const wxString& caption) override
    {
        std::fprintf(stderr, "%s: %s\n", static_cast<const char*>(caption.utf8_str()),
                     static_cast<const char*>(text.utf8_str()));
    }
    bool AskYesNo(const wxString&, const wxString&) override { return false; }
    PromptAnswer AskYesNoCancel(const wxString&, const wxString&) override { return PromptAnswer::Cancel; }
    bool EnterText(wxWindow*, const wxString&, const wxString&, const wxString&, wxString*) override { return false; }
    bool ChooseFiles(wxWindow*, const FileChoice&, wxArrayString*) override { return false; }
    bool ChooseDirectory(wxWindow*, const DirectoryChoice&, wxString*) override { return false; }
};

DecliningPrompt g_decliningPrompt;
Prompt* g_prompt = nullptr;

}  // namespace

Prompt& GetPrompt()
{
    // A null g_prompt falls back to the declining instance, so the returned reference never refers
    // to null.
    return g_prompt != nullptr ? *g_prompt : g_decliningPrompt;
}

Prompt* SetPrompt(Prompt* prompt)
{
    Prompt* previous = g_prompt;
    g_prompt = prompt;
    return previous;
}
