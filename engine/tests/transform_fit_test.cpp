// Transform fitting and verification: the similarity of a match record, the
// homography of keypoint pairs (against OpenCV's findHomography), outline
// mapping with its guards, the ellipse test and the texture score.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "../src/engine/engine_record.h"
#include "../src/recognition/ellipse_axis_ratio.h"
#include "../src/recognition/perspective_fit.h"
#include "../src/recognition/recognition_result.h"
#include "../src/recognition/result_transform.h"
#include "../src/recognition/similarity_transform.h"
#include "../src/recognition/texture_verification.h"
#include "recognition_fixtures.h"

namespace {

using qv::PointD;
using qv::Shape;
using qv::SimilarityParams;

Shape square(double x0, double y0, double side)
{
    Shape s;
    s.points = {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
    s.RecomputeCenter();
    return s;
}

cv::Point2d apply(const cv::Matx23f& m, cv::Point2d p)
{
    return {m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2), m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2)};
}

// -------------------------------------------------------------- similarity

TEST(SimilarityTransform, PureTranslationMovesOutlineAndKeepsHeading)
{
    Shape s = square(10, 20, 30);
    s.heading = 1.25;
    qv::mapOutlineBySimilarity({40, 50, 0.0, 1.0, 5.0, 7.0}, &s);
    EXPECT_DOUBLE_EQ(s.points[0].x, 15.0);
    EXPECT_DOUBLE_EQ(s.points[0].y, 27.0);
    EXPECT_DOUBLE_EQ(s.points[2].x, 45.0);
    EXPECT_DOUBLE_EQ(s.points[2].y, 57.0);
    EXPECT_DOUBLE_EQ(s.center.x, 30.0);
    EXPECT_DOUBLE_EQ(s.center.y, 42.0);
    EXPECT_DOUBLE_EQ(s.heading, 1.25);
}

// The forward matrix equals OpenCV's rotation about the centre followed by the
// scale about the origin and the translation; the inverse undoes it.
TEST(SimilarityTransform, ForwardMatchesOpenCvAndInverseUndoesIt)
{
    const SimilarityParams cases[] = {
        {100, 80, 0.7, 1.3, -12, 33}, {0, 0, -2.5, 0.25, 400, -7}, {161.5, 111, 3.1, 6.0, 0, 0}};
    for (const SimilarityParams& p : cases) {
        // OpenCV turns clockwise for positive angles in image coordinates; the
        // engine's rotation is the opposite sense, so the angle is negated.
        const cv::Matx23d rotation(cv::getRotationMatrix2D(cv::Point2f(static_cast<float>(p.centreX),
                                                                       static_cast<float>(p.centreY)),
                                                           -p.angle * 180.0 / std::numbers::pi, 1.0));
        const cv::Matx23f forward = qv::SimilarityForward(p);
        cv::Matx23f inverse;
        ASSERT_TRUE(qv::similarityInverse(p, &inverse));
        for (cv::Point2d q : {cv::Point2d(0, 0), cv::Point2d(321, 17), cv::Point2d(-40, 250)}) {
            const cv::Point2d rotated(rotation(0, 0) * q.x + rotation(0, 1) * q.y + rotation(0, 2),
                                      rotation(1, 0) * q.x + rotation(1, 1) * q.y + rotation(1, 2));
            const cv::Point2d expected = rotated * p.scale + cv::Point2d(p.translationX, p.translationY);
            const cv::Point2d got = apply(forward, q);
            EXPECT_NEAR(got.x, expected.x, 1e-3 * std::max(1.0, std::abs(expected.x)));
            EXPECT_NEAR(got.y, expected.y, 1e-3 * std::max(1.0, std::abs(expected.y)));
            const cv::Point2d back = apply(inverse, got);
            EXPECT_NEAR(back.x, q.x, 1e-2);
            EXPECT_NEAR(back.y, q.y, 1e-2);
        }
    }
}

TEST(SimilarityTransform, InverseRefusesScaleThatIsNotPositive)
{
    cv::Matx23f inverse;
    for (double scale : {0.0, -1.0, std::nan("")})
        EXPECT_FALSE(qv::similarityInverse({0, 0, 0, scale, 0, 0}, &inverse)) << scale;
}

