/*
 * Tests the texture filter bank, which is used only through static calls on an owned pointer. The
 * order is Create, Init with the largest size plus 6 orientations and 16 scales, then per image
 * SetSize, LoadImage of int pixels, Run and GetValue for each scale and orientation with a window.
 * The tests cover the padded square side, response sizes, a uniform image, stripe orientation
 * peaks, freedom from state between runs, whole-block values and argument checks. Two further
 * tests check the recursive Gaussian column filter the bank uses: its boundary treatment and its
 * exact handling of constants.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "../src/common/recursive_gaussian_columns.h"
#include "../src/common/simd.h"
#include "TxCore.h"
#include "lumidor/texture_filter_bank.h"

using tarvex::Lumidor::Texture::TextureFilterBank;
using tarvex::Lumidor::Texture::TextureFilterBankPtr;

namespace {

constexpr int kSide = 100;
constexpr int kOrientations = 6;
constexpr int kScales = 16;
// Window of scale i: trunc(2^(i/4 + 2)), the wavelength in input pixels.
constexpr int kWindows[kScales] = {4, 4, 5, 6, 8, 9, 11, 13, 16, 19, 22, 26, 32, 38, 45, 53};


// Init's width and height are the largest that a later SetSize accepts; a larger SetSize leaves
// the previous size in place.
TextureFilterBankPtr makeBank(int width = kSide, int height = kSide)
{
    TextureFilterBank* bank = nullptr;
    EXPECT_EQ(TextureFilterBank::Create(&bank), TX_OK);
    EXPECT_EQ(TextureFilterBank::Init(bank, width, height, kOrientations, kScales), TX_OK);
    return TextureFilterBankPtr(bank);
}

using Values = std::vector<float>;   // value[6 i + k]

// SetSize is repeated on every run, so one bank can be reused for many images. Each GetValue uses
// the scale's wavelength as a square window, and values land at 6 * scale + orientation.
Values run(TextureFilterBank* bank, const std::vector<int>& image)
{
    EXPECT_EQ(TextureFilterBank::SetSize(bank, kSide, kSide), TX_OK);
    EXPECT_EQ(TextureFilterBank::LoadImage(bank, image.data()), TX_OK);
    EXPECT_EQ(TextureFilterBank::Run(bank), TX_OK);
    Values values(kScales * kOrientations);
    for (int i = 0; i < kScales; ++i)
        for (int k = 0; k < kOrientations; ++k)
            EXPECT_EQ(TextureFilterBank::GetValue(bank, i, k, kWindows[i], kWindows[i], &values[6 * i + k]), TX_OK);
    return values;
}

// Sinusoidal stripes of the given wavelength whose grey level varies along the
// direction at angle k pi / 6 (from the x axis towards the y axis, rows
// growing downwards), inside a centred disc of radius 35 on a grey field.
std::vector<int> stripeDisc(int k, double wavelength)
{
    // Stripes sit in a disc of radius 35 around (49.5, 49.5) on a grey 128 field, and values stay
    // within 28..228.
    const double angle = k * M_PI / kOrientations;
    std::vector<int> image(kSide * kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const double dx = x - 49.5, dy = y - 49.5;
            const double phase = 2 * M_PI * (x * std::cos(angle) + y * std::sin(angle)) / wavelength;
            image[y * kSide + x] =
                dx * dx + dy * dy < 35 * 35 ? static_cast<int>(std::lround(128 + 100 * std::cos(phase))) : 128;
        }
    }
    return image;
}

std::vector<int> noise(unsigned seed)
{
    // A fixed seed makes the noise image the same on every run, so equality between runs is
    // meaningful.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> grey(0, 255);
    std::vector<int> image(kSide * kSide);
    for (int& pixel : image)
        pixel = grey(random);
    return image;
}

TEST(TextureFilterBank, SquareSideIsThePowerOfTwoAboveTheDiagonal)
{
    struct Case {
        int width, height, side;
    };
    // trunc(sqrt(w^2 + h^2)) + 1, rounded up to a power of two.
    const Case cases[] = {{100, 100, 256}, {60, 80, 128}, {90, 90, 128}, {91, 90, 128}, {91, 91, 256}};
    TextureFilterBankPtr bank = makeBank();
    for (const Case& c : cases) {
        ASSERT_EQ(TextureFilterBank::SetSize(bank.get(), c.width, c.height), TX_OK);
        EXPECT_EQ(TextureFilterBank::GetSquareSide(bank.get()), c.side) << c.width << " x " << c.height;
    }
}

TEST(TextureFilterBank, ResponsesHalveWithEveryOctaveGroup)
{
    TextureFilterBankPtr bank = makeBank();
    // Each group of four scales halves the previous group's side, truncated: 100 / 8 = 12.5
    // becomes 12.
    const int expected[4] = {100, 50, 25, 12};
    for (int i = 0; i < kScales; ++i) {
        int width = 0, height = 0;
        TextureFilterBank::GetResponseSize(bank.get(), i, &width, &height);
        EXPECT_EQ(width, expected[i / 4]) << "scale " << i;
        EXPECT_EQ(height, expected[i / 4]) << "scale " << i;
    }
}

TEST(TextureFilterBank, SizeLargerThanInitIsIgnored)
{
    TextureFilterBankPtr bank = makeBank();
    ASSERT_EQ(TextureFilterBank::SetSize(bank.get(), 60, 80), TX_OK);
    // 101 exceeds the 100 given to Init, so this call leaves the 60 x 80 size in place.
    ASSERT_EQ(TextureFilterBank::SetSize(bank.get(), 101, 100), TX_OK);
    int width = 0, height = 0;
    TextureFilterBank::GetResponseSize(bank.get(), 0, &width, &height);
    EXPECT_EQ(width, 60);
    EXPECT_EQ(height, 80);
}

// A uniform image stays exactly uniform through every step wherever the Gabor
// kernel reaches: no block has any contrast, whatever the grey level. That
// holds for scales 0 to 12 (values 0 to 77), with one exception: at scale 12
// the oblique orientations (30, 60, 120 and 150 degrees) rotate the corners of
// the 12 x 12 response back onto columns 7.99 and 23.01 of the 32-pixel square,
// so bilinear reading takes 1.3 % of the unfiltered column beside the kernel's
// reach (0.1), as scales 13 to 15 do in full. Those four values are the same at
// every grey level: they come from the unfiltered border alone.
bool readsUnfilteredBorder(int index)
{
    // Indices 72..77 are scale 12; i % 3 != 0 keeps orientations 1, 2, 4 and 5 and excludes 0 and
    // 3.
    return index / 6 == 12 && index % 3 != 0;
}

TEST(TextureFilterBank, UniformImageHasNoActivityUpToScale12)
{
    TextureFilterBankPtr bank = makeBank();
    // The grey-0 run supplies the reference for the four border-driven values, which must match it
    // bit for bit at every other grey level.
    const Values black = run(bank.get(), std::vector<int>(kSide * kSide, 0));
    for (int grey : {0, 1, 37, 90, 128, 200, 254, 255}) {
        const Values values = run(bank.get(), std::vector<int>(kSide * kSide, grey));
        // Only scales 0 to 12 are checked; scales 13 to 15 read the unfiltered border in full.
        for (int i = 0; i < 78; ++i) {
            if (readsUnfilteredBorder(i))
                EXPECT_EQ(values[i], black[i]) << "grey " << grey << " value " << i;
            else
                EXPECT_EQ(values[i], 0.0f) << "grey " << grey << " value " << i;
        }
    }
}

TEST(TextureFilterBank, StripesPeakAtTheirOrientation)
{
    TextureFilterBankPtr bank = makeBank();
    // Wavelengths 4 and 8 are those of scales 0 and 4.
    for (const auto& [wavelength, scale] : {std::pair{4.0, 0}, std::pair{8.0, 4}}) {
        for (int k = 0; k < kOrientations; ++k) {
            const Values values = run(bank.get(), stripeDisc(k, wavelength));
            // Wavelengths 4 and 8 match the windows of scales 0 and 4, so the value to check sits
            // at index 6 * scale + k.
            const float matching = values[6 * scale + k];
            for (int other = 0; other < kOrientations; ++other) {
                if (other != k) {
                    EXPECT_GT(matching, values[6 * scale + other])
                        << "wavelength " << wavelength << " stripes " << k << " orientation " << other;
                }
            }
        }
    }
}

TEST(TextureFilterBank, ResultsDependOnlyOnTheImage)
{
    TextureFilterBankPtr bank = makeBank();
    const std::vector<int> image = noise(7);
    const Values first = run(bank.get(), image);
    // A different image is run between the two identical runs, so any state left over in the bank
    // would change again.
    run(bank.get(), stripeDisc(2, 8.0));
    const Values again = run(bank.get(), image);
    EXPECT_EQ(first, again);

    TextureFilterBankPtr other = makeBank();
    // A second, separate bank must give the same result, so nothing depends on which bank instance
    // runs.
    EXPECT_EQ(run(other.get(), image), first);
}

TEST(TextureFilterBank, ValuesCountWholeBlocks)
{
    TextureFilterBankPtr bank = makeBank();
    const Values values = run(bank.get(), noise(11));
    for (float v : values) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 10000.0f);
    }
    // Scale 12 (window 32): 4 x 4 blocks of a 12 x 12 response, 9 in all.
    for (int k = 0; k < kOrientations; ++k) {
        // At scale 12 the 32-pixel window covers 4 pixels of the 12-pixel response, so 3 x 3 = 9
        // blocks. A value times 9 / 10000 must then be an integer; for example, 3 blocks give
        // about 3333.3.
        const float ninths = values[6 * 12 + k] * 9 / 10000;
        EXPECT_NEAR(ninths, std::round(ninths), 1e-4) << "orientation " << k;
    }
    // Scale 0 (window 4): 25 x 25 blocks.
    for (int k = 0; k < kOrientations; ++k) {
        // Window 4 on the 100-pixel response gives 25 x 25 = 625 blocks, so the value times 625 /
        // 10000 must be an integer. The looser tolerance allows for the larger multiplier.
        const float blocks = values[k] * 625 / 10000;
        EXPECT_NEAR(blocks, std::round(blocks), 1e-3) << "orientation " << k;
    }
}

TEST(TextureFilterBank, ArgumentsAreChecked)
{
    TextureFilterBankPtr bank = makeBank();
    // This bank is created but never passed to Init, so it serves every before-Init case.
    TextureFilterBank* idle = nullptr;
    ASSERT_EQ(TextureFilterBank::Create(&idle), TX_OK);
    TextureFilterBankPtr idleOwner(idle);
    float value = -1;
    const int pixel = 0;

    struct Case {
        const char* what;
        int result;
        int expected;
    };
    // Every call runs while the array is built, in the order written; the results are compared
    // afterwards.
    const Case cases[] = {
        {"Create without out-pointer", TextureFilterBank::Create(nullptr), TX_ERROR_NULL_ARGUMENT},
        {"Init of no bank", TextureFilterBank::Init(nullptr, 100, 100, 6, 16), TX_ERROR_NULL_ARGUMENT},
        {"Init width 0", TextureFilterBank::Init(idle, 0, 100, 6, 16), TX_ERROR_INVALID_ARGUMENT},
        {"Init height 5000", TextureFilterBank::Init(idle, 100, 5000, 6, 16), TX_ERROR_INVALID_ARGUMENT},
        {"Init 9 orientations", TextureFilterBank::Init(idle, 100, 100, 9, 16), TX_ERROR_INVALID_ARGUMENT},
        {"Init 15 scales", TextureFilterBank::Init(idle, 100, 100, 6, 15), TX_ERROR_INVALID_ARGUMENT},
        {"SetSize before Init", TextureFilterBank::SetSize(idle, 10, 10), TX_ERROR_INVALID_OPERATION},
        {"LoadImage before Init", TextureFilterBank::LoadImage(idle, &pixel), TX_ERROR_INVALID_OPERATION},
        {"Run before Init", TextureFilterBank::Run(idle), TX_ERROR_INVALID_OPERATION},
        {"GetValue before Init", TextureFilterBank::GetValue(idle, 0, 0, 4, 4, &value), TX_ERROR_INVALID_OPERATION},
        {"LoadImage without pixels", TextureFilterBank::LoadImage(bank.get(), nullptr), TX_ERROR_NULL_ARGUMENT},
        {"GetValue without out-pointer", TextureFilterBank::GetValue(bank.get(), 0, 0, 4, 4, nullptr),
         TX_ERROR_NULL_ARGUMENT},
        {"scale 16", TextureFilterBank::GetValue(bank.get(), 16, 0, 4, 4, &value), TX_ERROR_INVALID_ARGUMENT},
        {"scale -1", TextureFilterBank::GetValue(bank.get(), -1, 0, 4, 4, &value), TX_ERROR_INVALID_ARGUMENT},
        {"orientation 6", TextureFilterBank::GetValue(bank.get(), 0, 6, 4, 4, &value), TX_ERROR_INVALID_ARGUMENT},
        {"window 0", TextureFilterBank::GetValue(bank.get(), 0, 0, 0, 4, &value), TX_ERROR_INVALID_ARGUMENT},
        {"Free of no bank", TextureFilterBank::Free(nullptr), TX_OK},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.what;
    // Four of the refused GetValue calls received &value, and none of them may have written to it.
    EXPECT_EQ(value, -1) << "a refused call writes nothing";
}

// The Triggs-Sdika start of the anticausal pass makes the filtered column equal
// to filtering the column continued by its end values for ever.
// The column pass as the texture bank runs it.
constexpr tarvex::Lumidor::RecursiveColumnOptions kTextureColumns{.centred = true, .reciprocalGain = true};

TEST(RecursiveGaussianColumns, BoundariesActAsConstantContinuation)
{
    using namespace tarvex::Lumidor;
    using namespace tarvex::Lumidor::Texture;
    constexpr int kRows = 40, kPad = 400;
    std::mt19937 random(3);
    std::uniform_real_distribution<float> grey(0, 255);
    for (double sigma : {0.757, 0.9, 1.07, 2.5, 5.0}) {
        const RecursiveGaussianCoefficients c = tarvex::Lumidor::recursiveGaussianCoefficients(sigma);
        // Each Float4 row holds four independent lanes, and all four are compared.
        std::vector<Float4> column(kRows), extended(kRows + 2 * kPad);
        for (int y = 0; y < kRows; ++y)
            column[y] = Float4{grey(random), grey(random), grey(random), grey(random)};
        for (int y = 0; y < kRows + 2 * kPad; ++y)
            extended[y] = column[std::clamp(y - kPad, 0, kRows - 1)];
        // The scratch buffer is sized for one column; the three-column test below uses three times
        // as much.
        Float4 scratch[kRecursiveScratchPerColumn];
        filterColumnsRecursive(c, column.data(), kRows, 1, 1, scratch, kTextureColumns);
        filterColumnsRecursive(c, extended.data(), kRows + 2 * kPad, 1, 1, scratch, kTextureColumns);
        for (int y = 0; y < kRows; ++y)
            for (int lane = 0; lane < 4; ++lane)
                EXPECT_NEAR(column[y][lane], extended[y + kPad][lane], 2e-3) << "sigma " << sigma << " row " << y;
    }
}

TEST(RecursiveGaussianColumns, KeepsConstantsExactly)
{
    using namespace tarvex::Lumidor;
    using namespace tarvex::Lumidor::Texture;
    const RecursiveGaussianCoefficients c = tarvex::Lumidor::recursiveGaussianCoefficients(1.07);
    // A 64 x 3 image of one constant must come back bit-exact in every lane, not merely close.
    std::vector<Float4> image(64 * 3, splat(97.25f));
    Float4 scratch[3 * kRecursiveScratchPerColumn];
    filterColumnsRecursive(c, image.data(), 64, 3, 3, scratch, kTextureColumns);
    for (const Float4& v : image)
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ(v[lane], 97.25f);
}

}  // namespace
