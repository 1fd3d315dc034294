// demo/system_requirements.h - the requirements page: whether the processor
// runs SSE2 code. Without SSE2 it is the wizard's only page.
#pragma once

#include "demo/label.h"
#include "demo/wizard_page.h"

namespace demo {

class CSystemRequirements : public CWizardPage {
public:
    CSystemRequirements();

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(mfc::CDataExchange* pDX) override;

private:
    CLabel heading{160};
    CLabel text{130};
};

}  // namespace demo
