// otsuThreshold's method: for every level k, with the class weight w(k) = sum of h[i]
// for i <= k, the class moment m(k) = sum of i h[i] for i <= k, the total N and
// the total moment mT, the between-class variance is
//   s(k) = (mT / N * w(k) - m(k))^2 / (w(k) (N - w(k))),
// taken where both classes are non-empty. The threshold is the first k with the
// largest s(k) above 0.
#include "otsu.h"

namespace qv {

int otsuThreshold(std::span<const uint32_t, kOtsuLevels> histogram)
{
    double total = 0.0;
    double totalMoment = 0.0;
    for (int i = 0; i < kOtsuLevels; ++i) {
        total += histogram[i];
        totalMoment += static_cast<double>(i) * histogram[i];
    }

    int threshold = 0;
    double best = 0.0;
    double weight = 0.0;
    double moment = 0.0;
    for (int k = 0; k < kOtsuLevels; ++k) {
        weight += histogram[k];
        moment += static_cast<double>(k) * histogram[k];
        if (weight == 0.0 || weight == total)
            continue;
        const double d = totalMoment / total * weight - moment;
        const double variance = d * d / (weight * (total - weight));
        if (variance > best) {
            best = variance;
            threshold = k;
        }
    }
    return threshold;
}

}  // namespace qv
