/*
 * Previews one dialog template. DoDataExchange binds label, metafile and frame-view controls to
 * those ids the template has, but only on the first load pass and only for templates at least 400
 * units wide. OnInitDialog then loads a metafile into each bound metafile control and the
 * explanation text for the two explain pages. It also hands each frame view a generated 640 x 480
 * picture with one label and opens the search clip when the template has an animation control.
 */
#include "template_preview.h"

#include <wx/button.h>

#include "TxImages.hpp"
#include "demo/custom_draw.h"
#include "demo/resource_ids.h"

namespace demo {

TemplatePreview::TemplatePreview(mfc::UINT templateId) : mfc::CDialog(templateId) {}

void TemplatePreview::DoDataExchange(mfc::CDataExchange* pDX)
{
    // Saving never binds, and a non-empty list means the controls were bound already, so binding
    // happens once.
    if (pDX->m_bSaveAndValidate || !controls.empty())
        return;
    const mfc::DialogTemplate* dialog = GetTemplate();
    if (!dialog || dialog->cx < 400)
        return;  // only the wizard pages carry their own labels
    // Ids missing from the template are skipped, so one list serves every template, and each bound
    // control is kept in controls for the dialog's lifetime.
    auto bind = [&](int id, std::unique_ptr<mfc::CWnd> control) {
        if (!GetDlgItem(id))
            return;
        mfc::DDX_Control(pDX, id, *control);
        controls.push_back(std::move(control));
    };
    bind(IDC_HEADING, std::make_unique<CLabel>(160));
    bind(IDC_STATUS, std::make_unique<CLabel>(175));
    // Any of these ids that is a button keeps its own button window and gets no label.
    for (int id : {IDC_TEXT, 1050, 1026, 1027, 1020})
        if (GetDlgItem(id) && !dynamic_cast<wxButton*>(GetDlgItem(id)->GetWxWindow()))
            bind(id, std::make_unique<CLabel>(130));
    bind(1019, std::make_unique<CLabel>("Arial", 1200, mfc::RGB(255, 0, 0)));
    for (int id : {1049, 1048, 1046})
        bind(id, std::make_unique<CEnhMetaFileCtrl>());
    for (int id : {IDC_FRAME_VIEW, IDC_LARGE_VIEW, IDC_SMALL_VIEW})
        bind(id, std::make_unique<CCustomDrawWithLabels>());
}

namespace {

// A made-up camera picture: a sky-to-ground gradient with a disc in the
// middle, so that scaling and colours can be checked by eye.
tx::ImagePtr samplePicture(uint32_t width, uint32_t height)
{
    TxImage* image = nullptr;
    if (TX_FAILED(TxImageCreate(txpfRgb, width, height, 0, 0, 0, &image)))
        return nullptr;
    void* pixels = nullptr;
    uint32_t stride = 0;
    TxImageGetPixels(image, &pixels);
    TxImageGetStride(image, &stride);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // Three bytes per pixel, with rows stride bytes apart.
            uint8_t* p = static_cast<uint8_t*>(pixels) + y * stride + 3 * x;
            const int dx = int(x) - int(width / 2), dy = int(y) - int(height / 2);
            // The disc's radius is a quarter of the height: for 480 rows, dx² + dy² < 14400, a
            // radius of 120 pixels.
            const bool disc = dx * dx + dy * dy < int(height * height / 16);
            // Outside the disc the channels follow the row, e.g. y = 240 of 480 gives 90, 150,
            // 140.
            p[0] = disc ? 220 : uint8_t(40 + 100 * y / height);
            p[1] = disc ? 60 : uint8_t(90 + 120 * y / height);
            p[2] = disc ? 40 : uint8_t(200 - 120 * y / height);
        }
    return tx::ImagePtr(image);
}

}  // namespace

BOOL TemplatePreview::OnInitDialog()
{
    mfc::CDialog::OnInitDialog();
    const mfc::UINT id = GetTemplateId();
    for (auto& control : controls) {
        auto* metafile = dynamic_cast<CEnhMetaFileCtrl*>(control.get());
        if (!metafile)
            continue;
        const int controlId = metafile->GetDlgCtrlID();
        // Only control 1048 on the camera connection page shows the computer metafile; every other
        // metafile control shows the camera.
        metafile->LoadEmf(id == IDD_CAMERA_CONNECTION && controlId == 1048 ? IDR_EMF_COMPUTER : IDR_EMF_CAMERA);
    }
    if (id == IDD_EXPLAIN_HAND)
        SetDlgItemText(1050, mfc::LoadStringText(IDS_EXPLAIN_HAND));
    if (id == IDD_EXPLAIN_OBJECT)
        SetDlgItemText(1050, mfc::LoadStringText(IDS_EXPLAIN_OBJECT));
    tx::ImagePtr picture = samplePicture(640, 480);
    for (auto& control : controls)
        if (auto* view = dynamic_cast<CCustomDrawWithLabels*>(control.get())) {
            view->AddLabel("object 1 (87)", 320, 240);
            view->SetFrame(picture.get());
        }
    mfc::CAnimateCtrl clip;
    if (clip.SubclassDlgItem(IDC_ANIMATION, this))
        clip.Open(IDR_SEARCH_CLIP);
    // Detaching lets the local wrapper go out of scope without taking the control away from the
    // dialog.
    clip.Detach();
    return TRUE;
}

}  // namespace demo
