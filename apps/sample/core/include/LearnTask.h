// Learning: outlines drawn on the frames of a source become one model, which
// is stored in the model database when the task closes.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "QVEngine.h"
#include "Task.h"

class ModelDatabase;

class LearnTask : public Task {
public:
    LearnTask(int frameCount, ModelDatabase* database);
    ~LearnTask() override;

    bool OnKeyDown(int keyCode) override;
    bool OnClose(wxWindow* parent, bool ask) override;
    void SetCurrentImage(int index, TxImage* image) override;
    int GetCount() override { return frameCount; }
    ImageSelections* GetImageSelections() override;
    void MarkInvalid() override;
    void Reload() override;

    // Deletes every outline of the current frame (and its item in the model)
    // and sets the frame's invalid mark.
    void ClearSelections(bool invalid);
    // Appends the model's proposals for the current image.
    void LearnImageSelections(ImageSelections* selections);

    HModel GetModel() const { return model; }
    int GetCurrent() const { return current; }

private:
    void CommitCurrent();
    bool Generalize();
    bool SaveToDatabase(wxWindow* parent);

    HModel model = nullptr;
    int frameCount = 0;
    // The outlines of the frames visited so far, by frame index: a source may
    // claim far more frames than anyone visits.
    std::map<size_t, std::unique_ptr<ImageSelections>> frames;
    ModelDatabase* database = nullptr;
    int current = -1;
    TxImage* image = nullptr;
};
