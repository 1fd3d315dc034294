// OpenCV pictures as image-library images and back, for tests and benchmarks
// that compare with OpenCV or read the samples with it.
#pragma once

#include <cstdint>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "TxImages.hpp"
#include "tx_test/samples.h"

namespace tx::test {

// A copy of an 8-bit picture: one channel as txpfGrayscale, three as txpfRgb
// (from OpenCV's B, G, R order unless rgb says the picture is in R, G, B
// already). Null when the image cannot be made.
inline tx::ImagePtr toTxImage(const cv::Mat& mat, bool rgb = false)
{
    cv::Mat source = mat;
    TxPixelFormat format = txpfGrayscale;
    if (mat.channels() == 3) {
        if (!rgb) {
            source = cv::Mat();  // a new buffer: the caller's picture stays as it was
            cv::cvtColor(mat, source, cv::COLOR_BGR2RGB);
        }
        format = txpfRgb;
    }
    TxImage* image = nullptr;
    TxImageCreateFromData(format, static_cast<uint32_t>(source.cols), static_cast<uint32_t>(source.rows), 0, 0.0f,
                          0.0f, static_cast<int32_t>(source.step), source.data, &image);
    return tx::ImagePtr(image);
}

// A sample as txpfRgb (txpfGrayscale when gray is set); null when it is absent.
inline tx::ImagePtr loadSampleImage(const std::string& name, bool gray = false)
{
    const cv::Mat mat = cv::imread(samplePath(name), gray ? cv::IMREAD_GRAYSCALE : cv::IMREAD_COLOR);
    return mat.empty() ? nullptr : toTxImage(mat);
}

// A sample read by OpenCV in gray; empty when it is absent.
inline cv::Mat loadGray(const std::string& name)
{
    return cv::imread(samplePath(name), cv::IMREAD_GRAYSCALE);
}

// The pixels of an 8-bit gray or RGB image, shared (not copied).
inline cv::Mat matView(TxImage* image)
{
    TxPixelFormat format = 0;
    uint32_t width = 0, height = 0, stride = 0;
    void* pixels = nullptr;
    if (image == nullptr || TxImageGetPixelFormat(image, &format) != TX_OK || TxImageGetWidth(image, &width) != TX_OK ||
        TxImageGetHeight(image, &height) != TX_OK || TxImageGetStride(image, &stride) != TX_OK ||
        TxImageGetPixels(image, &pixels) != TX_OK)
        return cv::Mat();
    const int type = format == txpfRgb ? CV_8UC3 : CV_8UC1;
    return cv::Mat(static_cast<int>(height), static_cast<int>(width), type, pixels, stride);
}

}  // namespace tx::test
