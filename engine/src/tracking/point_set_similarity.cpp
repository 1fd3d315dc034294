// Least-squares similarity of two point sets (Umeyama): both sets centred on
// their means and scaled to unit spread, A' = (A - muA) / sA and
// B' = (B - muB) / sB; SVD of B'^T A' = U W V^T; R = U diag(1, d) V^T with
// d = sign(det(U V^T)), so that R never mirrors; scale = (W11 + d W22) sB / sA;
// t = muB - scale R muA.
//
// A point set whose centred sum of squares along an axis is below
// (n eps |mean|)^2 of that axis (points on a line parallel to an axis, or all
// in one place) fixes no rotation; its similarity is the mean displacement.
#include "point_set_similarity.h"

#include <cmath>
#include <limits>

namespace qv {

namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

struct Moments {
    cv::Vec2d mean;
    double ssX, ssY;
};

Moments momentsOf(const std::vector<cv::Point2f>& points)
{
    const double n = static_cast<double>(points.size());
    cv::Vec2d sum(0, 0);
    for (const cv::Point2f& p : points)
        sum += cv::Vec2d(p.x, p.y);
    const cv::Vec2d mean = sum / n;
    double ssX = 0, ssY = 0;
    for (const cv::Point2f& p : points) {
        ssX += (p.x - mean[0]) * (p.x - mean[0]);
        ssY += (p.y - mean[1]) * (p.y - mean[1]);
    }
    return {mean, ssX, ssY};
}

bool spreads(const Moments& m, double n)
{
    const double limitX = n * kEpsilon * m.mean[0], limitY = n * kEpsilon * m.mean[1];
    return m.ssX > limitX * limitX && m.ssY > limitY * limitY && m.ssX > 0.0 && m.ssY > 0.0;
}

}  // namespace

PointSetSimilarity estimatePointSetSimilarity(const std::vector<cv::Point2f>& a, const std::vector<cv::Point2f>& b)
{
    PointSetSimilarity result;
    const size_t count = std::min(a.size(), b.size());
    if (count == 0) {
        result.degenerate = true;
        return result;
    }
    const std::vector<cv::Point2f> pa(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(count));
    const std::vector<cv::Point2f> pb(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(count));
    const double n = static_cast<double>(count);
    const Moments ma = momentsOf(pa), mb = momentsOf(pb);
    if (!spreads(ma, n) || !spreads(mb, n)) {
        result.degenerate = true;
        result.translation = mb.mean - ma.mean;
        return result;
    }
    const double sa = std::sqrt(ma.ssX + ma.ssY), sb = std::sqrt(mb.ssX + mb.ssY);
    cv::Matx22d cross = cv::Matx22d::zeros();  // B'^T A'
    for (size_t i = 0; i < count; ++i) {
        const double ax = (pa[i].x - ma.mean[0]) / sa, ay = (pa[i].y - ma.mean[1]) / sa;
        const double bx = (pb[i].x - mb.mean[0]) / sb, by = (pb[i].y - mb.mean[1]) / sb;
        cross(0, 0) += bx * ax;
        cross(0, 1) += bx * ay;
        cross(1, 0) += by * ax;
        cross(1, 1) += by * ay;
    }
    cv::Matx21d w;
    cv::Matx22d u, vt;
    cv::SVD::compute(cross, w, u, vt);
    const double d = cv::determinant(u * vt) < 0.0 ? -1.0 : 1.0;
    const cv::Matx22d mirrorGuard(1.0, 0.0, 0.0, d);
    result.rotation = u * mirrorGuard * vt;
    result.scale = (w(0) + d * w(1)) * sb / sa;
    result.translation = mb.mean - result.scale * (result.rotation * ma.mean);
    return result;
}

}  // namespace qv
