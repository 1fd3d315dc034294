/*
 * Page that recognises learnt objects in live frames. PrepareInput loads the store's models into
 * the engine and OnKillActive removes them again, both under recognitionLock and the engine lock,
 * so no frame is recognised in the middle of either step. Each frame reads the similarity
 * threshold from settings, runs recognition, and labels the view at each found object's centre.
 * Each frame with results also queues a text block. A posted WM_PAGE_UPDATE then merges the queued
 * blocks into the results edit on the window's thread. Failures are reported with separate error
 * patterns for each step.
 */
#include "demo/recognition_page.h"

#include <chrono>

#include "demo/resource_ids.h"
#include "demo/settings_lock.h"
#include "qvengine/recognition.h"
#include "qvengine/shape.h"

namespace demo {

namespace {

constexpr int IDC_RESULTS = 1032;
constexpr int IDC_LEARN_MORE = 1014;

const char* const kErrorA = "Recognition page error A (code %d).";
const char* const kErrorB = "Recognition page error B (code %d).";
const char* const kErrorC = "Recognition page error C (code %d).";
const char* const kErrorD = "Recognition page error D (code %d).";

// Formats one %d; for example, kErrorB with -5 gives "Recognition page error B (code -5).".
std::string FormatCode(const char* pattern, int code)
{
    mfc::CString text;
    text.Format(pattern, code);
    return text;
}

}  // namespace

CRecognizeObjects::CRecognizeObjects() : CWizardPageWithInput(IDD_RECOGNIZE, kErrorA) {}

void CRecognizeObjects::DoDataExchange(mfc::CDataExchange* pDX)
{
    mfc::DDX_Control(pDX, IDC_FRAME_VIEW, view);
    mfc::DDX_Control(pDX, IDC_RESULTS, resultsEdit);
    mfc::DDX_Control(pDX, IDC_HEADING, heading);
}

BOOL CRecognizeObjects::OnInitDialog()
{
    const BOOL result = CWizardPageWithInput::OnInitDialog();
    // Runs from the posted message on the window's thread, so the edit is touched only there while
    // OnNewFrame just queues.
    OnMessage(WM_PAGE_UPDATE, [this](mfc::WPARAM, mfc::LPARAM) -> mfc::LRESULT {
        const std::string text = results.Compose(GetDlgItemText(IDC_RESULTS));
        resultsEdit.SetTextQuietly(text);
        return 1;
    });
    OnClicked(IDC_LEARN_MORE, [this] {
        if (sheet && learnMoreTarget >= 0)
            sheet->SetActivePage(learnMoreTarget);
    });
    return result;
}

// The models go into the engine before frames are asked for.
void CRecognizeObjects::PrepareInput()
{
    // Frame numbering restarts on each activation.
    frameNumber = 0;
    if (!engine || !store)
        return;
    // recognitionLock is taken before the engine lock here, in OnKillActive and in OnNewFrame, so
    // the two locks are always taken in one order.
    win32::EventLockGuard recognition(recognitionLock);
    EngineHold hold(engineLock);
    const TxResultCode result = store->AddModelsTo(engine);
    if (result < 0)
        MessageBox(FormatCode(kErrorB, result).c_str());
}

BOOL CRecognizeObjects::OnKillActive()
{
    win32::EventLockGuard recognition(recognitionLock);
    // The base runs inside the recognition lock, so no frame is mid-recognition while input stops.
    const BOOL result = CWizardPageWithInput::OnKillActive();
    if (!engine || !store)
        return result;
    EngineHold hold(engineLock);
    int count = 0;
    // The engine's current model count is passed to RemoveModelsFrom.
    TxResultCode code = QVRecGetModelCount(engine, &count);
    if (code < 0) {
        MessageBox(FormatCode(kErrorC, code).c_str());
        return result;
    }
    code = store->RemoveModelsFrom(engine, count);
    if (code < 0)
        MessageBox(FormatCode(kErrorD, code).c_str());
    return result;
}

void CRecognizeObjects::OnFrameSizeChanged(uint32_t width, uint32_t height)
{
    const int size[2] = {static_cast<int>(width), static_cast<int>(height)};
    EngineHold hold(engineLock);
    Check(QVRecSetTrackingImageSize(engine, size));
}

bool CRecognizeObjects::recognize(TxImage* hImage, std::string& block)
{
    EngineHold hold(engineLock);
    // Only the recognise call is timed. The milliseconds go into the result heading.
    const auto t0 = std::chrono::steady_clock::now();
    int recognized = 0;
    const TxResultCode result = QVRecRecognize(engine, hImage, static_cast<double>(threshold), &recognized);
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    // Labels are cleared before the result is checked, so a failed or empty frame shows no old
    // labels.
    view.ClearLabels();
    Check(result);
    if (!recognized)
        return false;
    int count = 0;
    Check(QVRecGetDetailsCount(engine, &count));
    if (count <= 0)
        return false;
    // Counts only frames with results; for example, the third such frame since activation is
    // headed 3.
    frameNumber += 1;
    mfc::CString text;
    text.FormatId(IDS_RESULTS_HEAD, frameNumber, static_cast<int>(elapsed));
    block = text;
    for (int i = 0; i < count; ++i) {
        HRecognitionDetails details = nullptr;
        Check(QVRecGetDetails(engine, i, &details));
        int modelId = 0, tracked = 0;
        double score = 0;
        HShape shape = nullptr;
        double centre[2] = {0, 0};
        Check(QVRecDetailsGetModelId(details, &modelId));
        Check(QVRecDetailsGetScore(details, &score));
        Check(QVRecDetailsGetShape(details, &shape));
        Check(QVShapeGetCenter(shape, centre));
        Check(QVRecDetailsIsTracked(details, &tracked));
        // The centre is truncated toward zero; for example, 120.8 becomes 120.
        const int x = static_cast<int>(centre[0]);
        const int y = static_cast<int>(centre[1]);
        // The name is empty when there is no store.
        const std::string name = store ? store->GetName(modelId) : std::string();
        mfc::CString line, label;
        // Tracked objects show no score. Matched ones show the score truncated to int.
        if (tracked) {
            line.FormatId(IDS_RESULT_TRACKED, name.c_str(), x, y);
            label.FormatId(IDS_LABEL_TRACKED, name.c_str());
        } else {
            line.FormatId(IDS_RESULT_MATCHED, name.c_str(), static_cast<int>(score), x, y);
            label.FormatId(IDS_LABEL_MATCHED, name.c_str());
        }
        block += line;
        view.AddLabel(label, x, y);
    }
    return true;
}

void CRecognizeObjects::OnNewFrame(TxImage* hImage)
{
    win32::EventLockGuard recognition(recognitionLock);
    // The threshold is read under the settings lock before the frame is taken.
    if (settings) {
        SettingsLockHold hold(settings->settingsLock);
        threshold = settings->similarityThreshold;
    }
    try {
        if (!TakeFrame(hImage))
            return;
        std::string block;
        if (recognize(hImage, block)) {
            results.Queue(std::move(block));
            PostMessage(WM_PAGE_UPDATE, 0, 0);
        }
        // The frame is shown after the labels are set, including when nothing was recognised.
        view.SetFrame(hImage);
    } catch (int code) {
        ReportError(code);
    }
}

}  // namespace demo
