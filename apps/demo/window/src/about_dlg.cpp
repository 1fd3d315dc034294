#include "demo/about_dlg.h"

#include <cstdio>
#include <vector>

#include "demo/resource_ids.h"
#include "mfc/version.h"

namespace demo {

std::string VersionTextForDisplay(const std::string& version)
{
    std::string shown;
    for (size_t i = 0; i < version.size(); ++i) {
        if (version[i] == ',' && i + 1 < version.size() && version[i + 1] == ' ') {
            shown += '.';
            // Skips the space, so that the pair yields a single dot.
            ++i;
        } else {
            shown += version[i];
        }
    }
    return shown;
}

AboutDlg::AboutDlg() : mfc::CDialog(IDD_ABOUTBOX) {}

void AboutDlg::AddRow(const std::string& componentText, const std::string& versionText,
                      const std::string& noticeText)
{
    // A full table drops the row without notice, so an eleventh translation and any after it are
    // lost.
    if (rowCount >= kMaxRows)
        return;
    component[rowCount] = componentText;
    version[rowCount] = versionText;
    notice[rowCount] = noticeText;
    ++rowCount;
}

void AboutDlg::CollectVersionInfo(const char* fileName)
{
    // The program reads its own block: its file is the one that runs.
    char path[1024];
    if (fileName) {
        // The name is truncated to the 1023 characters the buffer can hold.
        std::snprintf(path, sizeof path, "%s", fileName);
    } else if (mfc::GetModuleFileNameA(nullptr, path, sizeof path) == 0) {
        // When the module name cannot be read, the function returns with rowCount unchanged.
        return;
    }
    mfc::DWORD handle = 0;
    const mfc::DWORD size = mfc::GetFileVersionInfoSizeA(path, &handle);
    // A size of 0 means no version block could be read; the dialog then has no rows.
    if (size == 0)
        return;
    std::vector<char> block(size);
    if (!mfc::GetFileVersionInfoA(path, handle, size, block.data()))
        return;
    void* value = nullptr;
    mfc::UINT length = 0;
    if (!mfc::VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length))
        return;
    // The Translation value is an array of 16-bit language and code-page pairs, 4 bytes each, so
    // length / 4 is the pair count; a length of 8 gives two rows.
    const auto* pairs = static_cast<const uint16_t*>(value);
    auto query = [&](const char* name, unsigned language, unsigned codePage) {
        char key[256];
        // Each value is printed as four lowercase hex digits: language 0x0001 with code page
        // 0x0002 gives the key "\StringFileInfo\00010002\FileVersion".
        std::snprintf(key, sizeof key, "\\StringFileInfo\\%04x%04x\\%s", language, codePage, name);
        void* text = nullptr;
        mfc::UINT textLength = 0;
        // A missing string yields empty text rather than skipping the translation, so every pair
        // still adds a row.
        return mfc::VerQueryValueA(block.data(), key, &text, &textLength) ? std::string(static_cast<char*>(text))
                                                                          : std::string();
    };
    for (mfc::UINT i = 0; i < length / 4; ++i) {
        const unsigned language = pairs[2 * i], codePage = pairs[2 * i + 1];
        AddRow(query("FileDescription", language, codePage),
               VersionTextForDisplay(query("FileVersion", language, codePage)),
               query("LegalCopyright", language, codePage));
    }
}

void AboutDlg::DoDataExchange(mfc::CDataExchange* pDX)
{
    mfc::CDialog::DoDataExchange(pDX);
    mfc::DDX_Control(pDX, IDC_LIST, list);
}

BOOL AboutDlg::OnInitDialog()
{
    mfc::CDialog::OnInitDialog();
    SetDlgItemText(IDC_VERSION, mfc::LoadStringText(IDS_ABOUT_VERSION));
    list.InsertColumn(0, "Component");
    list.InsertColumn(1, "Version");
    list.InsertColumn(2, "Copyright");
    for (int i = 0; i < rowCount; ++i) {
        list.InsertItem(i, component[i]);
        list.SetItemText(i, 1, version[i]);
        list.SetItemText(i, 2, notice[i]);
    }
    // Columns are sized after all rows are inserted, so auto-size fits the longest text in each
    // column.
    for (int column = 0; column < 3; ++column)
        list.SetColumnWidth(column, mfc::LVSCW_AUTOSIZE);
    return TRUE;
}

}  // namespace demo
