// Resolution units of the JPEG and PNG files.
#include "files/resolution.h"

#include <cmath>

namespace tx::files {

namespace {

constexpr double kCentimetresPerMetre = 100.0;
constexpr double kLargestJfifDensity = 65535.0;
constexpr double kSmallestJfifDensity = 1.0;
// PNG's four-byte unsigned integers stop at 2^31 - 1.
constexpr double kPngIntegerLimit = 2147483648.0;

}  // namespace

double jfifDensityToPixelsPerInch(int unit, uint16_t density)
{
    switch (unit) {
    case kJfifUnitDotsPerInch:
        return density;
    case kJfifUnitDotsPerCentimetre:
        return density * kCentimetresPerInch;
    default:
        return 0.0;
    }
}

uint16_t pixelsPerInchToJfifDensity(float pixelsPerInch)
{
    const double value = std::trunc(static_cast<double>(pixelsPerInch));
    // Written so that a NaN lands on the small end rather than in a cast.
    if (!(value >= kSmallestJfifDensity))
        return static_cast<uint16_t>(kSmallestJfifDensity);
    if (value >= kLargestJfifDensity)
        return static_cast<uint16_t>(kLargestJfifDensity);
    return static_cast<uint16_t>(value);
}

double pixelsPerMetreToPixelsPerInch(uint32_t pixelsPerMetre)
{
    return std::trunc(pixelsPerMetre * kCentimetresPerInch + 0.5) / kCentimetresPerMetre;
}

uint32_t pixelsPerInchToPixelsPerMetre(float pixelsPerInch)
{
    const double value = std::trunc(pixelsPerInch * kCentimetresPerMetre / kCentimetresPerInch + 0.5);
    if (!(value >= 0.0 && value < kPngIntegerLimit))
        return 0;
    return static_cast<uint32_t>(value);
}

}  // namespace tx::files
