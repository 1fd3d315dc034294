// FtrExtracorSIFT: SIFT keypoints of an image, or of the masked part of it, into a
// FtrTemplateSIFT.
//
// Colour images become grey through OpenCV's BGR-to-grey weights applied to the
// bytes as they lie, so for R, G, B pixels red weighs 0.114 and blue 0.299. Stored
// templates were made that way, and templates made now must match them. The grey
// bytes are divided by 255 into the detector's float image. Keypoints go into the
// template in the reverse order of their detection; with a mask, only those whose
// pixel (position rounded half up) is non-zero in the mask.
#include <cstdint>
#include <opencv2/imgproc.hpp>

#include "TxCheck.hpp"
#include "TxGuardOpenCv.hpp"
#include "lumidor/error_status.h"
#include "lumidor/media.h"
#include "lumidor/sift.h"
#include "sift_detector.h"
#include "sift_settings.h"

namespace tarvex::Lumidor::SIFT {

namespace {

// Larger images would need more working memory (about 30 bytes a pixel) than a
// machine can be expected to give; they answer -4 before anything is allocated.
constexpr std::int64_t kMaxImagePixels = std::int64_t{1} << 27;

bool isMasked(const cv::Mat& mask, float y, float x)
{
    const int r = static_cast<int>(y + 0.5f);
    const int c = static_cast<int>(x + 0.5f);
    if (r < 0 || c < 0 || r >= mask.rows || c >= mask.cols)
        return true;
    return mask.ptr<std::uint8_t>(r)[c] == 0;
}

}  // namespace

FtrExtracorSIFT::FtrExtracorSIFT() : detector_(std::make_unique<SiftDetector>()) {}

FtrExtracorSIFT::~FtrExtracorSIFT() = default;

int FtrExtracorSIFT::GetTypeId(int* pTypeId) const
{
    TX_CHECK_NULL(pTypeId);
    *pTypeId = kTypeId;
    return TX_OK;
}

int FtrExtracorSIFT::GetSubTypeId(int* pSubTypeId) const
{
    TX_CHECK_NULL(pSubTypeId);
    *pSubTypeId = kSubTypeId;
    return TX_OK;
}

int FtrExtracorSIFT::GetMaxTemplateSize(int* pSize) const
{
    TX_CHECK_NULL(pSize);
    *pSize = kPlannedMaxKeypoints * (GetDescriptorLength() + 16) + FtrTemplateSIFT::kHeaderSize;
    return TX_OK;
}

int FtrExtracorSIFT::GetDescriptorLength() const
{
    return detector_->descriptorLength();
}

void FtrExtracorSIFT::SetThreadCount(int threadCount)
{
    detector_->setThreadCount(threadCount);
}

int FtrExtracorSIFT::GetThreadCount() const
{
    return detector_->threadCount();
}

int FtrExtracorSIFT::Extract(IMedia* pMedia, IFtrTemplate* pTemplate, int* pExtracted)
{
    TX_CHECK_NULL(pExtracted);
    TX_CHECK_NULL(pMedia);
    TX_CHECK_NULL(pTemplate);
    *pExtracted = 0;
    cvSetErrStatus(kStatusOk);
    return tx::guardOpenCv([&]() -> int {
        FtrTemplateSIFT* siftTemplate = dynamic_cast<FtrTemplateSIFT*>(pTemplate);
        if (siftTemplate == nullptr)
            return tx::fail(TX_ERROR_INVALID_ARGUMENT, L"pTemplate is invalid");

        int typeId = 0;
        TX_TRY(pMedia->GetTypeId(&typeId));
        cv::Mat mask;
        const bool hasMask = typeId == ImageMediaWithMask::StaticTypeId();
        if (hasMask) {
            const auto* withMask = dynamic_cast<const ImageMediaWithMask*>(pMedia);
            if (withMask == nullptr)
                return tx::fail(TX_ERROR_INVALID_ARGUMENT, L"pMedia is invalid");
            TX_TRY(withMask->GetMaskMat(&mask));
            if (mask.type() != CV_8UC1)
                return tx::fail(TX_ERROR_INVALID_ARGUMENT, L"pMedia is invalid");
        } else if (typeId != ImageMedia::StaticTypeId()) {
            return tx::fail(TX_ERROR_INVALID_ARGUMENT, L"pMedia is invalid");
        }
        const auto* media = dynamic_cast<const ImageMedia*>(pMedia);
        if (media == nullptr)
            return tx::fail(TX_ERROR_INVALID_ARGUMENT, L"pMedia is invalid");

        cv::Mat image;
        TX_TRY(media->GetMat(&image));
        const int channels = image.channels();
        if (image.depth() != CV_8U || (channels != 1 && channels != 3 && channels != 4))
            return tx::fail(TX_ERROR_INVALID_FORMAT);
        // The mask is read at every keypoint: one of another size would be read
        // out of bounds or at the wrong places.
        if (hasMask && (mask.rows != image.rows || mask.cols != image.cols))
            return tx::fail(TX_ERROR_INVALID_ARGUMENT, L"pMedia is invalid");
        if (static_cast<std::int64_t>(image.rows) * image.cols > kMaxImagePixels)
            return tx::fail(TX_ERROR_OUT_OF_MEMORY);

        cv::Mat gray = image;
        if (channels != 1)
            cv::cvtColor(image, gray, cv::COLOR_BGR2GRAY);

        detector_->init(gray.cols, gray.rows);
        detector_->settings().contrastThreshold = kContrastThreshold;
        detector_->detectBytes(gray.ptr<std::uint8_t>(0), static_cast<std::ptrdiff_t>(gray.step[0]), gray.cols,
                               gray.rows);

        const int found = static_cast<int>(detector_->keypointCount());
        int count = 0;
        for (int i = 0; i < found; ++i) {
            const SiftKeypoint& k = detector_->keypoint(static_cast<std::size_t>(i));
            if (!hasMask || !isMasked(mask, k.y, k.x))
                ++count;
        }
        if (count == 0)
            return TX_OK;

        const int descriptorLength = GetDescriptorLength();
        TX_TRY(siftTemplate->Allocate(count, descriptorLength));
        int n = 0;
        for (int i = found - 1; i >= 0; --i) {
            const SiftKeypoint& k = detector_->keypoint(static_cast<std::size_t>(i));
            if (hasMask && isMasked(mask, k.y, k.x))
                continue;
            siftTemplate->X()[n] = k.x;
            siftTemplate->Y()[n] = k.y;
            siftTemplate->Orientations()[n] = k.orientation;
            siftTemplate->Scales()[n] = k.scale;
            std::memcpy(siftTemplate->Descriptors() + static_cast<std::size_t>(n) * descriptorLength,
                        detector_->descriptor(static_cast<std::size_t>(i)), static_cast<std::size_t>(descriptorLength));
            ++n;
        }
        *pExtracted = 1;
        return TX_OK;
    });
}

}  // namespace tarvex::Lumidor::SIFT
