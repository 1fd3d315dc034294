// Recognition details: counting and handing out results, the lock on their
// outlines, the getters and their errors, and the transform getters, which
// answer from what the result keeps.
#include <gtest/gtest.h>

#include <memory>
#include <numbers>

#include "../src/recognition/recognition_result.h"
#include "recognition_fixtures.h"

namespace {

using namespace tx::test;

// A result made by hand: the unit outline square (0,0)-(100,50) moved by a
// similarity, with pairs that a homography can be fitted to.
std::unique_ptr<QVRecognitionDetails> handMadeResult(const qv::SimilarityParams& similarity, int transformType)
{
    // The score is written both to the result and to its match, so the two always agree here.
    auto result = std::make_unique<QVRecognitionDetails>();
    result->score = 250000.0;
    result->modelId = 42;
    result->transformType = transformType;
    result->match.similarity = similarity;
    result->match.matchScore = result->score;
    result->match.itemOutline.points = {{0, 0}, {100, 0}, {100, 50}, {0, 50}};
    // The centre is recomputed only after all four corners are set, so it belongs to the final
    // outline.
    result->match.itemOutline.RecomputeCenter();
    // Each probe point is the forward matrix applied by hand to its model point, so every pair
    // lies exactly on the similarity.
    const cv::Matx23f m = qv::SimilarityForward(similarity);
    // A 6 by 4 grid gives 24 pairs with model x from 0 to 100 in steps of 20 and y from 0 to 45 in
    // steps of 15. For example, i = 5 and k = 3 give the model point (100, 45).
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 4; ++k) {
            const cv::Point2f model(static_cast<float>(20 * i), static_cast<float>(15 * k));
            result->match.modelPoints.push_back(model);
            result->match.probePoints.emplace_back(m(0, 0) * model.x + m(0, 1) * model.y + m(0, 2),
                                                   m(1, 0) * model.x + m(1, 1) * model.y + m(1, 2));
        }
    return result;
}

// The values are compared in row-major order with an absolute tolerance, so got must hold 9
// doubles.
void expectMatrix(const double* got, const cv::Matx33d& expected, double tolerance)
{
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(got[i], expected.val[i], tolerance) << "element " << i;
}

TEST(TransformGetters, SimilarityTranslationBothWays)
{
    auto result = handMadeResult({50, 25, 0.0, 1.0, 12.0, -7.0}, qvttSimilarity);
    double m[9];
    // The inverse getter returns the model-to-image translation by (12, -7), and the plain getter
    // below returns its undoing by (-12, 7).
    ASSERT_EQ(QVRecDetailsGetInverseTransMat(result.get(), m), TX_OK);
    expectMatrix(m, {1, 0, 12, 0, 1, -7, 0, 0, 1}, 1e-6);
    ASSERT_EQ(QVRecDetailsGetTransMat(result.get(), m), TX_OK);
    expectMatrix(m, {1, 0, -12, 0, 1, 7, 0, 0, 1}, 1e-6);
    // The -1 start makes a getter that left type unwritten fail the check.
    int type = -1;
    ASSERT_EQ(QVRecDetailsGetTransformType(result.get(), &type), TX_OK);
    EXPECT_EQ(type, qvttSimilarity);
}

// Asking for the perspective refits the homography of the pairs: here they
// lie on a similarity, so both forms agree; the two directions are inverse.
TEST(TransformGetters, ExFormsAndDirectionsAgree)
{
    auto result = handMadeResult({50, 25, 0.4, 1.5, 100.0, 60.0}, qvttSimilarity);
    double forward[9], perspective[9], back[9];
    ASSERT_EQ(QVRecDetailsGetInverseTransMatEx(result.get(), qvttSimilarity, forward), TX_OK);
    ASSERT_EQ(QVRecDetailsGetInverseTransMatEx(result.get(), qvttPerspective, perspective), TX_OK);
    ASSERT_EQ(QVRecDetailsGetTransMatEx(result.get(), qvttPerspective, back), TX_OK);
    // A homography is fixed only up to scale, so it is divided by its last entry before comparing.
    // The tolerance grows with the entry: a forward entry of 100 allows 0.1, and any entry below 1
    // allows 0.001.
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(perspective[i] / perspective[8], forward[i], 1e-3 * std::max(1.0, std::abs(forward[i])));
    // The two directions multiplied give the identity only after scaling by the (2,2) entry.
    const cv::Matx33d product = cv::Matx33d(perspective) * cv::Matx33d(back);
    expectMatrix((product * (1.0 / product(2, 2))).val, cv::Matx33d::eye(), 1e-4);
}

