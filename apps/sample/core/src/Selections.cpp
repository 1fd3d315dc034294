/*
 * Wraps engine shapes as editable outline selections and gathers a frame's outlines for learning.
 * ObjectSelection owns its shape handle, and each accepted edit goes through MarkChanged. Its
 * isNew and isReplaced flags tell Commit what to do: a learnt outline that has since changed loses
 * its old reference and is learnt again. ImageSelections owns the selections and the active
 * pointer. Commit and DeleteActiveSelection take the learning model out of the recognizer while
 * changing it, and add it back only when it is not empty.
 */
#include "Selections.h"

#include <algorithm>

#include "CheckResult.h"
#include "Globals.h"

// ------------------------------------------------------------ ObjectSelection

ObjectSelection::ObjectSelection(HShape shape) : hShape(shape) {}

ObjectSelection::~ObjectSelection()
{
    QVShapeFree(hShape);
}

// Returns null, freeing any partial shape, when creation fails, a point is rejected, or the
// finished shape is invalid. A non-null result belongs to the caller.
HShape ObjectSelection::CreateShapeFromPoints(const std::vector<SelectionPoint>& points)
{
    HShape shape = nullptr;
    const TxResultCode created = QVShapeCreate(&shape);
    QV_CHECK_RESULT("ObjectSelection::CreateShapeFromPoints", created);
    if (created < 0 || shape == nullptr)
        return nullptr;
    for (const SelectionPoint& point : points) {
        const double xy[2] = {static_cast<double>(point.x), static_cast<double>(point.y)};
        int valid = 0;
        QV_CHECK_RESULT("ObjectSelection::CreateShapeFromPoints", QVShapeAddPoint(shape, xy, &valid));
        if (valid == 0) {
            QVShapeFree(shape);
            return nullptr;
        }
    }
    int valid = 0;
    QV_CHECK_RESULT("ObjectSelection::CreateShapeFromPoints", QVShapeIsValid(shape, &valid));
    if (valid == 0) {
        QVShapeFree(shape);
        return nullptr;
    }
    return shape;
}

bool ObjectSelection::HitTest(int x, int y) const
{
    const double point[2] = {static_cast<double>(x), static_cast<double>(y)};
    double distance = 0.0;
    QV_CHECK_RESULT("ObjectSelection::HitTest", QVShapeGetDistance(hShape, point, 0, &distance));
    // Only a positive distance counts as a hit, so if the call fails, the initial zero makes it a
    // miss.
    return distance > 0.0;
}

void ObjectSelection::Translate(double dx, double dy)
{
    const double distance[2] = {dx, dy};
    QV_CHECK_RESULT("ObjectSelection::Translate", QVShapeTranslate(hShape, distance));
    MarkChanged();
}

void ObjectSelection::Rotate(double angle)
{
    QV_CHECK_RESULT("ObjectSelection::Rotate", QVShapeRotate(hShape, angle));
    MarkChanged();
}

void ObjectSelection::Scale(double factor)
{
    QV_CHECK_RESULT("ObjectSelection::Scale", QVShapeScale(hShape, factor));
    MarkChanged();
}

SelectionPoint ObjectSelection::GetCenter() const
{
    double center[2] = {0.0, 0.0};
    QV_CHECK_RESULT("ObjectSelection::GetCenter", QVShapeGetCenter(hShape, center));
    // The cast truncates toward zero, so 12.9 becomes 12 and -0.5 becomes 0.
    return {static_cast<int>(center[0]), static_cast<int>(center[1])};
}

int ObjectSelection::GetTransformPointCount() const
{
    int count = 0;
    QV_CHECK_RESULT("ObjectSelection::GetTransformPointCount", QVShapeGetPointCount(hShape, &count));
    return count;
}

// points must have room for GetTransformPointCount() entries. The count is read again here, so a
// buffer sized by an earlier call must still match it.
void ObjectSelection::GetTransformPoints(SelectionPoint* points) const
{
    const int count = GetTransformPointCount();
    for (int i = 0; i < count; ++i) {
        double xy[2] = {0.0, 0.0};
        QV_CHECK_RESULT("ObjectSelection::GetTransformPoints", QVShapeGetPoint(hShape, i, xy));
        points[i] = {static_cast<int>(xy[0]), static_cast<int>(xy[1])};
    }
}

std::vector<SelectionPoint> ObjectSelection::GetTransformPoints() const
{
    // A negative count from a failed call is clamped to zero, which gives an empty vector.
    std::vector<SelectionPoint> points(static_cast<size_t>(std::max(0, GetTransformPointCount())));
    GetTransformPoints(points.data());
    return points;
}

void ObjectSelection::TransformPoint(int index, double dx, double dy)
{
    double xy[2] = {0.0, 0.0};
    const TxResultCode read = QVShapeGetPoint(hShape, index, xy);
    QV_CHECK_RESULT("ObjectSelection::TransformPoint", read);
    if (read < 0)
        return;  // no point to move
    const double moved[2] = {xy[0] + dx, xy[1] + dy};
    int valid = 0;
    QV_CHECK_RESULT("ObjectSelection::TransformPoint", QVShapeSetPoint(hShape, index, moved, &valid));
    // Only a move the engine accepts marks the selection changed.
    if (valid != 0)
        MarkChanged();
}

