// The help book: found beside the program or in an installation, opened
// page by page through the zip archive, the page following the mode, a
// working-folder change that must not lose it, a missing book that shows a
// page of its own without a box, and the help settings written at exit.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/html/htmlwin.h>
#include <wx/log.h>

#include "QVSampleApp.hpp"
#include "help_book.hpp"
#include "program_fixture.hpp"
#include "registry/settings_store.h"

using namespace guitest;

namespace {

// Each help page's file inside the book and the title it shows. The tests index this table: entry
// 0 is the page on show at idle, 1 while learning and 2 while recognising, so the order must stay.
const struct Page {
    const char* file;
    const char* title;
} kPages[] = {{"index.html", "QVSample"},
              {"learn.html", "Learning an object"},
              {"recognize.html", "Recognizing objects"},
              {"liverec.html", "Live recognition and recording"}};

// The HTML view inside the frame's help window, which reports the opened page's location and
// title.
wxHtmlWindow* HelpPage(QVSampleFrm* frame)
{
    return frame->GetHelpWindow()->GetHtmlWindow();
}

// The page on show is page of the loaded book.
void ExpectPage(QVSampleFrm* frame, const Page& page)
{
    const wxString opened = HelpPage(frame)->GetOpenedPage();
    EXPECT_TRUE(opened.EndsWith(wxString("QVSampleHelp.zip#zip:") + page.file)) << opened;
    EXPECT_EQ(HelpPage(frame)->GetOpenedPageTitle(), page.title);
}

// Counts the errors and warnings logged while it lives.
class CountingLog : public wxLog {
public:
    // Becomes the active log target on construction and keeps the one it replaced, restoring it in
    // the destructor. Counting thus covers only the object's lifetime, and nested instances must
    // end in reverse order.
    CountingLog() : previous(wxLog::SetActiveTarget(this)) {}
    ~CountingLog() override { wxLog::SetActiveTarget(previous); }
    int problems = 0;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& text, const wxLogRecordInfo&) override
    {
        // Lower wx log levels are more severe, so this counts fatal errors, errors and warnings
        // but not messages or info.
        if (level <= wxLOG_Warning) {
            ++problems;
            std::fprintf(stderr, "logged: %s\n", text.utf8_str().data());
        }
    }

private:
    wxLog* previous;
};

TEST(HelpBook, TheBuildTreeBookHasTheProjectAtItsRootAndEveryPage)
{
    // The book is expected beside the build's program: an absolute path whose folder is the
    // canonical program folder.
    const wxString book = FindHelpBook(QVSAMPLE_PROGRAM_DIR);
    ASSERT_FALSE(book.empty());
    EXPECT_TRUE(wxIsAbsolutePath(book));
    EXPECT_EQ(std::filesystem::path(book.ToStdString()).parent_path(),
              std::filesystem::canonical(QVSAMPLE_PROGRAM_DIR));
    // The static initializer registers the zip handler once per process, even when the test is
    // repeated, so the handler is not added again.
    static const bool zipsReadable = [] {
        wxFileSystem::AddHandler(new wxArchiveFSHandler);
        return true;
    }();
    ASSERT_TRUE(zipsReadable);
    wxFileSystem files;
    // A "file:" URL to the archive plus "#zip:" and a member name opens that member, so each name
    // here must sit at the archive's root.
    const wxString root = wxFileSystem::FileNameToURL(wxFileName(book)) + "#zip:";
    for (const char* name : {"QVSampleHelp.hhp", "index.html", "learn.html", "recognize.html", "liverec.html"}) {
        std::unique_ptr<wxFSFile> file(files.OpenFile(root + name));
        EXPECT_NE(file, nullptr) << name;
    }
}

TEST(HelpBook, NoBookInEitherPlaceGivesNoPath)
{
    // A fresh folder with no book beside it and no installed book gives an empty path, meaning not
    // found.
    const std::string empty = TempDir() + "/nowhere/bin";
    std::filesystem::create_directories(empty);
    EXPECT_TRUE(FindHelpBook(empty).empty());
}

using HelpTest = ProgramTest;

TEST_F(HelpTest, EveryPageOpensThroughTheBook)
{
    ASSERT_TRUE(frame->IsHelpBookLoaded());
    ExpectPage(frame, kPages[0]);  // idle
    for (const Page& page : kPages) {
        // Display opens a page by its file name within the loaded book and returns false when it
        // cannot.
        ASSERT_TRUE(frame->GetHelpWindow()->Display(page.file)) << page.file;
        ExpectPage(frame, page);
        EXPECT_FALSE(HelpPage(frame)->ToText().empty());
    }
}

