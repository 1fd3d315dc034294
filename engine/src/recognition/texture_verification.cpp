// Texture verification. The image, made grayscale, is warped into model pose
// with the inverse similarity of the match (bilinear, outside pixels 0); the
// 96 filter-bank activities of the centred square of the learnt outline's
// bounding rectangle are compared with each item's texture template by
//   d(u, v) = (hi - lo) / (hi + lo) x 1000,
// hi and lo the larger and smaller value, lo taken as 0.9 hi when it is 0 and
// hi < 100, both 1 when hi is 0; t = 1000000 - min distance, at least 0.
//
// Only the square is warped (the inverse similarity shifted by the square's
// corner), which is all the extractor reads.
#include "texture_verification.h"

#include <algorithm>
#include <limits>
#include <memory>

#include <opencv2/imgproc.hpp>

#include "TxCheck.hpp"
#include "TxGuardOpenCv.hpp"
#include "../model/masks.h"
#include "TxImages.hpp"

namespace qv {

namespace {

using tarvex::Lumidor::Texture::FtrExtractorTexture;
using tarvex::Lumidor::Texture::kTextureValueCount;
using tarvex::Lumidor::Texture::TextureValues;

constexpr float kTermScale = 1000.0f;
constexpr float kSmallValue = 100.0f;
constexpr float kZeroReplacement = 0.9f;

// The bounding rectangle of the outline's vertices (rounded to pixels, the
// left and top edges kept inside the first quadrant) and its centred square.
cv::Rect learntSquare(const Shape& outline)
{
    if (outline.points.empty())
        return {};
    int minX = roundToPixel(outline.points[0].x), maxX = minX;
    int minY = roundToPixel(outline.points[0].y), maxY = minY;
    for (const PointD& p : outline.points) {
        minX = std::min(minX, roundToPixel(p.x));
        maxX = std::max(maxX, roundToPixel(p.x));
        minY = std::min(minY, roundToPixel(p.y));
        maxY = std::max(maxY, roundToPixel(p.y));
    }
    const int x = std::max(minX, 0), y = std::max(minY, 0);
    cv::Rect square;
    if (GetCenteredSquare(x, y, maxX - x, maxY - y, &square) < 0)
        return {};
    return square;
}

}  // namespace

float textureDistance(const float* probe, const float* item, int count)
{
    float sum = 0.0f;
    for (int i = 0; i < count; ++i) {
        float hi = std::max(probe[i], item[i]), lo = std::min(probe[i], item[i]);
        if (hi == 0.0f) {
            hi = 1.0f;
            lo = 1.0f;
        } else if (lo == 0.0f && hi < kSmallValue) {
            lo = kZeroReplacement * hi;
        }
        sum += (hi - lo) / (hi + lo) * kTermScale;
    }
    return sum;
}

double textureTerm(double textureScore)
{
    return std::max(0.0, (textureScore - kTextureScoreBase) * kTextureTermGain);
}

TxResultCode textureVerificationScore(FtrExtractorTexture& extractor, TxImage* hImage, const Model& model,
                                      const Shape& itemOutline, const SimilarityParams& similarity, double* score)
{
    *score = 0.0;
    const cv::Rect square = learntSquare(itemOutline);
    cv::Matx23f inverse;
    if (square.width <= 1 || !similarityInverse(similarity, &inverse))
        return TX_OK;

    TxImage* raw = nullptr;
    TX_TRY(TxImageCreateFromImage(txpfGrayscale, 0, hImage, &raw));
    tx::ImagePtr gray(raw);
    TX_TRY(TxImageCreate(txpfGrayscale, static_cast<uint32_t>(square.width), static_cast<uint32_t>(square.height),
                         0, 0.0f, 0.0f, &raw));
    tx::ImagePtr warped(raw);
    cv::Mat source, target;
    TX_TRY(tarvex::Lumidor::ImageToMat(gray.get(), &source));
    TX_TRY(tarvex::Lumidor::ImageToMat(warped.get(), &target));

    // Image -> square: the inverse similarity, then the square's corner to 0.
    cv::Matx23f toSquare = inverse;
    toSquare(0, 2) -= static_cast<float>(square.x);
    toSquare(1, 2) -= static_cast<float>(square.y);
    TX_TRY(tx::guardOpenCv([&] {
        cv::warpAffine(source, target, toSquare, target.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
        return TX_OK;
    }));

    TextureValues probe = extractor.ExtractFromRect(warped.get(), 0, 0, square.width, square.height);
    if (!probe)
        return tx::fail(TX_ERROR_OUT_OF_MEMORY);

    float smallest = std::numeric_limits<float>::max();
    for (const auto& item : model.items)
        if (item->texture && item->texture->GetValueCount() == kTextureValueCount)
            smallest = std::min(smallest, textureDistance(probe.get(), item->texture->GetValues(), kTextureValueCount));
    *score = std::max(0.0, kTextureScoreFull - static_cast<double>(smallest));
    return TX_OK;
}

}  // namespace qv
