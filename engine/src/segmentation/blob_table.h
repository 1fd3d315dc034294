// BlobTable: the blobs of an object mask with their sizes and colour distance
// to the background, used to drop specks and blobs that merely look like the
// background.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "hsv_planes.h"

namespace qv {

struct BlobRecord {
    int32_t labelIndex = 0;     // label - 1
    int32_t pixelCount = 0;
    int32_t colorDistance = 0;  // mean distance to the background, after Process
};

class BlobTable {
public:
    // Blobs smaller than this are specks.
    static constexpr int kMinBlobSize = 30;
    // Mask value of the pixels of dropped blobs.
    static constexpr uint8_t kMarked = 100;

    // Makes the label image (32-bit signed) for the segmentation size.
    void SetImageSize(int width, int height);
    void Release();

    // Labels the non-zero pixels of mask, 4-connected, into the label image
    // (0 = no blob, blobs 1..n in the order their first pixel is met row by
    // row); returns n.
    int Label(const cv::Mat& mask);

    // Blob analysis of the object mask of a frame (8-bit BGR) against the
    // background (8-bit BGR): every pixel of a blob smaller than minBlobSize, or
    // whose mean colour distance to the background is below 56/200 of the
    // spread of the frame's brightness (95th minus 5th percentile of HSV value),
    // is set to 100; the update mask is then eroded three times (3 x 3).
    void Process(const cv::Mat& frame, const HsvPlanes& framePlanes, cv::Mat& objectMask, cv::Mat& updateMask,
                 const cv::Mat& background, int minBlobSize);

    // Records of the last Process, largest blob first.
    const std::vector<BlobRecord>& Records() const { return records_; }
    const cv::Mat& Labels() const { return labels_; }
    int LowValue() const { return low_; }
    int HighValue() const { return high_; }

private:
    int32_t findRoot(int32_t label);
    void valuePercentiles(const cv::Mat& hsv8);

    std::vector<BlobRecord> records_;
    int low_ = 0;
    int high_ = 0;
    cv::Mat labels_;
    // Label equivalences of the first pass, then the final label of each.
    std::vector<int32_t> parent_;
    std::vector<int64_t> distanceSums_;
    std::vector<uint8_t> marked_;
};

}  // namespace qv
