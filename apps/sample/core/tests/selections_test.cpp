/*
 * Exercises ObjectSelection and ImageSelections against the engine. It covers the outlines the
 * engine refuses, the strict inside test, the floor of three points, and how edits set isNew,
 * isReplaced and modified on a learnt outline. It also covers truncating moves toward zero and
 * which selection becomes active after a deletion. Each test builds its outlines through Make, and
 * MarkLearnt turns an outline into a learnt one before editing.
 */
#include "sample_fixtures.h"

#include "Selections.h"

namespace {

using namespace sampletest;

class SelectionsTest : public EngineTest {
protected:
    std::unique_ptr<ObjectSelection> Make(const std::vector<SelectionPoint>& points)
    {
        // A refused outline yields a null shape, which fails the expectation, though the selection
        // is still built around it.
        HShape shape = ObjectSelection::CreateShapeFromPoints(points);
        EXPECT_NE(shape, nullptr);
        return std::make_unique<ObjectSelection>(shape);
    }
    // As a commit leaves an outline that was learnt.
    static void MarkLearnt(ObjectSelection& selection)
    {
        // Clearing isNew and giving a nonzero refId is what lets a later accepted edit set
        // isReplaced.
        selection.isNew = false;
        selection.refId = 4;
    }
};

const std::vector<SelectionPoint> kSquare = {{10, 10}, {50, 10}, {50, 50}, {10, 50}};

TEST_F(SelectionsTest, PolygonsTheEngineRefusesGiveNoShape)
{
    EXPECT_EQ(ObjectSelection::CreateShapeFromPoints({{0, 0}, {10, 0}}), nullptr);                    // too few
    EXPECT_EQ(ObjectSelection::CreateShapeFromPoints({{0, 0}, {10, 0}, {0, 10}, {10, 10}}), nullptr);  // crossed
    EXPECT_EQ(ObjectSelection::CreateShapeFromPoints({{0, 0}, {0, 0}, {10, 10}}), nullptr);            // repeated
    auto square = Make(kSquare);
    // A fresh selection keeps the points as given, is new, unmodified and has refId 0.
    EXPECT_EQ(square->GetTransformPoints(), kSquare);
    EXPECT_TRUE(square->isNew);
    EXPECT_FALSE(square->isReplaced);
    EXPECT_FALSE(square->modified);
    EXPECT_EQ(square->refId, 0);
}

TEST_F(SelectionsTest, HitTestIsStrictlyInside)
{
    auto square = Make(kSquare);
    EXPECT_TRUE(square->HitTest(30, 30));
    EXPECT_FALSE(square->HitTest(10, 30));  // on the outline
    EXPECT_FALSE(square->HitTest(5, 30));
}

TEST_F(SelectionsTest, RemovingPointsKeepsAtLeastThree)
{
    auto square = Make(kSquare);
    MarkLearnt(*square);
    square->RemovePoint(0);
    // From four points one removal is accepted; the second leaves three and is refused without
    // change.
    EXPECT_EQ(square->GetTransformPointCount(), 3);
    EXPECT_TRUE(square->isNew && square->isReplaced && square->modified);
    square->RemovePoint(0);
    EXPECT_EQ(square->GetTransformPointCount(), 3);
}

TEST_F(SelectionsTest, EditsMarkALearntOutlineReplacedOnlyWhenTheEngineAccepts)
{
    auto square = Make(kSquare);
    MarkLearnt(*square);
    // The moved corner would coincide with (10, 50), so the engine refuses the outline and no flag
    // changes.
    square->TransformPoint(1, -40.0, 40.0);  // (50, 10) onto (10, 50): refused
    EXPECT_FALSE(square->isNew);
    EXPECT_FALSE(square->isReplaced);
    EXPECT_FALSE(square->modified);

    auto moved = Make(kSquare);
    MarkLearnt(*moved);
    moved->TransformPoint(1, 5.0, -5.0);
    EXPECT_TRUE(moved->isNew && moved->isReplaced && moved->modified);
    EXPECT_EQ(moved->GetTransformPoints()[1], (SelectionPoint{55, 5}));

    auto fresh = Make(kSquare);
    // Inserting on an outline never learnt marks it modified but not replaced.
    fresh->InsertPoint(1, 30.0, 0.0);
    EXPECT_EQ(fresh->GetTransformPointCount(), 5);
    EXPECT_TRUE(fresh->isNew);
    EXPECT_FALSE(fresh->isReplaced);  // never learnt: nothing to replace
    EXPECT_TRUE(fresh->modified);
}

TEST_F(SelectionsTest, MovesAndCentreTruncateTowardZero)
{
    auto square = Make(kSquare);
    MarkLearnt(*square);
    square->Translate(0.75, -0.75);
    EXPECT_TRUE(square->isReplaced);
    // 10 + 0.75 = 10.75 truncates to 10, and 10 − 0.75 = 9.25 truncates to 9.
    EXPECT_EQ(square->GetTransformPoints()[0], (SelectionPoint{10, 9}));
    EXPECT_EQ(square->GetCenter(), (SelectionPoint{30, 29}));
    square->Scale(2.0);
    // 2 × 50.75 = 101.5 and 2 × 49.25 = 98.5 truncate to (101, 98), so the fractional move is
    // expected to survive until points are read.
    EXPECT_EQ(square->GetTransformPoints()[2], (SelectionPoint{101, 98}));
    auto turned = Make(kSquare);
    turned->Rotate(3.14159265358979323846);
    // Turning half a circle about its centre leaves the centre at (30, 30).
    EXPECT_EQ(turned->GetCenter(), (SelectionPoint{30, 30}));
    EXPECT_TRUE(turned->modified);
    EXPECT_TRUE(reporter.texts.empty());
}

TEST_F(SelectionsTest, DeletingMakesTheFirstRemainingSelectionActive)
{
    ImageSelections frame;
    ObjectSelection* first = frame.Append(Make(kSquare));
    ObjectSelection* second = frame.Append(Make({{60, 60}, {90, 60}, {90, 90}}));
    frame.active = second;
    // Deleting the active second selection makes the first remaining one active.
    frame.DeleteActiveSelection(nullptr);  // never learnt: the model is not touched
    EXPECT_EQ(frame.GetCount(), 1);
    EXPECT_EQ(frame.active, first);
    frame.DeleteActiveSelection(nullptr);
    EXPECT_EQ(frame.GetCount(), 0);
    EXPECT_EQ(frame.active, nullptr);
    // Deleting with no selection left changes nothing and reports nothing.
    frame.DeleteActiveSelection(nullptr);
    EXPECT_TRUE(reporter.texts.empty());
}

}  // namespace
