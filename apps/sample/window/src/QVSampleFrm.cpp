// Construction of the main frame, its event table and its own commands
// (tools, zoom, help, model database, close). The activities and the frame
// display are in frame_activities.cpp.
#include "QVSampleFrm.hpp"

#include <wx/accel.h>
#include <wx/button.h>
#include <wx/config.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/stdpaths.h>

#include "DrawSelectionTool.hpp"
#include "Globals.h"
#include "ImageLoader.h"
#include "AboutDlg.hpp"
#include "Options.h"
#include "OptionsDlg.hpp"
#include "PanTool.hpp"
#include "Prompt.h"
#include "QVView.hpp"
#include "Task.h"
#include "TransformTool.hpp"
#include "FrameCapturer.h"
#include "frame_ids.hpp"
#include "help_book.hpp"
#include "tool_pictures.hpp"

namespace {

// Set in CreateControls as the frame's title, replacing the empty title given to the constructor.
const wxString kTitle = "Quorvane 2.0 Algorithm Demo";
constexpr long kToolbarStyle = wxTB_FLAT | wxTB_NODIVIDER;
// Narrowest width in pixels of the frame-number combo; FitFrameList only widens it from here.
constexpr int kFrameListMinWidth = 60;

}  // namespace

// Menu items and toolbar buttons for Learn, Recognize and Live recognition share handlers. The
// range entry sends every id from ID_PAN_TOOL to ID_SHAPE_TOOL to OnSelectTool, and EnableTools
// loops over the same range.
wxBEGIN_EVENT_TABLE(QVSampleFrm, wxFrame)
    EVT_CLOSE(QVSampleFrm::OnClose)
    EVT_MENU(ID_LEARN, QVSampleFrm::OnLearn)
    EVT_MENU(ID_RECOGNIZE, QVSampleFrm::OnRecognize)
    EVT_MENU(ID_LIVE_RECOGNITION, QVSampleFrm::OnLiveRecognition)
    EVT_MENU(ID_EXIT, QVSampleFrm::OnQuit)
    EVT_MENU(ID_PREVIOUS, QVSampleFrm::OnPrevious)
    EVT_MENU(ID_NEXT, QVSampleFrm::OnNext)
    EVT_MENU(ID_PLAY, QVSampleFrm::OnPlay)
    EVT_MENU(ID_STOP, QVSampleFrm::OnStop)
    EVT_MENU(ID_MARK_INVALID, QVSampleFrm::OnMarkInvalid)
    EVT_MENU(ID_RELOAD, QVSampleFrm::OnReload)
    EVT_MENU(ID_OPTIONS, QVSampleFrm::OnOptions)
    EVT_MENU(ID_HOW_TO, QVSampleFrm::OnHowTo)
    EVT_MENU(ID_ABOUT, QVSampleFrm::OnAbout)
    EVT_BUTTON(ID_LEARN_BUTTON, QVSampleFrm::OnLearn)
    EVT_BUTTON(ID_RECOGNIZE_BUTTON, QVSampleFrm::OnRecognize)
    EVT_BUTTON(ID_LIVE_RECOGNITION, QVSampleFrm::OnLiveRecognition)
    EVT_MENU(ID_ZOOM_IN, QVSampleFrm::OnZoomIn)
    EVT_MENU(ID_ZOOM_OUT, QVSampleFrm::OnZoomOut)
    EVT_MENU_RANGE(ID_PAN_TOOL, ID_SHAPE_TOOL, QVSampleFrm::OnSelectTool)
    EVT_MENU(ID_ADD_TO_DATABASE, QVSampleFrm::OnAddToDatabase)
    EVT_MENU(ID_REMOVE_FROM_DATABASE, QVSampleFrm::OnRemoveFromDatabase)
    EVT_MENU(ID_CLEAR_DATABASE, QVSampleFrm::OnClearDatabase)
    EVT_BUTTON(ID_FINISH_CAPTURE, QVSampleFrm::OnFinishCapture)
    // The Space accelerator sends the finish command as a menu command.
    EVT_MENU(ID_FINISH_CAPTURE, QVSampleFrm::OnFinishCapture)
    EVT_BUTTON(ID_NEXT_OR_FINISH, QVSampleFrm::OnNextOrFinish)
    EVT_TIMER(ID_PLAYBACK_TIMER, QVSampleFrm::OnTimer)
    EVT_CHECKLISTBOX(ID_DATABASE_LIST, QVSampleFrm::OnDatabaseCheck)
    EVT_FRAME_CAPTURE(QVSampleFrm::OnCaptureEvent)
    EVT_COMBOBOX(ID_FRAME_LIST, QVSampleFrm::OnGoToFrame)
    EVT_TEXT_ENTER(ID_FRAME_LIST, QVSampleFrm::OnGoToFrame)
