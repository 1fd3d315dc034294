/*
 * Builds the About box: a logo and title over a three-column list of component, version and
 * notice. RefreshComponents fills the list with the program's own row, then one row per library
 * module. Each module row comes from that module's information call through AddModuleRow, which
 * still adds a row when the call fails. The constructor runs the refresh before it sizes the list,
 * because the column widths it adds up are only set by that refresh.
 */
#include "AboutDlg.hpp"

#include <algorithm>

#include <wx/button.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "CheckResult.h"
#include "CsmCameraManager.h"
#include "QVEngine.h"
#include "TxImages.h"
#include "TxVideo.h"
#include "dialog_ids.hpp"

const wxString AboutDlg::kProgramTitle = "Quorvane 2.0 Algorithm Demo";
const wxString AboutDlg::kProgramNotice = "Copyright (C) the Quorvane sample program's authors. All rights reserved.";

namespace {

constexpr int kBorder = 5;
constexpr int kListMinWidth = 580;
constexpr int kListMinHeight = 160;

// The indices match the order in which the constructor inserts the columns.
enum Column { kComponentColumn = 0, kVersionColumn = 1, kNoticeColumn = 2 };

wxString VersionText(int major, int minor, int build, int revision)
{
    return wxString::Format("%d.%d.%d.%d", major, minor, build, revision);
}

void AddRow(wxListCtrl* list, const wxString& title, const wxString& version, const wxString& notice)
{
    const long row = list->InsertItem(list->GetItemCount(), title);
    list->SetItem(row, kVersionColumn, version);
    list->SetItem(row, kNoticeColumn, notice);
}

// The texts of a module record end at their terminator or at the field's end.
wxString FieldText(const wchar_t (&field)[TX_MODULE_INFO_TEXT_LENGTH])
{
    size_t length = 0;
    // The scan stops at the field's size, so a field filled without a terminator gives all
    // TX_MODULE_INFO_TEXT_LENGTH characters rather than reading past it.
    while (length < TX_MODULE_INFO_TEXT_LENGTH && field[length] != L'\0')
        ++length;
    return wxString(field, length);
}

}  // namespace

wxBEGIN_EVENT_TABLE(AboutDlg, wxDialog)
    EVT_BUTTON(ID_DIALOG_OK, AboutDlg::OnOK)
wxEND_EVENT_TABLE()

AboutDlg::AboutDlg(wxWindow* parent, const wxString& title)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER)
{
    SetBackgroundColour(*wxWHITE);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticBitmap(this, wxID_ANY, MakeAboutLogo()), 0, wxALL, kBorder);
    top->Add(new wxStaticText(this, wxID_ANY, kProgramTitle), 0, wxALL, kBorder);
    components = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_HRULES);
    components->InsertColumn(kComponentColumn, "Component", wxLIST_FORMAT_LEFT);
    components->InsertColumn(kVersionColumn, "Version", wxLIST_FORMAT_CENTRE);
    components->InsertColumn(kNoticeColumn, "Copyright", wxLIST_FORMAT_LEFT);
    top->Add(components, 1, wxEXPAND | wxALL, kBorder);
    auto* ok = new wxButton(this, ID_DIALOG_OK, "&OK");
    ok->SetDefault();
    top->Add(ok, 0, wxALIGN_RIGHT | wxALL, kBorder);
    SetAffirmativeId(ID_DIALOG_OK);
    // The close box and Escape end the box as OK does.
    SetEscapeId(ID_DIALOG_OK);

    RefreshComponents();
    // Wide enough for every column as sized, so no notice is cut off.
    int columns = 0;
    for (int column = 0; column < components->GetColumnCount(); ++column)
        columns += components->GetColumnWidth(column);
    // For example, columns totalling 600 with a 15-pixel scroll bar need 623, which beats the 580
    // floor.
    const int needed = columns + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, components) + 8;
    components->SetMinSize(wxSize(std::max(kListMinWidth, needed), kListMinHeight));
    SetSizerAndFit(top);
    Centre(wxBOTH);
}

void AboutDlg::AddModuleRow(wxListCtrl* list, ModuleInfoCall call)
{
    // The record starts value-initialised, so fields the call leaves untouched read as empty text
    // and zero versions.
    TxModuleInfoW info{};
    const TxResultCode result = call(&info);
    QV_CHECK_RESULT("AboutDlg::RefreshComponents", result);
    // Only a negative result counts as failure; a zero or positive result still fills the row from
    // the record.
    if (result < 0) {
        AddRow(list, wxEmptyString, wxString::Format("%d", result), wxEmptyString);
        return;
    }
    AddRow(list, FieldText(info.Title),
           VersionText(info.VersionMajor, info.VersionMinor, info.VersionBuild, info.VersionRevision),
           FieldText(info.Notice));
}

void AboutDlg::RefreshComponents()
{
    // Clearing first lets a repeated refresh rebuild the rows instead of appending duplicates.
    components->DeleteAllItems();
    AddRow(components, kProgramTitle, VersionText(2, 0, 0, 0), kProgramNotice);
    // The rows follow this fixed order after the program's row, so a failed row's position tells
    // which module it was.
    for (ModuleInfoCall call : {&QVEngineGetInfoW, &TxCoreGetInfoW, &TxImagesGetInfoW, &CsmGetInfoW, &TxVideoGetInfoW})
        AddModuleRow(components, call);
    components->SetColumnWidth(kComponentColumn, wxLIST_AUTOSIZE);
    // The version column is also kept at least as wide as its header.
    components->SetColumnWidth(kVersionColumn, wxLIST_AUTOSIZE_USEHEADER);
    components->SetColumnWidth(kNoticeColumn, wxLIST_AUTOSIZE);
}

void AboutDlg::OnOK(wxCommandEvent&)
{
    FinishDialog(*this, wxID_OK);
}
