/*
 * Pages that learn an object model from frames and then name it. CLearnObject creates a fresh
 * model in PrepareInput. Under the engine lock, it adds the separated region of each frame with
 * found == 1 to the model and counts frames through LearningCounter. When done, it gives the model
 * to objectLearnt and no longer holds it. Unfinished models are freed on leaving the page and in
 * the destructor. CLearnMoreOrNot sets the name of the last object in the store, lists all stored
 * names, and can jump back to learnMoreTarget to learn another object.
 */
#include "demo/object_pages.h"

#include "demo/resource_ids.h"
#include "demo/settings_lock.h"
#include "qvengine/model.h"
#include "qvengine/segmentation.h"

namespace demo {

namespace {

constexpr int IDC_OBJECT_CAPTION = 1026;
constexpr int IDC_PICTURE_CAPTION = 1027;
constexpr int IDC_LEARN_MORE = 1014;
constexpr int IDC_SET_NAME = 1006;
constexpr int IDC_NAME = 1043;
constexpr int IDC_OBJECTS = 1044;

const char* const kObjectError = "Object learning page error (code %d).";

}  // namespace

// ------------------------------------------------------------ object page

CLearnObject::CLearnObject(LearningCounter::Clock clock)
    : CWizardPageWithInput(IDD_LEARN_OBJECT, kObjectError), counter(std::move(clock))
{
    // Default target until PrepareInput applies the settings.
    counter.Start(30);
}

CLearnObject::~CLearnObject()
{
    // A model learnt only in part belongs to nobody else.
    QVModelFree(model);
}

void CLearnObject::DoDataExchange(mfc::CDataExchange* pDX)
{
    mfc::DDX_Control(pDX, IDC_LARGE_VIEW, object);
    mfc::DDX_Control(pDX, IDC_SMALL_VIEW, picture);
    mfc::DDX_Control(pDX, IDC_HEADING, heading);
    mfc::DDX_Control(pDX, IDC_OBJECT_CAPTION, objectCaption);
    mfc::DDX_Control(pDX, IDC_PICTURE_CAPTION, pictureCaption);
    mfc::DDX_Control(pDX, IDC_STATUS, status);
}

BOOL CLearnObject::OnInitDialog()
{
    const BOOL result = CWizardPageWithInput::OnInitDialog();
    ShowRemainingOnUpdate(status, &learnByTimeShown);
    return result;
}

void CLearnObject::freeUnfinishedModel()
{
    // The engine lock ensures no frame is using the model while it is freed. Setting model to null
    // makes OnNewFrame skip learning afterwards.
    EngineHold hold(engineLock);
    QVModelFree(model);
    model = nullptr;
}

// Everything a frame needs is made before the page asks for frames, so no
// frame can learn into the model of an earlier object.
void CLearnObject::PrepareInput()
{
    SetDlgItemText(IDC_STATUS, mfc::LoadStringText(IDS_ROTATE_OBJECT));
    if (settings) {
        learnByTimeShown = settings->learnByTime;
        // objectSeconds is used only when learnByTime equals 1.
        counter.Start(settings->learnByTime == 1 ? settings->objectSeconds : settings->objectFrames);
    } else {
        // Without settings, the count restarts with the previous target.
        counter.Restart();
    }
    freeUnfinishedModel();
    // Without an engine, model stays null and OnNewFrame returns before any engine call.
    if (!engine)
        return;
    EngineHold hold(engineLock);
    Check(QVSegClearForegroundHistogram(engine));
    HModel created = nullptr;
    // A failed create leaves no model: frames then learn nothing.
    Check(QVModelCreate(engine, &created));
    // model is assigned only after the create succeeded.
    model = created;
}

BOOL CLearnObject::OnKillActive()
{
    // The base runs first, then the model is freed under the lock.
    const BOOL result = CWizardPageWithInput::OnKillActive();
    // A frame still in hand learns under the engine lock; once it is ours
    // no frame touches the model any more.
    freeUnfinishedModel();
    return result;
}

void CLearnObject::OnFrameSizeChanged(uint32_t, uint32_t)
{
    // A size change restarts the count. The model keeps what it has already learnt.
    counter.Restart();
}

void CLearnObject::OnNewFrame(TxImage* hImage)
{
    try {
        if (!TakeFrame(hImage))
            return;
        EngineHold hold(engineLock);
        // Frames after the page finished, or after the model was given away, learn nothing.
        if (!model || IsFinished())
            return;
        int found = 0;
        TxImage *mask = nullptr, *background = nullptr, *separated = nullptr;
        Check(QVSegSeparateObject(engine, hImage, &mask, &background, &separated, &found));
        picture.SetFrame(hImage);
        object.SetFrame(separated);
        bool learnt = false;
        if (found == 1) {
            // Only status 0 from the engine counts the frame as learnt.
            int refId = 0, status = -1;
            TxImage* masks[1] = {mask};
            Check(QVLrnAddImageRegions(engine, model, hImage, 1, masks, nullptr, &refId, &status));
            learnt = status == 0;
        }
        bool byTime = false;
        if (settings) {
            // learnByTime is read under the settings lock while the engine lock is also held.
            SettingsLockHold settingsHold(settings->settingsLock);
            byTime = settings->learnByTime != 0;
        }
        if (counter.Frame(learnt, byTime))
            PostMessage(WM_PAGE_UPDATE, static_cast<mfc::WPARAM>(counter.Remaining()), 0);
        if (counter.Done()) {
            OnObjectLearnt();
            counter.Finished();
        }
    } catch (int code) {
        ReportError(code);
    }
}

void CLearnObject::OnObjectLearnt()
{
    // model is cleared before the callback, so freeUnfinishedModel cannot free a model given away.
    HModel finishedModel = model;
    model = nullptr;
    if (objectLearnt) {
        try {
            objectLearnt->Invoke(reinterpret_cast<intptr_t>(finishedModel));
        } catch (int code) {
            // If the callback throws, the model was not taken, so it is freed here.
            QVModelFree(finishedModel);
            ReportError(code);
        }
    } else {
        QVModelFree(finishedModel);
    }
    FinishOnPlayerThread();
}

// ------------------------------------------------------------- name page

CLearnMoreOrNot::CLearnMoreOrNot(LearntModelStore* store) : CWizardPage(IDD_LEARN_MORE), store(store)
{
    // A null store is rejected with an int code, the same form the pages catch elsewhere.
    if (!store)
        throw int(TX_ERROR_NULL_ARGUMENT);
}

void CLearnMoreOrNot::DoDataExchange(mfc::CDataExchange* pDX)
{
    mfc::DDX_Control(pDX, IDC_HEADING, heading);
    mfc::DDX_Control(pDX, IDC_NAME, nameEdit);
    mfc::DDX_Control(pDX, IDC_OBJECTS, list);
}

BOOL CLearnMoreOrNot::OnInitDialog()
{
    const BOOL result = CWizardPage::OnInitDialog();
    OnClicked(IDC_SET_NAME, [this] { SetName(); });
    OnClicked(IDC_LEARN_MORE, [this] {
        if (sheet && learnMoreTarget >= 0)
            sheet->SetActivePage(learnMoreTarget);
    });
    OnClicked(IDC_NEXT, [this] { PressNext(); });
    return result;
}

BOOL CLearnMoreOrNot::OnSetActive()
{
    const BOOL result = CWizardPage::OnSetActive();
    // The field is cleared, then filled with the store's last name.
    SetDlgItemText(IDC_NAME, "");
    SetDlgItemText(IDC_NAME, store->GetLastName());
    RefreshList();
    return result;
}

bool CLearnMoreOrNot::SetName()
{
    const std::string name = TrimObjectName(GetDlgItemText(IDC_NAME));
    // A name that trims to empty is refused, and the store is left unchanged.
    if (name.empty()) {
        MessageBox("Object name must contain some simbols.", "Warning", mfc::MB_ICONEXCLAMATION);
        return false;
    }
    store->SetLastName(name);
    RefreshList();
    return true;
}

void CLearnMoreOrNot::RefreshList()
{
    // RefreshList can run before the list window exists, and then it does nothing.
    if (!list.IsWindow())
        return;
    list.ResetContent();
    // Names are listed in store order through IdAt.
    for (int i = 0; i < store->Count(); ++i)
        list.AddString(store->GetName(store->IdAt(i)));
}

}  // namespace demo
