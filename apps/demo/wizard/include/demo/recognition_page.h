// demo/recognition_page.h - recognising and tracking the learnt objects in
// the live picture (page 10). The store's models are in the engine while the
// page is active and removed when it is left.
#pragma once

#include <cstdint>
#include <string>

#include "QVEngine.h"
#include "demo/custom_draw.h"
#include "demo/label.h"
#include "demo/learnt_model_store.h"
#include "demo/results_box.h"
#include "demo/settings_record.h"
#include "demo/wizard_page_with_input.h"
#include "mfc/controls.h"

namespace demo {

class CRecognizeObjects : public CWizardPageWithInput {
public:
    CRecognizeObjects();

    void OnNewFrame(TxImage* hImage) override;
    void OnFrameSizeChanged(uint32_t width, uint32_t height) override;
    BOOL OnKillActive() override;
    virtual void SetEngine(HEngine value) { engine = value; }

    HEngine engine = nullptr;
    SettingsRecord* settings = nullptr;
    LearntModelStore* store = nullptr;
    int32_t threshold = 30000;
    int32_t frameNumber = 0;
    int32_t learnMoreTarget = -1;
    // Keeps activation and leaving (GUI thread) apart from a frame's
    // recognition (player thread).
    win32::EventLock recognitionLock;
    ResultsBox results;

protected:
    void DoDataExchange(mfc::CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void PrepareInput() override;

private:
    // One frame under the engine lock: its text block, labels added to the
    // view; false when nothing was recognised.
    bool recognize(TxImage* hImage, std::string& block);

    CCustomDrawWithLabels view;
    mfc::CEdit resultsEdit;
    CLabel heading{160};
};

}  // namespace demo
