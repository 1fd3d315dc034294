// QVSampleFrm.hpp - the program's one top-level window: the image view in the
// middle of a docking layout with the model-database list, the toolbars, the
// finish-capture strip and the help pane; it owns the activity, the frame
// source, the tools and the model database.
#pragma once

#include <memory>
#include <optional>

#include <wx/aui/aui.h>
#include <wx/checklst.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpwnd.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include "CaptureEvent.h"
#include "ModelDatabase.h"
#include "frame_list_combo.hpp"

class ImageLoader;
class QVView;
class FrameCapturer;
class Task;
class Tool;

class QVSampleFrm : public wxFrame, public IDatabaseChangedListener {
public:
    explicit QVSampleFrm(const wxString& title);
    ~QVSampleFrm() override;

    void DatabaseChanged() override;
    // Shows the frame with its panes laid out.
    bool Show(bool show = true) override;

    // The activities and the frame display.
    bool OpenDataSource();
    void StartTask(int mode);
    bool CloseTask(bool ask);
    void FillFrameList();
    void ShowFrame(int index);
    void SelectTool(int id);
    // Runs an activity made elsewhere over an open source, as StartTask does
    // for its own (the frame owns both from now on).
    void StartActivity(std::unique_ptr<ImageLoader> source, std::unique_ptr<Task> activity);

    // For tests and the benchmark: what the window holds.
    QVView* GetView() const { return view; }
    Task* GetTask() const { return task.get(); }
    FrameCapturer* GetCapturer() const { return capturer.get(); }
    ImageLoader* GetLoader() const { return loader.get(); }
    ModelDatabase& GetDatabase() { return database; }
    int GetCurrentFrame() const { return currentFrame; }
    wxCheckListBox* GetDatabaseList() const { return databaseList; }
    wxComboBox* GetSourceCombo() const { return sourceCombo; }
    wxComboBox* GetFrameCombo() const { return frameCombo; }
    wxTimer* GetTimer() const { return timer; }
    wxAuiManager& GetAuiManager() { return auiManager; }
    Tool* GetToolById(int id) const;
    int GetFinishRequestCount() const { return finishRequests; }
    // Camera frames shown since the program started.
    int GetCapturedFrameCount() const { return capturedFrames; }
    int GetShowFrameDepth() const { return showFrameDepth; }
    wxHtmlHelpWindow* GetHelpWindow() const { return helpWindow; }
    bool IsHelpBookLoaded() const { return helpBookLoaded; }
    const wxString& GetHelpBookPath() const { return helpBookPath; }

private:
    void CreateControls();
    void CreateMenus();
    void CreateHelp();
    // Lays the panes out as their settings now say (once the frame shows).
    void UpdateLayout();
    // The help pane shows page of the book (when the book loaded).
    void ShowHelpPage(const wxString& page);
    void EnableNavigation(int firstId, int lastId, bool enable);
    // The frame-number box as wide as the largest frame number needs.
    void FitFrameList();
    void EnableTools(bool enable);
    // The view drops its outlines and the current frame is shown again.
    void ReshowFrame();
    // After the activity freed outlines: the view and the tool get the
    // current selections again.
    void RehandSelections();

    void OnClose(wxCloseEvent& event);
    void OnLearn(wxCommandEvent& event);
    void OnRecognize(wxCommandEvent& event);
    void OnLiveRecognition(wxCommandEvent& event);
    void OnQuit(wxCommandEvent& event);
    void OnPrevious(wxCommandEvent& event);
    void OnNext(wxCommandEvent& event);
    void OnPlay(wxCommandEvent& event);
    void OnStop(wxCommandEvent& event);
    void OnMarkInvalid(wxCommandEvent& event);
    void OnReload(wxCommandEvent& event);
    void OnOptions(wxCommandEvent& event);
    void OnHowTo(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnZoomIn(wxCommandEvent& event);
    void OnZoomOut(wxCommandEvent& event);
    void OnSelectTool(wxCommandEvent& event);
    void OnAddToDatabase(wxCommandEvent& event);
    void OnRemoveFromDatabase(wxCommandEvent& event);
    void OnClearDatabase(wxCommandEvent& event);
    void OnFinishCapture(wxCommandEvent& event);
    void OnNextOrFinish(wxCommandEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnDatabaseCheck(wxCommandEvent& event);
    void OnCaptureEvent(CaptureEvent& event);
    // Options off, keys to the capturer, the finish strip on show.
    void ShowCaptureControls();
    // Options on, title and layout back to idle, the finish strip hidden.
    void HideCaptureControls();
    void OnGoToFrame(wxCommandEvent& event);
    // Runs the window's own pending drawing and pointer events now: a
    // dialog that just closed leaves its picture and a stale pointer over the
    // window until they run, and a long load keeps them from running.
    void CatchUpAfterDialog();
    // Tells, once, where a database file that could not be read was kept.
    void OnFirstShow(wxShowEvent& event);

    QVView* view = nullptr;
    wxCheckListBox* databaseList = nullptr;
    wxToolBar* mainToolbar = nullptr;
    wxToolBar* navigateToolbar = nullptr;
    wxToolBar* toolsToolbar = nullptr;
    wxMenu* toolsMenu = nullptr;
    wxComboBox* sourceCombo = nullptr;
    FrameListCombo* frameCombo = nullptr;
    wxMenuBar* menuBar = nullptr;
    wxTimer* timer = nullptr;
    wxStatusBar* statusBar = nullptr;
    std::unique_ptr<ImageLoader> loader;
    int currentFrame = -1;
    std::unique_ptr<Tool> panTool, transformTool, shapeTool;
    std::unique_ptr<Task> task;
    std::unique_ptr<FrameCapturer> capturer;
    int mode = 0;
    ModelDatabase database;
    wxAuiManager auiManager;
    wxHtmlHelpController helpController;
    wxHtmlHelpWindow* helpWindow = nullptr;
    bool helpBookLoaded = false;
    wxString helpBookPath;  // absolute; empty without a book
    int showFrameDepth = 0;  // ShowFrame running (a box inside it runs a nested loop)
    bool inTimer = false;
    int finishRequests = 0;
    int capturedFrames = 0;
    // The busy pointer from the close of a source's chooser until its first
    // frame shows (or a message says why not).
    std::optional<wxBusyCursor> opening;

    wxDECLARE_EVENT_TABLE();
};
