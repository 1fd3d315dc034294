// Outlined objects on one frame: an editable engine polygon with its learning
// state, score and label (ObjectSelection), and the set of them on a frame
// with its active one and its "invalid" mark (ImageSelections).
//
// The window layer draws selections from their public fields: the outline
// (GetTransformPoints), solid when modified and dotted otherwise, in the
// active or inactive shape colour, and the label at GetCenter.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <wx/string.h>

#include "QVEngine.h"

// The model id under which the learning task's model sits in the engine.
constexpr int kLearningModelId = 1;

// A point of an outline in image pixels.
struct SelectionPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const SelectionPoint&, const SelectionPoint&) = default;
};

class ObjectSelection {
public:
    // Takes ownership of shape; a new, never learnt outline.
    explicit ObjectSelection(HShape shape);
    ~ObjectSelection();
    ObjectSelection(const ObjectSelection&) = delete;
    ObjectSelection& operator=(const ObjectSelection&) = delete;

    // A valid polygon through the points, or null when the engine refuses a
    // point or finds the polygon invalid.
    static HShape CreateShapeFromPoints(const std::vector<SelectionPoint>& points);

    // Strictly inside the outline (a point on it is no hit).
    bool HitTest(int x, int y) const;
    void Translate(double dx, double dy);
    // About the outline's centre, radians.
    void Rotate(double angle);
    // About the image origin.
    void Scale(double factor);
    SelectionPoint GetCenter() const;
    int GetTransformPointCount() const;
    // count = GetTransformPointCount() points.
    void GetTransformPoints(SelectionPoint* points) const;
    std::vector<SelectionPoint> GetTransformPoints() const;
    // Moves point index by (dx, dy); marks a change only when the polygon stays valid.
    void TransformPoint(int index, double dx, double dy);
    // Inserts a point before index; marks a change only when the polygon stays valid.
    void InsertPoint(int index, double x, double y);
    // Nothing for 3 points or fewer; marks a change only when the polygon stays valid.
    void RemovePoint(int index);

    // The reference id of the model item learnt from this outline; 0 before.
    int32_t refId = 0;
    // Still to be learnt (never learnt, or changed since).
    bool isNew = true;
    // Learnt and changed since: item refId leaves the model before relearning.
    bool isReplaced = false;
    HShape hShape = nullptr;  // owned
    double score = 0.0;
    // Changed by the user since it was made (drawn solid when set).
    bool modified = false;
    wxString label;

private:
    void MarkChanged();
};

class ImageSelections {
public:
    ImageSelections() = default;
    ImageSelections(const ImageSelections&) = delete;
    ImageSelections& operator=(const ImageSelections&) = delete;

    // Learns the new and changed outlines into model (on image).
    void Commit(HModel model, TxImage* image);
    // Takes the active selection out of the model (when learnt), frees it and
    // makes the first remaining one active.
    void DeleteActiveSelection(HModel model);

    int GetCount() const { return static_cast<int>(selections.size()); }
    ObjectSelection* Get(int index) const { return selections[static_cast<size_t>(index)].get(); }
    // Appends and returns the selection.
    ObjectSelection* Append(std::unique_ptr<ObjectSelection> selection);
    // Frees selection and drops it from the list (and from active).
    void Remove(ObjectSelection* selection);

    std::vector<std::unique_ptr<ObjectSelection>> selections;
    ObjectSelection* active = nullptr;
    bool invalid = false;
};
