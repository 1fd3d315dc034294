// Gradient lookup table: for every integer pair (dy, dx) with -256 <= dy, dx <= 255
// one word holding the magnitude trunc(sqrt(16384 (dx^2 + dy^2))) - 128 times the
// Euclidean length - in its upper 16 bits and the orientation code
// 256 - trunc(atan2(dy, dx) x 256 / -3.14159265) in its lower 16 bits, a value
// from 0 to 512 of which 512 make one turn. Gradients are then looked up instead
// of taking square roots and arc tangents per pixel.
#include "gradient_table.h"

#include <cmath>
#include <memory>

#include "../common/pi.h"

namespace tarvex::Lumidor::SIFT {

namespace {

constexpr double kMagnitudeScale = 16384.0;   // 128 squared
constexpr double kHalfTurn = kOrientationCodeTurn / 2;   // codes per half turn

std::unique_ptr<std::uint32_t[]> buildTable()
{
    auto table = std::make_unique<std::uint32_t[]>(static_cast<std::size_t>(kGradientTableSide) * kGradientTableSide);
    for (int i = 0; i < kGradientTableSide; ++i) {
        const int dy = i + kGradientTableMin;
        for (int j = 0; j < kGradientTableSide; ++j) {
            const int dx = j + kGradientTableMin;
            const auto magnitude = static_cast<std::uint32_t>(std::sqrt(kMagnitudeScale * (dx * dx + dy * dy)));
            const int code = kOrientationCodeTurn / 2 - static_cast<int>(std::atan2(static_cast<double>(dy), static_cast<double>(dx)) * kHalfTurn / -kPiEightDecimals);
            table[static_cast<std::size_t>(i) * kGradientTableSide + j] = magnitude << 16 | static_cast<std::uint32_t>(code);
        }
    }
    return table;
}

}  // namespace

const std::uint32_t* gradientTable()
{
    static const std::unique_ptr<std::uint32_t[]> table = buildTable();
    return table.get();
}

}  // namespace tarvex::Lumidor::SIFT
