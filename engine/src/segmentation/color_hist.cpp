// Hue/saturation histograms: accumulation with a weighted history,
// back-projection and the blob form.
//
// Accumulation follows the running-histogram scheme: the old bins are first
// scaled to N x weight (N = pixels of a frame), the new frame's counts are added,
// and the sum is scaled back to N, so the history weighs `weight` frames against
// the new one. The counts are taken into a separate array and added as floats:
// OpenCV's own accumulating calcHist rounds the float bins to integers.
#include "color_hist.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <span>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace qv {

namespace {

constexpr int kHsChannels[2] = {0, 1};

}  // namespace

ColorHist::ColorHist()
{
    layout_.bins0 = kHueBins;
    layout_.bins1 = kSaturationBins;
    layout_.ranges[0] = kHueLow;
    layout_.ranges[1] = kHueHigh;
    layout_.ranges[2] = kSaturationLow;
    layout_.ranges[3] = kSaturationHigh;
    bins_ = cv::Mat::zeros(kHueBins, kSaturationBins, CV_32FC1);
}

void ColorHist::Init(int32_t bins0, int32_t bins1, float hueLow, float hueHigh, float satLow, float satHigh)
{
    const ColorHistogramLayout& l = layout_;
    if (!bins_.empty() && l.bins0 == bins0 && l.bins1 == bins1 && l.ranges[0] == hueLow && l.ranges[1] == hueHigh &&
        l.ranges[2] == satLow && l.ranges[3] == satHigh)
        return;
    bins_ = cv::Mat::zeros(bins0, bins1, CV_32FC1);
    layout_.bins0 = bins0;
    layout_.bins1 = bins1;
    layout_.ranges[0] = hueLow;
    layout_.ranges[1] = hueHigh;
    layout_.ranges[2] = satLow;
    layout_.ranges[3] = satHigh;
}

void ColorHist::Clear()
{
    bins_.setTo(0);
}

void ColorHist::Normalize(double total)
{
    double sum = cv::sum(bins_)[0];
    if (std::abs(sum) < DBL_EPSILON)
        sum = 1.0;
    bins_.convertTo(bins_, -1, total / sum);
}

void ColorHist::Accumulate(const HsvPlanes& planes, const cv::Mat& mask, float minValue, double weight)
{
    const cv::Size size = planes.Size();
    CV_Assert(mask.type() == CV_8UC1 && mask.size() == size);
    const double pixelCount = static_cast<double>(size.area());
    Normalize(pixelCount * weight);

    // Dark pixels have no trustworthy hue: they are left out.
    mask_.create(size, CV_8UC1);
    for (int y = 0; y < size.height; ++y) {
        const float* value = planes.Value().ptr<float>(y);
        const uint8_t* in = mask.ptr<uint8_t>(y);
        uint8_t* out = mask_.ptr<uint8_t>(y);
        for (int x = 0; x < size.width; ++x)
            out[x] = value[x] < minValue ? 0 : in[x];
    }

    const int sizes[2] = {layout_.bins0, layout_.bins1};
    const float* ranges[2] = {layout_.ranges, layout_.ranges + 2};
    cv::calcHist(planes.HueSaturation(), 2, kHsChannels, mask_, counts_, 2, sizes, ranges, true, false);
    bins_ += counts_;
    Normalize(pixelCount);
}

void ColorHist::BackProject(const HsvPlanes& planes, cv::Mat& destination) const
{
    const float* ranges[2] = {layout_.ranges, layout_.ranges + 2};
    cv::calcBackProject(planes.HueSaturation(), 2, kHsChannels, bins_, destination, ranges, 1.0, true);
}

uint32_t ColorHist::GetSize() const
{
    return colorHistogramBlobSize(layout_.bins0, layout_.bins1);
}

bool ColorHist::Save(void* pBuffer, uint32_t bufferSize) const
{
    const uint32_t size = GetSize();
    if (size == 0 || bufferSize < size)
        return false;
    CV_Assert(bins_.isContinuous());
    const std::span<const float> values(bins_.ptr<float>(), bins_.total());
    writeColorHistogramBlob(layout_, values, static_cast<uint8_t*>(pBuffer));
    return true;
}

ColorHistogramBlobStatus ColorHist::Load(const void* pBuffer, uint32_t bufferSize)
{
    ColorHistogramLayout layout;
    std::vector<float> values;
    const auto status =
        readColorHistogramBlob({static_cast<const uint8_t*>(pBuffer), bufferSize}, &layout, &values);
    if (status != ColorHistogramBlobStatus::kOk)
        return status;
    Init(layout.bins0, layout.bins1, layout.ranges[0], layout.ranges[1], layout.ranges[2], layout.ranges[3]);
    // The blob's own range values, so that saving again gives the same bytes
    // (-0.0 and 0.0 count as the same range for Init).
    layout_ = layout;
    std::memcpy(bins_.ptr<float>(), values.data(), values.size() * sizeof(float));
    return status;
}

}  // namespace qv
