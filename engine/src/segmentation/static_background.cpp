// Static background model.
//
// Difference: d = max over the channels c of |frame_c - trunc(background_c)|,
// clipped to 255; otsuThreshold's method over the 256 counts of d picks the threshold T.
// Masks: a pixel is object when T > 15 (else the whole difference is camera
// noise) and d > 8T/10 (integer division), and is kept out of the background
// update when d > T, so the band between the two limits is object but still
// learnt. Update: OpenCV's running average with alpha 0.005 under a mask.
#include "static_background.h"

#include <algorithm>
#include <cstdlib>

#include <opencv2/imgproc.hpp>

namespace qv {

namespace {

constexpr int kChannels = 3;
constexpr int kMaxDifference = 255;
constexpr uint8_t kMaskOn = 255;

// Backgrounds stay near 0..255 (they average frames and are shifted by mean
// frame differences); the clamp keeps the integer conversion defined anyway.
constexpr float kBackgroundLimit = 65536.0f;

}  // namespace

template <class T>
void StaticBackGrounds<T>::Difference(const cv::Mat& frame, cv::Mat& difference, int* pThreshold)
{
    CV_Assert(frame.type() == CV_8UC3 && frame.size() == background_.size());
    difference.create(frame.size(), CV_8UC1);
    histogram_.fill(0);
    for (int y = 0; y < frame.rows; ++y) {
        const uint8_t* f = frame.ptr<uint8_t>(y);
        const T* b = background_.ptr<T>(y);
        uint8_t* d = difference.ptr<uint8_t>(y);
        for (int x = 0; x < frame.cols; ++x, f += kChannels, b += kChannels) {
            int largest = 0;
            for (int c = 0; c < kChannels; ++c) {
                const int level = static_cast<int>(std::clamp<T>(b[c], -kBackgroundLimit, kBackgroundLimit));
                largest = std::max(largest, std::abs(f[c] - level));
            }
            largest = std::min(largest, kMaxDifference);
            d[x] = static_cast<uint8_t>(largest);
            ++histogram_[largest];
        }
    }
    *pThreshold = otsuThreshold(histogram_);
}

template <class T>
void StaticBackGrounds<T>::Masks(const cv::Mat& difference, cv::Mat& updateMask, cv::Mat& objectMask, bool flag,
                                 int threshold, int* pFound)
{
    CV_Assert(difference.type() == CV_8UC1);
    updateMask.create(difference.size(), CV_8UC1);
    objectMask.create(difference.size(), CV_8UC1);
    *pFound = 0;
    const bool objectsPossible = flag && threshold > kNoiseThreshold;
    const int objectLimit = (kObjectNumerator * threshold) / kObjectDenominator;
    for (int y = 0; y < difference.rows; ++y) {
        const uint8_t* e = difference.ptr<uint8_t>(y);
        uint8_t* update = updateMask.ptr<uint8_t>(y);
        uint8_t* object = objectMask.ptr<uint8_t>(y);
        for (int x = 0; x < difference.cols; ++x) {
            const bool isObject = objectsPossible && e[x] > objectLimit;
            object[x] = isObject ? kMaskOn : 0;
            if (isObject)
                *pFound = 1;
            update[x] = flag && e[x] > threshold ? 0 : kMaskOn;
        }
    }
}

template <class T>
void StaticBackGrounds<T>::Compose(const cv::Mat& mask, const cv::Mat& frame, cv::Mat& out, double blue,
                                   double green, double red)
{
    CV_Assert(mask.type() == CV_8UC1 && frame.type() == CV_8UC3 && mask.size() == frame.size());
    out.create(frame.size(), CV_8UC3);
    const uint8_t fill[kChannels] = {static_cast<uint8_t>(static_cast<int>(blue)),
                                     static_cast<uint8_t>(static_cast<int>(green)),
                                     static_cast<uint8_t>(static_cast<int>(red))};
    for (int y = 0; y < frame.rows; ++y) {
        const uint8_t* m = mask.ptr<uint8_t>(y);
        const uint8_t* f = frame.ptr<uint8_t>(y);
        uint8_t* o = out.ptr<uint8_t>(y);
        for (int x = 0; x < frame.cols; ++x, f += kChannels, o += kChannels) {
            const uint8_t* source = m[x] == kMaskOn ? f : fill;
            o[0] = source[0];
            o[1] = source[1];
            o[2] = source[2];
        }
    }
}

template <class T>
void StaticBackGrounds<T>::Shift(double a, double b, double c)
{
    background_ += cv::Scalar(a, b, c);
}

template <class T>
void StaticBackGrounds<T>::CopyTo8Bit(cv::Mat& destination) const
{
    background_.convertTo(destination, CV_8U);
}

template class StaticBackGrounds<float>;

void StaticBackGround::Init(int width, int height, int /*channels: always 3*/)
{
    background_.create(height, width, CV_32FC3);
    background_.setTo(0);
}

void StaticBackGround::Start(const cv::Mat* frame)
{
    if (frame == nullptr) {
        background_.setTo(0);
        return;
    }
    CV_Assert(frame->type() == CV_8UC3 && frame->size() == background_.size());
    frame->convertTo(background_, CV_32F);
}

void StaticBackGround::Update(const cv::Mat& frame, const cv::Mat& mask)
{
    cv::accumulateWeighted(frame, background_, alpha_, mask);
}

}  // namespace qv
