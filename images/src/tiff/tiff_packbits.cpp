// TIFF PackBits decoding: a control byte n of 0 to 127 copies the next n + 1
// bytes, -127 to -1 repeats the next byte 1 - n times, and -128 is skipped.
// The end of the input or of the output block ends the decoding; a run that
// does not fit is cut to the room left.
#include "tiff/tiff_decompress.h"

#include <algorithm>
#include <cstring>

namespace tx::tiff {

size_t decodePackBits(const uint8_t* input, size_t inputBytes, uint8_t* output, size_t outputBytes)
{
    size_t in = 0;
    size_t written = 0;
    while (in < inputBytes && written < outputBytes) {
        int control = int8_t(input[in++]);
        size_t room = outputBytes - written;
        if (control >= 0) {
            size_t count = std::min({size_t(control) + 1, inputBytes - in, room});
            std::memcpy(output + written, input + in, count);
            in += size_t(control) + 1;
            written += count;
        } else if (control != -128) {
            if (in == inputBytes)
                break;
            size_t count = std::min(size_t(1 - control), room);
            std::memset(output + written, input[in++], count);
            written += count;
        }
    }
    return written;
}

}  // namespace tx::tiff
