// Object tracker.
//
// Init: the outline is filled into a mask (vertices rounded half away from
// zero); Shi-Tomasi corners inside it (quality 0.01, at least 10 pixels apart,
// 3 x 3 blocks) are refined to sub-pixel positions (search window 21 x 21,
// at most 20 iterations or a step below 0.03).
//
// Track: pyramidal Lucas-Kanade flow of the points from the previous to the
// current frame (window 21 x 21, levels 0 to 3, at most 20 iterations or a
// step below 0.03); the pyramid of a frame is built once and serves as the
// previous pyramid for the next frame. The followed points give the
// similarity that moves the outline; lost points are dropped, and the share
// of points still followed tells the engine whether the track holds.
//
// The flow reports a point as found also when it has converged on the wrong
// place (after a jump most points settle on some nearby structure). A point
// therefore counts as followed only when the flow run backwards from its new
// place brings it within kMaxRoundTripError of where it was.
//
// Points on the rim of the outline may hold to the background instead of the
// object and would hold the outline back a little in every frame; a point that
// the similarity of all points leaves more than kMaxMotionResidual (or three
// times the median) off is dropped too, and the similarity is fitted again
// without it.
#include "object_tracker.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "Lumidor.h"
#include "TxCheck.hpp"
#include "TxGuardOpenCv.hpp"
#include "../model/masks.h"
#include "point_set_similarity.h"
#include "TxImages.hpp"

namespace qv {

namespace {

constexpr double kCornerQuality = 0.01;
constexpr double kCornerMinDistance = 10.0;
constexpr int kCornerBlockSize = 3;
constexpr double kHarrisK = 0.04;
const cv::Size kSubPixelHalfWindow(10, 10);
// OpenCV 1.0 took the flow window as a half size: 10 meant 21 x 21.
const cv::Size kFlowWindow(21, 21);
constexpr int kFlowMaxLevel = 3;
constexpr int kMaxIterations = 20;
constexpr double kMinStep = 0.03;
constexpr float kMaxRoundTripError = 1.0f;
constexpr double kMaxMotionResidual = 0.5;
constexpr double kResidualSpread = 3.0;

cv::TermCriteria refinementCriteria()
{
    return cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, kMaxIterations, kMinStep);
}

template <class T>
void freeVector(std::vector<T>& v)
{
    std::vector<T>().swap(v);
}

// Drops the pairs that s leaves far off; true when any was dropped.
bool dropPointsFarOff(const PointSetSimilarity& s, std::vector<cv::Point2f>* before, std::vector<cv::Point2f>* after)
{
    const size_t n = before->size();
    std::vector<double> residuals(n);
    for (size_t i = 0; i < n; ++i) {
        const cv::Vec2d a((*before)[i].x, (*before)[i].y);
        const cv::Vec2d moved = s.scale * (s.rotation * a) + s.translation;
        residuals[i] = std::hypot(moved[0] - (*after)[i].x, moved[1] - (*after)[i].y);
    }
    std::vector<double> sorted = residuals;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(n / 2), sorted.end());
    const double limit = std::max(kMaxMotionResidual, kResidualSpread * sorted[n / 2]);
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i)
        if (residuals[i] <= limit) {
            (*before)[kept] = (*before)[i];
            (*after)[kept] = (*after)[i];
            ++kept;
        }
    before->resize(kept);
    after->resize(kept);
    return kept < n;
}

}  // namespace

TxResultCode ObjectTracker::Create(ObjectTracker** ppTracker)
{
    TX_CHECK_NULL(ppTracker);
    auto* tracker = new (std::nothrow) ObjectTracker();
    if (tracker == nullptr)
        return tx::fail(TX_ERROR_OUT_OF_MEMORY);
    *ppTracker = tracker;
    return TX_OK;
}

void ObjectTracker::Free(ObjectTracker* tracker)
{
    if (tracker == nullptr)
        return;
    tracker->release();
    delete tracker;
}

void ObjectTracker::release()
{
    current_.release();
    previous_.release();
    mask_.release();
    converted_.release();
    currentPyramid_.clear();
    previousPyramid_.clear();
    previousPyramidReady_ = false;
    freeVector(points_);
    freeVector(nextPoints_);
    freeVector(backPoints_);
    freeVector(status_);
    freeVector(backStatus_);
    initialCount_ = 0;
    sizeSet_ = false;
}

