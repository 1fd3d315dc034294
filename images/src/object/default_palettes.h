// default_palettes.h - the built-in palettes of each index size, as 8-bit R, G, B
// triples: a gray ramp for gray sources and a colour set for everything else.
#pragma once

#include <cstdint>

namespace tx::images {

// The default palette for indexBits (1, 2, 4 or 8): entryCount triples.
const uint8_t* defaultPalette(int indexBits, bool gray, int* entryCount);

}  // namespace tx::images
