// Texture extractor: the 96 filter-bank values of an image region.
//
// The region (a whole grey image, the centred square of a mask's bounding box,
// or a rectangle) is scaled to 100 x 100 pixels with bilinear interpolation, run
// through the filter bank (6 orientations, 16 scales), and read out scale-major
// with a window of one wavelength per scale: trunc(2^(i/4 + 2)) pixels.
//
// A region must have an area and lie inside its image; a mask one pixel wide or
// high, or a rectangle outside the image, is refused instead of being resized
// from nothing.
#include <algorithm>
#include <cstring>

#include <opencv2/imgproc.hpp>

#include "TxCheck.hpp"
#include "TxGuardOpenCv.hpp"
#include "lumidor/media.h"
#include "lumidor/texture.h"
#include "TxImages.hpp"

namespace tarvex::Lumidor::Texture {

namespace {

constexpr int kWorkSide = 100;   // every region is scaled to 100 x 100 pixels
constexpr int kWindows[kTextureScales] = {4, 4, 5, 6, 8, 9, 11, 13, 16, 19, 22, 26, 32, 38, 45, 53};

// An 8-bit grey image as an OpenCV header over its pixels, with its own stride.
int grayView(TxImage* hGray, cv::Mat* pView)
{
    // The format is checked first so that the CV_8UC1 header matches the pixels. The Mat borrows
    // the image's buffer and copies nothing, so it stays valid only while hGray does.
    TxPixelFormat format = 0;
    TX_TRY(TxImageGetPixelFormat(hGray, &format));
    TX_CHECK(format == txpfGrayscale, TX_ERROR_INVALID_ARGUMENT, nullptr);
    uint32_t width = 0, height = 0, stride = 0;
    void* pixels = nullptr;
    TX_TRY(TxImageGetWidth(hGray, &width));
    TX_TRY(TxImageGetHeight(hGray, &height));
    TX_TRY(TxImageGetStride(hGray, &stride));
    TX_TRY(TxImageGetPixels(hGray, &pixels));
    TX_CHECK(width > 0 && height > 0 && pixels != nullptr, TX_ERROR_INVALID_ARGUMENT, nullptr);
    *pView = cv::Mat(static_cast<int>(height), static_cast<int>(width), CV_8UC1, pixels, stride);
    return TX_OK;
}

}  // namespace

FtrExtractorTexture::FtrExtractorTexture()
{
    ensureBank();   // a failure is met again, and reported, by the first extraction
}

FtrExtractorTexture::~FtrExtractorTexture() = default;

int FtrExtractorTexture::ensureBank()
{
    // The bank is stored in bank_ only after both Create and Init succeed, so a failed attempt
    // leaves bank_ empty and the next call builds it again. Both failures are reported as out of
    // memory, whatever code the bank returned.
    if (bank_)
        return TX_OK;
    TextureFilterBank* bank = nullptr;
    if (TextureFilterBank::Create(&bank) < 0)
        return tx::fail(TX_ERROR_OUT_OF_MEMORY);
    TextureFilterBankPtr owner(bank);
    if (TextureFilterBank::Init(bank, kWorkSide, kWorkSide, kTextureOrientations, kTextureScales) < 0)
        return tx::fail(TX_ERROR_OUT_OF_MEMORY);
    bank_ = std::move(owner);
    return TX_OK;
}

int FtrExtractorTexture::GetTypeId(int* pTypeId) const
{
    TX_CHECK_NULL(pTypeId);
    *pTypeId = kTextureTypeId;
    return TX_OK;
}

int FtrExtractorTexture::GetSubTypeId(int* pSubTypeId) const
{
    TX_CHECK_NULL(pSubTypeId);
    *pSubTypeId = kTextureSubTypeId;
    return TX_OK;
}

int FtrExtractorTexture::GetMaxTemplateSize(int* pSize) const
{
    TX_CHECK_NULL(pSize);
    *pSize = kTextureTemplateSize;
    return TX_OK;
}

// ------------------------------------------------------------- the steps

int FtrExtractorTexture::computeFeatures(TxImage* hGray, TextureValues* pValues)
{
    cv::Mat view;
    // The view is taken here only to learn the image size; extractFromRect takes it again and
    // repeats the checks.
    TX_TRY(grayView(hGray, &view));
    return extractFromRect(hGray, 0, 0, view.cols, view.rows, pValues);
}

int FtrExtractorTexture::extractFromRect(TxImage* hGray, int x, int y, int width, int height,
                                         TextureValues* pValues)
{
    cv::Mat view;
    TX_TRY(grayView(hGray, &view));
    // The sums are done in 64 bits so that x + width cannot overflow int before being compared
    // with the image size.
    TX_CHECK(width > 0 && height > 0 && x >= 0 && y >= 0 && int64_t(x) + width <= view.cols &&
                 int64_t(y) + height <= view.rows,
             TX_ERROR_INVALID_ARGUMENT, nullptr);
    // The bank is built only after the arguments pass, so a refused rectangle never allocates it.
    TX_TRY(ensureBank());

    return tx::guardOpenCv([&]() -> TxResultCode {
        cv::Mat small;
        cv::resize(view(cv::Rect(x, y, width, height)), small, cv::Size(kWorkSide, kWorkSide), 0, 0,
                   cv::INTER_LINEAR);
        // Each grey byte is widened into the int buffer that LoadImage reads, 100 values per row,
        // row after row.
        pixels_.resize(size_t(kWorkSide) * kWorkSide);
        for (int row = 0; row < kWorkSide; ++row) {
            const uint8_t* src = small.ptr<uint8_t>(row);
            std::copy(src, src + kWorkSide, pixels_.begin() + ptrdiff_t(row) * kWorkSide);
        }

        TextureFilterBank* bank = bank_.get();
        // The calls must come in this order: LoadImage centres the image by the size set here, Run
        // filters what was loaded, and GetValue reads the responses of the last Run.
        TX_TRY(TextureFilterBank::SetSize(bank, kWorkSide, kWorkSide));
        TX_TRY(TextureFilterBank::LoadImage(bank, pixels_.data()));
        TX_TRY(TextureFilterBank::Run(bank));
        // The layout is scale-major: scale i, orientation k goes to index kTextureOrientations * i
        // + k. If any GetValue fails, this buffer is freed and *pValues is left as it was.
        TextureValues values(new float[kTextureValueCount]);
        for (int i = 0; i < kTextureScales; ++i)
            for (int k = 0; k < kTextureOrientations; ++k)
                TX_TRY(TextureFilterBank::GetValue(bank, i, k, kWindows[i], kWindows[i],
                                                   &values[kTextureOrientations * i + k]));
        *pValues = std::move(values);
        return TX_OK;
    });
}

int FtrExtractorTexture::extractInMask(TxImage* hGray, TxImage* hMask, TextureValues* pValues)
{
    cv::Mat gray, mask;
    TX_TRY(grayView(hGray, &gray));
    TX_TRY(grayView(hMask, &mask));
    TX_CHECK(gray.size() == mask.size(), TX_ERROR_INVALID_ARGUMENT, nullptr);

    // Bounding box of the non-zero pixels; its width and height are the
    // differences of the extreme columns and rows.
    int x0 = mask.cols, y0 = mask.rows, x1 = -1, y1 = -1;
    // The loop gathers the extreme rows and columns of the non-zero pixels. If none are found, x1
    // stays at -1.
    for (int row = 0; row < mask.rows; ++row) {
        const uint8_t* m = mask.ptr<uint8_t>(row);
        for (int col = 0; col < mask.cols; ++col) {
            if (m[col] != 0) {
                x0 = std::min(x0, col);
                x1 = std::max(x1, col);
                y0 = std::min(y0, row);
                y1 = std::max(y1, row);
            }
        }
    }
    int x = 0, y = 0, width = mask.cols, height = mask.rows;
    // An all-zero mask keeps the whole image as its box. Otherwise non-zero columns 10 to 19 give
    // x = 10 and width 9.
    if (x1 >= 0) {
        x = x0;
        y = y0;
        width = x1 - x0;
        height = y1 - y0;
    }

    // The largest square centred in the box.
    const int side = std::min(width, height);
    // A 30 x 20 box moves x by 5 and keeps a 20 x 20 square. A square box is not moved.
    if (width > height)
        x += (width - height) / 2;
    else
        y += (height - width) / 2;
    // The side is 0 when the non-zero pixels span a single row or column, and such a region is
    // refused.
    TX_CHECK(side > 0, TX_ERROR_INVALID_ARGUMENT, nullptr);
    return extractFromRect(hGray, x, y, side, side, pValues);
}

// ------------------------------------------------------ public entry points

TextureValues FtrExtractorTexture::ExtractFromRect(TxImage* hGray, int x, int y, int width, int height)
{
    TextureValues values;
    // A null image or any failure gives an empty result; the error code is not passed on.
    if (hGray == nullptr || extractFromRect(hGray, x, y, width, height, &values) < 0)
        return nullptr;
    return values;
}

TextureValues FtrExtractorTexture::ExtractInMask(TxImage* hGray, TxImage* hMask)
{
    TextureValues values;
    if (hGray == nullptr || hMask == nullptr || extractInMask(hGray, hMask, &values) < 0)
        return nullptr;
    return values;
}

TextureValues FtrExtractorTexture::ComputeFeatures(TxImage* hGray)
{
    TextureValues values;
    if (hGray == nullptr || computeFeatures(hGray, &values) < 0)
        return nullptr;
    return values;
}

int FtrExtractorTexture::Extract(IMedia* pMedia, IFtrTemplate* pTemplate, int* pExtracted)
{
    TX_CHECK_NULL(pMedia);
    TX_CHECK_NULL(pTemplate);
    TX_CHECK_NULL(pExtracted);
    *pExtracted = 0;
    // Only a texture template can hold the values; any other template type is refused as an
    // invalid argument.
    auto* textureTemplate = dynamic_cast<FtrTemplateTexture*>(pTemplate);
    TX_CHECK(textureTemplate != nullptr, TX_ERROR_INVALID_ARGUMENT, nullptr);
    textureTemplate->ReleaseValues();
    // *pExtracted stays 0 unless every step below succeeds.
    return tx::guardOpenCv([&] { return extract(pMedia, *textureTemplate, pExtracted); });
}

int FtrExtractorTexture::extract(IMedia* pMedia, FtrTemplateTexture& textureTemplate, int* pExtracted)
{
    int mediaType = 0;
    TX_TRY(pMedia->GetTypeId(&mediaType));
    const auto* media = dynamic_cast<const ImageMedia*>(pMedia);
    // The type id and the cast must both agree, so a masked media must also be an ImageMedia,
    // whose GetImage supplies the picture.
    if ((mediaType != ImageMedia::StaticTypeId() && mediaType != ImageMediaWithMask::StaticTypeId()) ||
        media == nullptr)
        return tx::fail(TX_ERROR_INVALID_ARGUMENT, L"pMedia: invalid media type");

    TxImage* converted = nullptr;
    // The image is converted into a new grey image, and gray owns it so that it is released on
    // every return path.
    TX_TRY(TxImageCreateFromImage(txpfGrayscale, 0, media->GetImage(), &converted));
    const tx::ImagePtr gray(converted);

    TextureValues values;
    if (mediaType == ImageMedia::StaticTypeId()) {
        TX_TRY(computeFeatures(gray.get(), &values));
    } else {
        const auto* masked = dynamic_cast<const ImageMediaWithMask*>(pMedia);
        TX_CHECK(masked != nullptr, TX_ERROR_INVALID_ARGUMENT, L"pMedia: invalid media type");
        TxPixelFormat maskFormat = 0;
        // Unlike the image, the mask is not converted, so a mask of any other format is refused
        // here.
        TX_TRY(TxImageGetPixelFormat(masked->GetMask(), &maskFormat));
        TX_CHECK(maskFormat == txpfGrayscale, TX_ERROR_INVALID_ARGUMENT,
                 L"pMedia: mask image shoud have txpfGrayscale pixel format");
        TX_TRY(extractInMask(gray.get(), masked->GetMask(), &values));
    }
    // This guards against a step that reports success but leaves the values empty.
    if (!values)
        return tx::fail(TX_ERROR_OUT_OF_MEMORY);
    // The count is set only after the template has accepted the values.
    TX_TRY(textureTemplate.SetValues(std::move(values), kTextureValueCount));
    *pExtracted = 1;
    return TX_OK;
}

}  // namespace tarvex::Lumidor::Texture
