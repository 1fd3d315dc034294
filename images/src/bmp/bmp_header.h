// Reading the headers of a BMP file (or of a DIB section) into what the pixel
// decoder needs: size, row order, coding, masks, palette and resolution.
#pragma once

#include <cstdint>
#include <vector>

#include "bmp/bmp_masks.h"
#include "tximages/bitmap.h"

namespace tx::bmp {

// How the pixel data are laid out once Huffman, JPEG and PNG are refused.
enum class Coding { Rows, Rle8, Rle4, Rle24 };

struct BmpHeader {
    TxBmpInfo info{};       // the values as stored
    uint32_t width = 0;     // may be 0: such a file loads as one black pixel
    uint32_t height = 0;
    bool bottomUp = true;
    int bits = 0;
    Coding coding = Coding::Rows;
    uint64_t rowStride = 0;  // bytes between stored rows (Rows)
    uint64_t dataBytes = 0;  // bytes of pixel data to read
    Masks masks;             // 16- and 32-bit data
    std::vector<uint8_t> palette;  // red, green, blue per entry
    uint32_t paletteLength = 0;
    float horzResolution = 0;
    float vertResolution = 0;
    int64_t dataPosition = 0;
    int32_t pixelFormat = 0;
};

// Reads a file's headers and palette from the stream's position: the old
// headerless bitmap, or "BM" followed by a core, OS/2 2.x, information, V4 or
// V5 header. The stream is left somewhere inside the file.
TxResultCode readFileHeader(HTxStream stream, BmpHeader* header);

// Reads a 40-byte information header, its three masks when it has bit
// fields, and its colour table from headerStream, for pixel data that lie in
// another block of dataBytes bytes with rows rowBytes apart (a DIB section's
// bits).
TxResultCode readSectionHeader(HTxStream headerStream, uint64_t rowBytes, uint64_t dataBytes, BmpHeader* header);

// Resolution conversions between pixels per metre and pixels per inch.
float pixelsPerInch(int32_t pixelsPerMetre);
int32_t pixelsPerMetre(float pixelsPerInch);

}  // namespace tx::bmp