TEST(SimilarityTransform, HeadingIsWrappedOnce)
{
    Shape s = square(0, 0, 1);
    s.heading = 6.0;
    qv::mapOutlineBySimilarity({0, 0, 1.0, 1.0, 0, 0}, &s);
    EXPECT_NEAR(s.heading, 7.0 - 2 * std::numbers::pi, 1e-12);
    s.heading = 0.1;
    qv::mapOutlineBySimilarity({0, 0, -0.3, 1.0, 0, 0}, &s);
    EXPECT_NEAR(s.heading, 2 * std::numbers::pi - 0.2, 1e-12);
}

// ------------------------------------------------------------- homography

std::vector<cv::Point2f> gridPoints(int n, double spread, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> u(0.0, spread);
    std::vector<cv::Point2f> points;
    for (int i = 0; i < n; ++i)
        points.emplace_back(static_cast<float>(u(random)), static_cast<float>(0.8 * u(random)));
    return points;
}

std::vector<cv::Point2f> project(const cv::Matx33d& h, const std::vector<cv::Point2f>& points)
{
    std::vector<cv::Point2f> out;
    cv::perspectiveTransform(points, out, cv::Matx33f(h));
    return out;
}

const cv::Matx33d kTruth(7.6285898e-01, -2.9922929e-01, 2.2567123e+02, 3.3443473e-01, 1.0143901e+00,
                         -7.6999973e+01, 3.4663091e-04, -1.4364524e-05, 1.0);

double maxTransferError(const cv::Matx33d& h, const std::vector<cv::Point2f>& from, const cv::Matx33d& truth)
{
    double worst = 0.0;
    for (const cv::Point2f& p : from) {
        const cv::Vec3d a = h * cv::Vec3d(p.x, p.y, 1), b = truth * cv::Vec3d(p.x, p.y, 1);
        worst = std::max(worst, std::hypot(a[0] / a[2] - b[0] / b[2], a[1] / a[2] - b[1] / b[2]));
    }
    return worst;
}

TEST(HomographyFit, AgreesWithOpenCvLeastSquaresOnNoisyPairs)
{
    const std::vector<cv::Point2f> from = gridPoints(80, 400, 1);
    std::vector<cv::Point2f> to = project(kTruth, from);
    std::mt19937 random(2);
    std::normal_distribution<float> noise(0.0f, 0.7f);
    for (cv::Point2f& p : to)
        p += cv::Point2f(noise(random), noise(random));

    cv::Matx33d ours;
    ASSERT_TRUE(qv::fitHomographyDlt(from, to, &ours));
    const cv::Matx33d peer(cv::findHomography(from, to, 0));
    // Both are least-squares fits of the same pairs: they agree to well below
    // the noise, and both are near the truth.
    EXPECT_LT(maxTransferError(ours, from, peer), 0.5);
    EXPECT_LT(maxTransferError(ours, from, kTruth), 1.5);
    EXPECT_DOUBLE_EQ(ours(2, 2), 1.0);
}

TEST(HomographyFit, ExactPairsGiveTheTruth)
{
    const std::vector<cv::Point2f> grid = gridPoints(12, 300, 3);
    // Four pairs fix a homography as many do.
    const std::vector<cv::Point2f> four = {{10, 20}, {280, 30}, {260, 290}, {40, 250}};
    for (const std::vector<cv::Point2f>& from : {grid, four}) {
        SCOPED_TRACE(from.size());
        cv::Matx33d h;
        ASSERT_TRUE(qv::fitHomographyDlt(from, project(kTruth, from), &h));
        EXPECT_LT(maxTransferError(h, from, kTruth), 1e-2);
    }
}

// Pairs without spread along an axis (or too few) fix no homography: the fit
// says so instead of dividing by zero.
TEST(HomographyFit, DegeneratePairsAreRefused)
{
    struct Case {
        const char* name;
        std::vector<cv::Point2f> from;
    };
    std::vector<cv::Point2f> vertical, same, three;
    for (int i = 0; i < 12; ++i) {
        vertical.emplace_back(50.0f, static_cast<float>(10 * i));
        same.emplace_back(7.0f, 9.0f);
    }
    three = {{0, 0}, {10, 0}, {0, 10}};
    const Case cases[] = {{"points on a vertical line", vertical}, {"one point repeated", same}, {"three pairs", three}};
    for (const Case& c : cases) {
        cv::Matx33d h;
        EXPECT_FALSE(qv::fitHomographyDlt(c.from, project(kTruth, c.from), &h)) << c.name;
        EXPECT_FALSE(qv::fitHomographyDlt(project(kTruth, c.from), c.from, &h)) << c.name;
    }
}

