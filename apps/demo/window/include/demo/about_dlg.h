// demo/about_dlg.h - the About box: component, version and legal notice from
// the version block of the running program.
#pragma once

#include <string>

#include "mfc/controls.h"
#include "mfc/dialog.h"

namespace demo {

// A version text as listed: every ", " becomes ".".
std::string VersionTextForDisplay(const std::string& version);

class AboutDlg : public mfc::CDialog {
public:
    static constexpr int kMaxRows = 10;

    AboutDlg();

    // Reads the version block of the running program (or of fileName when
    // given): one row per translation, at most kMaxRows.
    void CollectVersionInfo(const char* fileName = nullptr);
    // Rows past kMaxRows are dropped.
    void AddRow(const std::string& component, const std::string& version, const std::string& notice);

    int rowCount = 0;
    std::string component[kMaxRows];
    std::string version[kMaxRows];
    std::string notice[kMaxRows];

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(mfc::CDataExchange* pDX) override;

private:
    mfc::CListCtrl list;
};

}  // namespace demo