wxEND_EVENT_TABLE()

QVSampleFrm::QVSampleFrm(const wxString& title)
    : wxFrame(nullptr, ID_MAIN_FRAME, title, wxDefaultPosition, wxDefaultSize,
              wxSYSTEM_MENU | wxRESIZE_BORDER | wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxCLOSE_BOX | wxCAPTION |
                  wxTAB_TRAVERSAL,
              "frame"),
      database("Database.db"),
      auiManager(nullptr, wxAUI_MGR_DEFAULT),
      helpController(wxHF_EMBEDDED)
{
    // The controls come first because DatabaseChanged fills databaseList, which CreateControls
    // creates. The frame is registered as the database's listener before the first fill.
    CreateControls();
    database.SetChangedListener(this);
    DatabaseChanged();
    CloseTask(false);
    // A database file that could not be read was moved aside as it loaded,
    // or stays in place when it could not be: the user hears of it, and
    // where it is, once the window is up.
    if (!database.GetSetAsidePath().empty() || database.KeepsDamagedFile())
        Bind(wxEVT_SHOW, &QVSampleFrm::OnFirstShow, this);
}

QVSampleFrm::~QVSampleFrm()
{
    // auiManager stops managing the frame before anything else goes. The timer is stopped before
    // it is deleted. The view is reset before the loader, the task and the tools are released, and
    // the changed listener is cleared last.
    auiManager.UnInit();
    timer->Stop();
    view->Reset();
    loader.reset();
    delete timer;
    timer = nullptr;
    database.SetCheckedListener(nullptr);
    task.reset();
    panTool.reset();
    transformTool.reset();
    shapeTool.reset();
    database.SetChangedListener(nullptr);
}

bool QVSampleFrm::Show(bool show)
{
    // The layout is brought up to date only when showing, since UpdateLayout does nothing while
    // the frame is hidden.
    const bool changed = wxFrame::Show(show);
    if (show)
        auiManager.Update();
    return changed;
}

void QVSampleFrm::UpdateLayout()
{
    // Laying out redraws each moved pane at once, and the toolkit's list box
    // redraws its list without asking whether that list has a window yet
    // (GDK says so on standard error when it has none): until the frame is on
    // screen the layout waits for Show.
    if (IsShown())
        auiManager.Update();
}

void QVSampleFrm::OnFirstShow(wxShowEvent& event)
{
    // Skip lets normal show handling go on. Hide events are ignored, and the handler unbinds
    // itself on the first real show, so the message appears once.
    event.Skip();
    if (!event.IsShown())
        return;
    Unbind(wxEVT_SHOW, &QVSampleFrm::OnFirstShow, this);
    // After the window has come up, not from inside its showing.
    CallAfter([this] {
        wxString text;
        // Three cases: the damaged file stayed in place; it was moved aside and some models were
        // read from it; or it was moved aside and nothing was read from it.
        if (database.KeepsDamagedFile())
            text = wxString::Format("The model database could not be read, and the file could not be kept under "
                                    "another name. It stays at\n\n%s\n\nand nothing will be saved over it: models "
                                    "can be neither added nor removed until it is moved elsewhere.",
                                    database.GetPath());
        else if (database.GetCount() > 0)
            text = wxString::Format("The model database could not be read. The file was kept as\n\n%s\n\n"
                                    "and the models that could be read from it are in a new database.",
                                    database.GetSetAsidePath());
        else
            text = wxString::Format("The model database could not be read. The file was kept as\n\n%s\n\n"
                                    "and no model could be read from it: the new database is empty.",
                                    database.GetSetAsidePath());
        GetPrompt().ShowMessage(text, "Message");
    });
}

