#include "template_preview.h"

#include <wx/button.h>

#include "demo/resource_ids.h"

namespace demo {

TemplatePreview::TemplatePreview(mfc::UINT templateId) : mfc::CDialog(templateId) {}

void TemplatePreview::DoDataExchange(mfc::CDataExchange* pDX)
{
    if (pDX->m_bSaveAndValidate || !controls.empty())
        return;
    const mfc::DialogTemplate* dialog = GetTemplate();
    if (!dialog || dialog->cx < 400)
        return;  // only the wizard pages carry their own labels
    auto bind = [&](int id, std::unique_ptr<mfc::CWnd> control) {
        if (!GetDlgItem(id))
            return;
        mfc::DDX_Control(pDX, id, *control);
        controls.push_back(std::move(control));
    };
    bind(IDC_HEADING, std::make_unique<CLabel>(160));
    bind(IDC_STATUS, std::make_unique<CLabel>(175));
    for (int id : {IDC_TEXT, 1050, 1026, 1027, 1020})
        if (GetDlgItem(id) && !dynamic_cast<wxButton*>(GetDlgItem(id)->GetWxWindow()))
            bind(id, std::make_unique<CLabel>(130));
    bind(1019, std::make_unique<CLabel>("Arial", 1200, mfc::RGB(255, 0, 0)));
    for (int id : {1049, 1048, 1046})
        bind(id, std::make_unique<CEnhMetaFileCtrl>());
}

BOOL TemplatePreview::OnInitDialog()
{
    mfc::CDialog::OnInitDialog();
    const mfc::UINT id = GetTemplateId();
    for (auto& control : controls) {
        auto* metafile = dynamic_cast<CEnhMetaFileCtrl*>(control.get());
        if (!metafile)
            continue;
        const int controlId = metafile->GetDlgCtrlID();
        metafile->LoadEmf(id == IDD_CAMERA_CONNECTION && controlId == 1048 ? IDR_EMF_COMPUTER : IDR_EMF_CAMERA);
    }
    if (id == IDD_EXPLAIN_HAND)
        SetDlgItemText(1050, mfc::LoadStringText(IDS_EXPLAIN_HAND));
    if (id == IDD_EXPLAIN_OBJECT)
        SetDlgItemText(1050, mfc::LoadStringText(IDS_EXPLAIN_OBJECT));
    mfc::CAnimateCtrl clip;
    if (clip.SubclassDlgItem(IDC_ANIMATION, this))
        clip.Open(IDR_SEARCH_CLIP);
    clip.Detach();
    return TRUE;
}

}  // namespace demo
