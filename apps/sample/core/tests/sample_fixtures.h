// Support for the sample program's tests: a private home with its own XDG
// folders, the program's engine, a reporter that collects result texts, and a
// prompt that answers from a script.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>

#include "CheckResult.h"
#include "Globals.h"
#include "Options.h"
#include "Prompt.h"
#include "QVEngine.h"
#include "tx_test/files.h"

namespace sampletest {

namespace fs = std::filesystem;

inline fs::path DataPath(const std::string& name)
{
    return fs::path(TX_TEST_DATA_DIR) / name;
}

#define REQUIRE_SAMPLE(name)                                           \
    do {                                                               \
        if (!std::filesystem::exists(::sampletest::DataPath(name)))    \
            GTEST_SKIP() << "sample " << (name) << " missing";         \
    } while (0)

inline std::vector<uint8_t> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Sets an environment variable for one scope and puts back what it was.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            previous_ = old, hadValue_ = true;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable()
    {
        if (hadValue_)
            setenv(name_, previous_.c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::string previous_;
    bool hadValue_ = false;
};

// Gathers the texts that CheckResult reports.
class CollectingReporter final : public ResultReporter {
public:
    void ReportResult(const wxString& text) override { texts.push_back(text); }
    std::vector<wxString> texts;
};

// Answers questions and choices from queues; records every message.
class ScriptedPrompt final : public Prompt {
public:
    void ShowMessage(const wxString& text, const wxString& caption) override
    {
        messages.push_back(caption + ": " + text);
    }
    bool AskYesNo(const wxString& text, const wxString&) override
    {
        questions.push_back(text);
        return Next(yesNo, false);
    }
    PromptAnswer AskYesNoCancel(const wxString& text, const wxString&) override
    {
        questions.push_back(text);
        return Next(yesNoCancel, PromptAnswer::Cancel);
    }
    bool EnterText(wxWindow*, const wxString& message, const wxString&, const wxString& defaultText,
                   wxString* text) override
    {
        questions.push_back(message);
        if (texts.empty())
            return false;
        *text = texts.front() == "<default>" ? defaultText : texts.front();
        texts.pop_front();
        return true;
    }
    bool ChooseFiles(wxWindow*, const FileChoice& choice, wxArrayString* paths) override
    {
        lastFileChoice = choice;
        if (files.empty())
            return false;
        *paths = files;
        return true;
    }
    bool ChooseDirectory(wxWindow*, const DirectoryChoice&, wxString* path) override
    {
        if (directory.empty())
            return false;
        *path = directory;
        return true;
    }

    std::deque<bool> yesNo;
    std::deque<PromptAnswer> yesNoCancel;
    std::deque<wxString> texts;  // "<default>" takes the dialog's default text
    wxArrayString files;
    wxString directory;
    FileChoice lastFileChoice;
    std::vector<wxString> messages;
    std::vector<wxString> questions;

private:
    template <class T>
    static T Next(std::deque<T>& queue, T fallback)
    {
        if (queue.empty())
            return fallback;
        T value = queue.front();
        queue.pop_front();
        return value;
    }
};

// A fresh home for one test: HOME and the XDG folders point into it, the
// reporter and the prompt are the test's, and the globals start at their
// defaults.
class SampleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        previousReporter = SetResultReporter(&reporter);
        previousPrompt = SetPrompt(&prompt);
        OptionsConfig::Reset();
        reporter.texts.clear();
    }

    void TearDown() override
    {
        SetResultReporter(previousReporter);
        SetPrompt(previousPrompt);
    }

    fs::path DatabaseFile() const { return home / "data" / "QVSample" / "Database.db"; }

    tx::test::TempDir homeDir;
    const fs::path& home = homeDir.path();
    CollectingReporter reporter;
    ScriptedPrompt prompt;

private:
    ResultReporter* previousReporter = nullptr;
    Prompt* previousPrompt = nullptr;
};

// A SampleTest with the program's engine in g_hEngine.
class EngineTest : public SampleTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QVEngineCreate(&g_hEngine), TX_OK);
        SampleTest::SetUp();
    }
    void TearDown() override
    {
        SampleTest::TearDown();
        QVEngineFree(g_hEngine);
        g_hEngine = nullptr;
    }
};

}  // namespace sampletest