void QVSampleFrm::CreateControls()
{
    // Space sends ID_FINISH_CAPTURE as a menu command, which the event table sends to
    // OnFinishCapture.
    wxAcceleratorEntry space(wxACCEL_NORMAL, WXK_SPACE, ID_FINISH_CAPTURE);
    SetAcceleratorTable(wxAcceleratorTable(1, &space));

    // Stored settings are read into the globals and the engine before the view and the panes are
    // built.
    OptionsDlg::ReadConfig();

    // The manager must be attached to the frame before any AddPane.
    auiManager.SetManagedWindow(this);

    view = new QVView(this);
    view->EnableScrolling(true, true);
    auiManager.AddPane(view, wxAuiPaneInfo()
                                 .Name("qvview")
                                 .CentrePane()
                                 .CaptionVisible(false)
                                 .PaneBorder(false)
                                 .Gripper(false)
                                 .CloseButton(false)
                                 .Floatable(false)
                                 .Movable(false)
                                 .Dockable(false));

    // Filled by DatabaseChanged; item i always stands for database record i.
    databaseList = new wxCheckListBox(this, ID_DATABASE_LIST, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0,
                                      wxDefaultValidator, "listBox");
    auiManager.AddPane(databaseList, wxAuiPaneInfo()
                                         .Name("database")
                                         .Caption("Database")
                                         .Right()
                                         .CaptionVisible(true)
                                         .Resizable(true)
                                         .Movable(true)
                                         .Floatable(true)
                                         .Dockable(true)
                                         .PaneBorder(false)
                                         .CloseButton(false)
                                         .BestSize(160, 200));

    mainToolbar = new wxToolBar(this, ID_MAIN_TOOLBAR, wxDefaultPosition, wxDefaultSize,
                                wxTB_HORIZONTAL | kToolbarStyle, "toolbar");
    mainToolbar->SetToolBitmapSize(wxSize(16, 16));
    mainToolbar->AddControl(new wxStaticText(mainToolbar, wxID_ANY, "Data Source:", wxDefaultPosition, wxDefaultSize,
                                             0, "staticText"));
    wxArrayString sources;
    for (const wxString& name : g_sourceNames)
        sources.Add(name);
    sourceCombo = new wxComboBox(mainToolbar, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, sources,
                                 wxCB_READONLY, wxDefaultValidator, "comboBox");
    // The index selects a position in g_sourceNames.
    sourceCombo->SetSelection(kSourceImageFile);
    mainToolbar->AddControl(sourceCombo);
    mainToolbar->AddControl(new wxButton(mainToolbar, ID_LEARN_BUTTON, "&LEARN", wxDefaultPosition, wxDefaultSize, 0,
                                         wxDefaultValidator, "button"));
    mainToolbar->AddControl(new wxButton(mainToolbar, ID_RECOGNIZE_BUTTON, "&RECOGNIZE", wxDefaultPosition,
                                         wxDefaultSize, 0, wxDefaultValidator, "button"));
    mainToolbar->AddControl(new wxButton(mainToolbar, ID_LIVE_RECOGNITION, "LI&VE RECOGNITION", wxDefaultPosition,
                                         wxDefaultSize, 0, wxDefaultValidator, "button"));
    // Realize lays out the added controls and gives the toolbar its size before it becomes a pane.
    mainToolbar->Realize();
    auiManager.AddPane(mainToolbar, wxAuiPaneInfo()
                                        .Name("MainToolbar")
                                        .Caption("Main")
                                        .ToolbarPane()
                                        .Top()
                                        .Layer(10)
                                        .Row(0)
                                        .LeftDockable(false)
                                        .RightDockable(false)
                                        .CloseButton(false));

    navigateToolbar = new wxToolBar(this, ID_NAVIGATE_TOOLBAR, wxDefaultPosition, wxDefaultSize,
                                    wxTB_HORIZONTAL | kToolbarStyle, "toolbar");
    navigateToolbar->SetToolBitmapSize(wxSize(16, 16));
    // A tooltip shows its label as text, without the mnemonic marker.
    auto addTool = [](wxToolBar* bar, int id, const wxString& label, const wxBitmap& bitmap, const wxString& help) {
        bar->AddTool(id, label, bitmap, wxNullBitmap, wxITEM_NORMAL, wxStripMenuCodes(label, wxStrip_Mnemonics), help);
    };
    addTool(navigateToolbar, ID_PREVIOUS, "&Previous", ToolPictures::Previous(), "Go to previous image");
    // wxTE_PROCESS_ENTER makes Enter produce EVT_TEXT_ENTER, which the event table sends to
    // OnGoToFrame as it does a list pick.
    frameCombo = new FrameListCombo(navigateToolbar, ID_FRAME_LIST, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                    nullptr, wxTE_PROCESS_ENTER, wxDefaultValidator, "comboBox");
    frameCombo->SetSize(kFrameListMinWidth, -1);
    navigateToolbar->AddControl(frameCombo);
    addTool(navigateToolbar, ID_NEXT, "&Next", ToolPictures::Next(), "Go to next image");
    addTool(navigateToolbar, ID_PLAY, "Pl&ay", ToolPictures::Play(), "Play images");
    addTool(navigateToolbar, ID_STOP, "&Stop", ToolPictures::Stop(), "Stop image playback");
    addTool(navigateToolbar, ID_MARK_INVALID, "&Mark as Invalid", ToolPictures::MarkInvalid(),
            "If objects in the frame are of bad quality, then it should be marked as bad and ignored when learning.");
    addTool(navigateToolbar, ID_RELOAD, "&Reload", ToolPictures::Reload(),
            "Removed any shapes from the frame and recognize again.");
    navigateToolbar->Realize();
    auiManager.AddPane(navigateToolbar, wxAuiPaneInfo()
                                            .Name("NavigateToolbar")
                                            .Caption("Navigate")
                                            .ToolbarPane()
                                            .Top()
                                            .Layer(10)
                                            .Row(1)
                                            .LeftDockable(false)
                                            .RightDockable(false)
                                            .CloseButton(false));

    toolsToolbar = new wxToolBar(this, ID_TOOLS_TOOLBAR, wxDefaultPosition, wxDefaultSize,
                                 wxTB_VERTICAL | kToolbarStyle, "toolbar");
    toolsToolbar->SetToolBitmapSize(wxSize(16, 16));
    panTool = std::make_unique<PanTool>(view);
    transformTool = std::make_unique<TransformTool>(view);
    shapeTool = std::make_unique<DrawSelectionTool>(view);
    // Each radio tool keeps its Tool pointer as client data, which GetToolById reads back. The
    // frame owns the tools through its unique_ptr members.
    const std::pair<int, Tool*> tools[] = {
        {ID_PAN_TOOL, panTool.get()}, {ID_TRANSFORM_TOOL, transformTool.get()}, {ID_SHAPE_TOOL, shapeTool.get()}};
    for (const auto& [id, tool] : tools)
        toolsToolbar->AddTool(id, tool->GetName(), wxBitmap(tool->GetImage()), wxNullBitmap, wxITEM_RADIO,
                              wxStripMenuCodes(tool->GetName(), wxStrip_Mnemonics), tool->GetDescription(), tool);
    toolsToolbar->AddSeparator();
    addTool(toolsToolbar, ID_ZOOM_IN, "&Zoom In", ToolPictures::ZoomIn(), "Zoom in image");
    addTool(toolsToolbar, ID_ZOOM_OUT, "&Zoom Out", ToolPictures::ZoomOut(), "Zoom out image");
    toolsToolbar->Realize();
    auiManager.AddPane(toolsToolbar, wxAuiPaneInfo()
                                         .Name("ToolsToolbar")
                                         .Caption("Tools")
                                         .ToolbarPane()
                                         .Left()
                                         .Layer(10)
                                         .GripperTop()
                                         .TopDockable(false)
                                         .BottomDockable(false)
                                         .CloseButton(false));

    // The status bar is created with one field and then given two.
    statusBar = CreateStatusBar(1, wxSTB_SIZEGRIP | wxFULL_REPAINT_ON_RESIZE, 0, "status_line");
    statusBar->SetFieldsCount(2);
    SetStatusText("Ready", 0);

    CreateMenus();

    // The strip is added hidden. Its button and the Space accelerator both send ID_FINISH_CAPTURE.
    auto* strip = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    auto* stripSizer = new wxBoxSizer(wxHORIZONTAL);
    stripSizer->Add(new wxStaticText(strip, wxID_ANY,
                                     "Press Space key or click Finish Capture button to finish capturing",
                                     wxDefaultPosition, wxDefaultSize, 0, "staticText"),
                    0, wxALL, 5);
    stripSizer->Add(new wxButton(strip, ID_FINISH_CAPTURE, "Finish Capture", wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, "button"),
                    0, wxALL, 5);
    strip->SetSizer(stripSizer);
    strip->Layout();
    auiManager.AddPane(strip, wxAuiPaneInfo()
                                  .Name("finish_capture")
                                  .Top()
                                  .Layer(1)
                                  .MinSize(200, 36)
                                  .CaptionVisible(false)
                                  .Resizable(false)
                                  .Hide());

    CreateHelp();
    // Without a settings store the help pane shows. Otherwise the stored flag decides, defaulting
    // to shown; OnClose writes the flag back.
    const bool showHowTo = g_config == nullptr || ReadStoredFlag("ShowHowToHelp", true);
    if (!showHowTo)
        auiManager.GetPane("embedded_help").Hide();

    SetTitle(kTitle);
    SetIcon(ToolPictures::FrameIcon());
    SetSize(900, 800);
    Centre(wxBOTH);

    // Ticks reach OnTimer through ID_PLAYBACK_TIMER. The destructor stops and deletes the timer.
    timer = new wxTimer(this, ID_PLAYBACK_TIMER);
}

