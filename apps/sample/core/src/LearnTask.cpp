/*
 * Runs one learning session over a set of frames. A frame's selections are first filled from what
 * the model already recognizes in it, then edited, then committed into the model when the session
 * leaves that frame. The task owns the model, a clone of the current image and the per-frame
 * selections. On close the model may be generalized on a copy and then, after asking, saved to the
 * model database as a blob.
 */
#include "LearnTask.h"

#include <vector>

#include "CheckResult.h"
#include "Globals.h"
#include "ModelDatabase.h"
#include "Options.h"
#include "Prompt.h"
#include "Selections.h"

namespace {

constexpr int kKeyBack = 8;     // WXK_BACK
constexpr int kKeyDelete = 127; // WXK_DELETE

// The model's blob, or false when the engine cannot give it.
bool SaveModel(HModel model, const char* where, std::vector<uint8_t>* blob)
{
    // The size is asked for first, so the blob is allocated to exactly the number of bytes the
    // save writes.
    unsigned size = 0;
    const TxResultCode sized = QVModelGetSize(model, &size);
    QV_CHECK_RESULT(where, sized);
    if (sized < 0)
        return false;
    blob->assign(size, 0);
    const TxResultCode saved = QVModelSaveToMemory(model, blob->data(), size);
    QV_CHECK_RESULT(where, saved);
    return saved >= 0;
}

}  // namespace

LearnTask::LearnTask(int frameCount_, ModelDatabase* database_)
    : frameCount(frameCount_ > 0 ? frameCount_ : 0),
      database(database_)
{
    QV_CHECK_RESULT("LearnTask::LearnTask", QVModelCreate(g_hEngine, &model));
}

LearnTask::~LearnTask()
{
    QVRecRemoveModel(g_hEngine, kLearningModelId);  // fails harmlessly when the model is not in the engine
    frames.clear();
    QVModelFree(model);
    TxImageFree(image);
}

void LearnTask::CommitCurrent()
{
    // Commits only when a frame is current and its image exists, because selections are written
    // into the model against that image. SetCurrentImage, SaveToDatabase and OnClose call this
    // first.
    if (current < 0 || image == nullptr)
        return;
    if (ImageSelections* selections = frames[static_cast<size_t>(current)].get())
        selections->Commit(model, image);
}

void LearnTask::SetCurrentImage(int index, TxImage* newImage)
{
    if (index < 0 || index >= frameCount)
        return;
    // The commit must come before the free, because it still uses the old frame's image.
    CommitCurrent();
    TxImageFree(image);
    image = nullptr;
    current = index;
    // The image is cloned so the caller keeps its own. If cloning fails, image stays null and
    // later commits and recognition skip this frame.
    QV_CHECK_RESULT("LearnTask::SetCurrentImage", TxImageClone(newImage, &image));
}

ImageSelections* LearnTask::GetImageSelections()
{
    if (current < 0)
        return nullptr;
    std::unique_ptr<ImageSelections>& selections = frames[static_cast<size_t>(current)];
    // A frame that already holds selections, or one marked invalid, is returned as it is.
    // Recognition therefore runs only for frames that are new or were emptied without the mark.
    if (selections && (selections->GetCount() > 0 || selections->invalid))
        return selections.get();
    if (!selections)
        selections = std::make_unique<ImageSelections>();
    LearnImageSelections(selections.get());
    selections->active = selections->GetCount() > 0 ? selections->Get(0) : nullptr;
    return selections.get();
}

void LearnTask::LearnImageSelections(ImageSelections* selections)
{
    const char* const where = "LearnTask::LearnImageSelections";
    int isEmpty = 1;
    QV_CHECK_RESULT(where, QVModelIsEmpty(model, &isEmpty));
    // With an empty model there is nothing to recognize, so new frames start with no selections.
    if (isEmpty != 0 || image == nullptr)
        return;
    int recognized = 0;
    QV_CHECK_RESULT(where, QVRecRecognize(g_hEngine, image, static_cast<double>(g_matchingThreshold), &recognized));
    if (recognized == 0)
        return;
    int count = 0;
    const TxResultCode counted = QVRecGetDetailsCount(g_hEngine, &count);
    QV_CHECK_RESULT(where, counted);
    if (counted < 0 || count <= 0)
        return;
    std::vector<HRecognitionDetails> details(static_cast<size_t>(count), nullptr);
    const TxResultCode got = QVRecGetAllDetails(g_hEngine, details.data());
    QV_CHECK_RESULT(where, got);
    if (got < 0)
        return;
    for (HRecognitionDetails result : details) {
        HShape outline = nullptr;
        QV_CHECK_RESULT(where, QVRecDetailsGetShape(result, &outline));
        HShape copy = nullptr;
        // Each outline is copied so the selection holds a shape of its own; a failed copy adds
        // nothing.
        QV_CHECK_RESULT(where, QVShapeCopy(outline, &copy));
        if (copy != nullptr)
            selections->Append(std::make_unique<ObjectSelection>(copy));
    }
}

