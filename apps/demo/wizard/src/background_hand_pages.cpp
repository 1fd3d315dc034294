/*
 * Wizard pages that show camera frames and use the segmentation engine to learn a background and a
 * hand. Each frame reaches OnNewFrame, is used only when TakeFrame accepts it, and every engine
 * call runs inside an EngineHold on engineLock. Error codes thrown as int by Check are caught per
 * frame and passed to ReportError. The background page resets the engine in PrepareInput and
 * finishes once the engine reports that learning has stopped. The hand page clears its histograms,
 * counts frames through LearningCounter, then saves the foreground histogram into a buffer for the
 * handLearnt callback.
 */
#include "demo/background_hand_pages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "demo/resource_ids.h"
#include "demo/explanation_pictures.h"
#include "qvengine/segmentation.h"

namespace demo {

namespace {

// Dialog control ids used only by these pages. The two caption ids are shared by the background
// and hand pages.
constexpr int IDC_EXPLANATION = 1050;
constexpr int IDC_RIGHT_CAPTION = 1026;
constexpr int IDC_LEFT_CAPTION = 1027;

// Error patterns given to the base page constructors. Each has one %d for a code.
const char* const kBackgroundError = "Background learning page error (code %d).";
const char* const kHandError = "Hand learning page error (code %d).";

}  // namespace

// ---------------------------------------------------------------- fixate

CLearnBackgroundFixateCam::CLearnBackgroundFixateCam() : CWizardPageWithInput(IDD_FIXATE_CAMERA, kBackgroundError) {}

void CLearnBackgroundFixateCam::DoDataExchange(mfc::CDataExchange* pDX)
{
    mfc::DDX_Control(pDX, IDC_HEADING, heading);
    mfc::DDX_Control(pDX, IDC_FRAME_VIEW, view);
}

BOOL CLearnBackgroundFixateCam::OnInitDialog()
{
    const BOOL result = CWizardPageWithInput::OnInitDialog();
    // Next is the only way forward from this page. Frames are only displayed here, and nothing is
    // learnt.
    OnClicked(IDC_NEXT, [this] { PressNext(); });
    return result;
}

void CLearnBackgroundFixateCam::OnNewFrame(TxImage* hImage)
{
    // TakeFrame decides whether this frame is used. A code thrown by it or by SetFrame is reported
    // instead of leaving the frame callback.
    try {
        if (TakeFrame(hImage))
            view.SetFrame(hImage);
    } catch (int code) {
        ReportError(code);
    }
}

// ----------------------------------------------------------- explanation

CExplainPage::CExplainPage(mfc::UINT templateId, mfc::UINT textId, bool withSamples, int frameId, int separatedId,
                           SamplePicture picture)
    : CWizardPage(templateId),
      textId(textId),
      withSamples(withSamples),
      frameId(frameId),
      separatedId(separatedId),
      picture(picture ? picture : SampleHandFrame)
{
}

void CExplainPage::DoDataExchange(mfc::CDataExchange* pDX)
{
    mfc::DDX_Control(pDX, IDC_EXPLANATION, explanation);
    mfc::DDX_Control(pDX, IDC_HEADING, heading);
    // Sample controls are bound only for pages built with samples. frameId and separatedId must
    // then name controls in the template.
    if (withSamples) {
        mfc::DDX_Control(pDX, frameId, sampleFrame);
        mfc::DDX_Control(pDX, separatedId, sampleHand);
    }
}

BOOL CExplainPage::OnInitDialog()
{
    const BOOL result = CWizardPage::OnInitDialog();
    SetDlgItemText(IDC_EXPLANATION, mfc::LoadStringText(textId));
    OnClicked(IDC_NEXT, [this] { PressNext(); });
    if (withSamples) {
        // One sample function gives both pictures: called with false for the frame and with true
        // for the separated picture.
        tx::ImagePtr frame = picture(false);
        tx::ImagePtr hand = picture(true);
        try {
            // If either picture is missing, neither is shown, so the two views never show an
            // unmatched pair.
            if (frame && hand) {
                sampleFrame.SetFrame(frame.get());
                sampleHand.SetFrame(hand.get());
            }
        } catch (int) {
            // Without memory for the pictures the page still explains.
        }
    }
    return result;
}

CExplainLearnHand::CExplainLearnHand() : CExplainPage(IDD_EXPLAIN_HAND, IDS_EXPLAIN_HAND, true) {}
// The object explanation binds its own sample control ids and uses the object sample function
// instead of SampleHandFrame.
CExplainLearnObject::CExplainLearnObject()
    : CExplainPage(IDD_EXPLAIN_OBJECT, IDS_EXPLAIN_OBJECT, true, 164, 162, SampleObjectFrame)
{
}

// ------------------------------------------------------------ background

CLearnBackground::CLearnBackground() : CWizardPageWithInput(IDD_LEARN_BACKGROUND, kBackgroundError) {}

void CLearnBackground::DoDataExchange(mfc::CDataExchange* pDX)
{
    mfc::DDX_Control(pDX, IDC_LARGE_VIEW, background);
    mfc::DDX_Control(pDX, IDC_SMALL_VIEW, picture);
    mfc::DDX_Control(pDX, IDC_HEADING, heading);
    mfc::DDX_Control(pDX, IDC_RIGHT_CAPTION, backgroundCaption);
    mfc::DDX_Control(pDX, IDC_LEFT_CAPTION, pictureCaption);
}

void CLearnBackground::PrepareInput()
{
    // Without an engine there is nothing to reset. Otherwise the reset happens before frames are
    // requested, so learning starts from scratch.
    if (!engine)
        return;
    EngineHold hold(engineLock);
    Check(QVSegResetBackground(engine));
}

void CLearnBackground::OnFrameSizeChanged(uint32_t width, uint32_t height)
{
    // The engine takes the size as two ints in the order width, height. For example, 640 by 480
    // becomes {640, 480}.
    const int size[2] = {static_cast<int>(width), static_cast<int>(height)};
    EngineHold hold(engineLock);
    Check(QVSegSetImageSize(engine, size));
}

void CLearnBackground::OnNewFrame(TxImage* hImage)
{
    try {
        if (!TakeFrame(hImage))
            return;
        picture.SetFrame(hImage);
        // Starts non-zero, so the page finishes only when the engine explicitly writes 0.
        int learning = 1;
        {
            // Learning and displaying learnt share one lock scope, so no other engine call can run
            // between them.
            EngineHold hold(engineLock);
            TxImage* learnt = nullptr;
            Check(QVSegLearnBackground(engine, hImage, &learnt, &learning));
            // The engine rewrites its image with the next frame.
            background.SetFrame(learnt);
        }
        // A zero from the engine means background learning is over. The page then ends its input
        // through the player thread.
        if (learning == 0)
            FinishOnPlayerThread();
    } catch (int code) {
        ReportError(code);
    }
}

// ------------------------------------------------------------------ hand

CLearnHand::CLearnHand(LearningCounter::Clock clock)
    : CWizardPageWithInput(IDD_LEARN_HAND, kHandError), counter(std::move(clock))
{
}

void CLearnHand::DoDataExchange(mfc::CDataExchange* pDX)
{
    mfc::DDX_Control(pDX, IDC_LARGE_VIEW, hand);
    mfc::DDX_Control(pDX, IDC_SMALL_VIEW, picture);
    mfc::DDX_Control(pDX, IDC_HEADING, heading);
    mfc::DDX_Control(pDX, IDC_RIGHT_CAPTION, handCaption);
    mfc::DDX_Control(pDX, IDC_LEFT_CAPTION, pictureCaption);
    mfc::DDX_Control(pDX, IDC_STATUS, status);
}

BOOL CLearnHand::OnInitDialog()
{
    const BOOL result = CWizardPageWithInput::OnInitDialog();
    // learnByTimeShown is passed by address, so later values written by PrepareInput are seen by
    // the status display.
    ShowRemainingOnUpdate(status, &learnByTimeShown);
    return result;
}

void CLearnHand::PrepareInput()
{
    if (engine) {
        EngineHold hold(engineLock);
        const TxResultCode result = QVSegClearForegroundHistogram(engine);
        // The hand histogram is cleared only if the foreground clear succeeded. second holds
        // whichever call failed first; for example, a foreground result of -3 skips the hand clear
        // and leaves second at -3.
        const TxResultCode second = result < 0 ? result : QVSegClearHandHistogram(engine);
        if (second < 0)
            MessageBox(ErrorText(second).c_str());
    }
    if (settings) {
        learnByTimeShown = settings->learnByTime;
        // handSeconds is used only when learnByTime equals 1. OnNewFrame, by contrast, treats any
        // non-zero learnByTime as counting by time.
        counter.Start(settings->learnByTime == 1 ? settings->handSeconds : settings->handFrames);
    }
}

void CLearnHand::OnNewFrame(TxImage* hImage)
{
    try {
        if (!TakeFrame(hImage))
            return;
        // The engine sets found. Only found == 1 is passed to the counter as a frame in which the
        // hand was learnt.
        int found = 0;
        {
            EngineHold hold(engineLock);
            TxImage *mask = nullptr, *background = nullptr, *object = nullptr;
            // mask and background are not used here. Both views are set inside the lock, right
            // after the call that produced object.
            Check(QVSegSeparateObject(engine, hImage, &mask, &background, &object, &found));
            picture.SetFrame(hImage);
            hand.SetFrame(object);
        }
        const bool byTime = settings && settings->learnByTime != 0;
        // A status update is posted only when Frame returns true. It carries Remaining in WPARAM
        // for the status control.
        if (counter.Frame(found == 1, byTime))
            PostMessage(WM_PAGE_UPDATE, static_cast<mfc::WPARAM>(counter.Remaining()), 0);
        // HandLearnt runs before the counter is told it finished.
        if (counter.Done()) {
            HandLearnt();
            counter.Finished();
        }
    } catch (int code) {
        ReportError(code);
    }
}

void CLearnHand::HandLearnt()
{
    // Starts empty so that a failure before the allocation frees nothing.
    HistogramBuffer buffer;
    try {
        EngineHold hold(engineLock);
        unsigned size = 0;
        Check(QVSegGetHistogramSize(engine, &size));
        // buffer.size is set only after the allocation succeeds, so a failed TxAlloc leaves it at
        // its initial value.
        Check(TxAlloc(size, &buffer.data));
        buffer.size = size;
        Check(QVSegSaveForegroundHistogram(engine, buffer.data, size));
        // The callback receives the address of this stack buffer. It must copy anything it keeps,
        // because the data is freed before this method returns.
        if (handLearnt)
            handLearnt->Invoke(reinterpret_cast<intptr_t>(&buffer));
    } catch (int code) {
        ReportError(code);
    }
    // The page finishes even when saving or the callback failed. The buffer is freed only after
    // finishing, outside the engine lock.
    FinishOnPlayerThread();
    TxFree(buffer.data);
}

}  // namespace demo
