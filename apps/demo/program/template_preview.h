// Shows one dialog template with the controls the pages bind to it (labels
// in their fonts, metafiles, the search clip), to look at the layout before
// the pages exist.
#pragma once

#include <memory>
#include <vector>

#include "demo/label.h"
#include "mfc/dialog.h"

namespace demo {

class TemplatePreview : public mfc::CDialog {
public:
    explicit TemplatePreview(mfc::UINT templateId);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(mfc::CDataExchange* pDX) override;

private:
    std::vector<std::unique_ptr<mfc::CWnd>> controls;
};

}  // namespace demo