void ObjectSelection::InsertPoint(int index, double x, double y)
{
    const double xy[2] = {x, y};
    int valid = 0;
    QV_CHECK_RESULT("ObjectSelection::InsertPoint", QVShapeInsertPoint(hShape, index, xy, &valid));
    if (valid != 0)
        MarkChanged();
}

void ObjectSelection::RemovePoint(int index)
{
    if (GetTransformPointCount() <= 3)
        return;  // an outline keeps at least three points
    int valid = 0;
    QV_CHECK_RESULT("ObjectSelection::RemovePoint", QVShapeRemovePoint(hShape, index, &valid));
    if (valid != 0)
        MarkChanged();
}

// A learnt selection (isNew false) becomes new and replaced, so Commit removes its old reference
// before learning it again. One not yet learnt stays new and only gains modified.
void ObjectSelection::MarkChanged()
{
    if (!isNew) {
        isReplaced = true;
        isNew = true;
    }
    modified = true;
}

// ------------------------------------------------------------ ImageSelections

ObjectSelection* ImageSelections::Append(std::unique_ptr<ObjectSelection> selection)
{
    selections.push_back(std::move(selection));
    return selections.back().get();
}

void ImageSelections::Remove(ObjectSelection* selection)
{
    // The active pointer is cleared before the erase, which destroys the selection and frees its
    // shape.
    if (active == selection)
        active = nullptr;
    std::erase_if(selections, [selection](const auto& s) { return s.get() == selection; });
}

void ImageSelections::Commit(HModel model, TxImage* image)
{
    const char* const where = "ImageSelections::Commit";
    int modelCount = 0;
    QV_CHECK_RESULT(where, QVRecGetModelCount(g_hEngine, &modelCount));
    // The learning model leaves the recognizer before its references change. It is re-added below
    // only if it still holds something.
    if (modelCount > 0)
        QV_CHECK_RESULT(where, QVRecRemoveModel(g_hEngine, kLearningModelId));

    // Replaced references are removed first, so an outline changed since learning is never held
    // twice.
    for (const auto& selection : selections)
        if (selection->isReplaced) {
            selection->isReplaced = false;
            QV_CHECK_RESULT(where, QVModelRemoveRef(g_hEngine, model, selection->refId));
        }

    std::vector<ObjectSelection*> gathered;
    std::vector<HShape> shapes;
    // isNew is cleared as outlines are gathered, and shapes stays parallel to gathered, as do the
    // result arrays below.
    for (const auto& selection : selections)
        if (selection->isNew) {
            selection->isNew = false;
            gathered.push_back(selection.get());
            shapes.push_back(selection->hShape);
        }

    const int count = static_cast<int>(gathered.size());
    std::vector<TxImage*> masks(gathered.size(), nullptr);
    std::vector<int> refIds(gathered.size(), 0);
    std::vector<int> statuses(gathered.size(), -1);
    TxResultCode learnt = TX_OK;
    // With nothing new, the engine is not called and learnt stays TX_OK, so the final loop does
    // nothing.
    if (count > 0) {
        learnt = QVLrnAddImageRegions(g_hEngine, model, image, count, masks.data(), shapes.data(), refIds.data(),
                                      statuses.data());
        QV_CHECK_RESULT(where, learnt);
    }

    int isEmpty = 1;
    QV_CHECK_RESULT(where, QVModelIsEmpty(model, &isEmpty));
    if (isEmpty == 0)
        QV_CHECK_RESULT(where, QVRecAddModel(g_hEngine, model, kLearningModelId));

    if (learnt < 0) {
        // Nothing was learnt and the ids and statuses were never written: the
        // outlines stay as they were, to be learnt at the next commit.
        for (ObjectSelection* selection : gathered)
            selection->isNew = true;
        return;
    }
    // Each outline the engine did not learn is dropped. Remove destroys it, so its gathered
    // pointer must not be used after this.
    for (int i = 0; i < count; ++i) {
        ObjectSelection* selection = gathered[static_cast<size_t>(i)];
        if (statuses[static_cast<size_t>(i)] == QV_REGION_LEARNT)
            selection->refId = refIds[static_cast<size_t>(i)];
        else
            Remove(selection);
    }
}

void ImageSelections::DeleteActiveSelection(HModel model)
{
    if (active != nullptr) {
        // A learnt outline (not new) and a learnt outline changed since (new
        // and replaced) both have their item in the model.
        if (!active->isNew || active->isReplaced) {
            QVRecRemoveModel(g_hEngine, kLearningModelId);
            QV_CHECK_RESULT("ImageSelections::DeleteActiveSelection",
                            QVModelRemoveRef(g_hEngine, model, active->refId));
            QVRecAddModel(g_hEngine, model, kLearningModelId);  // fails for an emptied model, which stays out
        }
        Remove(active);
    }
    // Whether or not anything was deleted, the first remaining selection becomes active, or null
    // when none remain.
    active = selections.empty() ? nullptr : selections.front().get();
}