TEST(TransformGetters, ShapeExWithOwnTypeEqualsTheOutline)
{
    const tx::EnginePtr engine = newEngine();
    TX_REQUIRE_SAMPLE("box.png");
    ModelOwner model(engine.get());
    const cv::Mat box = ReadGray("box.png");
    LearnWhole(engine.get(), model.h, box);
    // Id 3 is removed later and then given to another model.
    ASSERT_EQ(QVRecAddModel(engine.get(), model.h, 3), TX_OK);
    tx::ImagePtr image = toTxImage(box);
    int recognized = 0;
    ASSERT_EQ(QVRecRecognize(engine.get(), image.get(), 40000, &recognized), TX_OK);
    ASSERT_EQ(recognized, 1);
    HRecognitionDetails details = nullptr;
    ASSERT_EQ(QVRecGetDetails(engine.get(), 0, &details), TX_OK);
    int type = -1;
    ASSERT_EQ(QVRecDetailsGetTransformType(details, &type), TX_OK);
    HShape outline = nullptr, mapped = nullptr;
    ASSERT_EQ(QVRecDetailsGetShape(details, &outline), TX_OK);
    // Asking for the result's own type must reproduce the outline exactly, point for point.
    ASSERT_EQ(QVRecDetailsGetShapeEx(details, type, &mapped), TX_OK);
    const auto a = ShapePoints(outline), b = ShapePoints(mapped);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_DOUBLE_EQ(a[i].x, b[i].x);
        EXPECT_DOUBLE_EQ(a[i].y, b[i].y);
    }
    int locked = -1;
    // Unlike the locked outline from QVRecDetailsGetShape, this shape is new and unlocked, so the
    // caller must free it.
    ASSERT_EQ(QVShapeIsLocked(mapped, &locked), TX_OK);
    EXPECT_EQ(locked, 0);  // the caller's shape
    QVShapeFree(mapped);

    // The result keeps its match: after its model has left the engine and its
    // id has been given to another model, the getters answer as before.
    double before[9], after[9];
    ASSERT_EQ(QVRecDetailsGetInverseTransMat(details, before), TX_OK);
    // Removing the model and reusing its id for another model must leave the matrix unchanged, bit
    // for bit.
    ASSERT_EQ(QVRecRemoveModel(engine.get(), 3), TX_OK);
    ModelOwner other(engine.get());
    LearnWhole(engine.get(), other.h, ReadGray("box_in_scene.png"));
    ASSERT_EQ(QVRecAddModel(engine.get(), other.h, 3), TX_OK);
    ASSERT_EQ(QVRecDetailsGetInverseTransMat(details, after), TX_OK);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(before[i], after[i]);
    // The models leave the engine while model and other are still alive, and both owners are
    // destroyed at the end of the scope.
    QVRecRemoveAllModels(engine.get());
}

TEST(TransformGetters, TrackedResultRefusesTransforms)
{
    auto result = handMadeResult({0, 0, 0, 1, 0, 0}, qvttSimilarity);
    // A tracked result refuses every transform getter. QVRecDetailsGetShapeEx leaves its
    // out-pointer null on that refusal.
    result->tracked = 1;
    double m[9];
    int value = -1;
    HShape shape = nullptr;
    EXPECT_EQ(QVRecDetailsGetTransformType(result.get(), &value), TX_ERROR_INVALID_OPERATION);
    EXPECT_EQ(QVRecDetailsGetTransMat(result.get(), m), TX_ERROR_INVALID_OPERATION);
    EXPECT_EQ(QVRecDetailsGetInverseTransMat(result.get(), m), TX_ERROR_INVALID_OPERATION);
    EXPECT_EQ(QVRecDetailsGetTransMatEx(result.get(), qvttAuto, m), TX_ERROR_INVALID_OPERATION);
    EXPECT_EQ(QVRecDetailsGetInverseTransMatEx(result.get(), qvttAuto, m), TX_ERROR_INVALID_OPERATION);
    EXPECT_EQ(QVRecDetailsGetShapeEx(result.get(), qvttAuto, &shape), TX_ERROR_INVALID_OPERATION);
    EXPECT_EQ(shape, nullptr);
    // What it is and where it is stay readable.
    double score = 0;
    ASSERT_EQ(QVRecDetailsGetScore(result.get(), &score), TX_OK);
    EXPECT_EQ(score, 250000.0);
    ASSERT_EQ(QVRecDetailsGetModelId(result.get(), &value), TX_OK);
    EXPECT_EQ(value, 42);
    ASSERT_EQ(QVRecDetailsIsTracked(result.get(), &value), TX_OK);
    EXPECT_EQ(value, 1);
}

