// demo/background_hand_pages.h - the pages that point the camera at a still
// background, explain the hand step, learn the background and learn the
// user's hand colours.
#pragma once

#include <cstdint>

#include "QVEngine.h"
#include "TxImages.hpp"
#include "demo/custom_draw.h"
#include "demo/label.h"
#include "demo/learning_counter.h"
#include "demo/settings_record.h"
#include "demo/wizard_page_with_input.h"

namespace demo {

class CLearnBackgroundFixateCam : public CWizardPageWithInput {
public:
    CLearnBackgroundFixateCam();
    void OnNewFrame(TxImage* hImage) override;
    void OnFrameSizeChanged(uint32_t, uint32_t) override {}

protected:
    void DoDataExchange(mfc::CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

private:
    CLabel heading{160};
    CCustomDraw view;
};

// Explains a step with a text from the string table; "&Next" goes on. The
// hand page's explanation also shows a camera frame and its separated hand.
class CExplainPage : public CWizardPage {
public:
    // With samples: the picture source and the ids of its two views.
    using SamplePicture = tx::ImagePtr (*)(bool separated);
    CExplainPage(mfc::UINT templateId, mfc::UINT textId, bool withSamples, int frameId = 161, int separatedId = 159,
                 SamplePicture picture = nullptr);

protected:
    void DoDataExchange(mfc::CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

private:
    mfc::UINT textId;
    bool withSamples;
    int frameId;
    int separatedId;
    SamplePicture picture;
    CLabel explanation{130};
    CLabel heading{160};
    CCustomDraw sampleFrame;
    CCustomDraw sampleHand;
};

class CExplainLearnHand : public CExplainPage {
public:
    CExplainLearnHand();
};

class CExplainLearnObject : public CExplainPage {
public:
    CExplainLearnObject();
};

class CLearnBackground : public CWizardPageWithInput {
public:
    CLearnBackground();
    void OnNewFrame(TxImage* hImage) override;
    void OnFrameSizeChanged(uint32_t width, uint32_t height) override;
    virtual void SetEngine(HEngine value) { engine = value; }

    HEngine engine = nullptr;

protected:
    void DoDataExchange(mfc::CDataExchange* pDX) override;
    void PrepareInput() override;

private:
    CCustomDraw background;
    CCustomDraw picture;
    CLabel heading{160};
    CLabel backgroundCaption{130};
    CLabel pictureCaption{130};
};

class CLearnHand : public CWizardPageWithInput {
public:
    explicit CLearnHand(LearningCounter::Clock clock = SteadyMilliseconds);
    void OnNewFrame(TxImage* hImage) override;
    void OnFrameSizeChanged(uint32_t, uint32_t) override {}
    virtual void SetEngine(HEngine value) { engine = value; }
    virtual void SetHandLearntCallback(CCallback* callback) { handLearnt = callback; }
    // The finishing step (player thread): the foreground histogram becomes
    // the hand model; the wizard moves on whether or not that worked.
    void HandLearnt();

    HEngine engine = nullptr;
    CCallback* handLearnt = nullptr;
    SettingsRecord* settings = nullptr;
    int32_t learnByTimeShown = 1;
    LearningCounter counter;

protected:
    void DoDataExchange(mfc::CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void PrepareInput() override;

private:
    CCustomDraw hand;
    CCustomDraw picture;
    CLabel heading{160};
    CLabel handCaption{130};
    CLabel pictureCaption{130};
    CLabel status{175};
};

}  // namespace demo
