#include "frame_list_rows.hpp"

#include <cstddef>
#include <cstdint>

namespace {

// Rows for count frames at step: every number at step 1; else "1", the
// multiples of step, and count when it is not one of them.
int64_t RowsAt(int count, int64_t step)
{
    if (step == 1)
        return count;
    return 1 + count / step + (count % step != 0 ? 1 : 0);
}

}  // namespace

std::vector<int> FrameListNumbers(int count)
{
    std::vector<int> numbers;
    if (count <= 0)
        return numbers;
    // 1, 2, 5, 10, 20, 50, ...
    int64_t step = 1;
    for (int64_t decade = 1; RowsAt(count, step) > kFrameListRows;) {
        if (step == decade)
            step = 2 * decade;
        else if (step == 2 * decade)
            step = 5 * decade;
        else
            step = decade *= 10;
    }
    numbers.reserve(static_cast<size_t>(RowsAt(count, step)));
    if (step > 1)
        numbers.push_back(1);
    for (int64_t n = step; n <= count; n += step)
        numbers.push_back(static_cast<int>(n));
    if (numbers.back() != count)
        numbers.push_back(count);
    return numbers;
}
