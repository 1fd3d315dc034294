// The histogram picture: bin (hue i, saturation j) becomes pixel (row i,
// column j), bins scaled so the largest is 255 and rounded to the nearest level.
#include "histogram_picture.h"

#include <algorithm>
#include <cfloat>

#include <opencv2/core.hpp>

namespace qv {

void DrawHistogram(cv::Mat& destination, const ColorHist& histogram)
{
    CV_Assert(destination.type() == CV_8UC1);
    destination.setTo(0);
    const cv::Mat& bins = histogram.Bins();
    double largest = 0.0;
    cv::minMaxLoc(bins, nullptr, &largest);
    // An empty histogram stays black instead of being blown up.
    if (largest <= FLT_EPSILON)
        largest = 1.0;
    const int rows = std::min(bins.rows, destination.rows);
    const int cols = std::min(bins.cols, destination.cols);
    for (int i = 0; i < rows; ++i) {
        const float* bin = bins.ptr<float>(i);
        uint8_t* pixel = destination.ptr<uint8_t>(i);
        for (int j = 0; j < cols; ++j)
            pixel[j] = cv::saturate_cast<uint8_t>(bin[j] * 255.0 / largest);
    }
}

}  // namespace qv
