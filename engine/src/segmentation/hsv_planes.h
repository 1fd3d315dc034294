// Hue, saturation and value of a BGR frame as separate float planes, the input
// of the colour histograms.
#pragma once

#include <opencv2/core/mat.hpp>

namespace qv {

class HsvPlanes {
public:
    // Makes the planes for size; planes of that size already made are kept.
    void Make(cv::Size size);
    void Release();

    // Fills the planes from an 8-bit BGR image of the planes' size: OpenCV's
    // 8-bit HSV (hue 0..179, saturation and value 0..255), as floats.
    void Fill(const cv::Mat& bgr);

    cv::Size Size() const { return hsv8_.size(); }
    const cv::Mat& Hue() const { return planes_[0]; }
    const cv::Mat& Saturation() const { return planes_[1]; }
    const cv::Mat& Value() const { return planes_[2]; }
    // The hue and saturation planes, in that order.
    const cv::Mat* HueSaturation() const { return planes_; }
    // The 8-bit HSV image of the last Fill.
    const cv::Mat& Hsv8() const { return hsv8_; }

private:
    cv::Mat planes_[3];
    cv::Mat hsvFloat_;
    cv::Mat hsv8_;
};

}  // namespace qv
