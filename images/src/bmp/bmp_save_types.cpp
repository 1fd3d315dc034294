// The BMP save types.
#include "bmp/bmp_save_types.h"

#include "bmp/bmp_constants.h"

namespace tx::bmp {

namespace {

// The top bit of a 16-bit pixel and the top byte of a 32-bit pixel, used as alpha masks.
constexpr uint32_t kAlpha1 = 0x8000;
constexpr uint32_t kAlpha8 = 0xFF000000;
// Red 5, green 6 and blue 5 bits of a 16-bit pixel.
constexpr uint32_t kMask565[3] = {0xF800, 0x7E0, 0x1F};

// findSaveType indexes this table by type - TX_BMP_SAVE_TYPE_MIN, so each row must sit at the
// position of the type number in its first field; reordering rows changes what each type saves.
constexpr SaveType kSaveTypes[] = {
    {1, txpfRgbIndexed1, 1, false, {}, false, false, false},
    {2, txpfRgbIndexed4, 4, false, {}, false, false, false},
    {3, txpfRgbIndexed8, 8, false, {}, false, false, false},
    {4, txpfRgbAlphaIndexed1, 1, false, {}, false, true, true},
    {5, txpfRgbAlphaIndexed4, 4, false, {}, false, true, true},
    {6, txpfRgbAlphaIndexed8, 8, false, {}, false, true, true},
    {7, txpfRgb, 16, false, {kMask555[0], kMask555[1], kMask555[2], 0}, false, false, false},
    {8, txpfRgb, 16, true, {kMask555[0], kMask555[1], kMask555[2], 0}, false, false, false},
    {9, txpfRgb, 16, true, {kMask565[0], kMask565[1], kMask565[2], 0}, false, false, false},
    {10, txpfRgbAlpha, 16, true, {kMask555[0], kMask555[1], kMask555[2], kAlpha1}, true, false, false},
    {11, txpfRgb, 24, false, {}, false, false, false},
    {12, txpfRgb, 32, false, {kMask888[0], kMask888[1], kMask888[2], 0}, false, false, false},
    {13, txpfRgb, 32, true, {kMask888[0], kMask888[1], kMask888[2], 0}, false, false, false},
    {14, txpfRgbAlpha, 32, true, {kMask888[0], kMask888[1], kMask888[2], kAlpha8}, true, false, false},
    {15, txpfRgbPremultipliedAlpha, 32, true, {kMask888[0], kMask888[1], kMask888[2], kAlpha8}, true, false, true},
};

constexpr int32_t kIndexed1Type = 1;
constexpr int32_t kIndexed4Type = 2;
constexpr int32_t kIndexed8Type = 3;
constexpr int32_t kAlphaIndexedOffset = 3;  // types 4-6 are 1-3 with an alpha palette
constexpr int32_t kRgbType = 11;
constexpr int32_t kRgbAlphaType = 14;
constexpr int32_t kPremultipliedType = 15;

// Bits of a gray sample or of a palette index, 0 for other images.
int lowBits(TxPixelFormat format)
{
    // Indexed images report their index bits even when grayscale; non-indexed gray reports its
    // sample bits.
    if (TX_PIXEL_FORMAT_IS_INDEXED(format))
        return TX_PIXEL_FORMAT_INDEX_BITS(format);
    if (TX_PIXEL_FORMAT_COLOR_MODEL(format) == TX_COLOR_MODEL_GRAYSCALE)
        return TX_PIXEL_FORMAT_BITS_PER_CHANNEL(format);
    return 0;
}

int32_t paletteTypeForBits(int bits)
{
    // 1 bit maps to type 1, 2 to 4 bits to type 2, and anything wider to type 3, so 16-bit gray
    // falls back to the 8-bit palette type.
    return bits == 1 ? kIndexed1Type : bits <= 4 ? kIndexed4Type : kIndexed8Type;
}

TxResultCode formatOf(const TxImage* image, TxPixelFormat* pFormat)
{
    TX_TRY(TxImageGetPixelFormat(image, pFormat));
    // Images without a colour model get no save type at all.
    if (TX_PIXEL_FORMAT_COLOR_MODEL(*pFormat) == TX_COLOR_MODEL_UNSPECIFIED)
        return fail(TX_ERROR_NOT_SUPPORTED);
    return TX_OK;
}

}  // namespace

TxResultCode findSaveType(int32_t type, const SaveType** ppType)
{
    // An out-of-range type is TX_ERROR_NOT_IMPLEMENTED here, while canSave checks the range first
    // and reports TX_ERROR_INVALID_ARGUMENT.
    if (type < TX_BMP_SAVE_TYPE_MIN || type > TX_BMP_SAVE_TYPE_MAX)
        return fail(TX_ERROR_NOT_IMPLEMENTED);
    *ppType = &kSaveTypes[type - TX_BMP_SAVE_TYPE_MIN];
    return TX_OK;
}

TxResultCode defaultSaveType(const TxImage* image, int32_t* pType)
{
    TxPixelFormat format = 0;
    TX_TRY(formatOf(image, &format));
    bool alpha = TX_PIXEL_FORMAT_ALPHA_KIND(format) != TX_ALPHA_NONE;
    int bits = lowBits(format);
    // Only palettes and gray without alpha keep a palette type. An indexed image with alpha goes
    // to type 14 here, as does premultiplied alpha, which bestSaveType handles differently.
    if (bits != 0 && !alpha)
        *pType = paletteTypeForBits(bits);
    else
        *pType = alpha ? kRgbAlphaType : kRgbType;
    return TX_OK;
}

TxResultCode bestSaveType(const TxImage* image, int32_t* pType)
{
    TxPixelFormat format = 0;
    TX_TRY(formatOf(image, &format));
    int alpha = TX_PIXEL_FORMAT_ALPHA_KIND(format);
    // Indexed images with alpha keep their palette: an 8-bit alpha-indexed image gets 3 + 3 = type
    // 6.
    if (TX_PIXEL_FORMAT_IS_INDEXED(format) && alpha != TX_ALPHA_NONE)
        *pType = paletteTypeForBits(TX_PIXEL_FORMAT_INDEX_BITS(format)) + kAlphaIndexedOffset;
    else if (alpha == TX_ALPHA_PREMULTIPLIED)
        *pType = kPremultipliedType;
    else
        return defaultSaveType(image, pType);
    return TX_OK;
}

TxResultCode canSave(const TxImage* image, const TxBmpSaveOptions& options, SaveTarget target, int32_t* pResult)
{
    TxPixelFormat format = 0;
    TX_TRY(formatOf(image, &format));
    if (options.Type < TX_BMP_SAVE_TYPE_MIN || options.Type > TX_BMP_SAVE_TYPE_MAX ||
        (options.BottomUp != 0 && options.BottomUp != 1))
        return fail(TX_ERROR_INVALID_ARGUMENT);
    const SaveType* type = nullptr;
    TX_TRY(findSaveType(options.Type, &type));
    bool fits = true;
    // A type marked DIB-data-only fits only SaveTarget::DibData; any other target gives result 0,
    // not an error.
    if (type->dibDataOnly && target != SaveTarget::DibData)
        fits = false;
    if (type->bits <= 8) {
        // Paletted types take gray images and palettes that are not larger.
        int bits = lowBits(format);
        bool gray = TX_PIXEL_FORMAT_COLOR_MODEL(format) == TX_COLOR_MODEL_GRAYSCALE &&
                    !TX_PIXEL_FORMAT_IS_INDEXED(format);
        bool indexed = TX_PIXEL_FORMAT_IS_INDEXED(format);
        // Gray always fits. An indexed image needs no more index bits than the type, and the 1-bit
        // type takes only 1-bit indices: a 4-bit palette fits type 3 but not type 1. Types above 8
        // bits take any format.
        if (!gray && !(indexed && (type->bits == 1 ? bits == 1 : bits <= type->bits)))
            fits = false;
    }
    *pResult = fits ? 1 : 0;
    return TX_OK;
}

}  // namespace tx::bmp
