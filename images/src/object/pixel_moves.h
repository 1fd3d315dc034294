// pixel_moves.h - moving whole pixels of a compile-time size, the building block
// of mirroring and turning.
#pragma once

#include <cstdint>
#include <cstring>

namespace tx::images {

template <int Bytes>
struct Pixel {
    uint8_t b[Bytes];
};

// Largest pixel moved as one value; larger ones are moved byte block by block.
constexpr int kMaxWholePixelBytes = 8;

// Calls body.template operator()<Bytes>() for pixel sizes 1..8, or returns false.
template <class Body>
bool dispatchPixelBytes(int bytes, Body&& body)
{
    switch (bytes) {
    case 1: body.template operator()<1>(); return true;
    case 2: body.template operator()<2>(); return true;
    case 3: body.template operator()<3>(); return true;
    case 4: body.template operator()<4>(); return true;
    case 5: body.template operator()<5>(); return true;
    case 6: body.template operator()<6>(); return true;
    case 7: body.template operator()<7>(); return true;
    case 8: body.template operator()<8>(); return true;
    }
    return false;
}

}  // namespace tx::images
