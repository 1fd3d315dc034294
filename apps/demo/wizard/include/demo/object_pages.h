// demo/object_pages.h - learning an object turned in the hand (page 8) and
// naming the learnt objects (page 9).
#pragma once

#include <cstdint>
#include <string>

#include "QVEngine.h"
#include "demo/custom_draw.h"
#include "demo/label.h"
#include "demo/learning_counter.h"
#include "demo/learnt_model_store.h"
#include "demo/settings_record.h"
#include "demo/wizard_page_with_input.h"
#include "mfc/controls.h"

namespace demo {

class CLearnObject : public CWizardPageWithInput {
public:
    explicit CLearnObject(LearningCounter::Clock clock = SteadyMilliseconds);
    ~CLearnObject() override;

    void OnNewFrame(TxImage* hImage) override;
    void OnFrameSizeChanged(uint32_t width, uint32_t height) override;
    BOOL OnKillActive() override;
    virtual void SetEngine(HEngine value) { engine = value; }

    HEngine engine = nullptr;
    CCallback* objectLearnt = nullptr;
    SettingsRecord* settings = nullptr;
    int32_t learnByTimeShown = 1;
    LearningCounter counter;
    // The model being learnt; null once the store has it, or when the
    // engine could not create one (frames then learn nothing).
    HModel model = nullptr;

protected:
    void DoDataExchange(mfc::CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void PrepareInput() override;

private:
    // Player thread, under the engine lock: the model goes to the store and
    // the wizard moves on.
    void OnObjectLearnt();
    // Frees a model that was never handed over.
    void freeUnfinishedModel();

    CCustomDraw object;
    CCustomDraw picture;
    CLabel heading{160};
    CLabel objectCaption{130};
    CLabel pictureCaption{130};
    CLabel status{175};
};

class CLearnMoreOrNot : public CWizardPage {
public:
    // A null store is thrown as -11.
    explicit CLearnMoreOrNot(LearntModelStore* store);

    BOOL OnSetActive() override;
    // "&Set": false when the name was refused.
    bool SetName();
    void RefreshList();

    LearntModelStore* store;
    int32_t learnMoreTarget = -1;

protected:
    void DoDataExchange(mfc::CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

private:
    CLabel heading{160};
    mfc::CEdit nameEdit;
    mfc::CListBox list;
};

}  // namespace demo
