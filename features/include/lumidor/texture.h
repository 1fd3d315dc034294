// lumidor/texture.h - texture features: 96 activity values of the oriented filter
// bank (16 wavelengths x 6 orientations) over an image region scaled to
// 100 x 100 pixels, and the template that holds them with its byte form.
//
// Values are stored scale-major: value[6 i + k] belongs to scale i (wavelength
// 2^(i/4 + 2) pixels of the 100 x 100 image) and orientation k (angle k pi / 6).
//
// Texture template blob (little-endian, 24 + 4 N bytes, 408 for N = 96):
//   type id i32 (6), size u32 (24 + 4 N), sub id i32 (1), value count N i32,
//   scale count i32 (16), orientation count i32 (6), then N float32 values.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "TxImages.h"
#include "lumidor/interfaces.h"
#include "lumidor/texture_filter_bank.h"

namespace tarvex::Lumidor::Texture {

constexpr int kTextureScales = 16;
constexpr int kTextureOrientations = 6;
constexpr int kTextureValueCount = kTextureScales * kTextureOrientations;   // 96
constexpr int kTextureTypeId = 6;
constexpr int kTextureSubTypeId = 1;
constexpr int kTextureHeaderSize = 24;
constexpr int kTextureTemplateSize = kTextureHeaderSize + 4 * kTextureValueCount;   // 408

// The values of one texture template, owned by their holder.
using TextureValues = std::unique_ptr<float[]>;

// The 96 values of an image region, with the blob that stores them.
class FtrTemplateTexture : public IFtrTemplate {
public:
    // A template for 96 values, all 0, with the header of 96 values.
    FtrTemplateTexture();
    ~FtrTemplateTexture() override;

    // Header word 0 (the type, 6) / word 2 (the sub id, 1). -11 for a null pointer.
    int GetTypeId(int* pTypeId) const override;
    int GetSubTypeId(int* pSubTypeId) const override;

    // Reads a blob: -11 "pBuffer is NULL" / "pSize is NULL"; -15 for a buffer
    // shorter than the header or than 24 + 4 N; -13 for a value count outside 1 to
    // 96 or a size word other than 24 + 4 N. Header words 0, 2, 4 and 5 are taken
    // as they are. Every failed load, null arguments included, leaves the template
    // empty (no values) and ready for the next Load.
    int Load(const void* pBuffer, int bufferSize, int* pSize) override;

    // Writes the blob: -11 "pBuffer is NULL" / "pSize is NULL"; -10 when
    // bufferSize is below 24 + 4 N (or negative); -7 for an empty template.
    int Save(void* pBuffer, int bufferSize, int* pSize) const override;

    // The template as one record in blob layout (header, then the values), valid
    // until the template changes. -11 for a null pointer.
    int GetData(void** ppData) override;

    // 24 + 4 N. -11 "pSize is NULL".
    int GetSize(int* pSize) const override;

    // 1 when the template holds values, else 0. -11 for a null pointer.
    int IsUsable(int* pUsable) const override;

    // Copies the header words and the values of another template.
    // -11 "textureTemplate is NULL".
    int CopyFrom(const FtrTemplateTexture* textureTemplate);

    // Takes count values (1 to 96) as the template's own: the header becomes that
    // of count values of 16 scales and 6 orientations. -11 for null values, -10
    // for a count outside 1 to 96.
    int SetValues(TextureValues values, int count);

    // Drops the values; the template is empty until it is filled again.
    void ReleaseValues();

    // The values (null when empty) and their count N.
    const float* GetValues() const { return values_.get(); }
    int GetValueCount() const { return values_ ? header_[kCountWord] : 0; }

private:
    static constexpr int kTypeWord = 0, kSizeWord = 1, kSubTypeWord = 2, kCountWord = 3, kScalesWord = 4,
                         kOrientationsWord = 5, kHeaderWords = 6;

    void setHeaderFor(int count);

    TextureValues values_;
    int32_t header_[kHeaderWords];
    std::vector<uint8_t> record_;   // what GetData hands out
};

// Extracts the 96 texture values of an image, of the centred square of a mask's
// bounding box, or of a rectangle. Owns one filter bank; used by one thread at a
// time.
class FtrExtractorTexture : public IExtractor {
public:
    FtrExtractorTexture();
    ~FtrExtractorTexture() override;

    // Type id 6, sub id 1; -11 for a null pointer.
    int GetTypeId(int* pTypeId) const override;
    int GetSubTypeId(int* pSubTypeId) const override;

    // pMedia: an ImageMedia (the whole image) or an ImageMediaWithMask (the
    // centred square of the mask's bounding box); pTemplate: a FtrTemplateTexture.
    //   -11 "pMedia is NULL", "pTemplate is NULL", "pExtracted is NULL";
    //   -10 "pMedia: invalid media type"; -10 "pMedia: mask image shoud have
    //       txpfGrayscale pixel format"; -10 for another kind of template, a mask
    //       of another size than the image, or a region without area (a mask one
    //       pixel wide or high);
    //   -4 when memory runs out; failures of the image library pass up.
    // *pExtracted = 1 when the template was filled; after step one the template
    // holds no values unless extraction succeeds.
    int Extract(IMedia* pMedia, IFtrTemplate* pTemplate, int* pExtracted) override;

    // 408, the blob size of 96 values. -11 "pSize is NULL".
    int GetMaxTemplateSize(int* pSize) const override;

    // The 96 values of a rectangle of an 8-bit grey image, which must lie inside
    // the image and have an area; null otherwise or when memory runs out.
    TextureValues ExtractFromRect(TxImage* hGray, int x, int y, int width, int height);

    // The values of the centred square of the bounding box of the mask's non-zero
    // pixels (the whole image for an empty mask); null when that square has no
    // area, the mask's size differs from the image's, or memory runs out.
    TextureValues ExtractInMask(TxImage* hGray, TxImage* hMask);

    // The values of a whole 8-bit grey image; null for an empty image, another
    // pixel format, or when memory runs out.
    TextureValues ComputeFeatures(TxImage* hGray);

private:
    int extract(IMedia* pMedia, FtrTemplateTexture& textureTemplate, int* pExtracted);
    int computeFeatures(TxImage* hGray, TextureValues* pValues);
    int extractFromRect(TxImage* hGray, int x, int y, int width, int height, TextureValues* pValues);
    int extractInMask(TxImage* hGray, TxImage* hMask, TextureValues* pValues);
    int ensureBank();

    TextureFilterBankPtr bank_;
    std::vector<int> pixels_;   // the 100 x 100 image handed to the bank
};

}  // namespace tarvex::Lumidor::Texture
