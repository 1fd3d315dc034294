// Homography of keypoint pairs by the normalised direct linear transform
// (Hartley): each point set is moved to zero mean and scaled per axis by
// sqrt(2) / sigma (sigma the sample standard deviation); the 2N x 9 system
//   [xA, yA, 1, 0, 0, 0, -xB xA, -xB yA, -xB]
//   [0, 0, 0, xA, yA, 1, -yB xA, -yB yA, -yB]
// is solved by SVD (the right singular vector of the smallest singular value)
// and the result is denormalised, H = TB^-1 Hn TA, and scaled to H(2, 2) = 1.
//
// The pairs of a match come from a pose vote that tolerates tens of pixels, so
// many of them may be wrong, and a least-squares fit over all of them follows
// the wrong ones. The fit over all pairs is therefore only a start: it is
// repeated over the pairs that it leaves within kInlierDistance pixels until
// that set settles. A second start is the half of the pairs that the match's
// similarity explains best (which holds when wrong pairs outweigh the others);
// the start that gathers more pairs wins, and fewer than kMinPerspectivePairs
// supporting pairs mean that the pairs fix no homography.
#include "perspective_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

namespace qv {

namespace {

constexpr int kMinDltPairs = 4;
// Relative size below which a spread, a scale or a determinant counts as zero.
constexpr double kDegenerateRatio = 1e-9;
// Pairs within this transfer error (model pixels) support a homography.
constexpr double kInlierDistance = 3.0;
constexpr int kMaxRefits = 5;
constexpr double kHeadingLength = 10.0;
// Relative distance from the projection's horizon (w = 0) that a mapped point
// must keep.
constexpr double kMinProjectiveW = 1e-6;

// The normalising transform of one point set; false without spread on an axis.
bool normalisation(const std::vector<cv::Point2d>& points, cv::Matx33d* t)
{
    const double n = static_cast<double>(points.size());
    double sx = 0, sy = 0, sxx = 0, syy = 0;
    for (const cv::Point2d& p : points) {
        sx += p.x;
        sy += p.y;
        sxx += p.x * p.x;
        syy += p.y * p.y;
    }
    const double mx = sx / n, my = sy / n;
    const double varX = n * (sxx / n - mx * mx) / (n - 1);
    const double varY = n * (syy / n - my * my) / (n - 1);
    const double extent = std::max({std::abs(mx), std::abs(my), 1.0});
    const double floor = extent * kDegenerateRatio;
    if (!(varX > floor * floor) || !(varY > floor * floor))
        return false;
    const double kx = std::sqrt(2.0) / std::sqrt(varX), ky = std::sqrt(2.0) / std::sqrt(varY);
    *t = {kx, 0, -kx * mx, 0, ky, -ky * my, 0, 0, 1};
    return true;
}

std::vector<cv::Point2d> transformed(const std::vector<cv::Point2f>& points, const cv::Matx33d& t)
{
    std::vector<cv::Point2d> out;
    out.reserve(points.size());
    for (const cv::Point2f& p : points)
        out.emplace_back(t(0, 0) * p.x + t(0, 2), t(1, 1) * p.y + t(1, 2));
    return out;
}

bool allFinite(const cv::Matx33d& m)
{
    for (int i = 0; i < 9; ++i)
        if (!std::isfinite(m.val[i]))
            return false;
    return true;
}

double transferError(const cv::Matx33d& h, const cv::Point2f& a, const cv::Point2f& b)
{
    const double w = h(2, 0) * a.x + h(2, 1) * a.y + h(2, 2);
    if (!(std::abs(w) > kMinProjectiveW * std::abs(h(2, 2))))
        return std::numeric_limits<double>::infinity();
    const double x = (h(0, 0) * a.x + h(0, 1) * a.y + h(0, 2)) / w;
    const double y = (h(1, 0) * a.x + h(1, 1) * a.y + h(1, 2)) / w;
    return std::hypot(x - b.x, y - b.y);
}

}  // namespace

bool fitHomographyDlt(const std::vector<cv::Point2f>& from, const std::vector<cv::Point2f>& to, cv::Matx33d* h)
{
    const size_t n = from.size();
    if (n != to.size() || n < static_cast<size_t>(kMinDltPairs))
        return false;
    std::vector<cv::Point2d> a(from.begin(), from.end()), b(to.begin(), to.end());
    cv::Matx33d ta, tb;
    if (!normalisation(a, &ta) || !normalisation(b, &tb))
        return false;
    a = transformed(from, ta);
    b = transformed(to, tb);

    cv::Mat system(static_cast<int>(2 * n), 9, CV_64F);
    for (size_t i = 0; i < n; ++i) {
        const double xa = a[i].x, ya = a[i].y, xb = b[i].x, yb = b[i].y;
        double* r0 = system.ptr<double>(static_cast<int>(2 * i));
        double* r1 = system.ptr<double>(static_cast<int>(2 * i + 1));
        const double row0[9] = {xa, ya, 1, 0, 0, 0, -xb * xa, -xb * ya, -xb};
        const double row1[9] = {0, 0, 0, xa, ya, 1, -yb * xa, -yb * ya, -yb};
        std::copy(row0, row0 + 9, r0);
        std::copy(row1, row1 + 9, r1);
    }
    cv::Mat w, u, vt;
    // Four pairs give eight rows: only the full decomposition holds the ninth
    // right singular vector, the solution.
    cv::SVD::compute(system, w, u, vt, cv::SVD::MODIFY_A | (system.rows < 9 ? cv::SVD::FULL_UV : 0));
    cv::Matx33d normalised;
    for (int i = 0; i < 9; ++i)
        normalised.val[i] = vt.at<double>(8, i);

    cv::Matx33d tbInverse;
    if (cv::invert(tb, tbInverse, cv::DECOMP_LU) == 0.0)
        return false;
    cv::Matx33d result = tbInverse * normalised * ta;
    const double norm = cv::norm(result, cv::NORM_INF);
    if (!(std::abs(result(2, 2)) > norm * kDegenerateRatio))
        return false;
    result *= 1.0 / result(2, 2);
    if (!allFinite(result))
        return false;
    *h = result;
    return true;
}

namespace {

struct Consensus {
    cv::Matx33d h;
    size_t inliers = 0;
};

// Fits the pairs of indices, then again over the pairs that fit leaves within
// kInlierDistance, until that set stops changing.
bool growConsensus(const std::vector<cv::Point2f>& probe, const std::vector<cv::Point2f>& model,
                   std::vector<size_t> chosen, Consensus* consensus)
{
    std::vector<cv::Point2f> from, to;
    auto fitChosen = [&](cv::Matx33d* h) {
        from.clear();
        to.clear();
        for (size_t i : chosen) {
            from.push_back(probe[i]);
            to.push_back(model[i]);
        }
        return fitHomographyDlt(from, to, h);
    };
    cv::Matx33d h;
    if (!fitChosen(&h))
        return false;
    for (int refit = 0; refit < kMaxRefits; ++refit) {
        std::vector<size_t> inliers;
        for (size_t i = 0; i < probe.size(); ++i)
            if (transferError(h, probe[i], model[i]) <= kInlierDistance)
                inliers.push_back(i);
        if (inliers == chosen || inliers.size() < static_cast<size_t>(kMinPerspectivePairs))
            break;
        chosen = std::move(inliers);
        cv::Matx33d refitted;
        if (!fitChosen(&refitted))
            break;
        h = refitted;
    }
    size_t inliers = 0;
    for (size_t i = 0; i < probe.size(); ++i)
        inliers += transferError(h, probe[i], model[i]) <= kInlierDistance ? 1 : 0;
    consensus->h = h;
    consensus->inliers = inliers;
    return true;
}

}  // namespace

namespace {

// The homography probe -> model that gathers the most pairs from the two
// starts; false when none gathers kMinPerspectivePairs.
bool consensusFit(const std::vector<cv::Point2f>& probe, const std::vector<cv::Point2f>& model,
                  const SimilarityParams* prior, Consensus* best)
{
    if (probe.size() != model.size() || probe.size() < static_cast<size_t>(kMinPerspectivePairs))
        return false;
    std::vector<size_t> all(probe.size());
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = i;

    // Start from every pair, and from the half of the pairs that the match's
    // similarity explains best; keep the start that gathers more pairs.
    bool found = growConsensus(probe, model, all, best);
    if (prior != nullptr) {
        const cv::Matx23f forward = SimilarityForward(*prior);
        std::vector<std::pair<double, size_t>> ranked;
        for (size_t i = 0; i < probe.size(); ++i) {
            const cv::Point2f& m = model[i];
            const double x = forward(0, 0) * m.x + forward(0, 1) * m.y + forward(0, 2);
            const double y = forward(1, 0) * m.x + forward(1, 1) * m.y + forward(1, 2);
            ranked.emplace_back(std::hypot(x - probe[i].x, y - probe[i].y), i);
        }
        std::sort(ranked.begin(), ranked.end());
        std::vector<size_t> half;
        for (size_t k = 0; k < std::max(ranked.size() / 2, static_cast<size_t>(kMinPerspectivePairs)); ++k)
            half.push_back(ranked[k].second);
        std::sort(half.begin(), half.end());
        Consensus fromSimilarity;
        if (growConsensus(probe, model, half, &fromSimilarity) &&
            (!found || fromSimilarity.inliers > best->inliers)) {
            *best = fromSimilarity;
            found = true;
        }
    }
    return found && best->inliers >= static_cast<size_t>(kMinPerspectivePairs);
}

bool finiteMatrix(const cv::Matx33f& m)
{
    for (int i = 0; i < 9; ++i)
        if (!std::isfinite(m.val[i]))
            return false;
    return true;
}

}  // namespace

bool fitModelToImageHomography(const std::vector<cv::Point2f>& probe, const std::vector<cv::Point2f>& model,
                               const SimilarityParams* prior, cv::Matx33f* h)
{
    Consensus best;
    if (!consensusFit(probe, model, prior, &best))
        return false;
    cv::Matx33f inverse;
    if (cv::invert(cv::Matx33f(best.h), inverse, cv::DECOMP_LU) == 0.0 || !finiteMatrix(inverse))
        return false;
    *h = inverse;

    // The linear fit minimises an algebraic error; where the outline is drawn,
    // the distance in image pixels is what counts. Its pairs are fitted again
    // by least squares on that distance (Levenberg-Marquardt from the linear
    // start), which is kept when it explains them better.
    std::vector<cv::Point2f> from, to;
    for (size_t i = 0; i < probe.size(); ++i)
        if (transferError(best.h, probe[i], model[i]) <= kInlierDistance) {
            from.push_back(model[i]);
            to.push_back(probe[i]);
        }
    const cv::Mat refined = cv::findHomography(from, to, 0);
    if (refined.empty())
        return true;
    const cv::Matx33f candidate = cv::Matx33f(cv::Matx33d(refined));
    auto imageError = [&](const cv::Matx33f& m) {
        double sum = 0.0;
        for (size_t i = 0; i < from.size(); ++i)
            sum += transferDistance(m, from[i], to[i]);
        return sum;
    };
    if (finiteMatrix(candidate) && imageError(candidate) < imageError(*h))
        *h = candidate;
    return true;
}

bool fitProbeToModelHomography(const std::vector<cv::Point2f>& probe, const std::vector<cv::Point2f>& model,
                               const SimilarityParams* prior, cv::Matx33f* h)
{
    cv::Matx33f toImage, inverse;
    if (!fitModelToImageHomography(probe, model, prior, &toImage) ||
        cv::invert(toImage, inverse, cv::DECOMP_LU) == 0.0 || !finiteMatrix(inverse))
        return false;
    *h = inverse * (1.0f / inverse(2, 2));
    return true;
}

double transferDistance(const cv::Matx33f& m, const cv::Point2f& model, const cv::Point2f& image)
{
    const double w = m(2, 0) * model.x + m(2, 1) * model.y + m(2, 2);
    const double x = (m(0, 0) * model.x + m(0, 1) * model.y + m(0, 2)) / w;
    const double y = (m(1, 0) * model.x + m(1, 1) * model.y + m(1, 2)) / w;
    const double d = std::hypot(x - image.x, y - image.y);
    return std::isfinite(d) ? d : INFINITY;
}

bool mapOutlineByPerspective(const cv::Matx33f& p, Shape* outline)
{
    const PointD centre = outline->center;
    const PointD headingPoint = {centre.x + kHeadingLength * std::cos(outline->heading),
                                 centre.y + kHeadingLength * std::sin(outline->heading)};
    std::vector<cv::Point2f> source;
    source.reserve(outline->points.size() + 2);
    for (const PointD& q : outline->points)
        source.emplace_back(static_cast<float>(q.x), static_cast<float>(q.y));
    source.emplace_back(static_cast<float>(centre.x), static_cast<float>(centre.y));
    source.emplace_back(static_cast<float>(headingPoint.x), static_cast<float>(headingPoint.y));
    // A homography is defined up to its sign: the outline is sound when every
    // point lies on the same side of the horizon as the centre.
    auto w = [&p](const cv::Point2f& q) { return p(2, 0) * q.x + p(2, 1) * q.y + p(2, 2); };
    const double centreW = w(source[outline->points.size()]);
    for (const cv::Point2f& q : source)
        if (!(w(q) * centreW > kMinProjectiveW * centreW * centreW))
            return false;
    std::vector<cv::Point2f> mapped;
    cv::perspectiveTransform(source, mapped, p);
    for (const cv::Point2f& q : mapped)
        if (!std::isfinite(q.x) || !std::isfinite(q.y))
            return false;

    const size_t n = outline->points.size();
    for (size_t i = 0; i < n; ++i)
        outline->points[i] = {mapped[i].x, mapped[i].y};
    outline->center = {mapped[n].x, mapped[n].y};
    double heading = std::atan2(static_cast<double>(mapped[n + 1].y) - mapped[n].y,
                                static_cast<double>(mapped[n + 1].x) - mapped[n].x);
    if (heading < 0.0)
        heading += 2.0 * std::numbers::pi;
    outline->heading = heading;
    return true;
}

}  // namespace qv
