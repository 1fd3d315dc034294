#include "match_verification.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "perspective_fit.h"
#include "similarity_transform.h"

namespace qv {

namespace {

// A similarity holds when its corners lie within this share of the object's
// size in the image (at least kMinCornerLimit pixels) of the homography's.
constexpr double kCornerShare = 0.015;
constexpr double kMinCornerLimit = 4.0;
// Without a homography, pairs agree with a similarity within this share of the
// object's size (at least kPairTolerance pixels): its parameters come from
// vote bins a degree and a few per cent wide.
constexpr double kSimilarityPairShare = 0.03;
// The agreeing pairs must cover this share of the outline's box (convex hull
// of their model points): a homography may rest on fewer, spread ones, since
// the stability test below checks it; a similarity, which nothing else checks
// against a slant, needs pairs over a larger part of the object.
constexpr double kMinPerspectiveCover = 0.05;
constexpr double kMinSimilarityCover = 0.15;
// Pairs over less of the box (a small object gives few keypoints, often in
// one part of it) fix a similarity when the affine map of the same pairs,
// which a slant would shear, puts the box's corners within this share of the
// object's size of the similarity's corners; over less than the floor they
// fix nothing.
constexpr double kAffineCornerShare = 0.06;
constexpr double kMinClusteredCover = 0.02;
// Leaving one pair out may move a homography's corners at most this many
// corner limits.
constexpr double kStabilityLimits = 2.0;
// Opposite sides of the mapped outline box differ at most this much: more is
// a view at a grazing angle, which SIFT does not match.
constexpr double kMaxSideRatio = 5.0;
// A homography explaining this many pairs needs no stability test.
constexpr int kStablePairs = 40;
constexpr double kRansacConfidence = 0.99;
constexpr int kMaxRansacIterations = 1000;

using Corners = std::array<cv::Point2d, 4>;

cv::Rect2d boxOf(const Shape& outline, const std::vector<cv::Point2f>& modelPoints)
{
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    auto take = [&](double x, double y) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    };
    if (outline.points.size() >= 3) {
        for (const PointD& p : outline.points)
            take(p.x, p.y);
    } else {
        for (const cv::Point2f& p : modelPoints)
            take(p.x, p.y);
    }
    if (!(x1 > x0) || !(y1 > y0))
        return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

// The box's corners mapped by m; false when one falls on or behind the horizon.
bool mappedCorners(const cv::Rect2d& box, const cv::Matx33f& m, Corners* corners)
{
    const cv::Point2d from[4] = {box.tl(), {box.x + box.width, box.y}, box.br(), {box.x, box.y + box.height}};
    for (int i = 0; i < 4; ++i) {
        const double w = m(2, 0) * from[i].x + m(2, 1) * from[i].y + m(2, 2);
        if (!(w > 1e-6))
            return false;
        (*corners)[static_cast<size_t>(i)] = {(m(0, 0) * from[i].x + m(0, 1) * from[i].y + m(0, 2)) / w,
                                              (m(1, 0) * from[i].x + m(1, 1) * from[i].y + m(1, 2)) / w};
    }
    return true;
}

double cross(const cv::Point2d& a, const cv::Point2d& b, const cv::Point2d& c)
{
    return (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
}

double length(const cv::Point2d& a, const cv::Point2d& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

double sizeOf(const Corners& c)
{
    double area = 0.0;
    for (size_t i = 0; i < 4; ++i)
        area += c[i].x * c[(i + 1) % 4].y - c[(i + 1) % 4].x * c[i].y;
    return std::sqrt(std::abs(area) * 0.5);
}

// A quadrilateral an object can show: convex, turning the way the box does (a
// mirror image does not match), not vanishingly small, not seen edge-on.
bool plausible(const Corners& c)
{
    for (size_t i = 0; i < 4; ++i)
        if (!(cross(c[i], c[(i + 1) % 4], c[(i + 2) % 4]) > 0.0))
            return false;
    if (sizeOf(c) < 8.0)
        return false;
    const double a = length(c[0], c[1]), b = length(c[1], c[2]), d = length(c[2], c[3]), e = length(c[3], c[0]);
    return std::max(a, d) <= kMaxSideRatio * std::min(a, d) && std::max(b, e) <= kMaxSideRatio * std::min(b, e);
}

// The share of the box that the convex hull of the chosen pairs' model points
// covers: pairs in one corner or along one line fix no outline.
double coverage(const std::vector<cv::Point2f>& modelPoints, const std::vector<int>& chosen, const cv::Rect2d& box)
{
    std::vector<cv::Point2f> points;
    for (int i : chosen)
        points.push_back(modelPoints[static_cast<size_t>(i)]);
    if (points.size() < 3)
        return 0.0;
    std::vector<cv::Point2f> hull;
    cv::convexHull(points, hull);
    return cv::contourArea(hull) / box.area();
}

void keepPairs(MatchGeometry* match, const std::vector<int>& chosen)
{
    std::vector<cv::Point2f> probe, model;
    for (int i : chosen) {
        probe.push_back(match->probePoints[static_cast<size_t>(i)]);
        model.push_back(match->modelPoints[static_cast<size_t>(i)]);
    }
    match->probePoints = std::move(probe);
    match->modelPoints = std::move(model);
}

constexpr int kMaxRefits = 5;

// Whether the pairs fix the outline: a few pairs close together, or a few
// wrong pairs among them, let a homography through every one of them while its
// corners swing far with each. So the fit is repeated without each pair in
// turn; every such fit must put the corners within the corner limit. Many
// pairs fix a homography on their own.
bool stable(const MatchGeometry& match, const std::vector<int>& inliers, const cv::Rect2d& box, const Corners& corners)
{
    if (inliers.size() >= static_cast<size_t>(kStablePairs))
        return true;
    const double limit = kStabilityLimits * std::max(kMinCornerLimit, kCornerShare * sizeOf(corners));
    std::vector<cv::Point2f> from, to;
    for (size_t left = 0; left < inliers.size(); ++left) {
        from.clear();
        to.clear();
        for (size_t k = 0; k < inliers.size(); ++k)
            if (k != left) {
                from.push_back(match.modelPoints[static_cast<size_t>(inliers[k])]);
                to.push_back(match.probePoints[static_cast<size_t>(inliers[k])]);
            }
        const cv::Mat h = cv::findHomography(from, to, 0);
        Corners moved;
        if (h.empty() || !mappedCorners(box, cv::Matx33f(cv::Matx33d(h)), &moved))
            return false;
        double distance = 0.0;
        for (size_t i = 0; i < 4; ++i)
            distance += length(moved[i], corners[i]) / 4.0;
        if (!(distance <= limit))
            return false;
    }
    return true;
}

// Whether the pairs toImage explains are enough, spread and fix a sound outline.
bool sound(const MatchGeometry& match, const cv::Rect2d& box, const std::vector<int>& inliers,
           const cv::Matx33f& toImage)
{
    Corners corners;
    return inliers.size() >= static_cast<size_t>(kMinPerspectivePairs) &&
           coverage(match.modelPoints, inliers, box) >= kMinPerspectiveCover && mappedCorners(box, toImage, &corners) &&
           plausible(corners) && stable(match, inliers, box, corners);
}

// The pairs one homography explains, when they are enough and it is sound.
bool homographyHolds(const MatchGeometry& match, const cv::Rect2d& box, std::vector<int>* inliers,
                     cv::Matx33f* toImage)
{
    const size_t n = match.probePoints.size();
    if (n < static_cast<size_t>(kMinPerspectivePairs))
        return false;
    std::vector<uint8_t> mask;
    const cv::Mat h = robustHomography(match.modelPoints, match.probePoints, &mask);
    if (h.empty())
        return false;
    inliers->clear();
    for (size_t i = 0; i < n; ++i)
        if (mask[i] != 0)
            inliers->push_back(static_cast<int>(i));
    // The robust fit rests on four pairs; the fit over its inliers may explain
    // pairs it left out. Refit until the set of pairs settles.
    for (int refit = 0; refit < kMaxRefits; ++refit) {
        if (inliers->size() < static_cast<size_t>(kMinPerspectivePairs))
            return false;
        MatchGeometry kept;
        kept.probePoints = match.probePoints;
        kept.modelPoints = match.modelPoints;
        keepPairs(&kept, *inliers);
        if (!fitModelToImageHomography(kept.probePoints, kept.modelPoints, nullptr, toImage))
            return false;
        std::vector<int> explained;
        for (size_t i = 0; i < n; ++i)
            if (transferDistance(*toImage, match.modelPoints[i], match.probePoints[i]) <= kPairTolerance)
                explained.push_back(static_cast<int>(i));
        if (explained == *inliers || explained.size() < static_cast<size_t>(kMinPerspectivePairs))
            break;
        *inliers = std::move(explained);
    }
    if (sound(match, box, *inliers, *toImage))
        return true;
    // Random samples of four may settle on a set of pairs with a wrong one
    // among them that swings the outline, so the stability test rejects it;
    // the fit that starts from the vote's similarity (as outlines are drawn)
    // may settle on the right set instead, which must pass the same tests.
    cv::Matx33f fromVote;
    if (!fitModelToImageHomography(match.probePoints, match.modelPoints, &match.similarity, &fromVote))
        return false;
    std::vector<int> explained;
    for (size_t i = 0; i < n; ++i)
        if (transferDistance(fromVote, match.modelPoints[i], match.probePoints[i]) <= kPairTolerance)
            explained.push_back(static_cast<int>(i));
    if (!sound(match, box, explained, fromVote))
        return false;
    *inliers = std::move(explained);
    *toImage = fromVote;
    return true;
}

}  // namespace

cv::Mat robustHomography(const std::vector<cv::Point2f>& model, const std::vector<cv::Point2f>& image,
                         std::vector<uint8_t>* inliers)
{
    if (model.size() < static_cast<size_t>(kMinPerspectivePairs))
        return {};
    return cv::findHomography(model, image, cv::RANSAC, kPairTolerance, *inliers, robustSampleCount(model.size()),
                              kRansacConfidence);
}

int robustSampleCount(size_t pairs)
{
    // Random samples stop once one explains enough pairs to make more samples
    // pointless; where none does (pairs of no object), they would run to the
    // cap, so the cap is what finding kMinPerspectivePairs right pairs needs.
    const double allRight = std::pow(kMinPerspectivePairs / static_cast<double>(pairs), 4.0);
    const double needed = allRight >= 1.0 ? 1.0 : std::log(1.0 - kRansacConfidence) / std::log(1.0 - allRight);
    return static_cast<int>(std::clamp(std::ceil(needed), 1.0, double(kMaxRansacIterations)));
}

namespace {

// Whether the least-squares affine map of the chosen pairs puts the box's
// corners within kAffineCornerShare of the object's size of the similarity's.
bool affineAgrees(const MatchGeometry& match, const std::vector<int>& chosen, const cv::Rect2d& box,
                  const Corners& similarityCorners)
{
    cv::Mat a(static_cast<int>(chosen.size()), 3, CV_64F), b(static_cast<int>(chosen.size()), 2, CV_64F);
    for (size_t k = 0; k < chosen.size(); ++k) {
        const cv::Point2f& m = match.modelPoints[static_cast<size_t>(chosen[k])];
        const cv::Point2f& p = match.probePoints[static_cast<size_t>(chosen[k])];
        const int row = static_cast<int>(k);
        a.at<double>(row, 0) = m.x;
        a.at<double>(row, 1) = m.y;
        a.at<double>(row, 2) = 1.0;
        b.at<double>(row, 0) = p.x;
        b.at<double>(row, 1) = p.y;
    }
    cv::Mat x;
    if (!cv::solve(a, b, x, cv::DECOMP_SVD))
        return false;
    const cv::Matx33f affine(static_cast<float>(x.at<double>(0, 0)), static_cast<float>(x.at<double>(1, 0)),
                             static_cast<float>(x.at<double>(2, 0)), static_cast<float>(x.at<double>(0, 1)),
                             static_cast<float>(x.at<double>(1, 1)), static_cast<float>(x.at<double>(2, 1)), 0.0f,
                             0.0f, 1.0f);
    Corners affineCorners;
    if (!mappedCorners(box, affine, &affineCorners))
        return false;
    double distance = 0.0;
    for (size_t i = 0; i < 4; ++i)
        distance += length(affineCorners[i], similarityCorners[i]) / 4.0;
    return distance <= kAffineCornerShare * sizeOf(similarityCorners);
}

// Mean distance of the chosen pairs from where similarity puts them.
double meanResidual(const MatchGeometry& match, const std::vector<int>& chosen, const SimilarityParams& similarity)
{
    const cv::Matx33f m = similarityMatrix(similarity);
    double sum = 0.0;
    for (int i : chosen)
        sum += transferDistance(m, match.modelPoints[static_cast<size_t>(i)], match.probePoints[static_cast<size_t>(i)]);
    return chosen.empty() ? INFINITY : sum / static_cast<double>(chosen.size());
}

// The pairs within limit of the similarity.
std::vector<int> similarityPairs(const MatchGeometry& match, const SimilarityParams& similarity, double limit)
{
    const cv::Matx33f m = similarityMatrix(similarity);
    std::vector<int> chosen;
    for (size_t i = 0; i < match.probePoints.size(); ++i)
        if (transferDistance(m, match.modelPoints[i], match.probePoints[i]) <= limit)
            chosen.push_back(static_cast<int>(i));
    return chosen;
}

// The vote's similarity comes from bins a degree and a few per cent wide; the
// least-squares similarity of the pairs that belong to the object replaces it
// when it explains them better.
void refineSimilarity(MatchGeometry* match, const std::vector<int>& chosen)
{
    std::vector<cv::Point2f> model, probe;
    for (int i : chosen) {
        model.push_back(match->modelPoints[static_cast<size_t>(i)]);
        probe.push_back(match->probePoints[static_cast<size_t>(i)]);
    }
    SimilarityParams fitted;
    if (fitSimilarity(model, probe, &fitted) &&
        meanResidual(*match, chosen, fitted) < meanResidual(*match, chosen, match->similarity))
        match->similarity = fitted;
}

}  // namespace

unsigned verifyMatch(MatchGeometry* match, std::vector<int>* kept)
{
    kept->clear();
    const cv::Rect2d box = boxOf(match->itemOutline, match->modelPoints);
    if (box.area() <= 0.0 || !(match->similarity.scale > 0.0))
        return kSoundNone;

    unsigned sound = kSoundNone;
    cv::Matx33f homography;
    std::vector<int> chosen;
    if (homographyHolds(*match, box, &chosen, &homography)) {
        sound |= kSoundPerspective;
        refineSimilarity(match, chosen);
        Corners similarityCorners, homographyCorners;
        mappedCorners(box, homography, &homographyCorners);
        const double limit = std::max(kMinCornerLimit, kCornerShare * sizeOf(homographyCorners));
        if (mappedCorners(box, similarityMatrix(match->similarity), &similarityCorners) &&
            plausible(similarityCorners)) {
            double distance = 0.0;
            for (size_t i = 0; i < 4; ++i)
                distance += length(similarityCorners[i], homographyCorners[i]) / 4.0;
            if (distance <= limit)
                sound |= kSoundSimilarity;
        }
    } else {
        Corners similarityCorners;
        if (!mappedCorners(box, similarityMatrix(match->similarity), &similarityCorners) ||
            !plausible(similarityCorners))
            return kSoundNone;
        const double limit = std::max(kPairTolerance, kSimilarityPairShare * sizeOf(similarityCorners));
        chosen = similarityPairs(*match, match->similarity, limit);
        if (chosen.size() < static_cast<size_t>(kMinSimilarityPairs))
            return kSoundNone;
        refineSimilarity(match, chosen);
        chosen = similarityPairs(*match, match->similarity, limit);
        const double cover = coverage(match->modelPoints, chosen, box);
        if (chosen.size() >= static_cast<size_t>(kMinSimilarityPairs) &&
            (cover >= kMinSimilarityCover ||
             (cover >= kMinClusteredCover &&
              mappedCorners(box, similarityMatrix(match->similarity), &similarityCorners) &&
              affineAgrees(*match, chosen, box, similarityCorners))))
            sound |= kSoundSimilarity;
    }
    if (sound == kSoundNone)
        return kSoundNone;
    keepPairs(match, chosen);
    *kept = std::move(chosen);
    return sound;
}

}  // namespace qv
