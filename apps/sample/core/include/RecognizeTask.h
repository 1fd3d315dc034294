// Recognition: every record of the model database is loaded into a model of
// its own, the checked ones sit in the engine, and every frame shown is
// recognised into labelled outlines "<name> (<score>)" or "<name> (Tracked)".
#pragma once

#include <map>
#include <memory>
#include <vector>

#include <wx/string.h>

#include "ModelDatabase.h"
#include "QVEngine.h"
#include "Task.h"

class RecognizeTask : public Task, public IDatabaseCheckedChangedListener {
public:
    RecognizeTask(int frameCount, ModelDatabase* database);
    ~RecognizeTask() override;

    void SetCurrentImage(int index, TxImage* image) override;
    int GetCount() override { return frameCount; }
    ImageSelections* GetImageSelections() override;

    // Adds (checked) or removes (unchecked) record index's model; an index
    // outside the records is ignored.
    void CheckedChanged(int index, bool checked) override;
    // The record left the database: its model leaves the engine and the task,
    // and the later records move down with the database's.
    void RecordRemoved(int index) override;

    int GetModelCount() const { return static_cast<int>(models.size()); }
    // The engine model id of record index.
    int GetModelId(int index) const { return ids[static_cast<size_t>(index)]; }

private:
    int frameCount = 0;
    // The outlines of the frames visited so far, by frame index: a source may
    // claim far more frames than anyone visits.
    std::map<size_t, std::unique_ptr<ImageSelections>> frames;
    int current = -1;
    TxImage* image = nullptr;
    std::vector<HModel> models;
    std::vector<wxString> names;
    // Each record's model id: fixed for the task's life, distinct, non-zero.
    std::vector<int> ids;
};
