// The static background model: a running average of the camera's background,
// the per-pixel distance of a frame from it with an automatic (otsuThreshold) threshold,
// and the object and background-update masks made from that distance.
//
// Frames and 8-bit images are BGR, all images of the segmentation size.
#pragma once

#include <array>
#include <cstdint>

#include <opencv2/core/mat.hpp>

#include "otsu.h"

namespace qv {

// A background of sample type T (3 channels) with the operations every model
// shares; a model supplies how it starts and how it learns.
template <class T>
class StaticBackGrounds {
public:
    // A difference threshold up to this is noise: no object is found.
    static constexpr int kNoiseThreshold = 15;
    // Object pixels differ by more than 8/10 of the threshold.
    static constexpr int kObjectNumerator = 8;
    static constexpr int kObjectDenominator = 10;

    virtual ~StaticBackGrounds() = default;

    // Makes the background (3 channels whatever `channels` says) and sets it to 0.
    virtual void Init(int width, int height, int channels) = 0;
    // background = frame; a null frame sets the background to 0.
    virtual void Start(const cv::Mat* frame) = 0;
    // Learns the frame into the background where mask is non-zero.
    virtual void Update(const cv::Mat& frame, const cv::Mat& mask) = 0;

    // difference = per pixel the largest absolute channel difference between
    // the frame and the background (background truncated to integers), at most
    // 255; *pThreshold = otsuThreshold's threshold of those values.
    virtual void Difference(const cv::Mat& frame, cv::Mat& difference, int* pThreshold);
    // objectMask = 255 where flag is set, threshold > 15 and the difference
    // exceeds 8/10 of threshold (then *pFound = 1), else 0; updateMask = 0
    // where flag is set and the difference exceeds threshold, else 255.
    virtual void Masks(const cv::Mat& difference, cv::Mat& updateMask, cv::Mat& objectMask, bool flag,
                       int threshold, int* pFound);
    // out = frame where mask is 255, else the colour (blue, green, red).
    virtual void Compose(const cv::Mat& mask, const cv::Mat& frame, cv::Mat& out, double blue, double green,
                         double red);
    // Adds a, b, c to channels 0, 1, 2 of every background pixel.
    virtual void Shift(double a, double b, double c);

    // The background as an 8-bit 3-channel image (rounded, saturated).
    void CopyTo8Bit(cv::Mat& destination) const;

    const cv::Mat& Background() const { return background_; }
    // Counts of the difference values of the last Difference.
    const std::array<uint32_t, kOtsuLevels>& DifferenceHistogram() const { return histogram_; }

protected:
    cv::Mat background_;
    std::array<uint32_t, kOtsuLevels> histogram_{};
    double alpha_ = 0.0;
};

extern template class StaticBackGrounds<float>;

// The model of the segmenter: a float background learnt by running average.
class StaticBackGround : public StaticBackGrounds<float> {
public:
    // Share of a new frame in the running average: the background follows
    // slow light changes over a few hundred frames.
    static constexpr double kAlpha = 0.005;

    StaticBackGround() { alpha_ = kAlpha; }

    void Init(int width, int height, int channels) override;
    void Start(const cv::Mat* frame) override;
    void Update(const cv::Mat& frame, const cv::Mat& mask) override;
};

}  // namespace qv