// Wrong pairs that a loose pose vote let through pull a plain least-squares
// fit away; the refit without the pairs it leaves far off recovers the truth.
TEST(HomographyFit, RefitDropsPairsFarOff)
{
    const std::vector<cv::Point2f> from = gridPoints(100, 400, 5);
    std::vector<cv::Point2f> to = project(kTruth, from);
    std::mt19937 random(6);
    std::uniform_real_distribution<float> offset(-40.0f, 40.0f);
    for (size_t i = 0; i < to.size(); i += 6)
        to[i] += cv::Point2f(offset(random), offset(random));

    cv::Matx33d plain;
    ASSERT_TRUE(qv::fitHomographyDlt(from, to, &plain));
    cv::Matx33f trimmed;
    ASSERT_TRUE(qv::fitProbeToModelHomography(from, to, nullptr, &trimmed));
    EXPECT_GT(maxTransferError(plain, from, kTruth), 2.0);
    EXPECT_LT(maxTransferError(cv::Matx33d(trimmed), from, kTruth), 0.1);
}

TEST(HomographyFit, FewerThanTenPairsAreNotFitted)
{
    const std::vector<cv::Point2f> from = gridPoints(9, 300, 7);
    cv::Matx33f h;
    EXPECT_FALSE(qv::fitProbeToModelHomography(from, project(kTruth, from), nullptr, &h));
}

// ------------------------------------------------------- outline mapping

TEST(PerspectiveMapping, MapsPointsCentreAndHeading)
{
    Shape s = square(10, 10, 100);
    s.heading = 0.0;
    const cv::Matx33f shift(2, 0, 5, 0, 2, -3, 0, 0, 1);
    ASSERT_TRUE(qv::mapOutlineByPerspective(shift, &s));
    EXPECT_NEAR(s.points[1].x, 225.0, 1e-4);
    EXPECT_NEAR(s.points[1].y, 17.0, 1e-4);
    EXPECT_NEAR(s.center.x, 125.0, 1e-4);
    EXPECT_NEAR(s.heading, 0.0, 1e-6);
}

// A homography that sends part of the outline across the horizon would give
// infinite or folded points: the mapping refuses and leaves the outline as it was.
TEST(PerspectiveMapping, OutlineAcrossTheHorizonIsRefused)
{
    const cv::Matx33f cases[] = {
        {1, 0, 0, 0, 1, 0, 0.01f, 0, -1},  // w = 0 on x = 100, inside the square
        {1, 0, 0, 0, 1, 0, 0, 0, 0},       // every point at infinity
        {std::nanf(""), 0, 0, 0, 1, 0, 0, 0, 1},
    };
    for (const cv::Matx33f& p : cases) {
        Shape s = square(50, 50, 100);
        const std::vector<PointD> before = s.points;
        EXPECT_FALSE(qv::mapOutlineByPerspective(p, &s));
        EXPECT_EQ(s.points.size(), before.size());
        EXPECT_DOUBLE_EQ(s.points[2].x, before[2].x);
    }
}

// A result whose pairs cannot fix a homography is mapped by its similarity:
// no NaN outline, and the type used says so.
TEST(PerspectiveMapping, FallsBackToTheSimilarity)
{
    qv::MatchGeometry match;
    match.similarity = {0, 0, 0, 1, 10, 20};
    match.itemOutline = square(0, 0, 50);
    for (int i = 0; i < 12; ++i) {
        match.modelPoints.emplace_back(5.0f, static_cast<float>(4 * i));  // a vertical line
        match.probePoints.emplace_back(15.0f, static_cast<float>(4 * i + 20));
    }
    Shape outline;
    EXPECT_EQ(qv::mapLearntOutline(match, qvttPerspective, &outline), qvttSimilarity);
    EXPECT_DOUBLE_EQ(outline.points[2].x, 60.0);
    EXPECT_DOUBLE_EQ(outline.points[2].y, 70.0);
    cv::Matx33f m;
    int used = -1;
    ASSERT_TRUE(qv::modelToImageMatrix(match, qvttPerspective, &m, &used));
    EXPECT_EQ(used, qvttSimilarity);
    EXPECT_FLOAT_EQ(m(0, 2), 10.0f);
}

// ----------------------------------------------------------- ellipse test

