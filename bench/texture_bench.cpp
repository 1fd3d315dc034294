// Texture extraction speed: the 96 values of a 200 x 200 region (target: under
// 10 ms on one thread), and the filter bank's run on its own.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TxImages.h"
#include "lumidor/texture.h"
#include "TxImages.hpp"
#include "tx_test/samples.h"

namespace {

using tarvex::Lumidor::Texture::FtrExtractorTexture;
using tarvex::Lumidor::Texture::TextureFilterBank;

// A photograph when the sample data is installed, else a synthetic pattern.
tx::ImagePtr sceneImage()
{
    // The loaded image is freed whether or not the grey conversion succeeds. Any failure along
    // this path falls through to the synthetic pattern.
    TxImage* loaded = nullptr;
    const std::string path = tx::test::samplePath("box_in_scene.png");
    if (TxImageCreateFromFileA(path.c_str(), nullptr, &loaded) == TX_OK) {
        TxImage* gray = nullptr;
        const int result = TxImageCreateFromImage(txpfGrayscale, 0, loaded, &gray);
        TxImageFree(loaded);
        if (result == TX_OK)
            return tx::ImagePtr(gray);
    }
    // Diagonal sine stripes 128 ± 100, so every value stays between 28 and 228 and fits a byte. At
    // x = 0, y = 0 the value is 128.
    std::vector<uint8_t> pixels(320 * 240);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            pixels[size_t(y) * 320 + x] = static_cast<uint8_t>(128 + 100 * std::sin(x * 0.3 + y * 0.17));
    TxImage* image = nullptr;
    // A stride of 320 means one byte per pixel and no row padding.
    TxImageCreateFromData(txpfGrayscale, 320, 240, 0, 0, 0, 320, pixels.data(), &image);
    return tx::ImagePtr(image);
}

void BM_TextureExtractFromRect200(benchmark::State& state)
{
    auto image = sceneImage();
    FtrExtractorTexture extractor;
    for (auto _ : state) {
        // The 200 x 200 region at (40, 20) ends at x = 240 and y = 220, which is inside even the
        // 320 x 240 fallback.
        auto values = extractor.ExtractFromRect(image.get(), 40, 20, 200, 200);
        benchmark::DoNotOptimize(values.get());
    }
}
BENCHMARK(BM_TextureExtractFromRect200)->Unit(benchmark::kMillisecond);

void BM_TextureFilterBankRun(benchmark::State& state)
{
    // The bank is created, initialised for 100 x 100, loaded once, run on every iteration and
    // freed after timing. Only Run is timed.
    TextureFilterBank* bank = nullptr;
    TextureFilterBank::Create(&bank);
    TextureFilterBank::Init(bank, 100, 100, 6, 16);
    std::vector<int> pixels(100 * 100);
    // A deterministic pattern of ints in 0..255. For example, i = 101 gives (3737 + 11) % 256 =
    // 164.
    for (int i = 0; i < 100 * 100; ++i)
        pixels[i] = (i * 37 + (i / 100) * 11) % 256;
    TextureFilterBank::LoadImage(bank, pixels.data());
    for (auto _ : state)
        TextureFilterBank::Run(bank);
    TextureFilterBank::Free(bank);
}
BENCHMARK(BM_TextureFilterBankRun)->Unit(benchmark::kMillisecond);

}  // namespace