void QVSampleFrm::CreateMenus()
{
    // Menu items share their ids with the toolbar tools, so EnableNavigation and EnableTools
    // switch both at once.
    menuBar = new wxMenuBar;
    auto* file = new wxMenu;
    file->Append(ID_LEARN, "&Learn\tCtrl-L", "Learn model");
    file->Append(ID_RECOGNIZE, "&Recognize\tCtrl-R", "Recognize model");
    file->Append(ID_LIVE_RECOGNITION, "Li&ve recognition\tCtrl-I", "Li&ve recognition");
    file->AppendSeparator();
    file->Append(ID_EXIT, "E&xit", "Exit from application");
    menuBar->Append(file, "&File");

    auto* navigation = new wxMenu;
    navigation->Append(ID_NEXT, "&Next", "Go to next frame");
    navigation->Append(ID_PREVIOUS, "&Previous", "Go to previous frame");
    navigation->Append(ID_PLAY, "Pl&ay", "Play sequence of images");
    navigation->Append(ID_STOP, "Stop", "Stop image playback");
    menuBar->Append(navigation, "&Navigation");

    toolsMenu = new wxMenu;
    // These radio items mirror the radio tools on the tools toolbar; SelectTool keeps both checked
    // alike.
    toolsMenu->AppendRadioItem(ID_PAN_TOOL, "&Pan Tool", "Pan image");
    toolsMenu->AppendRadioItem(ID_TRANSFORM_TOOL, "&Transform Tool", "Translate/Rotate/Scale shapes");
    toolsMenu->AppendRadioItem(ID_SHAPE_TOOL, "&Create/Edit Shape Tool",
                               "Create new shapes or move points of existing shapes");
    toolsMenu->AppendSeparator();
    toolsMenu->Append(ID_MARK_INVALID, "&Mark as Invalid", "Exclude frame from learning");
    toolsMenu->Append(ID_RELOAD, "&Reload", "Try to find objects in the frame.");
    toolsMenu->AppendSeparator();
    toolsMenu->Append(ID_OPTIONS, "&Options", "Open options dialog");
    menuBar->Append(toolsMenu, "&Tools");

    auto* databaseMenu = new wxMenu;
    databaseMenu->Append(ID_ADD_TO_DATABASE, "&Add to database", "Add current model to database");
    databaseMenu->Append(ID_REMOVE_FROM_DATABASE, "&Remove from database", "Remove selected model to database");
    databaseMenu->Append(ID_CLEAR_DATABASE, "&Clear database", "Remove all models from database");
    menuBar->Append(databaseMenu, "&Database");

    auto* help = new wxMenu;
    help->Append(ID_HOW_TO, "How to...", "Display How to... help window");
    help->AppendSeparator();
    help->Append(ID_ABOUT, "&About", "Open about dialog");
    menuBar->Append(help, "&Help");

    SetMenuBar(menuBar);
}

