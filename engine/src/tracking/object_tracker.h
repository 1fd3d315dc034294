// The tracker that follows one recognised object from frame to frame: corners
// inside its outline, pyramidal Lucas-Kanade optical flow, and the similarity
// that best carries the followed points moves the outline.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "TxImages.h"
#include "../shape/shape.h"

namespace qv {

class ObjectTracker {
public:
    // A tracker without buffers (size not set) and an empty outline; -4.
    static TxResultCode Create(ObjectTracker** ppTracker);
    // Releases the buffers and deletes the tracker; null is ignored.
    static void Free(ObjectTracker* tracker);

    // Prepares for frames of width x height (the buffers follow with the first
    // Init); nothing happens for the same size and parameter. -11 for a null
    // tracker, -10 for a size outside 1 to kMaxFrameSide.
    static TxResultCode SetSize(ObjectTracker* tracker, int width, int height, int parameter);
    // Starts following the outline in the frame.
    static TxResultCode Init(ObjectTracker* tracker, const Shape* outline, TxImage* hFrame);
    // Follows the points into the frame: *percentage = followed / initial
    // points, *ppShape = the moved outline (the tracker's own). Without points
    // left, *percentage = 0 and *ppShape is not written.
    static TxResultCode Track(ObjectTracker* tracker, TxImage* hFrame, float* percentage, Shape** ppShape);

    // The same on 8-bit gray frames already made.
    TxResultCode InitGray(const Shape& outline, const cv::Mat& gray);
    TxResultCode TrackGray(const cv::Mat& gray, float* percentage, Shape** ppShape);

    int InitialPointCount() const { return initialCount_; }

private:
    ObjectTracker() = default;
    void release();
    TxResultCode checkFrame(TxImage* hFrame, cv::Mat* gray);
    TxResultCode checkGray(const cv::Mat& gray) const;

    bool sizeSet_ = false;
    int parameter_ = 0;
    int width_ = 0;
    int height_ = 0;
    cv::Mat current_;
    cv::Mat previous_;
    cv::Mat mask_;
    cv::Mat converted_;  // a colour frame made gray
    std::vector<cv::Mat> currentPyramid_;
    std::vector<cv::Mat> previousPyramid_;
    bool previousPyramidReady_ = false;
    std::vector<cv::Point2f> points_;
    std::vector<cv::Point2f> nextPoints_;
    std::vector<uint8_t> status_;
    std::vector<cv::Point2f> backPoints_;
    std::vector<uint8_t> backStatus_;
    int initialCount_ = 0;
    Shape outline_;
};

// Frame sides the tracker accepts.
constexpr int kMaxFrameSide = 16384;

}  // namespace qv