TxResultCode ObjectTracker::SetSize(ObjectTracker* tracker, int width, int height, int parameter)
{
    TX_CHECK(tracker != nullptr, TX_ERROR_NULL_ARGUMENT, L"Handle is NULL");
    TX_CHECK(width >= 1 && width <= kMaxFrameSide && height >= 1 && height <= kMaxFrameSide,
             TX_ERROR_INVALID_ARGUMENT, L"size is invalid");
    if (tracker->sizeSet_ && tracker->parameter_ == parameter && tracker->width_ == width &&
        tracker->height_ == height)
        return TX_OK;
    // The frame buffers are made by the first Init: an application that sets
    // the size of every frame it shows but never tracks holds none.
    tracker->release();
    tracker->width_ = width;
    tracker->height_ = height;
    tracker->parameter_ = parameter;
    tracker->sizeSet_ = true;
    return TX_OK;
}

TxResultCode ObjectTracker::checkGray(const cv::Mat& gray) const
{
    TX_CHECK(sizeSet_, TX_ERROR_INVALID_OPERATION, L"Tracker is not Initialized");
    TX_CHECK(gray.type() == CV_8UC1 && gray.cols == width_ && gray.rows == height_, TX_ERROR_INVALID_ARGUMENT,
             L"frame is invalid");
    return TX_OK;
}

