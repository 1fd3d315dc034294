/*
 * Application object that builds and runs the wizard. InitInstance creates the model store,
 * engine, sheet, callbacks and all pages on its stack, and wires them to the shared settings,
 * player and engine lock. The camera, learning and recognition pages are added only when the CPU
 * has SSE2 and the engine is created and configured; the system requirements page is added last in
 * every case. It then runs the sheet modally, frees the engine once the sheet has finished, and
 * releases the camera manager. The app itself is the camera-chosen callback: it opens the camera
 * on the player and records it in settings. InitInstance returns FALSE on every path.
 */
#include "demo/demo_app.h"

#include "QVEngine.h"
#include "TxCore.h"
#include "demo/application_settings.h"
#include "demo/background_hand_pages.h"
#include "demo/camera_pages.h"
#include "demo/object_pages.h"
#include "demo/recognition_page.h"
#include "demo/resource_ids.h"
#include "demo/system_requirements.h"
#include "demo/wizard_sheet.h"

namespace demo {

namespace {

// Engine parameter switched on right after creation. Failing to set it aborts startup.
constexpr int kAdaptingSep = 50000;

// Releases the camera manager when the wizard held it initialised.
struct CameraManagerFlag {
    // Non-zero while the wizard holds the camera manager. The searching pages' manager holds write
    // it through their flag pointer.
    int32_t value = 0;
    ~CameraManagerFlag() { Release(); }
    void Release()
    {
        // Uninitialises at most once. Clearing value makes the destructor a no-op after an
        // explicit Release.
        if (value) {
            CsmUninitialize();
            value = 0;
        }
    }
};

void AddWizardPage(CWizardPage& page, CWizardSheet& sheet)
{
    // The index is read after AddPage, so it reflects the page's position. lastPageIndex ends as
    // the index of the last page added.
    sheet.AddPage(&page);
    page.sheet = &sheet;
    page.pageIndex = sheet.GetPageIndex(&page);
    sheet.lastPageIndex = page.pageIndex;
}

}  // namespace

CQuorvaneDemoLiteApp::CQuorvaneDemoLiteApp() : settings(DefaultSettings()) {}

CQuorvaneDemoLiteApp::~CQuorvaneDemoLiteApp()
{
    // Only settings that are not a copy close the lock handle.
    if (!settings.isCopy && settings.settingsLock)
        win32::CloseHandle(settings.settingsLock);
}

void CQuorvaneDemoLiteApp::Invoke(intptr_t camera)
{
    // Called by the selection page through cameraChosen, with the camera passed as an integer.
    player.OpenCamera(reinterpret_cast<CsmCamera>(camera));
    settings.camera = reinterpret_cast<CsmCamera>(camera);
}

BOOL CQuorvaneDemoLiteApp::InitInstance()
{
    mfc::SetResources(DemoResources());

    // Declared first: the models outlive the engine and the camera manager.
    LearntModelStore store;
    CameraManagerFlag cameraManagerFlag;
    HEngine engine = nullptr;
    CWizardSheet sheet;
    CPlayerRequestInputCallback requestInput;
    CHandLearntCallback handLearnt;
    CPlayerFreeCallback playerFree;
    CObjectLearntCallback objectLearnt;
    CWizardCommandManager commandManager;
    commandManager.settings = &settings;

    CCameraConnectionPage connection;
    CCameraSelectPage select;
    CLearnBackgroundFixateCam fixate;
    CExplainLearnHand explainHand;
    CLearnBackground firstBackground;
    // Both learning counters use the injected clock when one is set, otherwise SteadyMilliseconds.
    CLearnHand learnHand(clock ? clock : SteadyMilliseconds);
    CExplainLearnObject explainObject;
    CLearnBackground secondBackground;
    CLearnObject learnObject(clock ? clock : SteadyMilliseconds);
    CLearnMoreOrNot learnMore(&store);
    CRecognizeObjects recognize;
    CCameraNotFound notFound;
    CSystemRequirements requirements;

    // Wiring that needs no engine. The searching pages make the player and
    // the settings forget their camera before the manager frees it.
    for (CameraManagerHold* hold : {&connection.manager, &select.manager}) {
        hold->flag = &cameraManagerFlag.value;
        hold->player = &player;
        hold->settings = &settings;
    }
    player.cameraAutoSettings = &settings.cameraAutoSettings;
    learnHand.settings = &settings;
    learnObject.settings = &settings;
    recognize.settings = &settings;
    recognize.store = &store;
    objectLearnt.store = &store;
    learnObject.objectLearnt = &objectLearnt;
    // The options dialog gets the settings record and the app's engine lock, and runs modally
    // inside the callback.
    commandManager.runOptions = [this](SettingsRecord& record) {
        CApplicationSettings options(&record, &engineLock);
        options.DoModal();
    };
    connection.notFoundPage = &notFound;
    notFound.connectionPage = &connection;
    select.cameraChosen = this;

    // Without SSE2 the engine stays null and only the requirements page is added.
    if (TxCpuHasSse2() != 0) {
        if (QVEngineCreate(&engine) < 0)
            return FALSE;
        settings.engine = engine;
        settings.player = &player;
        const int32_t on = 1;
        // On failure the engine is freed here, because this return skips the free after DoModal.
        if (QVEngineSetParameter(engine, kAdaptingSep, &on) < 0) {
            QVEngineFree(engine);
            settings.engine = nullptr;
            return FALSE;
        }
        requestInput.SetPlayer(&player);
        playerFree.target = &player;
        handLearnt.target = engine;
        sheet.destroyCallback = &playerFree;
        commandManager.engineReady = 1;
        // Every input page shares one request-input callback and one engine lock.
        for (CWizardPageWithInput* page :
             std::initializer_list<CWizardPageWithInput*>{&fixate, &firstBackground, &learnHand, &secondBackground,
                                                          &learnObject, &recognize}) {
            page->requestInput = &requestInput;
            page->engineLock = &engineLock;
        }
        firstBackground.SetEngine(engine);
        secondBackground.SetEngine(engine);
        learnHand.SetEngine(engine);
        learnHand.SetHandLearntCallback(&handLearnt);
        learnObject.SetEngine(engine);
        recognize.SetEngine(engine);
        // Pages are added in wizard order, which fixes each pageIndex used below.
        for (CWizardPage* page : std::initializer_list<CWizardPage*>{
                 &connection, &select, &fixate, &explainHand, &firstBackground, &learnHand, &explainObject,
                 &secondBackground, &learnObject, &learnMore, &recognize, &notFound})
            AddWizardPage(*page, sheet);
    }
    // Learn more on both pages returns to the second background page.
    learnMore.learnMoreTarget = secondBackground.pageIndex;
    recognize.learnMoreTarget = secondBackground.pageIndex;
    sheet.commandManager = &commandManager;
    AddWizardPage(requirements, sheet);

    if (onSheetBuilt)
        onSheetBuilt(sheet);
    // runningSheet points at the sheet only while it runs modally.
    runningSheet = &sheet;
    sheet.DoModal();
    runningSheet = nullptr;
    // The sheet's destruction stopped the player thread; the engine can go.
    QVEngineFree(engine);
    settings.engine = nullptr;
    if (onEngineFreed)
        onEngineFreed();
    // Released explicitly after the engine is freed, so the flag's destructor later finds nothing
    // to do.
    cameraManagerFlag.Release();
    return FALSE;
}

}  // namespace demo