void QVSampleFrm::CreateHelp()
{
    // The window is created empty and attached to the controller before Create gives it the frame
    // as parent. The controller uses the settings store only when there is one.
    helpWindow = new wxHtmlHelpWindow;
    if (g_config != nullptr)
        helpController.UseConfig(g_config, wxEmptyString);
    helpController.SetHelpWindow(helpWindow);
    helpWindow->Create(this, wxID_ANY, wxDefaultPosition, GetClientSize(), wxTAB_TRAVERSAL | wxNO_BORDER, 0);
    // A missing or unreadable book is no reason for an error box at start:
    // the pane shows a short page of its own instead.
    helpBookPath = FindHelpBook(ProgramFolder());
    // wxLogNull silences the toolkit's error logging while the book loads. A failed AddBook leaves
    // helpBookLoaded false.
    if (!helpBookPath.empty()) {
        wxLogNull quiet;
        helpBookLoaded = helpController.AddBook(wxFileName(helpBookPath), false);
    }
    if (!helpBookLoaded)
        helpWindow->GetHtmlWindow()->SetPage(kMissingHelpPage);
    auiManager.AddPane(helpWindow, wxAuiPaneInfo().Name("embedded_help").Caption("Help").Bottom().Layer(1));
}

void QVSampleFrm::ShowHelpPage(const wxString& page)
{
    // Without a loaded book, no page is displayed.
    if (!helpBookLoaded)
        return;
    wxLogNull quiet;
    helpController.Display(page);
}