TEST(EllipseTest, RatioOfKnownEllipsesAndDegenerateSets)
{
    struct Case {
        double a, b, angle;
    };
    for (const Case& c : {Case{90, 30, 0.3}, Case{50, 45, 1.2}, Case{60, 60, 0}}) {
        std::vector<cv::Point2f> points;
        for (int i = 0; i < 40; ++i) {
            const double t = 2 * std::numbers::pi * i / 40;
            const double x = c.a * std::cos(t), y = c.b * std::sin(t);
            points.emplace_back(static_cast<float>(200 + x * std::cos(c.angle) - y * std::sin(c.angle)),
                                static_cast<float>(150 + x * std::sin(c.angle) + y * std::cos(c.angle)));
        }
        EXPECT_NEAR(qv::ellipseAxisRatio(points), c.a / c.b, 1e-2);
    }
    const std::vector<cv::Point2f> four = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_TRUE(std::isinf(qv::ellipseAxisRatio(four)));
    std::vector<cv::Point2f> line;
    for (int i = 0; i < 20; ++i)
        line.emplace_back(static_cast<float>(i), static_cast<float>(2 * i));
    EXPECT_FALSE(qv::ellipseAxisRatio(line) < qv::kMaxPerspectiveEllipseRatio);
}

// 9 pairs never choose the perspective; 10 pairs with score 100000 spread
// round enough do; a score below 100000 does not.
TEST(TransformChoice, PairsScoreAndSpread)
{
    auto roundSpread = [](int n) {
        qv::MatchGeometry match;
        for (int i = 0; i < n; ++i) {
            const double t = 2 * std::numbers::pi * i / n;
            match.modelPoints.emplace_back(static_cast<float>(100 + 50 * std::cos(t)),
                                           static_cast<float>(100 + 40 * std::sin(t)));
        }
        match.probePoints = match.modelPoints;
        return match;
    };
    EXPECT_EQ(qv::automaticTransformType(roundSpread(9), 500000), qvttSimilarity);
    EXPECT_EQ(qv::automaticTransformType(roundSpread(10), 100000), qvttPerspective);
    EXPECT_EQ(qv::automaticTransformType(roundSpread(10), 99999.5), qvttSimilarity);
    EXPECT_EQ(qv::resolveTransformType(roundSpread(10), 100000, qvttAffine), qvttSimilarity);
    EXPECT_EQ(qv::resolveTransformType(roundSpread(3), 0, qvttPerspective), qvttPerspective);
}

// Oblong keypoint spreads fail the ellipse test; the homography is still
// chosen when the match's similarity leaves the pairs far off (an object seen
// at a slant), and not when the similarity fits them.
TEST(TransformChoice, SimilarityMisfitOverridesTheEllipseTest)
{
    auto oblong = [](const cv::Matx33d& toImage, const SimilarityParams& similarity) {
        qv::MatchGeometry match;
        match.similarity = similarity;
        for (int i = 0; i < 40; ++i)
            match.modelPoints.emplace_back(static_cast<float>(8 * (i % 10) + 10), static_cast<float>(10 * (i / 10) + 5));
        match.probePoints = project(toImage, match.modelPoints);
        return match;
    };
    const SimilarityParams identity = {0, 0, 0, 1, 0, 0};
    const qv::MatchGeometry fits = oblong(cv::Matx33d::eye(), identity);
    ASSERT_GE(qv::ellipseAxisRatio(fits.modelPoints), qv::kMaxPerspectiveEllipseRatio);
    EXPECT_EQ(qv::automaticTransformType(fits, 500000), qvttSimilarity);
    const cv::Matx33d slant(1, 0, 0, 0, 0.9, 0, 0.004, 0, 1);
    EXPECT_EQ(qv::automaticTransformType(oblong(slant, identity), 500000), qvttPerspective);
    EXPECT_EQ(qv::automaticTransformType(oblong(slant, identity), 90000), qvttSimilarity);
}

// ------------------------------------------------------- texture verification

TEST(textureDistance, TermsOfTheFormula)
{
    const float zero[1] = {0.0f}, fifty[1] = {50.0f}, big[1] = {200.0f};
    EXPECT_NEAR(qv::textureDistance(zero, fifty, 1), 5.0 / 95.0 * 1000.0, 1e-3);  // lo = 0.9 hi
    EXPECT_FLOAT_EQ(qv::textureDistance(zero, zero, 1), 0.0f);                   // both 1
    EXPECT_FLOAT_EQ(qv::textureDistance(zero, big, 1), 1000.0f);                  // lo stays 0
    const float a[3] = {1, 2, 3};
    EXPECT_FLOAT_EQ(qv::textureDistance(a, a, 3), 0.0f);
}

