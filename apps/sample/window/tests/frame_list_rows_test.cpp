// The rows of the frame list: every number for an ordinary source, the
// first, every step-th and the last for a long one.
#include <gtest/gtest.h>

#include "frame_list_rows.hpp"

TEST(FrameListRows, EveryNumberUpToTheLimitThenFirstStepsAndLast)
{
    struct Case {
        int count;
        size_t rows;
        int step;  // between the second and third rows
    } cases[] = {
        {1, 1, 1},        {3, 3, 1},          {kFrameListRows, 1000, 1}, {1001, 502, 2},
        {2000, 401, 5},   {2001, 402, 5},     {20000, 401, 50},          {2000000, 401, 5000},
        {2147483647, 431, 5000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const std::vector<int> rows = FrameListNumbers(c.count);
        ASSERT_EQ(rows.size(), c.rows);
        EXPECT_LE(rows.size(), static_cast<size_t>(kFrameListRows));
        EXPECT_EQ(rows.front(), 1);
        EXPECT_EQ(rows.back(), c.count);
        for (size_t i = 1; i < rows.size(); ++i)
            ASSERT_LT(rows[i - 1], rows[i]) << i;
        if (rows.size() >= 3) {
            EXPECT_EQ(rows[2] - rows[1], c.step);
        }
        // Between the first and the last row, every row is a multiple of the step.
        for (size_t i = 1; i + 1 < rows.size(); ++i)
            ASSERT_EQ(rows[i] % c.step, 0) << rows[i];
    }
    for (const int count : {0, -1})
        EXPECT_TRUE(FrameListNumbers(count).empty()) << count;
}