bool LearnTask::OnKeyDown(int keyCode)
{
    // Only Delete and Backspace are handled. True is returned only when a selection was deleted,
    // so other keys stay with the caller.
    if (current < 0 || (keyCode != kKeyDelete && keyCode != kKeyBack))
        return false;
    ImageSelections* selections = frames[static_cast<size_t>(current)].get();
    if (selections == nullptr || selections->active == nullptr)
        return false;
    selections->DeleteActiveSelection(model);
    return true;
}

void LearnTask::ClearSelections(bool invalid)
{
    if (current < 0)
        return;
    ImageSelections* selections = frames[static_cast<size_t>(current)].get();
    if (selections == nullptr)
        return;
    // Each selection is deleted through DeleteActiveSelection so the model drops it too; the loop
    // ends once that has removed every selection.
    while (selections->GetCount() > 0) {
        selections->active = selections->Get(0);
        selections->DeleteActiveSelection(model);
    }
    selections->invalid = invalid;
}

void LearnTask::MarkInvalid()
{
    ClearSelections(true);
}

void LearnTask::Reload()
{
    if (current < 0)
        return;
    ImageSelections* selections = frames[static_cast<size_t>(current)].get();
    if (selections == nullptr)
        return;
    // Clearing with false lifts an invalid mark, so the frame is recognized anew against the
    // current model.
    ClearSelections(false);
    LearnImageSelections(selections);
    selections->active = selections->GetCount() > 0 ? selections->Get(0) : nullptr;
}

bool LearnTask::Generalize()
{
    const char* const where = "LearnTask::OnClose";
    HModel copy = nullptr;
    QV_CHECK_RESULT(where, QVModelCreate(g_hEngine, &copy));
    if (copy == nullptr)
        return false;
    std::vector<uint8_t> blob;
    // The model is copied through a saved blob, so a failure at any step, or an empty result,
    // leaves the learned model untouched.
    bool loaded = SaveModel(model, where, &blob);
    if (loaded) {
        const TxResultCode result = QVModelLoadFromMemory(copy, blob.data(), static_cast<unsigned>(blob.size()));
        QV_CHECK_RESULT(where, result);
        loaded = result >= 0;
    }
    if (!loaded) {
        QVModelFree(copy);
        return false;
    }
    // With the automatic threshold, zero is passed in place of the stored threshold.
    const double threshold = g_autoGenThreshold ? 0.0 : static_cast<double>(g_generalizationThreshold);
    QV_CHECK_RESULT(where, QVModelGeneralize(g_hEngine, copy, threshold));
    int isEmpty = 1;
    QV_CHECK_RESULT(where, QVModelIsEmpty(copy, &isEmpty));
    if (isEmpty != 0) {
        GetPrompt().ShowMessage("Generalization resulted in empty model. Please either lower generalization "
                                "threshold or turn generalization off.",
                                "Message");
        QVModelFree(copy);
        return false;
    }
    // The generalized copy replaces the model under the learning id only once it is known to be
    // non-empty.
    QV_CHECK_RESULT(where, QVRecRemoveModel(g_hEngine, kLearningModelId));
    QVModelFree(model);
    model = copy;
    QV_CHECK_RESULT(where, QVRecAddModel(g_hEngine, model, kLearningModelId));
    return true;
}

bool LearnTask::SaveToDatabase(wxWindow* parent)
{
    wxString name;
    if (!GetPrompt().EnterText(parent, "Enter identifier for the model:", "Enter ID", "New ID", &name))
        return false;
    CommitCurrent();
    std::vector<uint8_t> blob;
    if (!SaveModel(model, "LearnTask::OnClose", &blob))
        return false;
    if (name.empty())
        name = "Unnamed";
    if (database == nullptr ||
        !database->Add(name, static_cast<int32_t>(blob.size()), blob.empty() ? nullptr : blob.data())) {
        // When the database keeps a damaged file in place, the message names that file instead of
        // reporting a plain failure.
        GetPrompt().ShowMessage(database != nullptr && database->KeepsDamagedFile()
                                    ? KeptDamagedFileMessage(*database)
                                    : wxString("Failed to add the model to the database."),
                                "Message");
        return false;  // the model stays with the task for another try
    }
    return true;
}

bool LearnTask::OnClose(wxWindow* parent, bool ask)
{
    CommitCurrent();
    int isEmpty = 1;
    QV_CHECK_RESULT("LearnTask::OnClose", QVModelIsEmpty(model, &isEmpty));
    // When asking, an empty model closes quietly because there is nothing to save; without asking,
    // it blocks the close.
    if (isEmpty != 0) {
        if (ask)
            return true;  // nothing to save
        GetPrompt().ShowMessage("Model is empty. Please add at least one shape to model.", "Message");
        return false;
    }
    // Generalization comes before the question, so a failed or empty result stops the close before
    // anything is asked.
    if (g_useGeneralization && !Generalize())
        return false;
    if (ask) {
        switch (GetPrompt().AskYesNoCancel("Do you want to save the model?", "Model close")) {
        case PromptAnswer::Cancel:
            return false;
        case PromptAnswer::No:
            return true;
        case PromptAnswer::Yes:
            break;
        }
    }
    return SaveToDatabase(parent);
}
