// Helpers shared by the feature library's tests: sample images as TxImage, and
// SIFT templates extracted from them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "Lumidor.h"

namespace lumidor_test {

struct ImageDeleter {
    void operator()(TxImage* image) const { TxImageFree(image); }
};
using ImagePtr = std::unique_ptr<TxImage, ImageDeleter>;

inline std::string dataPath(const std::string& name)
{
    return std::string(TX_TEST_DATA_DIR) + "/" + name;
}

inline bool haveData(const std::string& name)
{
    return std::filesystem::exists(dataPath(name));
}

// A copy of mat (8-bit gray, or 3-channel in OpenCV's B, G, R order) as a txpfGrayscale
// or txpfRgb image with rows padded to 4 bytes.
inline ImagePtr imageFromMat(const cv::Mat& mat)
{
    cv::Mat pixels = mat;
    TxPixelFormat format = txpfGrayscale;
    if (mat.channels() == 3) {
        cv::cvtColor(mat, pixels, cv::COLOR_BGR2RGB);
        format = txpfRgb;
    }
    TxImage* image = nullptr;
    const TxResultCode result =
        TxImageCreateFromData(format, static_cast<uint32_t>(pixels.cols), static_cast<uint32_t>(pixels.rows), 0, 0, 0,
                              static_cast<int32_t>(pixels.step), pixels.data, &image);
    EXPECT_EQ(result, TX_OK);
    return ImagePtr(image);
}

// Gray sample image; empty when the file is missing.
inline cv::Mat loadGray(const std::string& name)
{
    return cv::imread(dataPath(name), cv::IMREAD_GRAYSCALE);
}

// Extracts the SIFT template of a gray or BGR mat.
inline std::unique_ptr<tarvex::Lumidor::SIFT::FtrTemplateSIFT> extract(const cv::Mat& mat, int threads = 0)
{
    using namespace tarvex::Lumidor;
    ImagePtr image = imageFromMat(mat);
    ImageMedia media(image.get());
    SIFT::FtrExtracorSIFT extractor;
    extractor.SetThreadCount(threads);
    auto result = std::make_unique<SIFT::FtrTemplateSIFT>();
    int extracted = -1;
    EXPECT_EQ(extractor.Extract(&media, result.get(), &extracted), TX_OK);
    return result;
}

// The blob of a template.
inline std::vector<uint8_t> blobOf(const tarvex::Lumidor::SIFT::FtrTemplateSIFT& t)
{
    int size = 0;
    EXPECT_EQ(t.GetSize(&size), TX_OK);
    std::vector<uint8_t> blob(static_cast<size_t>(size));
    int written = 0;
    if (size > 0) {
        EXPECT_EQ(t.Save(blob.data(), size, &written), TX_OK);
    }
    return blob;
}

}  // namespace lumidor_test
