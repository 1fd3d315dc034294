// What the state a SIFT extraction starts in costs it: one extractor, one
// thread, the 640 x 480 scenes of the hard set. Each round extracts a scene
// once to start warm, then maybe overwrites 128 MB (as another program part
// or the reference pipeline would push the extractor's storage out of the
// caches), then maybe extracts the scene's learnt object (about 200 x 200, as
// learning does), then times the scene's extraction again. Printed per case:
// the median time and the median of each round's difference to the warm case
// of the same round, which a busy machine disturbs far less than the times.
// FIRST_EXTRACTION_ROUNDS sets the rounds (default 100).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <opencv2/core.hpp>

#include "Lumidor.h"
#include "TxImages.hpp"
#include "tx_test/hard_scenes.h"
#include "tx_test/mat_images.h"
#include "tx_test/statistics.h"

using namespace tarvex::Lumidor;
using tx::test::median;

int main()
{
    const std::vector<tx::test::HardScene> scenes = tx::test::makeHardScenes(20, 0);
    if (scenes.empty()) {
        std::fprintf(stderr, "sample pictures missing\n");
        return 1;
    }
    const char* roundsText = std::getenv("FIRST_EXTRACTION_ROUNDS");
    const int rounds = roundsText != nullptr ? std::max(1, std::atoi(roundsText)) : 100;
    SIFT::FtrExtracorSIFT extractor;
    extractor.SetThreadCount(1);
    std::vector<char> other(std::size_t{128} << 20);

    enum { kWarm, kEvicted, kAfterObject, kBoth, kCases };
    const char* names[kCases] = {"warm (as a repeated frame)", "caches overwritten", "after a learnt object",
                                 "both (first after learning)"};
    std::vector<double> times[kCases];
    for (int round = 0; round < rounds; ++round) {
        const tx::test::HardScene& s = scenes[static_cast<std::size_t>(round) % scenes.size()];
        tx::ImagePtr scene = tx::test::toTxImage(s.scene);
        tx::ImagePtr object = tx::test::toTxImage(s.object);
        ImageMedia sceneMedia(scene.get()), objectMedia(object.get());
        SIFT::FtrTemplateSIFT result;
        int extracted = 0;
        for (int c = 0; c < kCases; ++c) {
            extractor.Extract(&sceneMedia, &result, &extracted);
            if (c == kEvicted || c == kBoth) {
                volatile char* bytes = other.data();
                for (std::size_t i = 0; i < other.size(); i += 64)
                    bytes[i] = static_cast<char>(bytes[i] + 1);
            }
            if (c == kAfterObject || c == kBoth)
                extractor.Extract(&objectMedia, &result, &extracted);
            const auto start = std::chrono::steady_clock::now();
            extractor.Extract(&sceneMedia, &result, &extracted);
            times[c].push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    }
    std::printf("scene extraction, one thread, %d rounds\n", rounds);
    for (int c = 0; c < kCases; ++c) {
        std::vector<double> extra;
        for (std::size_t i = 0; i < times[c].size(); ++i)
            extra.push_back(times[c][i] - times[kWarm][i]);
        std::printf("  %-28s median %6.2f ms, over warm %5.2f ms\n", names[c], median(times[c]), median(extra));
    }
    return 0;
}
