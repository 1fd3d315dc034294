// Transform choice: a homography of the match's pairs is used when there are
// at least 10 pairs, the score is at least 100000 and the model keypoints of
// the pairs spread round enough (ellipse axes below 1.5 : 1), else the
// similarity of the match.
//
// The ellipse test also refuses well-spread keypoints of oblong objects
// (1.6 : 1 is common); such an object seen at a slant would then be outlined
// by a similarity tens of pixels off. So a match refused by the ellipse test
// still takes the homography when its similarity leaves the pairs more than
// kMinSimilarityMisfit pixels off at the median, and the homography less than
// half as far.
#include "result_transform.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ellipse_axis_ratio.h"
#include "match_verification.h"
#include "perspective_fit.h"
#include "similarity_transform.h"

namespace qv {

namespace {

constexpr double kMinSimilarityMisfit = 2.0;
constexpr double kMisfitGain = 2.0;

// Median distance, in image pixels, between the probe points and the model
// points carried into the image by m.
double medianMisfit(const MatchGeometry& match, const cv::Matx33f& m)
{
    std::vector<double> distances;
    distances.reserve(match.modelPoints.size());
    for (size_t i = 0; i < match.modelPoints.size(); ++i)
        distances.push_back(transferDistance(m, match.modelPoints[i], match.probePoints[i]));
    std::nth_element(distances.begin(), distances.begin() + static_cast<std::ptrdiff_t>(distances.size() / 2),
                     distances.end());
    const double median = distances[distances.size() / 2];
    return std::isfinite(median) ? median : INFINITY;
}

bool similarityMisfits(const MatchGeometry& match)
{
    cv::Matx33f homography;
    if (!fitModelToImageHomography(match.probePoints, match.modelPoints, &match.similarity, &homography))
        return false;
    const double similarity = medianMisfit(match, similarityMatrix(match.similarity));
    return similarity > kMinSimilarityMisfit && medianMisfit(match, homography) * kMisfitGain < similarity;
}

}  // namespace

int automaticTransformType(const MatchGeometry& match, double score)
{
    if (match.modelPoints.size() < static_cast<size_t>(kMinPerspectivePairs) || score < kMinPerspectiveScore)
        return qvttSimilarity;
    if (ellipseAxisRatio(match.modelPoints) < kMaxPerspectiveEllipseRatio || similarityMisfits(match))
        return qvttPerspective;
    return qvttSimilarity;
}

int soundTransformType(const MatchGeometry& match, double score, int engineType)
{
    if (engineType != qvttAuto && engineType != qvttPerspective)
        return (match.sound & (kSoundSimilarity | kSoundPerspective)) != 0 ? qvttSimilarity : kNoSoundTransform;
    const int automatic = automaticTransformType(match, score);
    const unsigned wanted = automatic == qvttPerspective ? kSoundPerspective : kSoundSimilarity;
    if ((match.sound & wanted) != 0)
        return automatic;
    if ((match.sound & kSoundPerspective) != 0)
        return qvttPerspective;
    if ((match.sound & kSoundSimilarity) != 0)
        return qvttSimilarity;
    return kNoSoundTransform;
}

bool takeSimilarityOfHomography(MatchGeometry* match)
{
    if ((match->sound & kSoundSimilarity) != 0 || (match->sound & kSoundPerspective) == 0)
        return false;
    cv::Matx33f toImage;
    if (!fitModelToImageHomography(match->probePoints, match->modelPoints, &match->similarity, &toImage))
        return false;
    std::vector<cv::Point2f> outline, mapped;
    for (const PointD& p : match->itemOutline.points)
        outline.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
    if (outline.size() < 3)
        outline = match->modelPoints;
    cv::perspectiveTransform(outline, mapped, toImage);
    SimilarityParams fitted;
    if (!fitSimilarity(outline, mapped, &fitted))
        return false;
    match->similarity = fitted;
    return true;
}

int resolveTransformType(const MatchGeometry& match, double score, int requested)
{
    if (requested == qvttAuto) {
        const int sound = soundTransformType(match, score, qvttAuto);
        return sound == kNoSoundTransform ? automaticTransformType(match, score) : sound;
    }
    return requested == qvttPerspective ? qvttPerspective : qvttSimilarity;
}

bool modelToImageMatrix(const MatchGeometry& match, int type, cv::Matx33f* matrix, int* usedType)
{
    if (type == qvttPerspective && fitModelToImageHomography(match.probePoints, match.modelPoints, &match.similarity, matrix)) {
        *usedType = qvttPerspective;
        return true;
    }
    *usedType = qvttSimilarity;
    *matrix = similarityMatrix(match.similarity);
    return true;
}

bool imageToModelMatrix(const MatchGeometry& match, int type, cv::Matx33f* matrix, int* usedType)
{
    if (type == qvttPerspective && fitProbeToModelHomography(match.probePoints, match.modelPoints, &match.similarity, matrix)) {
        *usedType = qvttPerspective;
        return true;
    }
    cv::Matx23f inverse;
    if (!similarityInverse(match.similarity, &inverse))
        return false;
    *usedType = qvttSimilarity;
    *matrix = {inverse(0, 0), inverse(0, 1), inverse(0, 2), inverse(1, 0), inverse(1, 1), inverse(1, 2), 0.0f, 0.0f, 1.0f};
    return true;
}

int mapLearntOutline(const MatchGeometry& match, int type, Shape* outline)
{
    Shape::CopyFrom(&match.itemOutline, outline);
    if (type == qvttPerspective) {
        cv::Matx33f toImage;
        if (fitModelToImageHomography(match.probePoints, match.modelPoints, &match.similarity, &toImage) &&
            mapOutlineByPerspective(toImage, outline))
            return qvttPerspective;
    }
    mapOutlineBySimilarity(match.similarity, outline);
    return qvttSimilarity;
}

}  // namespace qv
