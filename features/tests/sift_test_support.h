// SIFT templates of pictures, for the feature library's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Lumidor.h"
#include "tx_test/mat_images.h"

namespace tx::test {

// Extracts the SIFT template of a gray or BGR mat.
inline std::unique_ptr<tarvex::Lumidor::SIFT::FtrTemplateSIFT> extract(const cv::Mat& mat, int threads = 0)
{
    using namespace tarvex::Lumidor;
    tx::ImagePtr image = toTxImage(mat);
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

}  // namespace tx::test
