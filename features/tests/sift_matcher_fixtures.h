// Keypoint fixtures shared by the SIFT matcher tests: hand-made keypoints,
// their template blobs, and a known similarity applied to them.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "lumidor/sift.h"

namespace tx::test {

constexpr int kDescriptorBytes = 128;
constexpr double kPi = 3.14159265358979323846;

struct Keypoints {
    std::vector<float> x, y, orientation, scale;
    std::vector<std::uint8_t> descriptors;

    int count() const { return int(x.size()); }

    void add(float px, float py, float po, float ps, const std::uint8_t* descriptor)
    {
        x.push_back(px);
        y.push_back(py);
        orientation.push_back(po);
        scale.push_back(ps);
        descriptors.insert(descriptors.end(), descriptor, descriptor + kDescriptorBytes);
    }

    void truncate(int n)
    {
        x.resize(std::size_t(n));
        y.resize(std::size_t(n));
        orientation.resize(std::size_t(n));
        scale.resize(std::size_t(n));
        descriptors.resize(std::size_t(n) * kDescriptorBytes);
    }

    // The template blob, little-endian, as model databases store it.
    std::vector<std::uint8_t> blob() const
    {
        const int n = count();
        std::vector<std::uint8_t> b;
        auto put = [&](std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                b.push_back(std::uint8_t(v >> (8 * i)));
        };
        auto putFloat = [&](float f) {
            std::uint32_t v;
            std::memcpy(&v, &f, 4);
            put(v);
        };
        put(2);
        put(std::uint32_t(20 + n * (16 + kDescriptorBytes)));
        put(1);
        put(std::uint32_t(n));
        put(kDescriptorBytes);
        for (const auto* array : {&x, &y, &orientation, &scale})
            for (float f : *array)
                putFloat(f);
        b.insert(b.end(), descriptors.begin(), descriptors.end());
        return b;
    }

    // Loads the blob into t; answers Load's result.
    int loadInto(tarvex::Lumidor::SIFT::FtrTemplateSIFT& t) const
    {
        const std::vector<std::uint8_t> b = blob();
        int consumed = 0;
        return t.Load(b.data(), int(b.size()), &consumed);
    }
};

// n keypoints with distinct random descriptors over a 300 x 200 area.
inline Keypoints randomKeypoints(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> px(20, 320), py(30, 230), po(-3.1f, 3.1f), ps(1.6f, 12.0f);
    std::uniform_int_distribution<int> byte(0, 160);
    Keypoints k;
    std::uint8_t d[kDescriptorBytes];
    for (int i = 0; i < n; ++i) {
        for (auto& b : d)
            b = std::uint8_t(byte(rng));
        k.add(px(rng), py(rng), po(rng), ps(rng), d);
    }
    return k;
}

}  // namespace tx::test
