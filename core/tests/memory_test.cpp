/*
 * Exercises the TxCore memory helpers: allocation through an out-pointer, reallocation, copy,
 * move, set, fill and compare on raw blocks, and the bit-reversal table. Each helper reports
 * through a result code, so every check compares a code and then inspects the block. A size of
 * zero is accepted even with null blocks, while a null block with a nonzero size, or a null
 * out-pointer, is refused.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "TxCore.h"

namespace {

TEST(Allocators, NullOutPointerIsRefused)
{
    EXPECT_EQ(TxAlloc(8, nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxAllocZeroed(8, nullptr), TX_ERROR_NULL_ARGUMENT);
    // TxRealloc takes the address of the block pointer and updates it in place, so it is that
    // address, not the block, that may not be null.
    EXPECT_EQ(TxRealloc(nullptr, 8), TX_ERROR_NULL_ARGUMENT);
}

TEST(Allocators, ZeroedBlockIsZeroAndReallocKeepsContents)
{
    void* block = nullptr;
    ASSERT_EQ(TxAllocZeroed(64, &block), TX_OK);
    ASSERT_NE(block, nullptr);
    const std::vector<uint8_t> zeros(64, 0);
    EXPECT_EQ(std::memcmp(block, zeros.data(), 64), 0);
    std::memset(block, 0x5A, 64);
    // Growing to 4096 keeps the first 64 bytes, and shrinking to 16 keeps the first 16.
    ASSERT_EQ(TxRealloc(&block, 4096), TX_OK);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(static_cast<uint8_t*>(block)[i], 0x5A);
    ASSERT_EQ(TxRealloc(&block, 16), TX_OK);
    EXPECT_EQ(static_cast<uint8_t*>(block)[15], 0x5A);
    TxFree(block);
}

TEST(Allocators, ReallocOfNullAllocatesAndSizeZeroFrees)
{
    void* block = nullptr;
    ASSERT_EQ(TxRealloc(&block, 10), TX_OK);
    EXPECT_NE(block, nullptr);
    // Size zero frees the block and nulls the pointer, so no TxFree follows.
    ASSERT_EQ(TxRealloc(&block, 0), TX_OK);
    EXPECT_EQ(block, nullptr);
    TxFree(nullptr);  // accepted
}

TEST(BlockOperations, SizeZeroSucceedsWithNullBlocks)
{
    EXPECT_EQ(TxMemoryCopy(nullptr, nullptr, 0), TX_OK);
    EXPECT_EQ(TxMemoryMove(nullptr, nullptr, 0), TX_OK);
    EXPECT_EQ(TxMemorySet(nullptr, 1, 0), TX_OK);
    EXPECT_EQ(TxMemoryFill(nullptr, 1, 0), TX_OK);
    int result = 7;
    // The result is set to 0 even with no blocks to read, but a null result pointer is refused at
    // any size.
    EXPECT_EQ(TxMemoryCompare(nullptr, nullptr, 0, &result), TX_OK);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(TxMemoryCompare(nullptr, nullptr, 0, nullptr), TX_ERROR_NULL_ARGUMENT);
}

TEST(BlockOperations, NullBlocksWithASizeAreRefusedInOrder)
{
    uint8_t a[4] = {};
    int result = 0;
    EXPECT_EQ(TxMemoryCopy(nullptr, a, 4), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxMemoryCopy(a, nullptr, 4), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxMemoryMove(a, nullptr, 4), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxMemorySet(nullptr, 0, 4), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxMemoryCompare(nullptr, a, 4, &result), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxMemoryCompare(a, nullptr, 4, &result), TX_ERROR_NULL_ARGUMENT);
}

TEST(BlockOperations, SetUsesTheLowByteAndMoveHandlesOverlap)
{
    uint8_t block[8] = {};
    // Only the low byte of 0x1AB, that is 0xAB, is stored.
    ASSERT_EQ(TxMemorySet(block, 0x1AB, 8), TX_OK);
    for (uint8_t b : block)
        EXPECT_EQ(b, 0xAB);
    uint8_t seq[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    // Source and destination overlap. Copying forward one byte at a time would give 0, 1, 0, 1, 0,
    // 1, 0, 1, while a move must give the original bytes shifted up by two.
    ASSERT_EQ(TxMemoryMove(seq + 2, seq, 6), TX_OK);
    const uint8_t expected[8] = {0, 1, 0, 1, 2, 3, 4, 5};
    EXPECT_EQ(std::memcmp(seq, expected, 8), 0);
}

TEST(BlockOperations, CompareDecidesByTheFirstUnequalUnsignedByte)
{
    for (uint32_t size : {1u, 3u, 4u, 5u, 8u}) {
        std::vector<uint8_t> a(size, 0x11), b(size, 0x11);
        // 0x80 is above 0x7F only when bytes compare unsigned; as a signed byte it would be -128
        // and the results would flip.
        a[size - 1] = 0x80;
        b[size - 1] = 0x7F;
        int result = 0;
        ASSERT_EQ(TxMemoryCompare(a.data(), b.data(), size, &result), TX_OK);
        EXPECT_EQ(result, 1) << "size " << size;
        ASSERT_EQ(TxMemoryCompare(b.data(), a.data(), size, &result), TX_OK);
        EXPECT_EQ(result, -1) << "size " << size;
        ASSERT_EQ(TxMemoryCompare(a.data(), a.data(), size, &result), TX_OK);
        EXPECT_EQ(result, 0);
    }
    // An earlier byte outweighs a later one.
    const uint8_t x[5] = {1, 2, 3, 4, 0};
    const uint8_t y[5] = {1, 2, 4, 0, 9};
    int result = 0;
    // The bytes first differ at index 2, where 3 < 4, so x is less even though x[3] = 4 exceeds
    // y[3] = 0.
    ASSERT_EQ(TxMemoryCompare(x, y, 5, &result), TX_OK);
    EXPECT_EQ(result, -1);
}

TEST(BitReversalTable, ReversesEveryByte)
{
    const uint8_t* table = TxGetBitReversalTable();
    EXPECT_EQ(table[0], 0x00);
    // Each entry is its index with the bit order reversed: 1 = 00000001 maps to 10000000 = 0x80.
    // Applying the table twice therefore returns the index.
    EXPECT_EQ(table[1], 0x80);
    EXPECT_EQ(table[2], 0x40);
    EXPECT_EQ(table[3], 0xC0);
    EXPECT_EQ(table[0xF0], 0x0F);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(table[table[i]], i);
}

}  // namespace
