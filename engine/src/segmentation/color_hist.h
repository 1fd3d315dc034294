// ColorHist: a 2-D hue/saturation histogram with 32-bit float bins, the colour
// model of the hand, the held object and the background.
#pragma once

#include <cstdint>

#include <opencv2/core/mat.hpp>

#include "color_hist_blob.h"
#include "hsv_planes.h"

namespace qv {

class ColorHist {
public:
    static constexpr int32_t kHueBins = 16;
    static constexpr int32_t kSaturationBins = 16;
    // OpenCV's 8-bit hue runs 0..179; both upper limits are exclusive, so fully
    // saturated pixels (255) are never counted.
    static constexpr float kHueLow = 0.0f;
    static constexpr float kHueHigh = 180.0f;
    static constexpr float kSaturationLow = 0.0f;
    static constexpr float kSaturationHigh = 255.0f;

    // 16 x 16 bins over hue [0, 180] and saturation [0, 255], all 0.
    ColorHist();

    // Keeps the bins when all six values are unchanged; otherwise makes new
    // bins of that shape, all 0.
    void Init(int32_t bins0, int32_t bins1, float hueLow, float hueHigh, float satLow, float satHigh);
    void Clear();

    // Adds the hue/saturation counts of the pixels under mask whose value is at
    // least minValue, after weighing the bins as weight frames of history:
    // normalise to N x weight, add the counts, normalise to N (N = pixels of the
    // frame).
    void Accumulate(const HsvPlanes& planes, const cv::Mat& mask, float minValue, double weight);

    // destination (32-bit float, the planes' size) = the bin of each pixel's
    // hue and saturation, 0 outside the ranges.
    void BackProject(const HsvPlanes& planes, cv::Mat& destination) const;

    // Scales the bins to the given total (a total of 0 stays 0).
    void Normalize(double total);

    // Byte size of the blob: 30 + 4 x bins0 x bins1.
    uint32_t GetSize() const;
    // false when bufferSize < GetSize(); otherwise writes the blob.
    bool Save(void* pBuffer, uint32_t bufferSize) const;
    // Replaces the histogram from a blob of bufferSize bytes; on any status but
    // kOk the histogram is unchanged.
    ColorHistogramBlobStatus Load(const void* pBuffer, uint32_t bufferSize);

    const ColorHistogramLayout& Layout() const { return layout_; }
    // bins0 rows (hue) x bins1 columns (saturation), CV_32FC1.
    const cv::Mat& Bins() const { return bins_; }
    cv::Mat& Bins() { return bins_; }

private:
    ColorHistogramLayout layout_;
    cv::Mat bins_;
    // Per-call work areas, kept to avoid allocating for every frame.
    cv::Mat mask_;
    cv::Mat counts_;
};

}  // namespace qv
