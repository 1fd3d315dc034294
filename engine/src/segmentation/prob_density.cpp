// Foreground probability per colour bin.
//
// A bin counts as foreground evidence by how much the foreground histogram
// exceeds the background one there (p = g - f, clipped at 0). The result mixes
// that excess relative to the largest excess (weight 4) with the excess relative
// to the bin's own foreground value (weight 1), scaled to `scale`: strongly and
// purely foreground colours score near scale, shared colours near 0.
#include "prob_density.h"

#include <algorithm>

#include "lumidor/error_status.h"

namespace qv {

namespace {

constexpr const char* kFunctionName = "ColorHistHSF::CalcProbDensityMinHistVal";
constexpr double kExcessWeight = 4.0;
constexpr double kWeightSum = 3.0;

bool isHistogram(const ColorHist* h) { return h != nullptr && !h->Bins().empty(); }

}  // namespace

void ColorHistHSF::CalcProbDensityMinHistVal(const ColorHist* background, const ColorHist* foreground,
                                             ColorHist* probability, double scale, double minValue)
{
    using namespace tarvex::Lumidor;
    if (scale <= 0) {
        cvError(cv::Error::StsOutOfRange, kFunctionName, "scale must be positive", __FILE__, __LINE__);
        return;
    }
    if (!isHistogram(background) || !isHistogram(foreground) || !isHistogram(probability)) {
        cvError(cv::Error::StsBadArg, kFunctionName, "Invalid histogram pointer[s]", __FILE__, __LINE__);
        return;
    }
    const cv::Mat& f = background->Bins();
    const cv::Mat& g = foreground->Bins();
    cv::Mat& out = probability->Bins();
    if (f.type() != CV_32FC1 || g.type() != CV_32FC1 || out.type() != CV_32FC1) {
        cvError(cv::Error::StsUnsupportedFormat, kFunctionName, "All histograms must have 32fC1 type", __FILE__,
                __LINE__);
        return;
    }
    if (f.size() != g.size() || f.size() != out.size() || !f.isContinuous() || !g.isContinuous() ||
        !out.isContinuous()) {
        cvError(cv::Error::StsUnmatchedSizes, "cvInitNArrayIterator", "All histograms must have the same size",
                __FILE__, __LINE__);
        CheckInnerStatus(kFunctionName, __FILE__, __LINE__);
        return;
    }

    const float* fg = g.ptr<float>();
    const float* bg = f.ptr<float>();
    float* p = out.ptr<float>();
    const size_t count = g.total();
    float largest = 0.0f;
    for (size_t i = 0; i < count; ++i) {
        if (fg[i] > minValue) {
            p[i] = std::max(fg[i] - bg[i], 0.0f);
            largest = std::max(largest, p[i]);
        } else {
            p[i] = 0.0f;
        }
    }
    for (size_t i = 0; i < count; ++i) {
        if (fg[i] > minValue && largest > 0.0f) {
            const double excess = p[i];
            p[i] = static_cast<float>((kExcessWeight * scale * excess / largest + scale * excess / fg[i]) / kWeightSum);
        } else {
            p[i] = 0.0f;
        }
    }
}

}  // namespace qv
