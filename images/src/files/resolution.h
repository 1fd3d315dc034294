// Resolution units of the JPEG and PNG files and their conversion to and from
// the image's pixels per inch.
//
// The factor between inches and centimetres is the single-precision 2.54
// carried as a double (2.5399999618530273): files written by earlier versions
// of these codecs were computed with it, and reading them back must give the
// same resolutions.
#pragma once

#include <cstdint>

namespace tx::files {

inline constexpr double kCentimetresPerInch = static_cast<double>(2.54f);

// JFIF density units.
inline constexpr int kJfifUnitNone = 0;
inline constexpr int kJfifUnitDotsPerInch = 1;
inline constexpr int kJfifUnitDotsPerCentimetre = 2;

// Pixels per inch of a JFIF density; 0 for the aspect-ratio-only unit and
// for unknown units.
double jfifDensityToPixelsPerInch(int unit, uint16_t density);

// The density (unit dots per inch) written for a resolution > 0: the whole
// pixels per inch, kept within 1 .. 65535 so that a huge, infinite or tiny
// resolution still gives a valid 16-bit JFIF density.
uint16_t pixelsPerInchToJfifDensity(float pixelsPerInch);

// Pixels per inch of a PNG pHYs value in pixels per metre, to 1/100.
double pixelsPerMetreToPixelsPerInch(uint32_t pixelsPerMetre);

// The pHYs value in pixels per metre for a resolution > 0, rounded; 0 when the
// value does not fit the 31 bits that PNG allows (or is not finite).
uint32_t pixelsPerInchToPixelsPerMetre(float pixelsPerInch);

}  // namespace tx::files
