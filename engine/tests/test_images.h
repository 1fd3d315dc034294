// Pictures for engine tests: the opencv-doc samples, read with OpenCV and
// copied into image-library images (RGB), or made synthetically.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "Lumidor.h"
#include "TxImages.h"

namespace testimages {

struct ImageFree {
    void operator()(TxImage* image) const { TxImageFree(image); }
};
using ImagePtr = std::unique_ptr<TxImage, ImageFree>;

inline std::string samplePath(const char* name)
{
    return std::string(TX_TEST_DATA_DIR) + "/" + name;
}

inline bool haveSample(const char* name)
{
    return std::filesystem::exists(samplePath(name));
}

// A new image of the given format holding mat (8-bit, 1 or 3 channels in RGB order).
inline ImagePtr fromMat(const cv::Mat& mat)
{
    const TxPixelFormat format = mat.channels() == 1 ? txpfGrayscale : txpfRgb;
    TxImage* raw = nullptr;
    EXPECT_EQ(TxImageCreate(format, static_cast<uint32_t>(mat.cols), static_cast<uint32_t>(mat.rows), 0, 0, 0, &raw),
              TX_OK);
    ImagePtr image(raw);
    cv::Mat view;
    EXPECT_EQ(tarvex::Lumidor::ImageToMat(image.get(), &view), 0);
    mat.copyTo(view);
    return image;
}

// A sample picture as txpfRgb (or txpfGrayscale when gray is set).
inline ImagePtr loadSample(const char* name, bool gray = false)
{
    cv::Mat bgr = cv::imread(samplePath(name), gray ? cv::IMREAD_GRAYSCALE : cv::IMREAD_COLOR);
    if (bgr.empty())
        return nullptr;
    if (!gray)
        cv::cvtColor(bgr, bgr, cv::COLOR_BGR2RGB);
    return fromMat(bgr);
}

inline cv::Mat view(TxImage* image)
{
    cv::Mat m;
    EXPECT_EQ(tarvex::Lumidor::ImageToMat(image, &m), 0);
    return m;
}

}  // namespace testimages
