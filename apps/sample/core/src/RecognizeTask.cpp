/*
 * Runs recognition over a sequence of frames using the models of a database. The constructor loads
 * one engine model per record and registers the checked ones, and the vectors models, ids and
 * names stay aligned by record position. SetCurrentImage must come first. GetImageSelections then
 * recognizes the cloned image and turns each result into an outline stored for that frame.
 * CheckedChanged and RecordRemoved keep the recognizer in step as records are checked or removed.
 */
#include "RecognizeTask.h"

#include "CheckResult.h"
#include "Globals.h"
#include "Options.h"
#include "Selections.h"

// A negative frame count becomes zero, and then SetCurrentImage refuses every index.
RecognizeTask::RecognizeTask(int frameCount_, ModelDatabase* database)
    : frameCount(frameCount_ > 0 ? frameCount_ : 0)
{
    const char* const where = "RecognizeTask::RecognizeTask";
    // A null database yields a task with no models.
    const int modelCount = database != nullptr ? database->GetCount() : 0;
    models.assign(static_cast<size_t>(modelCount), nullptr);
    for (int i = 0; i < modelCount; ++i) {
        const ModelRecord& record = database->GetRecord(i);
        // Ids follow the records' first positions and never change, so a
        // result maps back to its record even after others were removed.
        ids.push_back(i + 1);
        names.push_back(record.name);
        HModel& model = models[static_cast<size_t>(i)];
        QV_CHECK_RESULT(where, QVModelCreate(g_hEngine, &model));
        QV_CHECK_RESULT(where, QVModelLoadFromMemory(model, record.data, static_cast<unsigned>(record.size)));
        if (record.checked)
            QV_CHECK_RESULT(where, QVRecAddModel(g_hEngine, model, ids.back()));
    }
}

RecognizeTask::~RecognizeTask()
{
    for (size_t i = 0; i < models.size(); ++i) {
        QVRecRemoveModel(g_hEngine, ids[i]);  // unchecked records were never added
        QVModelFree(models[i]);
    }
    frames.clear();
    TxImageFree(image);
}

void RecognizeTask::SetCurrentImage(int index, TxImage* newImage)
{
    if (index < 0 || index >= frameCount)
        return;
    // The old clone is freed and cleared before cloning. A failed clone therefore leaves image
    // null rather than dangling, and GetImageSelections then returns an empty set.
    TxImageFree(image);
    image = nullptr;
    current = index;
    QV_CHECK_RESULT("RecognizeTask::SetCurrentImage", TxImageClone(newImage, &image));
}

ImageSelections* RecognizeTask::GetImageSelections()
{
    const char* const where = "RecognizeTask::GetImageSelections";
    if (current < 0)
        return nullptr;
    std::unique_ptr<ImageSelections>& selections = frames[static_cast<size_t>(current)];
    // Each call discards this frame's earlier selections and starts a fresh, empty set.
    selections = std::make_unique<ImageSelections>();

    int modelCount = 0;
    QV_CHECK_RESULT(where, QVRecGetModelCount(g_hEngine, &modelCount));
    if (modelCount <= 0 || image == nullptr)
        return selections.get();
    int recognized = 0;
    QV_CHECK_RESULT(where, QVRecRecognize(g_hEngine, image, static_cast<double>(g_matchingThreshold), &recognized));
    if (recognized == 0)
        return selections.get();
    int count = 0;
    const TxResultCode counted = QVRecGetDetailsCount(g_hEngine, &count);
    QV_CHECK_RESULT(where, counted);
    // A failing call and a zero count both end here, since the details vector is sized from count.
    if (counted < 0 || count <= 0)
        return selections.get();
    std::vector<HRecognitionDetails> details(static_cast<size_t>(count), nullptr);
    const TxResultCode got = QVRecGetAllDetails(g_hEngine, details.data());
    QV_CHECK_RESULT(where, got);
    if (got < 0)
        return selections.get();

    for (HRecognitionDetails result : details) {
        int modelId = 0;
        double score = 0.0;
        HShape outline = nullptr;
        int tracked = 0;
        QV_CHECK_RESULT(where, QVRecDetailsGetModelId(result, &modelId));
        QV_CHECK_RESULT(where, QVRecDetailsGetScore(result, &score));
        QV_CHECK_RESULT(where, QVRecDetailsGetShape(result, &outline));
        QV_CHECK_RESULT(where, QVRecDetailsIsTracked(result, &tracked));
        HShape copy = nullptr;
        QV_CHECK_RESULT(where, QVShapeCopy(outline, &copy));
        if (copy == nullptr)
            continue;
        wxString name;
        // An id that matches no remaining record, such as one already removed, leaves name empty.
        for (size_t i = 0; i < ids.size(); ++i)
            if (ids[i] == modelId)
                name = names[i];
        auto selection = std::make_unique<ObjectSelection>(copy);
        selection->isNew = false;
        selection->score = score;
        // For example, a score of 87.6 for "cup" gives "cup (87)", since the cast truncates. A
        // tracked result gives "cup (Tracked)" instead.
        selection->label = tracked != 0 ? wxString::Format("%s (Tracked)", name)
                                        : wxString::Format("%s (%d)", name, static_cast<int>(score));
        selections->Append(std::move(selection));
    }
    return selections.get();
}

void RecognizeTask::CheckedChanged(int index, bool checked)
{
    if (index < 0 || index >= GetModelCount())
        return;
    const size_t i = static_cast<size_t>(index);
    const TxResultCode result =
        checked ? QVRecAddModel(g_hEngine, models[i], ids[i]) : QVRecRemoveModel(g_hEngine, ids[i]);
    QV_CHECK_RESULT("RecognizeTask::CheckedChanged", result);
}

void RecognizeTask::RecordRemoved(int index)
{
    if (index < 0 || index >= GetModelCount())
        return;
    const size_t i = static_cast<size_t>(index);
    QVRecRemoveModel(g_hEngine, ids[i]);  // fails harmlessly when it was unchecked
    QVModelFree(models[i]);
    // All three vectors are erased at the same position so they stay aligned. For example,
    // removing index 0 from ids {1,2,3} leaves {2,3}.
    models.erase(models.begin() + index);
    names.erase(names.begin() + index);
    ids.erase(ids.begin() + index);
}