void QVSampleFrm::FitFrameList()
{
    // Wide enough for the source's largest frame number (the toolkit's combo
    // box gives its text little of 60 pixels), never narrower than 60.
    const int count = loader ? loader->GetCount() : 0;
    // The string has one '8' per digit of the largest frame number, with a count of at least 1. A
    // count of 1234 gives "8888", and a count of 0 gives "8".
    const wxString widest(wxUniChar('8'), wxString::Format("%d", std::max(count, 1)).length());
    const int width =
        std::max(kFrameListMinWidth, frameCombo->GetSizeFromTextSize(frameCombo->GetTextExtent(widest).x).x);
    // When the width is unchanged, the toolbar is not realized again and the layout is not redone.
    if (frameCombo->GetSize().x == width)
        return;
    frameCombo->SetSize(width, -1);
    navigateToolbar->Realize();
    // The pane's best size is updated so the manager gives the toolbar room for the wider combo.
    auiManager.GetPane("NavigateToolbar").BestSize(navigateToolbar->GetBestSize());
    UpdateLayout();
}

Tool* QVSampleFrm::GetToolById(int id) const
{
    // Only the three radio tools carry client data; the tools added through addTool in
    // CreateControls carry none.
    return static_cast<Tool*>(toolsToolbar->GetToolClientData(id));
}