TEST_F(HelpTest, ThePageFollowsTheModeEvenAfterTheWorkingFolderChanged)
{
    if (!HaveData("box.png"))
        GTEST_SKIP() << "sample image missing";
    // A file dialog with wxFD_CHANGE_DIR moves the working folder away from
    // wherever the program started.
    const std::filesystem::path started = std::filesystem::current_path();
    // Moving the working folder before any open shows that the book is still reached after a file
    // dialog has changed it.
    std::filesystem::current_path(TempDir());
    Open(ID_LEARN_BUTTON, DataPath("box.png"));
    ExpectPage(frame, kPages[1]);
    Open(ID_RECOGNIZE_BUTTON, DataPath("box.png"));
    ExpectPage(frame, kPages[2]);
    frame->CloseTask(false);
    ExpectPage(frame, kPages[0]);
    // Restored so later tests start in the folder the run began in.
    std::filesystem::current_path(started);
}

TEST(HelpStart, AMissingBookStartsWithItsOwnPageAndNoBox)
{
    const std::string empty = TempDir() + "/nobook";
    std::filesystem::create_directories(empty);
    // Points the program at an empty folder so no book is found; it is reset to empty right after
    // start so later tests use the default folder.
    SetProgramFolder(empty);
    QVSampleFrm* frame = nullptr;
    {
        // Scoped so it counts only what StartProgram logs. A missing book must surface only as the
        // help page below, with no logged error or warning.
        CountingLog log;
        frame = StartProgram();
        EXPECT_EQ(log.problems, 0);
    }
    SetProgramFolder(wxEmptyString);
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->IsHelpBookLoaded());
    EXPECT_TRUE(frame->GetHelpBookPath().empty());
    EXPECT_TRUE(HelpPage(frame)->ToText().Contains("QVSampleHelp.zip was not found")) << HelpPage(frame)->ToText();
    StopProgram();
}

TEST(HelpStart, TheInstalledBookIsFoundAndOpens)
{
    const std::string prefix = TempDir() + "/prefix";
    // Installs the qvsample component of the build into a temporary prefix; each path is
    // single-quoted for the shell and the output is discarded.
    const std::string command = std::string("'") + QVSAMPLE_CMAKE + "' --install '" + QVSAMPLE_BINARY_DIR +
                                "' --prefix '" + prefix + "' --component qvsample > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(prefix + "/bin/QVSample"));
    const std::string installed = prefix + "/share/qvsample/QVSampleHelp.zip";
    ASSERT_TRUE(std::filesystem::exists(installed));
    // From prefix/bin, the book is expected at prefix/share/qvsample, given as its canonical path.
    EXPECT_EQ(FindHelpBook(prefix + "/bin"), std::filesystem::canonical(installed).string());

    SetProgramFolder(prefix + "/bin");
    QVSampleFrm* frame = StartProgram();
    SetProgramFolder(wxEmptyString);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetHelpBookPath(), std::filesystem::canonical(installed).string());
    for (const Page& page : kPages) {
        ASSERT_TRUE(frame->GetHelpWindow()->Display(page.file)) << page.file;
        ExpectPage(frame, page);
        // The opened page must come from the installed archive's URL, not from the copy in the
        // build tree.
        EXPECT_TRUE(HelpPage(frame)->GetOpenedPage().StartsWith(wxFileSystem::FileNameToURL(wxFileName(installed))))
            << HelpPage(frame)->GetOpenedPage();
    }
    // Lets the window paint before the screenshot.
    Pump(200);
    SaveScreenshot("qvsample_help.png");
    StopProgram();
}

TEST(HelpStart, TheHelpSettingsReachTheStoreEvenWhenTheFrameIsStillPendingAtExit)
{
    const std::string file = registry::SettingsFilePath("QVSample").ToStdString();
    // Removed first, so any key found below can only have been written by this run's exit.
    std::filesystem::remove(file);
    QVSampleFrm* frame = StartProgram();
    ASSERT_NE(frame, nullptr);
    // Closed, but not yet deleted when the application exits.
    frame->Close(true);
    // Close(true) leaves the frame's deletion to a later idle time, so OnExit runs while the frame
    // still exists and must write the help settings anyway.
    wxTheApp->OnExit();
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("ShowHowToHelp="), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("hcBaseFontSize="), std::string::npos) << text.str();
}

}  // namespace
