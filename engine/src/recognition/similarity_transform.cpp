// Similarity transform of a match record (angle a, centre c, scale s,
// translation t): x' = s (R(a) (x - c) + c) + t, in 32-bit floats, and its
// exact inverse x = R(-a) ((x' - t) / s - c) + c.
#include "similarity_transform.h"

#include <cmath>
#include <numbers>

#include "Lumidor.h"

namespace qv {

namespace {

// The only user is wrapAngleOnce.
constexpr double kTwoPi = 2.0 * std::numbers::pi;

}  // namespace

// The record's rotation becomes the angle; the other fields map one to one.
SimilarityParams similarityOf(const tarvex::Lumidor::SIFT::MatchRecordSIFT& record)
{
    return {record.centreX, record.centreY, record.rotation, record.scale, record.translationX, record.translationY};
}

// x' = s (R (x - c) + c) + t expands to s R x + s (c - R c) + t, which gives the third column.
// With angle 0, scale 2, centre (1, 1) and no translation, that column is 0 and (1, 1) maps to (2,
// 2).
cv::Matx23f SimilarityForward(const SimilarityParams& p)
{
    const float a = static_cast<float>(p.angle), s = static_cast<float>(p.scale);
    const float cx = static_cast<float>(p.centreX), cy = static_cast<float>(p.centreY);
    const float tx = static_cast<float>(p.translationX), ty = static_cast<float>(p.translationY);
    const float c = std::cos(a), n = std::sin(a);
    return {s * c, -s * n, s * (cx + n * cy - c * cx) + tx,  //
            s * n, s * c, s * (cy - (n * cx + c * cy)) + ty};
}

cv::Matx33f similarityMatrix(const SimilarityParams& p)
{
    const cv::Matx23f m = SimilarityForward(p);
    return {m(0, 0), m(0, 1), m(0, 2), m(1, 0), m(1, 1), m(1, 2), 0.0f, 0.0f, 1.0f};
}

bool similarityInverse(const SimilarityParams& p, cv::Matx23f* inverse)
{
    // A NaN scale also fails the s > 0 test and is refused.
    const float a = static_cast<float>(p.angle), s = static_cast<float>(p.scale);
    if (!(s > 0.0f) || !std::isfinite(s))
        return false;
    const float cx = static_cast<float>(p.centreX), cy = static_cast<float>(p.centreY);
    const float tx = static_cast<float>(p.translationX), ty = static_cast<float>(p.translationY);
    // The linear part is R(-a) / s. With angle 0, scale 2 and centre (1, 1), the inverse is 0.5
    // times the identity with no offset, so (2, 2) maps back to (1, 1).
    const float c = std::cos(a), n = std::sin(a);
    *inverse = {c / s, n / s, ((1 - c) * cx * s - n * (cy * s + ty) - c * tx) / s,  //
                -n / s, c / s, (n * (cx * s + tx) + (1 - c) * cy * s - c * ty) / s};
    return true;
}

// This is a closed-form least-squares fit about the centroids. For model (0, 0), (2, 0) and image
// (0, 0), (0, 4): a = 0, b = 4 and norm = 2, so the angle is pi/2, the scale is 2 and the
// translation is (0, 0).
bool fitSimilarity(const std::vector<cv::Point2f>& model, const std::vector<cv::Point2f>& image, SimilarityParams* p)
{
    if (model.empty() || model.size() != image.size())
        return false;
    const double n = static_cast<double>(model.size());
    double mx = 0, my = 0, px = 0, py = 0;
    for (size_t i = 0; i < model.size(); ++i) {
        mx += model[i].x;
        my += model[i].y;
        px += image[i].x;
        py += image[i].y;
    }
    mx /= n;
    my /= n;
    px /= n;
    py /= n;
    // Centred sums: a = sum(m . p), b = sum(m x p), norm = sum(|m|^2).
    double a = 0, b = 0, norm = 0;
    for (size_t i = 0; i < model.size(); ++i) {
        const double x = model[i].x - mx, y = model[i].y - my;
        const double u = image[i].x - px, v = image[i].y - py;
        a += x * u + y * v;
        b += x * v - y * u;
        norm += x * x + y * y;
    }
    // A norm of 0 means all model points coincide, so the angle and scale are undefined.
    if (!(norm > 0.0))
        return false;
    const double angle = std::atan2(b, a), scale = std::hypot(a, b) / norm;
    const double c = std::cos(angle) * scale, s = std::sin(angle) * scale;
    // With centre 0 the forward map is s R x + t, and t carries the model centroid onto the image
    // centroid.
    const SimilarityParams fitted{0.0, 0.0, angle, scale, px - (c * mx - s * my), py - (s * mx + c * my)};
    // If all image points coincide, a = b = 0 and the scale is 0, which is refused.
    if (!(scale > 0.0) || !std::isfinite(scale) || !std::isfinite(fitted.translationX) ||
        !std::isfinite(fitted.translationY))
        return false;
    *p = fitted;
    return true;
}

// Each correction is applied at most once, so -7 becomes about -0.72 and 7 becomes about 0.72.
double wrapAngleOnce(double angle)
{
    if (angle < 0.0)
        angle += kTwoPi;
    if (angle >= kTwoPi)
        angle -= kTwoPi;
    return angle;
}

// Point coordinates are rounded to float before the matrix is applied, as in SimilarityForward.
void mapOutlineBySimilarity(const SimilarityParams& p, Shape* outline)
{
    const cv::Matx23f m = SimilarityForward(p);
    auto map = [&m](PointD& q) {
        const float x = static_cast<float>(q.x), y = static_cast<float>(q.y);
        q = {m(0, 0) * x + m(0, 1) * y + m(0, 2), m(1, 0) * x + m(1, 1) * y + m(1, 2)};
    };
    for (PointD& q : outline->points)
        map(q);
    map(outline->center);
    outline->heading = wrapAngleOnce(outline->heading + p.angle);
}

}  // namespace qv