void QVSampleFrm::EnableNavigation(int firstId, int lastId, bool enable)
{
    // Every id from firstId to lastId, inclusive, is switched in both the navigate toolbar and the
    // menu bar.
    for (int id = firstId; id <= lastId; ++id) {
        navigateToolbar->EnableTool(id, enable);
        menuBar->Enable(id, enable);
    }
}

void QVSampleFrm::EnableTools(bool enable)
{
    for (int id = ID_PAN_TOOL; id <= ID_SHAPE_TOOL; ++id) {
        toolsToolbar->EnableTool(id, enable);
        toolsMenu->Enable(id, enable);
    }
}

void QVSampleFrm::SelectTool(int id)
{
    Tool* tool = GetToolById(id);
    view->SetTool(tool);
    view->Refresh(false);
    // The checks skip items already in the right state, so the same call serves menu, toolbar and
    // code.
    if (!toolsMenu->IsChecked(id))
        toolsMenu->Check(id, true);
    if (!toolsToolbar->GetToolState(id))
        toolsToolbar->ToggleTool(id, true);
}

void QVSampleFrm::DatabaseChanged()
{
    // The list is rebuilt from scratch, so list item i and database record i line up for the
    // handlers below.
    databaseList->Clear();
    for (int i = 0; i < database.GetCount(); ++i) {
        databaseList->Append(database.GetRecord(i).name);
        databaseList->Check(static_cast<unsigned>(i), database.GetRecord(i).checked);
    }
}

void QVSampleFrm::ReshowFrame()
{
    // The view lets go of its current outlines before ShowFrame shows the frame again.
    view->SetImageSelections(nullptr);
    ShowFrame(currentFrame);
}

void QVSampleFrm::RehandSelections()
{
    // The view is given its own selections again, so whatever SetImageSelections sets up is redone
    // with the current object.
    view->SetImageSelections(view->GetImageSelections());
}

void QVSampleFrm::OnClose(wxCloseEvent& event)
{
    // When CloseTask(true) refuses, the close is vetoed where the event allows it. Either way
    // nothing is written and the frame is not destroyed.
    if (!CloseTask(true)) {
        if (event.CanVeto())
            event.Veto();
        return;
    }
    // Settings are written before Destroy. The help pane's visibility is stored for CreateControls
    // to read at the next start.
    OptionsDlg::WriteConfig();
    if (g_config != nullptr) {
        g_config->Write("ShowHowToHelp", auiManager.GetPane("embedded_help").IsShown());
        g_config->Flush();
    }
    Destroy();
}

void QVSampleFrm::OnQuit(wxCommandEvent&)
{
    Close(true);
}

void QVSampleFrm::OnSelectTool(wxCommandEvent& event)
{
    SelectTool(event.GetId());
}

void QVSampleFrm::OnZoomIn(wxCommandEvent&)
{
    // Zoom moves by one step from the view's current zoom index.
    view->SetZoom(view->GetZoomIndex() + 1);
}

void QVSampleFrm::OnZoomOut(wxCommandEvent&)
{
    view->SetZoom(view->GetZoomIndex() - 1);
}

void QVSampleFrm::OnOptions(wxCommandEvent&)
{
    {
        // The block ends the dialog's life before the frame is shown again.
        OptionsDlg dialog(this, "Options");
        dialog.ShowModal();
    }
    // New colours and thresholds take effect on the frame on show.
    if (loader)
        ReshowFrame();
    view->Refresh();
}

void QVSampleFrm::OnAbout(wxCommandEvent&)
{
    AboutDlg dialog(this, "About");
    dialog.ShowModal();
}

