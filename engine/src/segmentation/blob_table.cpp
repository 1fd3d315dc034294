// Blob analysis of the object mask.
//
// 1. Brightness spread: of the frame's HSV value channel, low = the level at
//    which the count from 0 upwards reaches b and high = the level at which the
//    count from 255 downwards reaches b, b = round(5 % of the pixels), at least 1.
// 2. Labelling: two passes over the non-zero mask pixels, 4-connected (left and
//    upper neighbours), with a union-find table of label equivalences; the
//    roots are renumbered 1..n in raster order.
// 3. Per blob: pixel count and the sum of the Euclidean BGR distances between
//    frame and background (each a float truncated to an integer); records are
//    sorted by size, largest first, and the sum becomes a mean.
// 4. Blobs under the minimum size or with a mean distance below
//    (high - low) x 56 / 200 are marked 100 in the mask; the update mask is
//    eroded three times, keeping the background away from object edges.
#include "blob_table.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace qv {

namespace {

constexpr double kPercentileShare = 0.05;
constexpr int kDistanceNumerator = 56;
constexpr int kDistanceDenominator = 200;
constexpr int kErosions = 3;
constexpr int kLevels = 256;
constexpr int kChannels = 3;

}  // namespace

void BlobTable::SetImageSize(int width, int height)
{
    labels_.create(height, width, CV_32SC1);
}

void BlobTable::Release()
{
    labels_.release();
    records_.clear();
    parent_.clear();
    distanceSums_.clear();
    marked_.clear();
}

int32_t BlobTable::findRoot(int32_t label)
{
    while (parent_[label] != label) {
        parent_[label] = parent_[parent_[label]];
        label = parent_[label];
    }
    return label;
}

int BlobTable::Label(const cv::Mat& mask)
{
    CV_Assert(mask.type() == CV_8UC1);
    labels_.create(mask.size(), CV_32SC1);
    parent_.assign(1, 0);

    for (int y = 0; y < mask.rows; ++y) {
        const uint8_t* m = mask.ptr<uint8_t>(y);
        int32_t* l = labels_.ptr<int32_t>(y);
        const int32_t* up = y > 0 ? labels_.ptr<int32_t>(y - 1) : nullptr;
        for (int x = 0; x < mask.cols; ++x) {
            if (m[x] == 0) {
                l[x] = 0;
                continue;
            }
            const int32_t left = x > 0 ? l[x - 1] : 0;
            const int32_t above = up ? up[x] : 0;
            if (left == 0 && above == 0) {
                const auto label = static_cast<int32_t>(parent_.size());
                parent_.push_back(label);
                l[x] = label;
            } else if (left != 0 && above != 0) {
                // Join the two trees under the smaller root, so every root is
                // the first label its blob received.
                const int32_t a = findRoot(left);
                const int32_t b = findRoot(above);
                const int32_t root = std::min(a, b);
                parent_[a] = root;
                parent_[b] = root;
                l[x] = root;
            } else {
                l[x] = left != 0 ? left : above;
            }
        }
    }

    int32_t count = 0;
    for (size_t i = 1; i < parent_.size(); ++i) {
        // Every label's parent is a smaller label, already renumbered to the
        // number of its blob; a root starts a new blob.
        const int32_t parent = parent_[i];
        parent_[i] = parent == static_cast<int32_t>(i) ? ++count : parent_[parent];
    }
    for (int y = 0; y < labels_.rows; ++y) {
        int32_t* l = labels_.ptr<int32_t>(y);
        for (int x = 0; x < labels_.cols; ++x)
            l[x] = parent_[l[x]];
    }
    return count;
}

void BlobTable::valuePercentiles(const cv::Mat& hsv8)
{
    int counts[kLevels] = {};
    for (int y = 0; y < hsv8.rows; ++y) {
        const uint8_t* p = hsv8.ptr<uint8_t>(y) + 2;
        for (int x = 0; x < hsv8.cols; ++x, p += kChannels)
            ++counts[*p];
    }
    const double pixels = static_cast<double>(hsv8.total());
    const int64_t b = std::max<int64_t>(1, static_cast<int64_t>(pixels * kPercentileShare + 0.5));
    int64_t sum = 0;
    low_ = kLevels - 1;
    for (int level = 0; level < kLevels; ++level) {
        sum += counts[level];
        if (sum >= b) {
            low_ = level;
            break;
        }
    }
    sum = 0;
    high_ = 0;
    for (int level = kLevels - 1; level >= 0; --level) {
        sum += counts[level];
        if (sum >= b) {
            high_ = level;
            break;
        }
    }
}

void BlobTable::Process(const cv::Mat& frame, const HsvPlanes& framePlanes, cv::Mat& objectMask,
                        cv::Mat& updateMask, const cv::Mat& background, int minBlobSize)
{
    CV_Assert(frame.type() == CV_8UC3 && background.type() == CV_8UC3 && objectMask.type() == CV_8UC1);
    CV_Assert(frame.size() == objectMask.size() && background.size() == frame.size() &&
              framePlanes.Size() == frame.size());
    valuePercentiles(framePlanes.Hsv8());

    const int count = Label(objectMask);
    records_.resize(count);
    distanceSums_.assign(count, 0);
    for (int i = 0; i < count; ++i)
        records_[i] = BlobRecord{i, 0, 0};

    for (int y = 0; y < frame.rows; ++y) {
        const int32_t* l = labels_.ptr<int32_t>(y);
        const uint8_t* f = frame.ptr<uint8_t>(y);
        const uint8_t* b = background.ptr<uint8_t>(y);
        for (int x = 0; x < frame.cols; ++x, f += kChannels, b += kChannels) {
            if (l[x] == 0)
                continue;
            const int index = l[x] - 1;
            ++records_[index].pixelCount;
            float squares = 0.0f;
            for (int c = 0; c < kChannels; ++c) {
                const float d = static_cast<float>(f[c]) - static_cast<float>(b[c]);
                squares += d * d;
            }
            distanceSums_[index] += static_cast<int64_t>(std::sqrt(squares));
        }
    }

    std::sort(records_.begin(), records_.end(),
              [](const BlobRecord& a, const BlobRecord& b) { return a.pixelCount > b.pixelCount; });
    const int distanceLimit = (high_ - low_) * kDistanceNumerator / kDistanceDenominator;
    marked_.assign(static_cast<size_t>(count) + 1, 0);
    for (BlobRecord& r : records_) {
        r.colorDistance = static_cast<int32_t>(distanceSums_[r.labelIndex] / r.pixelCount);
        marked_[r.labelIndex + 1] = r.pixelCount < minBlobSize || r.colorDistance < distanceLimit;
    }

    for (int y = 0; y < objectMask.rows; ++y) {
        const int32_t* l = labels_.ptr<int32_t>(y);
        uint8_t* m = objectMask.ptr<uint8_t>(y);
        for (int x = 0; x < objectMask.cols; ++x)
            if (marked_[l[x]])
                m[x] = kMarked;
    }

    cv::erode(updateMask, updateMask, cv::Mat(), cv::Point(-1, -1), kErosions);
}

}  // namespace qv
