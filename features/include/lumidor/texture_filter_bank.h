// lumidor/texture_filter_bank.h - the oriented multi-scale filter bank behind the
// texture features: even Gabor filters of K orientations and S wavelengths, each
// response reduced to the share of image blocks with high local contrast.
//
// Driven through plain functions on a bank pointer, in this order per image:
// SetSize, LoadImage, Run, then GetValue for every (scale, orientation). A bank
// is used by one thread at a time.
#pragma once

#include <memory>

#include "TxCore.hpp"

namespace tarvex::Lumidor::Texture {

class TextureFilterBank {
public:
    // Allocates an empty bank into *ppBank (null when memory runs out): -11 for a
    // null ppBank, -4 when memory runs out, else 0.
    static int Create(TextureFilterBank** ppBank);

    // Allocates every buffer for images up to width x height with the given
    // orientation count (1 to 8) and scale count (a multiple of 4, at most 16),
    // and sets the current size to width x height. -11 null bank, -10 for a value
    // outside those ranges or a side above 1024, -4 when memory runs out.
    static int Init(TextureFilterBank* bank, int width, int height, int orientations, int scales);

    // Sets the current image size; a size larger than the one given to Init, or
    // not positive, is ignored. -11 null bank, -7 before Init.
    static int SetSize(TextureFilterBank* bank, int width, int height);

    // Copies a row-major W x H image of the current size into the working square,
    // mirrored at its edges. -11 null bank or pixels, -7 before Init.
    static int LoadImage(TextureFilterBank* bank, const int* pixels);

    // Computes every response image of the loaded image. -11 null bank, -7 before Init.
    static int Run(TextureFilterBank* bank);

    // One feature value, 0 to 10,000: the share of windowWidth x windowHeight
    // blocks (in input pixels) of the response of that scale and orientation whose
    // contrast is high compared with the whole response. -11 null bank or pValue,
    // -7 before Init, -10 for a scale, orientation or window outside its range.
    static int GetValue(TextureFilterBank* bank, int scale, int orientation, int windowWidth, int windowHeight,
                        float* pValue);

    // Frees the bank; a null bank is accepted. Answers 0.
    static int Free(TextureFilterBank* bank);

    // Side of the current working square (0 before Init).
    static int GetSquareSide(const TextureFilterBank* bank);

    // Width and height of the response images of a scale (0 x 0 for a scale
    // outside the range or before Init).
    static void GetResponseSize(const TextureFilterBank* bank, int scale, int* pWidth, int* pHeight);

    TextureFilterBank(const TextureFilterBank&) = delete;
    TextureFilterBank& operator=(const TextureFilterBank&) = delete;
    ~TextureFilterBank();

private:
    TextureFilterBank();

    struct State;
    std::unique_ptr<State> state_;
};

// A bank that is freed when its owner goes out of scope.
using TextureFilterBankPtr = std::unique_ptr<TextureFilterBank, tx::FlatDeleter<&TextureFilterBank::Free>>;

}  // namespace tarvex::Lumidor::Texture