void QVSampleFrm::OnHowTo(wxCommandEvent&)
{
    auiManager.GetPane("embedded_help").Show();
    UpdateLayout();
}

void QVSampleFrm::OnAddToDatabase(wxCommandEvent&)
{
    if (!CloseTask(false)) {
        // The activity stays open; its commit may have dropped outlines the
        // view and the shape tool still hold.
        RehandSelections();
        // Refresh(false) redraws without erasing the background first.
        view->Refresh(false);
    }
}

void QVSampleFrm::OnRemoveFromDatabase(wxCommandEvent&)
{
    // The list index is used as the database index, which DatabaseChanged keeps aligned. The bound
    // is still checked against GetCount before the record is used.
    const int i = databaseList->GetSelection();
    if (i == wxNOT_FOUND) {
        GetPrompt().ShowMessage("Please select a model from model database.", "Message");
        return;
    }
    if (!GetPrompt().AskYesNo("Do you want to remove selected model from the database?", "Remove model"))
        return;
    // The record is unchecked in the list and in the database, and the listener is told, before
    // the record is removed.
    if (databaseList->IsChecked(static_cast<unsigned>(i)))
        databaseList->Check(static_cast<unsigned>(i), false);
    if (i < database.GetCount() && database.GetRecord(i).checked) {
        database.GetRecord(i).checked = false;
        if (IDatabaseCheckedChangedListener* listener = database.GetCheckedListener())
            listener->CheckedChanged(i, false);
    }
    // The outlines on show may belong to the record's model: the view lets
    // them go before the database and the activity change.
    view->SetImageSelections(nullptr);
    // Remove tells the activity and refills the list, whatever happens.
    if (i < database.GetCount() && !database.Remove(i) && database.KeepsDamagedFile())
        GetPrompt().ShowMessage(KeptDamagedFileMessage(database), "Message");
    // The frame is shown again with the outlines the changed database now gives it.
    ReshowFrame();
}

void QVSampleFrm::OnClearDatabase(wxCommandEvent&)
{
    if (database.GetCount() == 0) {
        GetPrompt().ShowMessage("There are no models in the database.", "Message");
        return;
    }
    if (!GetPrompt().AskYesNo("Do you want to remove all models from the database?", "Clear database"))
        return;
    // Every checked model is unchecked, and the listener is told of each one, before the database
    // is cleared.
    for (unsigned i = 0; i < databaseList->GetCount(); ++i) {
        if (!databaseList->IsChecked(i))
            continue;
        databaseList->Check(i, false);
        if (static_cast<int>(i) < database.GetCount() && database.GetRecord(static_cast<int>(i)).checked) {
            database.GetRecord(static_cast<int>(i)).checked = false;
            if (IDatabaseCheckedChangedListener* listener = database.GetCheckedListener())
                listener->CheckedChanged(static_cast<int>(i), false);
        }
    }
    view->SetImageSelections(nullptr);
    // A failed Clear shows the damaged-file message only while the damaged file is still kept in
    // place.
    if (!database.Clear() && database.KeepsDamagedFile())
        GetPrompt().ShowMessage(KeptDamagedFileMessage(database), "Message");
    ReshowFrame();
}

void QVSampleFrm::OnDatabaseCheck(wxCommandEvent&)
{
    // Only indices present in both the list and the database are compared. For example, 3 items
    // and 2 records compare 0 and 1. Only records whose state changed are updated and reported.
    const int count = std::min(static_cast<int>(databaseList->GetCount()), database.GetCount());
    for (int i = 0; i < count; ++i) {
        const bool checked = databaseList->IsChecked(static_cast<unsigned>(i));
        if (checked == database.GetRecord(i).checked)
            continue;
        database.GetRecord(i).checked = checked;
        if (IDatabaseCheckedChangedListener* listener = database.GetCheckedListener())
            listener->CheckedChanged(i, checked);
    }
    // The frame is shown again so the outlines follow the new set of checked models.
    ReshowFrame();
}