TEST(textureDistance, ScoreAndTerm)
{
    EXPECT_DOUBLE_EQ(qv::textureTerm(1000000.0), 1000000.0);
    EXPECT_DOUBLE_EQ(qv::textureTerm(950000.0), 500000.0);
    EXPECT_DOUBLE_EQ(qv::textureTerm(850000.0), 0.0);
}

// The object is read in model pose: the square of the learnt outline in the
// image warped back by the match. The texture of the box found rotated and
// scaled in another picture agrees closely with the learnt one; the same
// square read somewhere else in that picture does not.
TEST(TextureVerification, ReadsTheObjectInModelPose)
{
    TX_REQUIRE_SAMPLE("box.png");
    TX_REQUIRE_SAMPLE("fruits.jpg");
    const tx::EnginePtr engine = tx::test::newEngine();
    tx::test::setParameter(engine.get(), QV_LRN_MODE, qvlmHighProfileEx);
    tx::test::ModelOwner model(engine.get());
    const cv::Mat box = tx::test::ReadGray("box.png");
    // A learnt polygon takes its texture from the centred square of the region.
    tx::test::LearnPolygon(engine.get(), model.h, box, tx::test::ImageCorners(box));
    ASSERT_TRUE(model.h->items[0]->texture);

    cv::Mat scene;
    cv::resize(tx::test::ReadGray("fruits.jpg"), scene, cv::Size(), 2.0, 2.0);
    const SimilarityParams truth = {box.cols / 2.0, box.rows / 2.0, std::numbers::pi / 2, 0.8, 250.0, 300.0};
    const cv::Matx23f forward = qv::SimilarityForward(truth);
    cv::Mat warped, mask;
    cv::warpAffine(box, warped, forward, scene.size());
    cv::warpAffine(cv::Mat(box.size(), CV_8U, cv::Scalar(255)), mask, forward, scene.size(), cv::INTER_NEAREST);
    warped.copyTo(scene, mask);
    tx::ImagePtr image = tx::test::toTxImage(scene);

    double onObject = 0.0, elsewhere = 0.0;
    const Shape& outline = model.h->items[0]->outline;
    ASSERT_EQ(qv::textureVerificationScore(engine.get()->textureExtractor, image.get(), *model.h, outline, truth,
                                           &onObject),
              TX_OK);
    SimilarityParams moved = truth;
    moved.translationX += 450.0;
    ASSERT_EQ(qv::textureVerificationScore(engine.get()->textureExtractor, image.get(), *model.h, outline, moved,
                                           &elsewhere),
              TX_OK);
    double itself = 0.0;
    tx::ImagePtr boxImage = tx::test::toTxImage(box);
    ASSERT_EQ(qv::textureVerificationScore(engine.get()->textureExtractor, boxImage.get(), *model.h, outline,
                                           {0, 0, 0, 1, 0, 0}, &itself),
              TX_OK);
    // Measured: 999,9xx for the learning image itself, 992,849 for the turned
    // and shrunk copy, 982,551 beside it.
    printf("%f %f %f\n", itself, onObject, elsewhere);
    EXPECT_GT(itself, 999000.0);
    EXPECT_GT(onObject, 988000.0);
    EXPECT_GT(onObject - elsewhere, 5000.0);
}

// A match whose square lies wholly outside the image reads black pixels and
// an unusable scale gives 0, not a failure.
TEST(TextureVerification, NoSquareGivesZero)
{
    const tx::EnginePtr engine = tx::test::newEngine();
    QVModel model;
    Shape point;
    point.points = {{5, 5}};
    tx::ImagePtr image = tx::test::toTxImage(cv::Mat(40, 40, CV_8U, cv::Scalar(90)));
    double t = -1;
    ASSERT_EQ(qv::textureVerificationScore(engine.get()->textureExtractor, image.get(), model, point,
                                           {0, 0, 0, 1, 0, 0}, &t),
              TX_OK);
    EXPECT_EQ(t, 0.0);
    ASSERT_EQ(qv::textureVerificationScore(engine.get()->textureExtractor, image.get(), model, square(0, 0, 30),
                                           {0, 0, 0, 0, 0, 0}, &t),
              TX_OK);
    EXPECT_EQ(t, 0.0);
}

}  // namespace
