// The gradient lookup table of the SIFT detector.
#pragma once

#include <cstdint>

namespace tarvex::Lumidor::SIFT {

constexpr int kGradientTableMin = -256;   // smallest difference in the table
constexpr int kGradientTableSide = 512;   // differences -256 .. 255
constexpr int kOrientationCodeTurn = 512; // orientation codes per full turn

// Word of the gradient with row difference dy and column difference dx (each
// clamped into -256 .. 255): magnitude (128 x Euclidean length) in the upper 16
// bits, orientation code 0 .. 512 in the lower 16. Thread-safe; the table is
// built at the first call.
const std::uint32_t* gradientTable();

inline std::uint32_t gradientWord(const std::uint32_t* table, int dy, int dx)
{
    auto clampIndex = [](int d) {
        d -= kGradientTableMin;
        return d < 0 ? 0 : (d >= kGradientTableSide ? kGradientTableSide - 1 : d);
    };
    return table[clampIndex(dy) * kGradientTableSide + clampIndex(dx)];
}

inline int gradientMagnitude(std::uint32_t word) { return static_cast<int>(word >> 16); }
inline int gradientOrientationCode(std::uint32_t word) { return static_cast<int>(word & 0xFFFF); }

}  // namespace tarvex::Lumidor::SIFT