TEST(DetailsGetters, NullArgumentsInDeclarationOrder)
{
    auto result = handMadeResult({0, 0, 0, 1, 0, 0}, qvttSimilarity);
    // This engine has run no recognition, so QVRecGetDetails with index 0 and a null out-pointer
    // shows that the null check comes before the range check.
    const tx::EnginePtr engine = newEngine();
    double d = 0, m[9];
    int i = 0;
    HShape s = nullptr;
    HRecognitionDetails r = nullptr;
    // The calls come in pairs: even k has a null handle and odd k a null out-pointer. The Ex calls
    // pass type 0, so the null check also comes before any type check.
    const TxResultCode codes[] = {
        QVRecGetDetailsCount(nullptr, &i),           QVRecGetDetailsCount(engine.get(), nullptr),
        QVRecGetDetails(nullptr, 0, &r),             QVRecGetDetails(engine.get(), 0, nullptr),
        QVRecGetAllDetails(nullptr, &r),             QVRecGetAllDetails(engine.get(), nullptr),
        QVRecDetailsGetShape(nullptr, &s),           QVRecDetailsGetShape(result.get(), nullptr),
        QVRecDetailsGetScore(nullptr, &d),           QVRecDetailsGetScore(result.get(), nullptr),
        QVRecDetailsIsTracked(nullptr, &i),          QVRecDetailsIsTracked(result.get(), nullptr),
        QVRecDetailsGetModelId(nullptr, &i),         QVRecDetailsGetModelId(result.get(), nullptr),
        QVRecDetailsGetTransformType(nullptr, &i),   QVRecDetailsGetTransformType(result.get(), nullptr),
        QVRecDetailsGetTransMat(nullptr, m),         QVRecDetailsGetTransMat(result.get(), nullptr),
        QVRecDetailsGetInverseTransMat(nullptr, m),  QVRecDetailsGetInverseTransMat(result.get(), nullptr),
        QVRecDetailsGetTransMatEx(nullptr, 0, m),    QVRecDetailsGetTransMatEx(result.get(), 0, nullptr),
        QVRecDetailsGetInverseTransMatEx(nullptr, 0, m), QVRecDetailsGetInverseTransMatEx(result.get(), 0, nullptr),
        QVRecDetailsGetShapeEx(nullptr, 0, &s),      QVRecDetailsGetShapeEx(result.get(), 0, nullptr),
    };
    for (size_t k = 0; k < std::size(codes); ++k)
        EXPECT_EQ(codes[k], TX_ERROR_NULL_ARGUMENT) << "call " << k;
}

// Results handed out are locked for good, also when a later recognition
// reuses the record; a copy is the caller's to change.
TEST(DetailsHandOut, LockIndexAndReuse)
{
    TX_REQUIRE_SAMPLE("box.png");
    const tx::EnginePtr engine = newEngine();
    ModelOwner model(engine.get());
    const cv::Mat box = ReadGray("box.png");
    LearnWhole(engine.get(), model.h, box);
    ASSERT_EQ(QVRecAddModel(engine.get(), model.h, 5), TX_OK);
    tx::ImagePtr image = toTxImage(box);
    int recognized = 0, count = -1;
    ASSERT_EQ(QVRecRecognize(engine.get(), image.get(), 40000, &recognized), TX_OK);
    ASSERT_EQ(QVRecGetDetailsCount(engine.get(), &count), TX_OK);
    ASSERT_EQ(count, 1);

    HRecognitionDetails details = nullptr;
    // Both the index equal to the count (1) and -1 are out of range. Neither failed call writes
    // details.
    EXPECT_EQ(QVRecGetDetails(engine.get(), 1, &details), TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(QVRecGetDetails(engine.get(), -1, &details), TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(details, nullptr);
    ASSERT_EQ(QVRecGetDetails(engine.get(), 0, &details), TX_OK);
    HShape outline = nullptr;
    ASSERT_EQ(QVRecDetailsGetShape(details, &outline), TX_OK);
    // The outline handle is the details handle itself, seen as a shape.
    EXPECT_EQ(static_cast<void*>(outline), static_cast<void*>(details));
    int locked = 0, id = 0;
    ASSERT_EQ(QVShapeIsLocked(outline, &locked), TX_OK);
    EXPECT_EQ(locked, 1);
    const double step[2] = {1, 1};
    // A locked shape refuses to be moved.
    EXPECT_EQ(QVShapeTranslate(outline, step), TX_ERROR_INVALID_OPERATION);
    // Because this free is ignored, outline stays valid for the copy below.
    QVShapeFree(outline);  // ignored: the engine's
    HShape copy = nullptr;
    // The copy is unlocked and movable, and the caller frees it.
    ASSERT_EQ(QVShapeCopy(outline, &copy), TX_OK);
    EXPECT_EQ(QVShapeTranslate(copy, step), TX_OK);
    QVShapeFree(copy);
    ASSERT_EQ(QVRecDetailsGetModelId(details, &id), TX_OK);
    EXPECT_EQ(id, 5);

    // A second recognition of the same image refills the engine's results.
    ASSERT_EQ(QVRecRecognize(engine.get(), image.get(), 40000, &recognized), TX_OK);
    HRecognitionDetails again = nullptr;
    ASSERT_EQ(QVRecGetDetails(engine.get(), 0, &again), TX_OK);
    // The handle held from before now shows the new result, and its outline stays locked.
    EXPECT_EQ(again, details);  // the record is reused
    ASSERT_EQ(QVShapeIsLocked(outline, &locked), TX_OK);
    EXPECT_EQ(locked, 1);
}

}  // namespace