// A gray view of the frame: one 8-bit channel as it is, three or four 8-bit
// channels by the fixed gray weights, anything else through the image library.
TxResultCode ObjectTracker::checkFrame(TxImage* hFrame, cv::Mat* gray)
{
    TX_CHECK(sizeSet_, TX_ERROR_INVALID_OPERATION, L"Tracker is not Initialized");
    uint32_t width = 0, height = 0;
    TX_TRY(TxImageGetWidth(hFrame, &width));
    TX_TRY(TxImageGetHeight(hFrame, &height));
    TX_CHECK(width == static_cast<uint32_t>(width_) && height == static_cast<uint32_t>(height_),
             TX_ERROR_INVALID_ARGUMENT, L"frame is invalid");
    TxPixelFormat format = 0;
    TX_TRY(TxImageGetPixelFormat(hFrame, &format));
    return tx::guardOpenCv([&] {
        cv::Mat view;
        if (format == txpfGrayscale || format == txpfRgb || format == txpfRgbAlpha) {
            TX_TRY(tarvex::Lumidor::ImageToMat(hFrame, &view));
            if (view.channels() == 1) {
                *gray = view;
            } else {
                cv::cvtColor(view, converted_, view.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
                *gray = converted_;
            }
            return TX_OK;
        }
        TxImage* raw = nullptr;
        TX_TRY(TxImageCreateFromImage(txpfGrayscale, 0, hFrame, &raw));
        // Owned while OpenCV copies it, which may throw.
        const tx::ImagePtr grayImage(raw);
        TX_TRY(tarvex::Lumidor::ImageToMat(grayImage.get(), &view));
        view.copyTo(converted_);
        *gray = converted_;
        return TX_OK;
    });
}

TxResultCode ObjectTracker::Init(ObjectTracker* tracker, const Shape* outline, TxImage* hFrame)
{
    TX_CHECK(tracker != nullptr, TX_ERROR_NULL_ARGUMENT, L"Handle is NULL");
    TX_CHECK_NULL(hFrame);
    TX_CHECK_NULL(outline);
    cv::Mat gray;
    TX_TRY(tracker->checkFrame(hFrame, &gray));
    return tracker->InitGray(*outline, gray);
}

TxResultCode ObjectTracker::Track(ObjectTracker* tracker, TxImage* hFrame, float* percentage, Shape** ppShape)
{
    TX_CHECK(tracker != nullptr, TX_ERROR_NULL_ARGUMENT, L"Handle is NULL");
    TX_CHECK_NULL(hFrame);
    TX_CHECK_NULL(percentage);
    TX_CHECK_NULL(ppShape);
    cv::Mat gray;
    TX_TRY(tracker->checkFrame(hFrame, &gray));
    return tracker->TrackGray(gray, percentage, ppShape);
}

TxResultCode ObjectTracker::InitGray(const Shape& outline, const cv::Mat& gray)
{
    TX_TRY(checkGray(gray));
    return tx::guardOpenCv([&] {
        gray.copyTo(current_);
        Shape::CopyFrom(&outline, &outline_);

        mask_.create(gray.size(), CV_8UC1);
        mask_.setTo(cv::Scalar(0));
        const std::vector<cv::Point> polygon = PixelPolygonForFill(outline, gray.size());
        if (!polygon.empty())
            cv::fillPoly(mask_, std::vector<std::vector<cv::Point>>{polygon}, cv::Scalar(255), cv::LINE_8);

        points_.clear();
        if (cv::countNonZero(mask_) > 0) {
            // No limit on the count: every corner of the object may help.
            cv::goodFeaturesToTrack(current_, points_, 0, kCornerQuality, kCornerMinDistance, mask_,
                                    kCornerBlockSize, false, kHarrisK);
            if (!points_.empty())
                cv::cornerSubPix(current_, points_, kSubPixelHalfWindow, cv::Size(-1, -1), refinementCriteria());
        }
        initialCount_ = static_cast<int>(points_.size());
        previousPyramidReady_ = false;
        currentPyramid_.clear();
        return TX_OK;
    });
}

TxResultCode ObjectTracker::TrackGray(const cv::Mat& gray, float* percentage, Shape** ppShape)
{
    TX_TRY(checkGray(gray));
    return tx::guardOpenCv([&] {
        // The current frame becomes the previous one, pyramid included.
        cv::swap(current_, previous_);
        std::swap(currentPyramid_, previousPyramid_);
        previousPyramidReady_ = previousPyramidReady_ && !previousPyramid_.empty();
        gray.copyTo(current_);

        if (points_.empty()) {
            *percentage = 0.0f;
            return TX_OK;
        }

        if (!previousPyramidReady_)
            cv::buildOpticalFlowPyramid(previous_, previousPyramid_, kFlowWindow, kFlowMaxLevel);
        cv::buildOpticalFlowPyramid(current_, currentPyramid_, kFlowWindow, kFlowMaxLevel);
        cv::calcOpticalFlowPyrLK(previousPyramid_, currentPyramid_, points_, nextPoints_, status_, cv::noArray(),
                                 kFlowWindow, kFlowMaxLevel, refinementCriteria());
        cv::calcOpticalFlowPyrLK(currentPyramid_, previousPyramid_, nextPoints_, backPoints_, backStatus_,
                                 cv::noArray(), kFlowWindow, kFlowMaxLevel, refinementCriteria());
        previousPyramidReady_ = true;

        // Keep the followed points, in order, at their new places.
        std::vector<cv::Point2f> before;
        before.reserve(points_.size());
        size_t kept = 0;
        for (size_t i = 0; i < points_.size(); ++i)
            if (status_[i] == 1 && backStatus_[i] == 1 &&
                cv::norm(backPoints_[i] - points_[i]) <= kMaxRoundTripError) {
                before.push_back(points_[i]);
                points_[kept++] = nextPoints_[i];
            }
        points_.resize(kept);

        if (kept > 0) {
            PointSetSimilarity s = estimatePointSetSimilarity(before, points_);
            if (!s.degenerate && dropPointsFarOff(s, &before, &points_))
                s = estimatePointSetSimilarity(before, points_);
            kept = points_.size();
            const cv::Matx22f r = s.degenerate ? cv::Matx22f::eye() : cv::Matx22f(s.rotation * s.scale);
            const cv::Vec2f t(static_cast<float>(s.translation[0]), static_cast<float>(s.translation[1]));
            for (PointD& p : outline_.points) {
                const cv::Vec2f q = r * cv::Vec2f(static_cast<float>(p.x), static_cast<float>(p.y)) + t;
                p = {q[0], q[1]};
            }
            outline_.RecomputeCenter();
        }
        *percentage = static_cast<float>(kept) / static_cast<float>(initialCount_);
        *ppShape = &outline_;
        return TX_OK;
    });
}

}  // namespace qv
