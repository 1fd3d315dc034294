// FtrExtracorSIFT: SIFT keypoints of an image, or of the masked part of it, into a
// FtrTemplateSIFT.
//
// Colour images become grey through the classic BGR-to-grey weights applied to
// the bytes as they lie, so for R, G, B pixels red weighs 0.114 and blue 0.299,
// in that conversion's 14-bit fixed point: grey = (1868 b0 + 9617 b1 + 4899 b2
// + 8192) >> 14. Stored templates were made that way, and templates made now
// must match them bit for bit; cv::cvtColor of today's OpenCV rounds some
// pixels one level apart, so the conversion is done here. The grey bytes are
// divided by 255 into the detector's float image. Keypoints go into the
// template in the reverse order of their detection; with a mask, only those whose
// pixel (position rounded half up) is non-zero in the mask.
#include <cstdint>
#include <opencv2/core.hpp>

#include "TxCheck.hpp"
#include "TxCpu.hpp"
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

// Weights of the first, second and third byte of a pixel, and the rounding,
// in 14-bit fixed point.
constexpr int kGrayWeight0 = 1868;
constexpr int kGrayWeight1 = 9617;
constexpr int kGrayWeight2 = 4899;
constexpr int kGrayShift = 14;
constexpr int kGrayRounding = 1 << (kGrayShift - 1);

inline std::uint8_t grayOf(const std::uint8_t* p)
{
    return static_cast<std::uint8_t>((kGrayWeight0 * p[0] + kGrayWeight1 * p[1] + kGrayWeight2 * p[2] + kGrayRounding) >>
                                     kGrayShift);
}

#ifdef TX_CPU_X86
// Sixteen three-byte pixels are 48 bytes in three vectors; byte shuffles gather
// each byte position of the sixteen pixels into one vector, and pmaddwd forms
// the weighted sums from 16-bit (b0, b1) and (b2, 1) pairs.
using ShuffleMask = std::int8_t[16];

// kGather[c][part]: byte c of pixels 0..15 taken from input vector `part`.
constexpr auto kGather = [] {
    struct Table {
        ShuffleMask m[3][3];
    } t{};
    for (int c = 0; c < 3; ++c)
        for (int part = 0; part < 3; ++part)
            for (int j = 0; j < 16; ++j) {
                const int position = 3 * j + c;
                t.m[c][part][j] = position / 16 == part ? static_cast<std::int8_t>(position % 16)
                                                        : static_cast<std::int8_t>(0x80);   // a zero byte
            }
    return t;
}();

TX_TARGET_SSSE3 inline __m128i gatherByte(__m128i a, __m128i b, __m128i c, int channel)
{
    auto mask = [&](int part) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kGather.m[channel][part])); };
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, mask(0)), _mm_shuffle_epi8(b, mask(1))),
                        _mm_shuffle_epi8(c, mask(2)));
}

TX_TARGET_SSSE3 inline __m128i weighFour(__m128i pairs01, __m128i pairs2r)
{
    const __m128i w01 = _mm_set1_epi32((kGrayWeight1 << 16) | kGrayWeight0);
    const __m128i w2r = _mm_set1_epi32((kGrayRounding << 16) | kGrayWeight2);
    return _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(pairs01, w01), _mm_madd_epi16(pairs2r, w2r)), kGrayShift);
}

// Converts whole groups of sixteen pixels; returns how many pixels it did.
TX_TARGET_SSSE3 int grayOfThreeByteRowSsse3(const std::uint8_t* pixels, std::uint8_t* gray,
                                            int count)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    int i = 0;
    for (; i + 16 <= count; i += 16, pixels += 48, gray += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 32));
        const __m128i b0 = gatherByte(a, b, c, 0), b1 = gatherByte(a, b, c, 1), b2 = gatherByte(a, b, c, 2);
        const __m128i low01 = _mm_unpacklo_epi8(b0, b1), high01 = _mm_unpackhi_epi8(b0, b1);
        const __m128i low2r = _mm_unpacklo_epi8(b2, one), high2r = _mm_unpackhi_epi8(b2, one);
        const __m128i s0 = weighFour(_mm_unpacklo_epi8(low01, zero), _mm_unpacklo_epi8(low2r, zero));
        const __m128i s1 = weighFour(_mm_unpackhi_epi8(low01, zero), _mm_unpackhi_epi8(low2r, zero));
        const __m128i s2 = weighFour(_mm_unpacklo_epi8(high01, zero), _mm_unpacklo_epi8(high2r, zero));
        const __m128i s3 = weighFour(_mm_unpackhi_epi8(high01, zero), _mm_unpackhi_epi8(high2r, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(gray),
                         _mm_packus_epi16(_mm_packs_epi32(s0, s1), _mm_packs_epi32(s2, s3)));
    }
    return i;
}
#endif

// Grey bytes of an 8-bit image of three or four channels (the fourth is ignored).
cv::Mat grayOfColour(const cv::Mat& image)
{
    cv::Mat gray(image.rows, image.cols, CV_8UC1);
    const int channels = image.channels();
    for (int y = 0; y < image.rows; ++y) {
        const std::uint8_t* in = image.ptr<std::uint8_t>(y);
        std::uint8_t* out = gray.ptr<std::uint8_t>(y);
        int x = 0;
#ifdef TX_CPU_X86
        if (channels == 3 && tx::cpu::hasSsse3())
            x = grayOfThreeByteRowSsse3(in, out, image.cols);
#endif
        for (; x < image.cols; ++x)
            out[x] = grayOf(in + static_cast<std::ptrdiff_t>(x) * channels);
    }
    return gray;
}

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

        const cv::Mat gray = channels == 1 ? image : grayOfColour(image);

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
