// Gradient map of a Gaussian level: the level is truncated to integers and every
// pixel of rows 1 to rows - 3 and columns 1 to columns - 2 gets the lookup-table
// word of dy = G(y+1, x) - G(y-1, x) and dx = G(y, x-1) - G(y, x+1) (left minus
// right); every other word is 0.
#include "gradient_table.h"
#include "sift_steps.h"

#include <cstring>
#include <vector>

#include "../common/simd.h"

namespace tarvex::Lumidor::SIFT {

namespace {


// Truncates a row of pixel values to integers.
void truncateRow(const float* from, int* to, int columns)
{
    int c = 0;
    for (; c + 4 <= columns; c += 4) {
        Float4 q;
        std::memcpy(&q, from + c, sizeof q);
        const Int4 t = __builtin_convertvector(q, Int4);
        std::memcpy(to + c, &t, sizeof t);
    }
    for (; c < columns; ++c)
        to[c] = static_cast<int>(from[c]);
}

}  // namespace

void buildGradientRows(const ImageView& gaussian, std::uint32_t* words, int firstRow, int endRow)
{
    const std::uint32_t* table = gradientTable();
    const int rows = gaussian.rows;
    const int columns = gaussian.columns;
    // Truncated rows r - 1, r and r + 1, each made once.
    std::vector<int> truncated(3 * static_cast<std::size_t>(columns));
    int* rowsAt[3] = {truncated.data(), truncated.data() + columns, truncated.data() + 2 * columns};
    int loadedUpTo = -2;   // last row truncated into the ring
    auto truncatedRow = [&](int r) -> const int* {
        int* slot = rowsAt[r % 3];
        if (r > loadedUpTo) {
            truncateRow(gaussian.row(r), slot, columns);
            loadedUpTo = r;
        }
        return slot;
    };
    for (int r = firstRow; r < endRow; ++r) {
        std::uint32_t* out = words + static_cast<std::ptrdiff_t>(r) * gaussian.stride;
        if (r < 1 || r > rows - 3) {
            std::memset(out, 0, sizeof(std::uint32_t) * static_cast<std::size_t>(columns));
            continue;
        }
        if (loadedUpTo < r - 2)
            loadedUpTo = r - 2;   // rows before r - 1 are not needed
        const int* above = truncatedRow(r - 1);
        const int* here = truncatedRow(r);
        const int* below = truncatedRow(r + 1);
        out[0] = 0;
        for (int c = 1; c < columns - 1; ++c)
            out[c] = gradientWord(table, below[c] - above[c], here[c - 1] - here[c + 1]);
        out[columns - 1] = 0;
    }
}

}  // namespace tarvex::Lumidor::SIFT
